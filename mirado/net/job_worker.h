// A worker thread that runs jobs in arrival order. Jobs live in blocks of the worker's own
// partition (kJobBlocks of them for a stream session), so the producer waits for a free job block
// instead of queueing without bound.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "mirado/net/block_pool.h"
#include "mirado/net/blocking_queue.h"

namespace qv::net {

// One job: the five values the frame handler gets.
struct Job {
  int cameraIndex = 0;
  uint32_t sequence = 0;
  uint8_t* buffer = nullptr;  // a frame buffer block, owned by the job until handled
  uint32_t length = 0;
  void* session = nullptr;
};
inline constexpr std::size_t kJobBlockSize = 2080;
static_assert(sizeof(Job) <= kJobBlockSize);

// Worker states.
inline constexpr int kWorkerStarted = 1;
inline constexpr int kWorkerWaiting = 2;
inline constexpr int kWorkerRunning = 5;
inline constexpr int kWorkerEnded = 7;

class JobWorker {
 public:
  using Handler = std::function<void(const Job&)>;
  // Creates the job partition (`jobBlocks` blocks) in `pool` and starts the thread, which calls
  // `handler` for each job.
  JobWorker(BlockPool& pool, int jobBlocks, Handler handler);
  ~JobWorker();  // Stop()
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  bool ok() const { return partition_ >= 0; }
  // A job block, waiting while all are in use; null once CancelWaiters was called.
  Job* TakeJob();
  // A job block without waiting; null when none is free (or after CancelWaiters).
  Job* TryTakeJob();
  // Hands a filled job to the worker (which returns its block after the handler).
  void Submit(Job* job);
  // As Submit, but a sleeping worker is not woken: the producer owes a Wake before it waits for
  // anything itself (Submit and Stop wake the worker as well). Saves the wake-up system calls
  // and context switches of a burst of jobs; the worker runs everything queued when it wakes.
  void SubmitQuietly(Job* job);
  // Wakes the worker when jobs are queued; no system call when it is not sleeping.
  void Wake();
  // Returns an unused job block.
  void ReturnJob(Job* job);
  // Wakes producers waiting in TakeJob (they get null).
  void CancelWaiters();
  // Puts the null job, waits for the worker to end (at most 10 s, then joins anyway) and
  // destroys the partition and the queue. Idempotent.
  void Stop();
  int state() const { return state_.load(); }

 private:
  void Run();
  BlockPool& pool_;
  int partition_ = -1;
  Handler handler_;
  BlockingQueue<Job*> queue_;
  std::atomic<int> state_{0};
  std::thread thread_;
  bool stopped_ = false;
};

}  // namespace qv::net
