// One picture on its way from a camera window to the face that paints it, without copying the
// JPEG: the picture keeps a reference on the session's frame buffer that holds the record and
// gives it back to the pool when released. Only the 60-byte frame header is copied, when the
// picture is kept for the face: the recorder completes the header of the records it stores in
// place (lengths, flags) and the window writes its motion byte there, and the face must see the
// header as the picture came. The JPEG after the header is never written once the frame handler
// has restored its tables.
//
// When the pool runs short the window keeps a copy instead (held here, its storage reused by
// the next copy), so that a face that is slow to write its pictures never takes the last frame
// buffers from the stream and the recorder.
//
// Threads: one owner at a time; Release may run on any thread (the pool is thread-safe). The
// pool lives as long as a picture of it is out (`keeper`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/frame_record.h"

namespace qv {
class BlockPool;
}

namespace qv::control {

class FacePicture {
 public:
  FacePicture() = default;
  ~FacePicture() { Release(); }
  FacePicture(FacePicture&& other) noexcept { *this = std::move(other); }
  FacePicture& operator=(FacePicture&& other) noexcept;
  FacePicture(const FacePicture&) = delete;
  FacePicture& operator=(const FacePicture&) = delete;

  // Takes over one reference of `block` (a frame buffer of `pool` holding a record of `length`
  // bytes) and copies the record's frame header; the previous picture is released first.
  // `keeper` keeps the pool alive while the reference is out (may be empty when the pool
  // outlives the picture).
  void Hold(BlockPool& pool, uint8_t* block, std::size_t length, std::shared_ptr<void> keeper);
  // Copies `record` into the picture's own storage (no pool buffer is held).
  void Copy(std::span<const uint8_t> record);
  // The keeper of the pool of a held picture (the control's, set after the window handed it out).
  void SetKeeper(std::shared_ptr<void> keeper) {
    if (block_) keeper_ = std::move(keeper);
  }

  bool empty() const { return size() == 0; }
  std::size_t size() const { return headLength_ + body_.size(); }
  // The record in two pieces: its frame header as the picture came, then the rest.
  std::span<const uint8_t> head() const { return {head_.data(), headLength_}; }
  std::span<const uint8_t> body() const { return body_; }
  // True while a pool buffer is held (false for a copy or an empty picture).
  bool holdsBuffer() const { return block_ != nullptr; }
  // The whole record into `out` (its storage reused).
  void CopyTo(std::vector<uint8_t>& out) const;
  // Gives the frame buffer back to its pool (or forgets the copy, keeping its storage).
  void Release();

 private:
  std::array<uint8_t, kFrameHeaderSize> head_{};
  std::size_t headLength_ = 0;
  std::span<const uint8_t> body_;
  BlockPool* pool_ = nullptr;
  uint8_t* block_ = nullptr;
  std::shared_ptr<void> keeper_;
  std::vector<uint8_t> copy_;  // the body of a copied picture
};

}  // namespace qv::control
