// The thread plumbing that the agent's worker threads share: the thread
// itself, its running and quit flags, the start rule and the join. A worker
// derives from it, writes its own run() and its own WaitToQuit (the order
// in which it wakes, flags and joins its thread is the worker's business).
//
//   class CIndexer : public tessarin::WorkerThread {
//    public:
//     CIndexer() : WorkerThread("CIndexer") {}
//     ~CIndexer() override { if (IsRunning()) WaitToQuit(); }
//     void WaitToQuit() {
//       if (!IsRunning()) return;
//       SetQuitFlag();  queue_.Push(std::string("quit"));
//       Join();  SetRunning(false);
//     }
//    protected:
//     void run() override;
//   };
//
// A worker must have joined its thread before the base is destroyed, so each
// worker's destructor stops one still running (a stop that asked already is
// not asked again); a thread left running ends the process.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tessarin {

class WorkerThread {
 public:
  // What Start does when the thread runtime cannot make a thread.
  enum class StartFailure {
    kLog,    // log "start thread error:" with the reason; the flag stays false
    kThrow,  // let the exception reach the caller of Start
  };

  // `name` is the worker's class name, which the start line shows.
  explicit WorkerThread(std::string name, StartFailure on_failure = StartFailure::kLog);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  virtual ~WorkerThread();

  // Writes "<name>::Start......" to standard output. When the thread runs
  // already nothing more happens; otherwise run() starts on a new thread
  // with the default stack size and the running flag is set. The running
  // flag is the worker's: it stays set after run() returns by itself, until
  // the worker's WaitToQuit clears it.
  void Start();

  bool IsRunning() const { return running_.load(); }
  bool QuitFlag() const { return quit_.load(); }

 protected:
  // The thread body.
  virtual void run() = 0;

  // Makes the thread that runs `body`. Tests replace it to see a failing
  // thread runtime.
  virtual std::thread MakeThread(std::function<void()> body);

  // Waits until run() has returned; nothing when no thread was started or
  // it has been joined already. Never call it from run() itself.
  void Join();
  void SetRunning(bool running) { running_.store(running); }
  void SetQuitFlag() { quit_.store(true); }

 private:
  const std::string name_;
  const StartFailure on_failure_;
  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
  std::mutex thread_mutex_;  // guards thread_ between Start and Join
  std::thread thread_;
};

}  // namespace tessarin
