/*
 * Tests the queues and the id set that pass work along, and the text of a sync request. CTextQueue
 * holds each text once, while CValueQueue keeps duplicates and carries values of mixed types. Pop
 * on either one waits while the queue is empty, so the tests check Empty first or pop on another
 * thread.
 */
#include "tessarin/common/msg_queue.h"
#include "tessarin/common/work_items.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using tessarin::MakeSyncRequest;

namespace {

using std::chrono::seconds;

std::vector<std::string> Drain(CTextQueue& q) {
  std::vector<std::string> out;
  // Empty is asked before each Pop, which would otherwise wait for good. The limit of 100 ends the
  // loop even if the queue does not drain.
  for (int i = 0; i < 100 && !q.Empty(); ++i) out.push_back(q.Pop());
  return out;
}

struct TextCase {
  const char* name;
  // These go in through PushBack, which merges too, so a repeated text here would be queued once.
  std::vector<std::string> before;
  bool front;  // PushFront, else PushBack
  std::string text;
  std::vector<std::string> after;
};

class TextPushTest : public ::testing::TestWithParam<TextCase> {};

// A text already queued is moved by PushFront but left in place by PushBack: with a, b, c queued,
// c to the front gives c, a, b, while with a, b queued, a to the back changes nothing.
TEST_P(TextPushTest, MergesEqualTexts) {
  const TextCase& c = GetParam();
  CTextQueue q;
  for (const auto& t : c.before) q.PushBack(t);
  if (c.front) {
    q.PushFront(c.text);
  } else {
    q.PushBack(c.text);
  }
  EXPECT_EQ(Drain(q), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextPushTest,
    ::testing::Values(
        TextCase{"FrontOnEmpty", {}, true, "a", {"a"}},
        TextCase{"FrontAlreadyAtFront", {"a", "b"}, true, "a", {"a", "b"}},
        TextCase{"FrontMovesLaterCopy", {"a", "b", "c"}, true, "c", {"c", "a", "b"}},
        TextCase{"FrontNew", {"a", "b"}, true, "x", {"x", "a", "b"}},
        TextCase{"BackOnEmpty", {}, false, "a", {"a"}},
        TextCase{"BackQueuedAtFront", {"a", "b"}, false, "a", {"a", "b"}},
        TextCase{"BackQueuedAtBack", {"a", "b"}, false, "b", {"a", "b"}},
        TextCase{"BackNew", {"a", "b"}, false, "x", {"a", "b", "x"}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(TextQueueTest, FrontAndEmptyOnEmptyList) {
  CTextQueue q;
  // Front returns an empty string at once on an empty queue, where Pop would wait.
  EXPECT_EQ(q.Front(), "");
  EXPECT_TRUE(q.Empty());
  q.PushBack("a");
  q.PushBack("b");
  EXPECT_EQ(q.Front(), "a");
  EXPECT_FALSE(q.Empty());
  q.Clear();
  EXPECT_TRUE(q.Empty());
}

TEST(ValueQueueTest, KeepsOrderAndDuplicates) {
  CValueQueue q;
  q.Push(LibIndexParam{3, 2});
  q.Push(LibIndexParam{3, 2});
  q.Push(std::string("quit"));
  auto first = q.Pop();
  // The type is asserted first because any_cast to a wrong type throws.
  ASSERT_EQ(first.type(), typeid(LibIndexParam));
  EXPECT_EQ(std::any_cast<LibIndexParam>(first).libId, 3);
  EXPECT_EQ(q.Pop().type(), typeid(LibIndexParam));
  EXPECT_EQ(std::any_cast<std::string>(q.Pop()), "quit");
}

TEST(ValueQueueTest, TwoPushesWakeTwoWaitingPoppers) {
  CValueQueue q;
  auto pop_one = [&q] { return std::any_cast<RemoteMatchRet>(q.Pop()).requestId; };
  auto a = std::async(std::launch::async, pop_one);
  auto b = std::async(std::launch::async, pop_one);
  // Neither may return before anything is pushed.
  EXPECT_EQ(a.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  q.Push(RemoteMatchRet{1, "x"});
  q.Push(RemoteMatchRet{2, ""});
  ASSERT_EQ(a.wait_for(seconds(10)), std::future_status::ready);
  ASSERT_EQ(b.wait_for(seconds(10)), std::future_status::ready);
  // Either popper may get either item, so only the sum of the ids, 1 + 2, is certain.
  EXPECT_EQ(a.get() + b.get(), 3);
}

TEST(TextQueueTest, PopWaitsForTheNextPush) {
  CTextQueue q;
  // The future is declared after the queue, so it is destroyed first, and its destructor waits for
  // the task while the queue still exists.
  auto popped = std::async(std::launch::async, [&q] { return q.Pop(); });
  EXPECT_EQ(popped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  q.PushFront("quit");
  ASSERT_EQ(popped.wait_for(seconds(10)), std::future_status::ready);
  EXPECT_EQ(popped.get(), "quit");
}

TEST(IdSetTest, SortedSnapshotWithoutDuplicates) {
  CIdSet s;
  EXPECT_TRUE(s.Snapshot().empty());
  for (int id : {7, 3, 7, 11, 3}) s.Push(id);
  EXPECT_EQ(s.Snapshot(), (std::vector<int32_t>{3, 7, 11}));
  s.Erase(7);
  // Erasing an id that is not in the set changes nothing.
  s.Erase(99);
  EXPECT_EQ(s.Snapshot(), (std::vector<int32_t>{3, 11}));
  s.Clear();
  EXPECT_TRUE(s.Snapshot().empty());
}

TEST(WorkItemsTest, SyncRequestText) {
  EXPECT_EQ(MakeSyncRequest(12, 2, 0), "{\"libid\":12,\"lib_type\":2,\"sync_type\":0}");
  // The text is compared byte for byte, so key order and the lack of spaces count; a negative id
  // keeps its sign.
  EXPECT_EQ(MakeSyncRequest(-110, 1, 1), "{\"libid\":-110,\"lib_type\":1,\"sync_type\":1}");
}

}  // namespace
