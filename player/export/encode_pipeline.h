// Decoding and encoding of an export's frames on worker threads, written in list order.
// Every frame is coded on its own, so frames can be decoded and encoded side by side; frame n
// always goes to worker n mod threads, which keeps the output the same from run to run. The
// event records between the frames travel in the same order and become captions at the
// frames written before them.
//
// The owner (one thread) fills record buffers, queues them and the events, and writes what
// the workers finished into the AVI writer; the workers only touch their own frames. Memory
// is fixed: 2 x threads record buffers, whatever the length of the export.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "player/export/avi_writer.h"

namespace qv::player {

class EncodePipeline {
 public:
  // Workers with their own encoders, cloned from `writer`'s (which must be open and outlive
  // the pipeline). `threads` 0: one per core.
  EncodePipeline(AviWriter& writer, int threads, ShowMessageFn showMessage);
  ~EncodePipeline();  // stops the workers (queued frames are dropped)
  EncodePipeline(const EncodePipeline&) = delete;
  EncodePipeline& operator=(const EncodePipeline&) = delete;

  // False when the workers could not be started (a message was shown).
  bool ok() const { return !failed_; }

  // The buffer for the next frame's record; waits (writing finished frames) while every
  // buffer is in use.
  std::span<uint8_t> NextBuffer();
  // Queues the record of `length` bytes in the buffer NextBuffer gave as the next frame.
  void PushFrame(int length);
  // Queues an event record (copied) to be written as a caption with `bits`.
  void PushEvent(std::span<const uint8_t> record, int32_t bits);
  // Writes whatever the workers have finished, in order, without waiting.
  void WriteFinished() { WriteHead(false); }
  // Waits for every queued entry and writes it. false when a frame could not be encoded or
  // written (its message was shown); later entries are then dropped.
  bool Finish();

  bool failed() const { return failed_; }
  int written() const { return written_; }
  int skipped() const { return skipped_; }  // records that did not decode
  int threads() const { return static_cast<int>(workers_.size()); }

 private:
  struct Entry;
  struct Worker;
  void Run(Worker& w);
  Entry& Tail();
  void Push();
  // Writes the head entries that are done; with `wait`, waits for the head entry first.
  // false when nothing could be written (the pipeline is empty, or not waiting).
  bool WriteHead(bool wait);
  void Write(Entry& e);

  AviWriter& writer_;
  ShowMessageFn showMessage_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::mutex mutex_;
  std::condition_variable done_;
  uint64_t head_ = 0, tail_ = 0, frames_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  int written_ = 0, skipped_ = 0;
};

}  // namespace qv::player
