// The agent's file and path helpers: the program folder, the work directory,
// the two small configuration files in "conf" beside the program
// ("config.server", the agent's Ice configuration, and "config.check",
// through which the watcher finds the agent), compact JSON text, and
// counting and cutting UTF-8 text by characters.
//
// Paths are UTF-8 with '/' as separator. Only the work-directory override is
// state; it is set once at start-up, before other threads run.
#pragma once

#include <rapidjson/document.h>

#include <string>

// The program file's name (UTF-16).
std::u16string GetExeName();
// The program folder, without a trailing '/'.
std::string GetExeDir();

void SetWorkPath(const std::string& path);
// The override when set, else the program folder.
std::string GetWorkPath();
std::u16string GetWorkPathW();

// The agent's endpoint address: always "127.0.0.1".
std::string GetServerIP();

// Writes "<folder>/conf/config.server" (three lines) and
// "<folder>/conf/config.check" with CR LF line ends, making the conf folder
// when missing. Returns 0, or -1 when the conf folder cannot be made. A file
// that cannot be written is logged and left as it was; the result stays 0.
int GenServerConf(const std::string& folder, int port);

// The port: the number after the last blank of the first line of
// "<folder>/conf/config.server"; -1 when the file or the number is missing.
int ReadServerPort(const std::string& folder);

// Moves the agent's next start to `port` and keeps every other setting:
// only the port of "<folder>/conf/config.server" (the number that
// ReadServerPort reads) changes, every other byte stays, through a durable
// replace that keeps the file's mode; config.check is written anew for
// `port`. False with *error when config.server cannot be read, has no port
// there or cannot be replaced (it is then as it was), or when config.check
// cannot be written.
bool MoveServerPort(const std::string& folder, int port, std::string* error);

// The text of config.check for `port` ("\n" line ends, none after the last).
std::string ServerCheckText(int port);

// `value` as compact UTF-8 JSON text.
std::string JsonToString(const rapidjson::Value& value);

// The number of characters of a zero-terminated UTF-8 text, stepping by the
// lead byte's length; a stray continuation byte counts as one character, and
// a sequence cut off by the terminating zero counts once. Never reads past
// the terminating zero.
int Utf8Length(const char* text);

// A new zero-terminated copy of characters [start, end) of `text`, to be
// released with free(); null when `start` is not below the character count.
// An `end` past the count gives the rest of the text.
char* Utf8Substr(const char* text, int start, int end);
