/*
 * Runs an export's frames through a fixed ring of entries shared by the owner thread and the
 * workers. The owner takes the entry at tail_ and fills it; a frame is then queued to one worker,
 * which decodes the record into its encoder's input frame and encodes it. The owner writes entries
 * from head_ in ring order and waits only for unfinished frames. The mutex guards the queues, the
 * done flags and stopping_; events also take entries but never reach a worker.
 */
#include "player/export/encode_pipeline.h"

#include <algorithm>

#include "common/log.h"
#include "player/playback/record_reader.h"

namespace qv::player {
namespace {

constexpr int kMaxThreads = 8;
// The ring holds events as well as frames, so n workers get n x 4 entries.
constexpr int kEntriesPerThread = 4;  // two frames in work and two waiting, per worker

Logger& Log() {
  static Logger log("export");
  return log;
}

}  // namespace

struct EncodePipeline::Entry {
  bool isFrame = false;
  bool done = false;          // the worker finished it (guarded by the pipeline's mutex)
  bool decodeFailed = false;
  bool encodeFailed = false;
  std::vector<uint8_t> record = std::vector<uint8_t>(kFrameBufferSize);
  int length = 0;
  int32_t bits = 0;
  std::vector<uint8_t> coded;
  std::string error;
};

struct EncodePipeline::Worker {
  std::unique_ptr<VideoEncoder> encoder;
  FrameDecoder decoder;
  std::deque<Entry*> queue;
  std::condition_variable wake;
  std::thread thread;
};

EncodePipeline::EncodePipeline(AviWriter& writer, int threads, ShowMessageFn showMessage)
    : writer_(writer), showMessage_(std::move(showMessage)) {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may report 0; the clamp still gives at least one worker and at most
  // eight.
  const int n = std::clamp(threads > 0 ? threads : hardware, 1, kMaxThreads);
  for (int i = 0; i < n && writer.encoder(); ++i) {
    auto encoder = writer.encoder()->Clone();
    if (!encoder) {
      Log().Warning(encoder.error().message);
      break;
    }
    workers_.push_back(std::make_unique<Worker>());
    workers_.back()->encoder = std::move(*encoder);
  }
  // A missing worker (no encoder, or a failed clone) fails the whole pipeline: no entries are made
  // and no thread starts, so ok() is false.
  if (static_cast<int>(workers_.size()) != n) {
    if (showMessage_) showMessage_(FormatMessage(kMsgFailedUseCodec, writer.codecName()));
    workers_.clear();
    failed_ = true;
    return;
  }
  for (int i = 0; i < n * kEntriesPerThread; ++i) entries_.push_back(std::make_unique<Entry>());
  // Threads start only once every worker and entry exists; the captured worker pointer stays valid
  // because workers_ holds each worker by unique_ptr.
  for (auto& w : workers_) w->thread = std::thread([this, worker = w.get()] { Run(*worker); });
}

EncodePipeline::~EncodePipeline() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a worker between its predicate check and its wait cannot miss
    // the wake-up.
    stopping_ = true;
  }
  for (auto& w : workers_) {
    w->wake.notify_all();
    if (w->thread.joinable()) w->thread.join();
  }
}

void EncodePipeline::Run(Worker& w) {
  for (;;) {
    Entry* e = nullptr;
    {
      std::unique_lock lock(mutex_);
      w.wake.wait(lock, [&] { return stopping_ || !w.queue.empty(); });
      // Stopping wins over a non-empty queue, so frames still queued are dropped.
      if (stopping_) return;
      e = w.queue.front();
      w.queue.pop_front();
    }
    // The entry is worked on without the lock. Until done is set under the mutex, only this worker
    // touches its record, coded and error, and the owner reads them only after seeing done under
    // the same mutex.
    if (AVFrame* frame = w.encoder->InputFrame(); !frame) {
      e->encodeFailed = true;
      e->error = "the codec's frame cannot be written";
    } else if (auto r = w.decoder.Decode({e->record.data(), static_cast<std::size_t>(e->length)}, frame); !r) {
      e->decodeFailed = true;
      e->error = r.error().message;
    } else if (auto coded = w.encoder->Encode(); !coded || coded->empty()) {
      e->encodeFailed = true;
      e->error = coded ? "the codec gave nothing" : coded.error().message;
    } else {
      e->coded.assign(coded->begin(), coded->end());
    }
    {
      std::lock_guard lock(mutex_);
      e->done = true;
    }
    done_.notify_all();
  }
}

EncodePipeline::Entry& EncodePipeline::Tail() {
  while (tail_ - head_ == entries_.size()) WriteHead(true);
  Entry& e = *entries_[tail_ % entries_.size()];
  // Tail does not advance tail_, so NextBuffer and the following PushFrame get the same entry. A
  // buffer that is read but never pushed is reused. The record bytes are kept; only the flags and
  // the error are reset.
  e.done = e.decodeFailed = e.encodeFailed = false;
  e.error.clear();
  return e;
}

std::span<uint8_t> EncodePipeline::NextBuffer() { return Tail().record; }

void EncodePipeline::PushFrame(int length) {
  Entry& e = Tail();
  e.isFrame = true;
  e.length = std::clamp(length, 0, static_cast<int>(e.record.size()));
  // Round robin counts frames only: with 3 workers, frames 0, 3 and 6 go to worker 0, whatever
  // events lie between them.
  Worker& w = *workers_[frames_++ % workers_.size()];
  {
    std::lock_guard lock(mutex_);
    w.queue.push_back(&e);
  }
  w.wake.notify_one();
  ++tail_;
}

void EncodePipeline::PushEvent(std::span<const uint8_t> record, int32_t bits) {
  Entry& e = Tail();
  // Events never go to a worker; WriteHead writes them without waiting, because it waits only for
  // frames.
  e.isFrame = false;
  e.length = static_cast<int>(std::min(record.size(), e.record.size()));
  std::copy_n(record.begin(), e.length, e.record.begin());
  e.bits = bits;
  ++tail_;
}

bool EncodePipeline::WriteHead(bool wait) {
  bool any = false;
  while (head_ < tail_) {
    Entry& e = *entries_[head_ % entries_.size()];
    if (e.isFrame) {
      std::unique_lock lock(mutex_);
      // Entries are written strictly in ring order: an unfinished frame holds back every later
      // entry, done or not.
      if (!e.done && !wait) return any;
      done_.wait(lock, [&] { return e.done; });
    }
    Write(e);
    ++head_;
    any = true;
    wait = false;  // only the first entry is waited for
  }
  return any;
}

void EncodePipeline::Write(Entry& e) {
  if (failed_) return;  // after a failure nothing more goes into the file
  if (!e.isFrame) {
    writer_.AddEvent({e.record.data(), static_cast<std::size_t>(e.length)}, e.bits);
    return;
  }
  if (e.decodeFailed) {
    Log().Warning("frame skipped: " + e.error);
    ++skipped_;
    return;
  }
  // An encoder failure stops the file with the codec message; a failed write of the coded frame
  // stops it without a message here.
  if (e.encodeFailed) {
    Log().Warning(e.error);
    if (showMessage_) showMessage_(FormatMessage(kMsgFailedUseCodec, writer_.codecName()));
    failed_ = true;
    return;
  }
  if (!writer_.WriteEncoded(e.coded)) {
    failed_ = true;
    return;
  }
  ++written_;
}

bool EncodePipeline::Finish() {
  while (head_ < tail_) WriteHead(true);
  return !failed_;
}

}  // namespace qv::player
