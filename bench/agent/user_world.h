// The user world of the agent's benchmarks: one user with a term library
// and a sentence library (term pairs from wamerican-huge and wngerman,
// sentence pairs of 6 to 14 of their words), already indexed, in a work
// directory in the agent's own layout; and the built Tessarin run from a
// copy in that directory, in console mode, against a fake platform on
// loopback. The agent writes its conf/config.check there, so the work
// directory is also the folder of a client installed beside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Ice/Ice.h>

#include "tessarin/generated/server/qv_client_agent.h"
#include "testing/fake_platform.h"
#include "testing/temp_dir.h"

namespace agent_bench {

inline constexpr char kUser[] = "bench-user";

// The sentence index's two forms on disk: as its writer leaves it once the
// snapshot is written (a journal of its header alone), and journal only,
// as a writer closed before its first snapshot leaves it.
enum class SentForm { kSnapshot, kJournalOnly };

// The user's data in a new temporary work directory, removed with it.
class UserData {
 public:
  // The libraries' language pair: platform numbers (0: none).
  UserData(long terms, long sentences, int source_lang = 0, int target_lang = 0);
  UserData(const UserData&) = delete;
  UserData& operator=(const UserData&) = delete;

  const std::string& work() const { return work_; }
  std::string user_dir() const { return work_ + "/" + key_; }
  std::string key_text() const;
  int term_lib() const { return term_lib_; }
  int sent_lib() const { return sent_lib_; }

  // Bytes of the user's files: the three databases and the index folders.
  uintmax_t FileBytes() const;

  // Puts one form of the sentence index in place, both kept aside when the
  // index was made, synced, so that its write-back does not fall into a
  // timed open. The index is made in the snapshot's form.
  void Place(SentForm form) const;

 private:
  const ts_testing::TempDir temp_;
  const std::string work_ = temp_.path();
  std::string key_;
  int term_lib_ = 0, sent_lib_ = 0;
};

// The agent program installed in the user's work directory, pointed at a
// fake platform; one process at a time.
class Agent {
 public:
  explicit Agent(const UserData& user);
  ~Agent();

  // Starts the program, with or without the user stored in user.token,
  // and gives the milliseconds to its first answered ice_ping.
  double Start(bool stored_user);
  // Login, which returns once the user's environment runs; milliseconds.
  double SignIn();
  // Resident memory of the running agent, bytes.
  uintmax_t ResidentBytes() const;
  void Stop();

  // A plain proxy of the agent (no invocation time-out).
  QVCLIAGENT::QVTessarinPrx& proxy() { return *proxy_; }

 private:
  const UserData& user_;
  ts_testing::FakePlatform fake_;
  int port_ = 0;
  pid_t pid_ = -1;
  Ice::CommunicatorPtr ice_;
  std::shared_ptr<QVCLIAGENT::QVTessarinPrx> proxy_;
};

}  // namespace agent_bench
