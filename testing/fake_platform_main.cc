// Serves scripted platform replies on loopback, so the agent can be run by
// hand against it:
//
//   fake_platform_server [--port N] (--script FILE.json | --dir FOLDER)
//
// Prints the API base to use, then one line per request (route and field
// names; values are not shown, since they include tokens). Runs until
// SIGINT or SIGTERM.
//
// A test drives the fake through its own paths on the same address:
//   GET /fake/hold?route=M.A&name=N&count=C[&F=V...]   holds replies of
//                                  module M, action A to requests with the
//                                  form fields F=V (HoldReplies)
//   GET /fake/held?name=N&count=C&wait_ms=W   whether C replies were held
//                                  under N, waiting up to W ms (at most
//                                  10 s): {"ok":true|false}
//   GET /fake/release?name=N       sends the replies held under N
//   GET /fake/entries              the entry store as JSON ("entries" on)
//   GET /fake/change?id=I&source=S&target=T   another client changes entry I
//   GET /fake/remove?id=I                     another client removes it
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "testing/fake_entry_store.h"
#include "testing/fake_platform.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: fake_platform_server (--script FILE.json | --dir FOLDER)\n");
  return 2;
}

std::string Query(const ts_testing::RecordedRequest& r, const char* name) {
  auto it = r.query.find(name);
  return it == r.query.end() ? std::string() : it->second;
}

ts_testing::ScriptedReply Done(bool ok) {
  return ts_testing::ScriptedReply::Json(ok ? R"({"ok":true})" : R"({"ok":false})");
}

void ServeControl(ts_testing::FakePlatform& fake) {
  using ts_testing::RecordedRequest;
  fake.SetPathHandler("/fake/hold", [&fake](const RecordedRequest& r) {
    // Not "mod" and "act": those would route this request itself.
    const std::string route = Query(r, "route");
    const size_t dot = route.find('.');
    if (dot == std::string::npos) return Done(false);
    const std::string count = Query(r, "count");
    std::map<std::string, std::string> when = r.query;
    for (const char* own : {"route", "name", "count"}) when.erase(own);
    fake.HoldReplies(route.substr(0, dot), route.substr(dot + 1), Query(r, "name"),
                     count.empty() ? 1 : std::atoi(count.c_str()), when);
    return Done(true);
  });
  fake.SetPathHandler("/fake/held", [&fake](const RecordedRequest& r) {
    const std::string count = Query(r, "count");
    const std::string wait = Query(r, "wait_ms");
    const int wait_ms = wait.empty() ? 10000 : std::min(std::atoi(wait.c_str()), 10000);
    return Done(fake.WaitHeld(Query(r, "name"), count.empty() ? 1 : std::atoi(count.c_str()),
                              std::chrono::milliseconds(wait_ms)));
  });
  fake.SetPathHandler("/fake/release", [&fake](const RecordedRequest& r) {
    fake.Release(Query(r, "name"));
    return Done(true);
  });
  fake.SetPathHandler("/fake/entries", [&fake](const RecordedRequest&) {
    return ts_testing::ScriptedReply::Json(fake.ServeEntries().Json());
  });
  fake.SetPathHandler("/fake/change", [&fake](const RecordedRequest& r) {
    return Done(fake.ServeEntries().Change(Query(r, "id"), Query(r, "source"), Query(r, "target")));
  });
  fake.SetPathHandler("/fake/remove", [&fake](const RecordedRequest& r) {
    return Done(fake.ServeEntries().Remove(Query(r, "id")));
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string script, folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--script") == 0)
      script = argv[i + 1];
    else if (std::strcmp(argv[i], "--dir") == 0)
      folder = argv[i + 1];
    else
      return Usage();
  }
  if (argc % 2 == 0 || script.empty() == folder.empty()) return Usage();

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server's threads start, so only the signal descriptor sees them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  ts_testing::FakePlatform fake;
  if (!fake.ok()) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::string error;
  const bool loaded = script.empty() ? ts_testing::LoadScriptFolder(folder, &fake, &error)
                                     : ts_testing::LoadScriptFile(script, &fake, &error);
  if (!loaded) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  ServeControl(fake);
  std::printf("api base: %s\n", fake.ApiBase().c_str());
  std::fflush(stdout);

  // Reports requests as they come, until a stop signal arrives.
  const int stop_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (stop_fd < 0) return 1;
  size_t shown = 0;
  for (;;) {
    pollfd wait_for = {stop_fd, POLLIN, 0};
    if (poll(&wait_for, 1, 200) > 0) break;
    const auto requests = fake.Requests();
    for (; shown < requests.size(); ++shown) {
      const auto& r = requests[shown];
      std::string names;
      for (const auto& f : r.fields) names += (names.empty() ? "" : ",") + f.first;
      std::printf("%s %s mod=%s act=%s fields=%s\n", r.method.c_str(), r.path.c_str(),
                  r.Mod().c_str(), r.Act().c_str(), names.c_str());
    }
    std::fflush(stdout);
  }
  close(stop_fd);
  fake.Stop();
  return 0;
}
