// Inside the crash module: the state prepared at install time and the
// report writer. Everything here may run in a signal handler: no
// allocation, no locks, no stdio, only fixed buffers and raw system calls.
#pragma once

#include <limits.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ts_platform::crash_internal {

constexpr int kMaxProperties = 16;
constexpr size_t kMaxPropertyName = 64;
constexpr size_t kMaxPropertyValue = 256;

struct Property {
  std::atomic<bool> used{false};
  char name[kMaxPropertyName];
  char value[kMaxPropertyValue];
};

struct CrashState {
  char app[128];
  char version[64];
  char folder[PATH_MAX];
  Property properties[kMaxProperties];
  std::atomic<unsigned> sequence{0};
};

CrashState& State();

enum class Reason { kSignal, kTerminate, kRequest };

struct ReportContext {
  Reason reason;
  int signal;           // kSignal only
  int code;             // si_code, kSignal only
  const void* address;  // si_addr, kSignal only
  const char* what;     // kTerminate: the exception's text, or null
};

// Writes one report folder with its three files. `made`, when not null,
// receives the folder's path (cut to `made_size`). False when no folder
// could be made.
bool WriteReport(const ReportContext& context, char* made, size_t made_size);

// Appends to a fixed buffer, dropping what does not fit; always
// NUL-terminated.
class FixedText {
 public:
  FixedText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
    buffer_[0] = '\0';
  }
  FixedText& Add(const char* text);
  FixedText& AddNumber(long long value);
  FixedText& AddHex(uintptr_t value);
  const char* c_str() const { return buffer_; }
  size_t size() const { return size_; }

 private:
  FixedText& AddChar(char c);

  char* buffer_;
  size_t capacity_;
  size_t size_ = 0;
};

}  // namespace ts_platform::crash_internal
