// Why a framework call failed.
//
// Calls that can fail for reasons outside the program (network, server, bad
// replies) do not throw: they give a null result and leave a TError in the
// caller's error slot, a PtrError that may be null when the caller does not
// want to know. Throwing stays for programming errors.
//
//   IError error;
//   auto reply = access.JsonHttpQuery("login", params, 20, &error);
//   if (!reply && TError::HasError(&error)) Show(ts_client::CodeName(error->Code()));
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "client/framework/arc.h"

// What an exception said, copied when the error was made; the exception
// itself is not kept.
class TExceptionInfo {
 public:
  explicit TExceptionInfo(const std::exception& e);

  const std::string& ExceptionMessage() const { return message_; }
  // The exception's type, demangled ("std::runtime_error").
  const std::string& ExceptionClassName() const { return class_name_; }

 private:
  std::string message_;
  std::string class_name_;
};

class TError;
using IError = std::shared_ptr<TError>;
// The address of the caller's IError, or null.
using PtrError = IError*;

class TError : public TArcObject {
 public:
  explicit TError(uint32_t code, std::string message = std::string());
  TError(uint32_t code, const std::exception& e, std::string message = std::string());

  uint32_t Code() const { return code_; }
  const std::string& Message() const { return message_; }
  // Null when the error was made without an exception.
  const TExceptionInfo* Error() const { return error_.get(); }

  // Stores `error` (null too) in the slot; nothing when the slot is null.
  static void SetError(PtrError slot, IError error);
  // Stores `error` only into a slot that is not null and still empty, so
  // the first error reported into a slot is kept.
  static void SetErrorIfNil(PtrError slot, IError error);
  // True when the slot is not null and holds an error.
  static bool HasError(PtrError slot);
  static bool HasError(const IError& error) { return error != nullptr; }
  static bool HasError(std::nullptr_t) { return false; }

 private:
  uint32_t code_;
  std::string message_;
  std::unique_ptr<TExceptionInfo> error_;
};
