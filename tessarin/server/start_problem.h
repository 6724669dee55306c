// The one plain line on standard error that each failed start of the agent
// leaves for the person who started it ("Tessarin: port 11000 is in use;
// the next start listens on 11001"). The log keeps the details.
#pragma once

#include <exception>
#include <string>

namespace tessarin {

// Writes "<program>: <what>" and a line end to standard error, and the same
// into the INFO log once the log is set up.
void ReportStartProblem(const std::string& what);

// Why setting up the adapter for `endpoints` (the property
// Tessarin.Endpoints) on `port` failed, in words on one line: "port 11000
// is in use", "cannot listen on 192.0.2.1:11000: Cannot assign requested
// address", or the error's own text with its line ends folded.
std::string AdapterErrorInWords(const std::exception& error, const std::string& endpoints,
                                int port);

// What keeps the agent from using "<folder>/conf/config.server", in words
// that name the file, or empty when nothing does: it cannot be read, or its
// first line is not the Tessarin.Endpoints line ending in "-p PORT" (so
// that the port ReadServerPort reads is the one the runtime listens on).
std::string ServerConfProblem(const std::string& folder);

}  // namespace tessarin
