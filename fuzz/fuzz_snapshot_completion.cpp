// fuzz-libs: mirado_control
// Completion of a snapshot file read back from disk: whatever the file holds, the result is a
// record whose lengths match and whose name blocks still walk (when they walked before), or an
// error with the bytes left alone. Blocks the flags claim are trusted, as the frame writer does.
#include <cstdint>
#include <span>
#include <vector>

#include "common/frame_record.h"
#include "mirado/control/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  const std::vector<uint8_t> before = bytes;
  // The input serves as the source record too: its header may be anything.
  auto done = qv::control::CompleteSnapshot(bytes, "QvSim server name long", "Camera name", {data, size});
  if (!done) {
    if (bytes != before) __builtin_trap();
    return 0;
  }
  const auto view = qv::FrameHeaderView::Of(bytes);
  if (!view || view->TotalLength() != bytes.size()) __builtin_trap();
  const auto layout = qv::ParseFrameRecord(bytes);
  if (!layout) __builtin_trap();
  const auto walks = [](std::span<const uint8_t> record) {
    const auto l = qv::ParseFrameRecord(record);
    return l && qv::ForEachNameBlock(record, *l, [](const qv::NameBlock&) {}).ok();
  };
  if (walks(before) && !walks(bytes)) __builtin_trap();
  return 0;
}
