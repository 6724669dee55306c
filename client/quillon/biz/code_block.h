// Small runners of procedures: each string of a list in turn, a block, a
// block under a flag.
//
//   TForEachUtils::ForEach(files, [&](const std::string& f) { Add(f); });
//   bool ok = TCodeBlock::IfThenProc(selected, [&] { return Sync(); });
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillon {

class TForEachUtils {
 public:
  TForEachUtils() = delete;

  // Calls `proc` with each string, in order.
  static void ForEach(const std::vector<std::string>& strings,
                      const std::function<void(const std::string&)>& proc) {
    for (const std::string& s : strings) proc(s);
  }
  static void ForEach(std::initializer_list<std::string> strings,
                      const std::function<void(const std::string&)>& proc) {
    for (const std::string& s : strings) proc(s);
  }
};

class TCodeBlock {
 public:
  TCodeBlock() = delete;

  // Runs `proc` and gives what it gives (a Boolean function's result).
  template <class F>
  static auto Proc(F&& proc) -> decltype(proc()) {
    return std::forward<F>(proc)();
  }

  // Runs `proc` only when `flag` is set. A Boolean function's result is
  // given back; false when it did not run.
  template <class F>
  static auto IfThenProc(bool flag, F&& proc) -> decltype(proc()) {
    using R = decltype(proc());
    static_assert(std::is_void_v<R> || std::is_same_v<R, bool>,
                  "a procedure or a Boolean function");
    if constexpr (std::is_void_v<R>) {
      if (flag) std::forward<F>(proc)();
    } else {
      return flag && std::forward<F>(proc)();
    }
  }
};

}  // namespace quillon
