// The agent program's start and sign-in against opening the same user's
// data in-process.
//
// A user with 100 000 term entries and 500 000 sentence entries (term pairs
// from wamerican-huge and wngerman, sentence pairs of 6 to 14 of their
// words), already indexed: entry databases, term dictionary and sentence
// index in the layout the agent uses. The built Tessarin runs from a copy
// in that work directory, in console mode, against a fake platform on
// loopback.
//
//   BM_StartToPing     start of the process to its first answered ice_ping,
//                      without a stored user and with one (whose environment
//                      Init starts before the servant is published).
//   BM_SignIn          Login, which returns once the user's environment runs,
//                      against opening the user's pools, term dictionary and
//                      sentence index directly in this process; alternating,
//                      ratio = ours / anchor. Also the agent's resident memory
//                      once signed in, against the size of the user's files.
//                      Twice: with the sentence index as its writer leaves it
//                      once the snapshot is written (a journal of a header
//                      alone), and journal only, as a writer closed before its
//                      first snapshot leaves it (every text replayed at the
//                      open).
//
// Both forms of the sentence index are kept aside (user_world.h) and copied
// into place before each start of either side, since an open may rewrite
// them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_stats.h"
#include "corvasse/textrules/utf_convert.h"
#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/model/connection_pool.h"
#include "user_world.h"

namespace {

using bench::Median;
using bench::Ms;

using Clock = std::chrono::steady_clock;

using agent_bench::Agent;
using agent_bench::SentForm;
using agent_bench::UserData;

UserData& TheUser() {
  static UserData user(bench::Size(1000, 100000), bench::Size(2000, 500000));
  return user;
}

// The anchor: the user's pools, term dictionary and sentence index opened
// in this process, as the environment start opens them; milliseconds.
double OpenDirectly(const UserData& user) {
  const auto start = Clock::now();
  CConnectionPool::InitialIn(user.work(), user.key_text(), 6);
  DatrieHandle dict = datrie_dict_create(1 << 30, (user.user_dir() + "/term_indexes/").c_str());
  if (!dict || datrie_dict_load(dict) != 0) std::abort();
  const SembritHandle index =
      CreateIndexer(tessarin::Utf8ToUtf16(user.user_dir() + "/sent_indexes").c_str(), u"01");
  if (!index) std::abort();
  const double ms = Ms(Clock::now() - start);
  DestoryIndexer(index);
  datrie_dict_delete(dict);
  CConnectionPool::CloseAllConn();
  return ms;
}

void BM_StartToPing(benchmark::State& state) {
  SetLogLevel(2);
  const bool stored = state.range(0) == 1;
  UserData& user = TheUser();
  Agent agent(user);
  user.Place(SentForm::kSnapshot);
  if (stored) {
    agent.Start(false);
    agent.SignIn();  // leaves user.token naming the user
    agent.Stop();
  }
  std::vector<double> ms;
  for (auto _ : state) {
    ms.push_back(agent.Start(stored));
    state.SetIterationTime(ms.back() / 1000);
    agent.Stop();
  }
  state.counters["ping_ms"] = Median(ms);
}
BENCHMARK(BM_StartToPing)->ArgName("stored_user")->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SignIn(benchmark::State& state) {
  SetLogLevel(2);
  const SentForm form = state.range(0) == 1 ? SentForm::kJournalOnly : SentForm::kSnapshot;
  UserData& user = TheUser();
  Agent agent(user);
  std::vector<double> ours, anchor;
  uintmax_t resident = 0;
  auto open_directly = [&] {
    user.Place(form);
    anchor.push_back(OpenDirectly(user));
  };
  for (auto _ : state) {
    // Alternating, so that neither side always finds the files cached by
    // the other.
    if (ours.size() % 2) open_directly();
    user.Place(form);
    agent.Start(false);
    ours.push_back(agent.SignIn());
    resident = std::max(resident, agent.ResidentBytes());
    agent.Stop();
    if (ours.size() % 2) open_directly();
    state.SetIterationTime(ours.back() / 1000);
  }
  const double o = Median(ours), a = Median(anchor);
  state.counters["ours_ms"] = o;
  state.counters["anchor_ms"] = a;
  state.counters["ratio"] = a > 0 ? o / a : 0;
  state.counters["rss_mb"] = static_cast<double>(resident) / (1 << 20);
  state.counters["files_mb"] = static_cast<double>(user.FileBytes()) / (1 << 20);
}
BENCHMARK(BM_SignIn)->ArgName("journal_only")->Arg(0)->Arg(1)->Iterations(6)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
