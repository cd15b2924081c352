/*
 * Builds snapshot files of recorded frames that keep the record's frame header in front of JPEG
 * data. SnapshotOf checks what a CQuvaImage shows to decide whether the stored record can be
 * written unchanged. Otherwise BuildSnapshot re-encodes the shown pixels, or the record's own
 * decoded picture, drawing the time overlay into a copy when asked. It then joins the stored
 * header with the new JPEG minus its first segment. FirstFrameFrom picks a record from an export
 * source, and WriteSnapshotFile writes the bytes out.
 */
#include "player/export/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "common/jpeg_codec.h"
#include "common/platform/platform_error.h"
#include "common/platform/unique_fd.h"
#include "player/export/export_run.h"
#include "player/export/frame_decoder.h"
#include "player/export/time_overlay.h"
#include "player/playback/frame_text.h"
#include "player/playback/quva_image.h"

namespace qv::player {

std::string SnapshotName(std::span<const uint8_t> record) {
  // A record without a readable header gives an empty name.
  const auto view = FrameHeaderView::Of(record);
  if (!view) return {};
  const CaptureTime t = view->Capture();
  char name[64];
  // Hundredths times ten give three digits, so 47 hundredths print as 470; the 64-byte buffer
  // truncates rather than overflows.
  std::snprintf(name, sizeof name, "%04d%02d%02d %02dh%02dm%02ds%03d[CAM%d]", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.hundredths * 10, view->Camera());
  return name;
}

namespace {

// The stored header: bytes 0 to 4 + header length, the length made even first.
Result<std::vector<uint8_t>> StoredHeader(std::span<const uint8_t> record) {
  const auto view = FrameHeaderView::Of(record);
  if (!view || !view->HasSignature()) return MakeError(-1, "the frame has no header to keep");
  // The low bit is cleared: a stored length of 37 keeps 36, so 40 bytes are copied with the
  // leading four.
  std::size_t length = view->HeaderLength() & ~std::size_t{1};
  // The kept header must be at least a full frame header and must lie inside the record.
  if (length + 4 < kFrameHeaderSize || length + 4 > record.size()) return MakeError(-1, "the frame header's length is out of range");
  std::vector<uint8_t> header(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length + 4));
  // The copy gets the even length, so it describes exactly what was kept.
  SetHeaderLength(header.data(), static_cast<uint16_t>(length));
  return header;
}

// The new JPEG after its start-of-image marker and its first segment.
Result<std::span<const uint8_t>> AfterFirstSegment(std::span<const uint8_t> jpeg) {
  // Needs the start-of-image marker, the next marker's first byte, and that segment's two length
  // bytes at offsets 4 and 5.
  if (jpeg.size() < 6 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF) return MakeError(-1, "JPEG: no start");
  // A segment length counts its own two bytes but not its marker: length 16 spans bytes 2 to 19,
  // so the rest starts at 4 + 16 = 20.
  const std::size_t skip = 4 + LoadU16BE(jpeg.data() + 4);
  if (skip > jpeg.size()) return MakeError(-1, "JPEG: first segment past the end");
  return jpeg.subspan(skip);
}

}  // namespace

