// Vantrel, the upgrade library: one export, which the client calls once at
// start with the path of the updater's settings file and a callback.
//
// When the platform publishes a newer version of the client, Vantrel
// writes the updater's job beside that file, starts the updater there and
// asks the client to end, through the callback's Terminate. Otherwise, and
// whenever anything is missing or fails, it does nothing. It returns
// within about five seconds, since the client's window waits for it.
//
// The settings file (INI), section "Upgrade":
//   CheckUrl  the published version: a JSON object of "Version", "Url"
//             (http or https) and an optional "Sha256" of the setup file
//   SavePath  the folder the updater saves the setup file in (a relative
//             one counts from the settings file's folder)
//   Title     the updater's title
// The installed version is "setup.version" of Config.yaml in the same
// folder; versions are dotted numbers ("2.10.1" is newer than "2.9").
//
//   class Quit : public IVantrelCallback { ... Terminate() ends the app ... };
//   Morbith(u"/opt/quillon/Morbith.cfg", &quit);
#pragma once

#include <cstdint>

// The client's callback. Of the platform's base interface only AddRef and
// Release are kept: nothing asks a callback for another interface.
class IVantrelCallback {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Asks the client to end, as closing its main window does.
  virtual void Terminate() = 0;

 protected:
  ~IVantrelCallback() = default;
};

// `cfgPath`: the NUL-terminated UTF-16 path of the updater's settings file.
// 1 when the updater was started (and Terminate called), 0 when the
// installed version is current, a negative code when something was
// missing or failed. The client does not look at it.
extern "C" __attribute__((visibility("default"))) int Morbith(const char16_t* cfgPath,
                                                              IVantrelCallback* cb);
