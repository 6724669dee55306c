#include "client/framework/error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace {

std::string Demangled(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || !readable) return name;
  std::string text(readable);
  std::free(readable);
  return text;
}

}  // namespace

TExceptionInfo::TExceptionInfo(const std::exception& e)
    : message_(e.what()), class_name_(Demangled(typeid(e).name())) {}

TError::TError(uint32_t code, std::string message) : code_(code), message_(std::move(message)) {}

TError::TError(uint32_t code, const std::exception& e, std::string message)
    : code_(code), message_(std::move(message)), error_(std::make_unique<TExceptionInfo>(e)) {}

void TError::SetError(PtrError slot, IError error) {
  if (slot) *slot = std::move(error);
}

void TError::SetErrorIfNil(PtrError slot, IError error) {
  if (slot && !*slot) *slot = std::move(error);
}

bool TError::HasError(PtrError slot) { return slot && *slot; }
