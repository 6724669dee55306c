// What the models tell the agent's servant about the user's platform
// session, without depending on the servant itself.
//
// The servant implements this interface and registers itself in the
// settings singleton (CModelSysSetting::SetAgent); the entry model's
// platform calls reach its callback fan-out through it when the platform
// says the sign-in has expired. While nothing is registered the
// notification is skipped.
#pragma once

#include <string>

namespace tessarin {

class CSessionNotifier {
 public:
  // Event of NotifyLibinfoChanged: the platform refused a call because the
  // sign-in has expired.
  static constexpr int kSessionExpired = 4;

  virtual ~CSessionNotifier() = default;

  // Tells the registered client that the libraries in `library_ids` (a
  // text; "0" for all) changed with `event`. Runs on the caller's thread;
  // errors never reach the caller.
  virtual void NotifyLibinfoChanged(const std::string& library_ids, int event) = 0;
};

}  // namespace tessarin
