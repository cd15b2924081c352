/*
 * Holds one picture, either as a reference to a pool buffer or as its own copy. In both cases the
 * bytes up to the frame header size are copied into head_, and body_ views the rest. Hold and Copy
 * release any previous picture first. Release either returns the buffer or clears the copy while
 * keeping its storage. The move assignment hands over the buffer reference, so only one picture
 * ever returns it.
 */
#include "mirado/control/face_picture.h"

#include <algorithm>
#include <utility>

#include "mirado/net/block_pool.h"

namespace qv::control {

FacePicture& FacePicture::operator=(FacePicture&& other) noexcept {
  if (this == &other) return *this;
  Release();
  head_ = other.head_;
  // The source's length and block are zeroed, so its destructor returns nothing.
  headLength_ = std::exchange(other.headLength_, 0);
  pool_ = other.pool_;
  block_ = std::exchange(other.block_, nullptr);
  keeper_ = std::move(other.keeper_);
  // The swap gives the source this picture's old copy storage, which is cleared below but stays
  // allocated for reuse.
  copy_.swap(other.copy_);
  // A copy's body lives in copy_, which moved here with its storage.
  body_ = block_ ? other.body_ : std::span<const uint8_t>(copy_);
  other.body_ = {};
  other.copy_.clear();
  return *this;
}

void FacePicture::Hold(net::BlockPool& pool, uint8_t* block, std::size_t length, std::shared_ptr<void> keeper) {
  Release();
  pool_ = &pool;
  block_ = block;
  keeper_ = std::move(keeper);
  // A record shorter than the header goes wholly into head_: a length of 40 gives a 40-byte head
  // and an empty body.
  headLength_ = std::min(length, head_.size());
  std::copy_n(block, headLength_, head_.begin());
  body_ = std::span<const uint8_t>(block + headLength_, length - headLength_);
}

void FacePicture::Copy(std::span<const uint8_t> record) {
  Release();
  headLength_ = std::min(record.size(), head_.size());
  std::copy_n(record.begin(), headLength_, head_.begin());
  copy_.assign(record.begin() + static_cast<std::ptrdiff_t>(headLength_), record.end());
  body_ = copy_;
}

void FacePicture::CopyTo(std::vector<uint8_t>& out) const {
  // The header is copied before the body; the body lands right after headLength_ bytes.
  out.resize(size());
  std::copy(head().begin(), head().end(), out.begin());
  std::copy(body_.begin(), body_.end(), out.begin() + static_cast<std::ptrdiff_t>(headLength_));
}

void FacePicture::Release() {
  headLength_ = 0;
  body_ = {};
  copy_.clear();
  if (!block_) return;
  pool_->ReturnBlock(std::exchange(block_, nullptr));
  keeper_.reset();  // after the return: the pool may go with it
}

}  // namespace qv::control
