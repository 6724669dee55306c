/*
 * Takes an exception that must not travel further and gives it to a replaceable handler, or to a
 * default that logs it and shows a box. A mutex guards the handler, which is copied out before it
 * is called.
 */
#include "client/framework/hud/ui_exception.h"

#include <QApplication>
#include <QMessageBox>

#include <mutex>

#include "client/framework/log_front.h"

namespace ts_client {

namespace {

std::mutex handler_mutex;
UiExceptionHandler& Handler() {
  static UiExceptionHandler handler;
  return handler;
}

void DefaultHandler(std::exception_ptr failure) {
  const std::string message = ExceptionMessage(failure);
  TLog::O(lolError, message);
  // Without an application object no box can be shown, and the log line is all there is.
  if (QApplication::instance())
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          QString::fromStdString(message));
}

}  // namespace

void HandleUiException(std::exception_ptr failure) {
  UiExceptionHandler handler;
  {
    // The lock covers just the copy: the mutex is not recursive, so a handler that itself calls
    // SetUiExceptionHandler would otherwise deadlock.
    std::lock_guard<std::mutex> lock(handler_mutex);
    handler = Handler();
  }
  try {
    if (handler)
      handler(failure);
    else
      DefaultHandler(failure);
  } catch (...) {
    // The handler is the last stop.
  }
}

UiExceptionHandler SetUiExceptionHandler(UiExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(handler_mutex);
  return std::exchange(Handler(), std::move(handler));
}

std::string ExceptionMessage(std::exception_ptr failure) {
  try {
    // A null pointer is not rethrown and ends in the fallback text below.
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "未知异常";
}

}  // namespace ts_client
