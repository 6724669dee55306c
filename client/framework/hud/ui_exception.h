// The program's handler of an exception that reached the top of a step on
// the UI thread, where it must not go on into Qt's event loop: by default
// an Error line in the log and an error box with the exception's message.
// Tests and programs may put their own handler in its place.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace ts_client {

using UiExceptionHandler = std::function<void(std::exception_ptr)>;

// Hands `failure` (not null) to the handler. Never throws.
void HandleUiException(std::exception_ptr failure);

// Puts `handler` in place and returns the one before it; an empty handler
// brings back the default.
UiExceptionHandler SetUiExceptionHandler(UiExceptionHandler handler);

// What the exception says: its message, or "未知异常" for one that is no
// std::exception.
std::string ExceptionMessage(std::exception_ptr failure);

}  // namespace ts_client
