// fuzz-libs: player_playback
// A recording file pair from disk: the fetch procedures read a frame record and an event
// record (with its payload) through the single-recording reader. The input is split into the
// data file, the event index and the event data; lengths in them must never overrun the
// 102,400-byte frame buffer or the 56-byte event block.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/playback/dir_file.h"
#include "player/playback/record_reader.h"

namespace {

void Write(const std::filesystem::path& p, const uint8_t* data, size_t size) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The recording files this process reads its inputs from, removed when it ends.
struct ScratchRecording {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("fuzz_record_reader_" + std::to_string(::getpid()));
  std::filesystem::path With(const char* ext) const { return std::filesystem::path(base).replace_extension(ext); }
  ~ScratchRecording() {
    std::error_code ec;
    for (const char* ext : {".fjp", ".fle", ".cud"}) std::filesystem::remove(With(ext), ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace np = qv::player;
  static const ScratchRecording scratch;
  const size_t third = size / 3;
  Write(scratch.With(".fjp"), data, third);
  Write(scratch.With(".fle"), data + third, third);
  Write(scratch.With(".cud"), data + 2 * third, size - 2 * third);
  static std::vector<uint8_t> frame(np::kFrameBufferSize);
  np::CDirFile reader(nullptr);
  reader.Open(scratch.With(".fjp"));
  qv::PlayItem item;
  for (int32_t offset : {0, 1, 20}) {
    item.offset = offset;
    item.mediaType = qv::kMediaJpeg;
    if (np::FetchJpegRecord(reader, item, frame) > static_cast<int>(frame.size())) __builtin_trap();
    uint8_t block[np::kEventBlockSize];
    item.mediaType = qv::kMediaEvent;
    if (np::FetchEventRecord(reader, item, block) > static_cast<int>(sizeof block)) __builtin_trap();
  }
  return 0;
}