Result<std::vector<uint8_t>> BuildSnapshot(std::span<const uint8_t> record, const ShownPicture* shown, bool overlay) {
  // Nothing changes the picture, so the stored record is the file.
  if (!shown && !overlay) return std::vector<uint8_t>(record.begin(), record.end());
  auto header = StoredHeader(record);
  if (!header) return header.error();
  BgrImage own;
  ShownPicture picture;
  if (shown) {
    picture = *shown;
  } else {
    JpegDecoder sizes;
    // Refused before decoding, because the header may claim a size too large for any buffer.
    if (const auto info = sizes.ReadInfo(record); !info || !FitsPlayerPicture(*info))
      return MakeError(-1, "the frame's picture cannot be shown");
    auto decoded = DecodeJpegToBgr(record);
    if (!decoded) return decoded.error();
    own = std::move(*decoded);
    // The decoded picture is packed, with a stride of width x 3.
    picture = {own.pixels.data(), own.width, own.height, static_cast<std::size_t>(own.width) * 3};
  }
  std::vector<uint8_t> pixels;
  if (overlay) {  // drawn into a copy: the shown picture stays as it is
    // Copies stride x height bytes, so any row padding in the shown picture is kept in the copy.
    pixels.resize(picture.stride * static_cast<std::size_t>(picture.height));
    std::copy_n(picture.bgr, pixels.size(), pixels.begin());
    DrawTimeOverlay(pixels.data(), picture.width, picture.height, picture.stride, TimeOverlayText(record));
    picture.bgr = pixels.data();
  }
  std::vector<uint8_t> jpeg;
  JpegEncoder encoder;
  // An encoding error returns before any bytes are put together.
  if (auto r = encoder.EncodeBgr(picture.bgr, picture.width, picture.height, picture.stride, kSnapshotQuality, false, jpeg); !r)
    return r.error();
  const auto body = AfterFirstSegment(jpeg);
  if (!body) return body.error();
  std::vector<uint8_t> file = std::move(*header);
  file.insert(file.end(), body->begin(), body->end());
  // The total length now counts the kept header plus the new JPEG body.
  SetTotalLength(file.data(), static_cast<uint32_t>(file.size()));
  return file;
}

Result<std::vector<uint8_t>> SnapshotOf(const CQuvaImage& image, bool overlay) {
  const std::vector<uint8_t> record = image.CopyCurrentRecord();
  if (record.empty()) return MakeError(-1, "no frame is shown");
  const CQuvaImage::Shown shown = image.Snapshot(true);
  JpegDecoder decoder;
  const auto info = decoder.ReadInfo(record);
  // Shown otherwise than stored: flipped or mirrored, corrected in size, or a D1 frame whose
  // even rows were doubled because it is shown smaller than before.
  const bool doubled = shown.width == 704 && (shown.height == 480 || shown.height == 576) &&
                       (shown.previousShownWidth < shown.width || shown.previousShownHeight < shown.height);
  // Doubled means a D1 size (704 x 480 or 576) shown wider or taller than at its previous showing;
  // a stored size that cannot be read also counts as processed, so the shown pixels are used.
  const bool processed = image.orientation() != 0 || !info || info->width != shown.width ||
                         info->height != shown.height || doubled;
  // With no picture shown the stored record is returned, even when the overlay was asked for.
  if (!shown.hasImage || (!processed && !overlay)) return BuildSnapshot(record, nullptr, false);
  // The shown pixels are packed BGR, with a stride of width x 3.
  const ShownPicture picture{shown.pixels.data(), shown.width, shown.height, static_cast<std::size_t>(shown.width) * 3};
  return BuildSnapshot(record, &picture, overlay);
}

Result<std::vector<uint8_t>> FirstFrameFrom(ExportSource& source, int64_t time) {
  // One buffer of the largest record size is used for every read and shrunk only for the record
  // returned.
  std::vector<uint8_t> record(kRecordBufferSize);
  const int count = source.Count();
  for (int i = 0; i < count; ++i) {
    const auto item = source.Item(i);
    if (!item) return MakeError(-1, "the play list cannot be read");
    // Items of other media, and those earlier than `time`, are skipped; the first readable frame
    // after them in list order is returned.
    if (item->mediaType != kMediaJpeg || item->time < time) continue;
    const int n = source.ReadFrame(*item, record);
    // A failed source ends the search, unlike a missing record.
    if (n == ExportSource::kFailed) return MakeError(-1, "the source cannot be read");
    if (n <= 0) continue;  // a missing frame: the next one
    record.resize(static_cast<std::size_t>(n));
    return record;
  }
  return MakeError(platform::kErrNotFound, "no frame at or after that time");
}

Result<void> WriteSnapshotFile(const std::string& path, std::span<const uint8_t> bytes) {
  // O_TRUNC replaces an existing file; O_CLOEXEC keeps the descriptor out of child processes.
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return platform::SystemError("cannot create " + path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried.
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress is reported as a full disk.
    if (n <= 0) return platform::SystemError("cannot write " + path, n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  // Released before close so the descriptor is closed only once, and an error that close reports
  // still fails the write.
  if (::close(fd.Release()) != 0) return platform::SystemError("cannot write " + path, errno);
  return {};
}

}  // namespace qv::player
