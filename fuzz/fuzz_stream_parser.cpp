// fuzz-libs: mirado_net
// The live stream from outside: ReadFrame over a byte source that hands the input out in chunks
// of a size taken from the first byte, then the table restore of every record read; then the
// same input again through the read-ahead path with two alternating buffers, as the stream
// thread reads. Nothing may be read or written outside the frame buffers, and every record must
// leave room for the next part header.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "mirado/net/jpeg_restore.h"
#include "mirado/net/stream_parser.h"

namespace {

class FuzzSource final : public qv::net::ByteSource {
 public:
  FuzzSource(const uint8_t* data, size_t size, size_t chunk) : data_(data), size_(size), chunk_(chunk) {}
  long ReceiveSome(uint8_t* buffer, size_t length, int) override {
    const size_t n = std::min({length, chunk_, size_ - pos_});
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }
  // As a scatter receive: the spill area fills only once the buffer is full.
  long ReceiveSomeSpill(uint8_t* buffer, size_t length, uint8_t* spill, size_t spillLength, int timeoutMs) override {
    const long first = ReceiveSome(buffer, length, timeoutMs);
    if (static_cast<size_t>(first) < length || !spill || first >= static_cast<long>(chunk_)) return first;
    const size_t n = std::min({spillLength, chunk_ - static_cast<size_t>(first), size_ - pos_});
    std::memcpy(spill, data_ + pos_, n);
    pos_ += n;
    return first + static_cast<long>(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t chunk_;
  size_t pos_ = 0;
};

}  // namespace

namespace {

void CheckRecord(std::vector<uint8_t>& buffer) {
  const uint32_t total = qv::LoadU32BE(buffer.data() + 48);
  if (total + qv::net::kPartHeaderSize > buffer.size()) __builtin_trap();
  std::vector<uint8_t> copy(buffer.begin(), buffer.begin() + total);
  (void)qv::net::RestoreJpegTables(copy, qv::net::TableRule::Linux, nullptr);
  (void)qv::net::RestoreJpegTables(std::span(buffer.data(), total), qv::net::TableRule::General, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t chunk = data[0] == 0 ? 1 << 20 : data[0];
  static std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(qv::net::kFrameBufferSize),
                                            std::vector<uint8_t>(qv::net::kFrameBufferSize)};
  {
    FuzzSource source(data + 1, size - 1, chunk);
    int firstDone = 0;
    uint32_t daemonId = 0;
    for (int frame = 0; frame < 8; ++frame) {
      if (qv::net::ReadFrame(source, buffers[0], firstDone, daemonId, 0) != 0) break;
      CheckRecord(buffers[0]);
    }
  }
  FuzzSource source(data + 1, size - 1, chunk);
  int firstDone = 0;
  uint32_t daemonId = 0;
  std::size_t have = 0;
  for (int frame = 0; frame < 8; ++frame) {
    auto& current = buffers[frame % 2];
    auto& next = buffers[(frame + 1) % 2];
    std::size_t nextHave = 0;
    if (qv::net::ReadFrame(source, current, have, next, nextHave, firstDone, daemonId, 0) != 0) break;
    if (nextHave > qv::kFrameHeaderSize) __builtin_trap();
    CheckRecord(current);
    have = nextHave;
  }
  return 0;
}
