/*
 * Exercises the reply box without a matcher. Several tests deliver first and then wait with a
 * time-out of zero, which works because Wait checks the slot before it sleeps. Where Open is
 * compared with zero, the test also shows that no slot was left behind.
 */
#include "tessarin/matcher/remote_reply_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace {

using tessarin::RemoteReplyBox;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(RemoteReplyBox, AReplyReachesOnlyTheRequestWithItsId) {
  RemoteReplyBox box;
  box.Expect(1);
  box.Expect(2);
  // A box that handed out replies in order of arrival would give "two" to request 1.
  EXPECT_TRUE(box.Deliver({2, "two"}));
  EXPECT_TRUE(box.Deliver({1, "one"}));
  EXPECT_EQ(box.Wait(1, milliseconds(0)), std::optional<std::string>("one"));
  EXPECT_EQ(box.Wait(2, milliseconds(0)), std::optional<std::string>("two"));
  EXPECT_EQ(box.Open(), 0u);
}

TEST(RemoteReplyBox, AnEmptyBodyIsAReplyAllTheSame) {
  RemoteReplyBox box;
  box.Expect(4);
  EXPECT_TRUE(box.Deliver({4, ""}));
  // An optional holding "" is not equal to nullopt, so an empty body mistaken for a time-out would
  // fail here.
  EXPECT_EQ(box.Wait(4, milliseconds(0)), std::optional<std::string>(""));
}

// The flags choose the steps that run before the reply that must be dropped.
struct DropCase {
  const char* name;
  bool expect;   // a slot is opened for id 7
  bool give_up;  // and closed by a wait that times out
  bool deliver_twice;
};

class RemoteReplyBoxDrop : public ::testing::TestWithParam<DropCase> {};

// Replies that no request waits for are dropped, and nothing is kept.
TEST_P(RemoteReplyBoxDrop, KeepsNothingForAReplyNobodyWaitsFor) {
  const DropCase& c = GetParam();
  RemoteReplyBox box;
  if (c.expect) box.Expect(7);
  if (c.give_up) {
    EXPECT_EQ(box.Wait(7, milliseconds(1)), std::nullopt);
  }
  if (c.deliver_twice) {
    EXPECT_TRUE(box.Deliver({7, "first"}));
  }
  // Refused either because no slot is open or because the slot already holds "first".
  EXPECT_FALSE(box.Deliver({7, "second"}));
  if (c.deliver_twice) {
    // Shows that the refused reply did not overwrite the first, and closes the slot for the check
    // of Open.
    EXPECT_EQ(box.Wait(7, milliseconds(0)), std::optional<std::string>("first"));
  }
  EXPECT_EQ(box.Open(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Box, RemoteReplyBoxDrop,
                         ::testing::Values(DropCase{"NeverAsked", false, false, false},
                                           DropCase{"GaveUp", true, true, false},
                                           DropCase{"SecondReplyOfOneRequest", true, false, true}),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                           return info.param.name;
                         });

TEST(RemoteReplyBox, WaitingForAnIdNeverExpectedReturnsAtOnce) {
  RemoteReplyBox box;
  const auto start = Clock::now();
  EXPECT_EQ(box.Wait(9, milliseconds(5000)), std::nullopt);
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

TEST(RemoteReplyBox, TheWaitIsBounded) {
  RemoteReplyBox box;
  box.Expect(3);
  const auto start = Clock::now();
  EXPECT_EQ(box.Wait(3, milliseconds(100)), std::nullopt);
  const auto took = Clock::now() - start;
  // The lower bound holds despite spurious wake-ups, since the wait tests its predicate again and
  // goes on.
  EXPECT_GE(took, milliseconds(100));
  EXPECT_LT(took, milliseconds(3000));
  EXPECT_FALSE(box.Deliver({3, "late"}));
}

// Two requests wait at once on two threads; each gets its own reply,
// delivered in the opposite order.
TEST(RemoteReplyBox, ConcurrentWaitersEachGetTheirOwnReply) {
  RemoteReplyBox box;
  box.Expect(10);
  box.Expect(11);
  auto first = std::async(std::launch::async, [&] { return box.Wait(10, milliseconds(5000)); });
  auto second = std::async(std::launch::async, [&] { return box.Wait(11, milliseconds(5000)); });
  // Gives both threads time to enter Wait; one that comes later finds its reply already in the
  // slot, so the result does not depend on this pause.
  std::this_thread::sleep_for(milliseconds(20));
  // This wakes both waiters if they are asleep; the one for 10 finds its slot still empty and
  // waits on.
  EXPECT_TRUE(box.Deliver({11, "eleven"}));
  EXPECT_TRUE(box.Deliver({10, "ten"}));
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(first.get(), std::optional<std::string>("ten"));
  EXPECT_EQ(second.get(), std::optional<std::string>("eleven"));
}

}  // namespace
