/*
 * Runs submitted jobs one at a time on its own thread. Each job lives in a block of the worker's
 * own pool partition and travels through the blocking queue to the handler, after which its block
 * goes back to the pool. A null job in the queue ends the thread, and Stop drains what is left and
 * destroys the queue and the partition.
 */
#include "mirado/net/job_worker.h"

#include <chrono>
#include <memory>

namespace qv::net {

JobWorker::JobWorker(BlockPool& pool, int jobBlocks, Handler handler)
    : pool_(pool), partition_(pool.CreatePartition(kJobBlockSize, jobBlocks)), handler_(std::move(handler)) {
  // When the partition cannot be made, no thread starts, and Stop then skips the join.
  if (partition_ >= 0) thread_ = std::thread([this] { Run(); });
}

JobWorker::~JobWorker() { Stop(); }

Job* JobWorker::TakeJob() {
  uint8_t* block = pool_.TakeBlock(partition_);
  // The Job is constructed in place in the pool block; a null block gives a null job.
  return block ? std::construct_at(reinterpret_cast<Job*>(block)) : nullptr;
}

Job* JobWorker::TryTakeJob() {
  uint8_t* block = pool_.TryTakeBlock(partition_);
  return block ? std::construct_at(reinterpret_cast<Job*>(block)) : nullptr;
}

void JobWorker::Submit(Job* job) { queue_.Put(job); }

void JobWorker::SubmitQuietly(Job* job) { queue_.PutQuietly(job); }

void JobWorker::Wake() { queue_.WakeTaker(); }

void JobWorker::ReturnJob(Job* job) {
  if (job) pool_.ReturnBlock(reinterpret_cast<uint8_t*>(job));
}

void JobWorker::CancelWaiters() { pool_.CancelWaiters(partition_); }

void JobWorker::Run() {
  state_ = kWorkerStarted;
  for (;;) {
    state_ = kWorkerWaiting;
    const std::optional<Job*> job = queue_.Take();
    if (!job || *job == nullptr) break;
    state_ = kWorkerRunning;
    handler_(**job);
    ReturnJob(*job);
  }
  state_ = kWorkerEnded;
}

void JobWorker::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (thread_.joinable()) {
    queue_.Put(nullptr);
    for (int i = 0; i < 1000 && state_.load() <= 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    thread_.join();
  }
  // Jobs still queued (none after the null job is reached) are dropped with their blocks.
  while (auto job = queue_.TryTake())
    if (*job) ReturnJob(*job);
  queue_.Destroy();
  if (partition_ >= 0) pool_.DestroyPartition(partition_);
}

}  // namespace qv::net
