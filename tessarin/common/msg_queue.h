// The agent's blocking queues: a monitor (one mutex, one condition variable)
// around a container. Three forms exist:
//
//   CMsgQueue<std::any>     list of work items; Push never merges.
//   CMsgQueue<std::string>  list of texts (sync requests and "quit"); equal
//                           texts are merged by PushFront and PushBack.
//   CMsgQueue<int>          ordered set of library ids; nobody waits on it.
//
// Only Pop blocks, without a time-out; every append wakes one waiting popper.
// No operation calls out of the queue while it holds its lock. A queued item
// belongs to the queue, a popped one to the thread that popped it.
#pragma once

#include <algorithm>
#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

template <typename T>
class CMsgQueue;

namespace msg_queue_detail {

// The monitor and the list that both list forms share.
template <typename T>
class BlockingList {
 public:
  BlockingList() = default;
  BlockingList(const BlockingList&) = delete;
  BlockingList& operator=(const BlockingList&) = delete;

  // Waits until an item is queued, then takes the front one.
  T Pop() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !items_.empty(); });
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Removes every item; nobody is woken.
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    items_.clear();
  }

 protected:
  // Runs `change` on the list under the lock and wakes one popper when it
  // reports that it added an item.
  template <typename Change>
  void Append(Change&& change) {
    bool added;
    {
      std::lock_guard<std::mutex> lock(mu_);
      added = change(items_);
    }
    if (added) cv_.notify_one();
  }

  std::mutex mu_;
  std::deque<T> items_;

 private:
  std::condition_variable cv_;
};

}  // namespace msg_queue_detail

// List of type-erased values: work items of the indexer and the remote
// matcher, the matcher's replies, and the text "quit".
template <>
class CMsgQueue<std::any> : public msg_queue_detail::BlockingList<std::any> {
 public:
  void Push(std::any item) {
    Append([&](std::deque<std::any>& items) {
      items.push_back(std::move(item));
      return true;
    });
  }
};

// List of texts. Requests are merged by text equality, which is why every
// writer builds a sync request with MakeSyncRequest (work_items.h).
template <>
class CMsgQueue<std::string> : public msg_queue_detail::BlockingList<std::string> {
 public:
  // Puts text at the front unless it is there already; an equal text further
  // back is removed, so the text is queued once.
  void PushFront(const std::string& text) {
    Append([&](std::deque<std::string>& items) {
      if (!items.empty() && items.front() == text) return false;
      auto it = std::find(items.begin(), items.end(), text);
      if (it != items.end()) items.erase(it);
      items.push_front(text);
      return true;
    });
  }

  // Appends text unless an equal text is queued anywhere.
  void PushBack(const std::string& text) {
    Append([&](std::deque<std::string>& items) {
      if (std::find(items.begin(), items.end(), text) != items.end()) return false;
      items.push_back(text);
      return true;
    });
  }

  // A copy of the front text, or "" when nothing is queued.
  std::string Front() {
    std::lock_guard<std::mutex> lock(mu_);
    return items_.empty() ? std::string() : items_.front();
  }

  bool Empty() {
    std::lock_guard<std::mutex> lock(mu_);
    return items_.empty();
  }
};

// Ordered set of 32-bit library local ids (delayed, selected and sync ids).
template <>
class CMsgQueue<int32_t> {
 public:
  CMsgQueue() = default;
  CMsgQueue(const CMsgQueue&) = delete;
  CMsgQueue& operator=(const CMsgQueue&) = delete;

  // An id already present stays once. Wakes nobody.
  void Push(int32_t id) {
    std::lock_guard<std::mutex> lock(mu_);
    ids_.insert(id);
  }

  void Erase(int32_t id) {
    std::lock_guard<std::mutex> lock(mu_);
    ids_.erase(id);
  }

  // The ids in ascending order; empty when the set is.
  std::vector<int32_t> Snapshot() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::vector<int32_t>(ids_.begin(), ids_.end());
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    ids_.clear();
  }

 private:
  std::mutex mu_;
  std::set<int32_t> ids_;
};

using CValueQueue = CMsgQueue<std::any>;
using CTextQueue = CMsgQueue<std::string>;
using CIdSet = CMsgQueue<int32_t>;
