// The UI thread in the desktop tests: the suite's application object, and
// running its events until something has happened, for a bounded time.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace ts_client_test {

// A new application object of type App (QCoreApplication, QApplication)
// for a test suite, named `name`; the caller deletes it.
template <class App>
App* MakeTestApplication(const char* name) {
  static int argc = 1;
  static char program[64];
  static char* argv[] = {program, nullptr};
  std::snprintf(program, sizeof(program), "%s", name);
  return new App(argc, argv);
}

// Runs the UI thread's events until `done`, for `limit` at most. False
// when `done` was still false by then.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ts_client_test
