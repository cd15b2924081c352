/*
 * Helpers for the export tests that run the real decoders through /bin/sh, read what they print,
 * and build recordings to export. Probe, DecodeErrors, AviFrame and DjpegPicture each build a
 * command from Shell and Quote. The last two leave a PPM file that ReadPpm loads for LumaPsnr to
 * compare. TestRecording appends frames and events through its writer and index file. Source
 * searches the recording on its first call and keeps the store, play list, reader and source alive
 * together; later calls return that same source without searching again.
 */
#include "export_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/byte_order.h"
#include "player/search/search_run.h"

namespace qv::testing {
namespace fs = std::filesystem;
using namespace qv::player;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qv_export_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place; if it fails, path_ stays empty and the destructor
  // removes nothing.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t FindId(const std::vector<uint8_t>& bytes, const char* fourcc, std::size_t from) {
  const std::string_view id(fourcc, 4);
  // The bound i + 4 <= size means fewer than four bytes left after `from` gives npos without
  // reading past the end.
  for (std::size_t i = from; i + 4 <= bytes.size(); ++i)
    if (std::string_view(reinterpret_cast<const char*>(bytes.data() + i), 4) == id) return i;
  return std::string::npos;
}

std::string Quote(const fs::path& path) {
  std::string q = "'";
  // Inside single quotes nothing is special to the shell, so each quote becomes '\'' (close,
  // escaped quote, reopen): a'b gives 'a'\''b'.
  for (const char c : path.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Shell(const std::string& command, int* exitCode) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // If popen fails, the output is empty and exitCode is left untouched.
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  // A command ended by a signal reports -1.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

ProbeInfo Probe(const fs::path& avi) {
  const std::string out =
      Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
            "stream=codec_tag_string,codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames "
            "-of default=noprint_wrappers=1 " + Quote(avi) + " 2>&1");
  ProbeInfo info;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // "N/A" maps to -1, the same value the defaults use for a count ffprobe did not report.
    const auto number = [&] { return value == "N/A" ? -1 : std::atoi(value.c_str()); };
    if (key == "codec_tag_string") info.codecTag = value;
    if (key == "codec_name") info.codecName = value;
    if (key == "width") info.width = number();
    if (key == "height") info.height = number();
    if (key == "r_frame_rate") info.frameRate = value;
    if (key == "nb_frames") info.headerFrames = number();
    if (key == "nb_read_frames") info.readFrames = number();
  }
  return info;
}

std::string DecodeErrors(const fs::path& avi) {
  // Decoding to the null muxer runs every frame and keeps only error-level messages, so "" means a
  // clean decode.
  return Shell("ffmpeg -nostdin -v error -i " + Quote(avi) + " -f null - 2>&1");
}

void ExpectWholeFrames(const fs::path& avi, int frames) {
  const ProbeInfo info = Probe(avi);
  EXPECT_EQ(info.headerFrames, frames) << avi;
  EXPECT_EQ(info.readFrames, frames) << avi;
  EXPECT_EQ(DecodeErrors(avi), "") << avi;
}

Rgb ReadPpm(const fs::path& ppm) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Rgb rgb;
  in >> magic >> rgb.width >> rgb.height >> maxValue;
  // Consumes the single whitespace byte between the header and the raster.
  in.get();
  // Anything but P6 with a maximum of 255, or a short read below, gives an empty Rgb.
  if (magic != "P6" || maxValue != 255) return {};
  rgb.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
  in.read(reinterpret_cast<char*>(rgb.pixels.data()), static_cast<std::streamsize>(rgb.pixels.size()));
  return in ? rgb : Rgb{};
}

double LumaPsnr(const Rgb& a, const Rgb& b) {
  // A size mismatch or an empty picture gives 0, which fails any EXPECT_GT against a positive
  // threshold.
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0;
  // BT.601 luma weights, applied in RGB order because both pictures come from PPM files.
  const auto luma = [](const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
  double sum = 0;
  for (std::size_t i = 0; i + 2 < a.pixels.size(); i += 3) {
    const double d = luma(&a.pixels[i]) - luma(&b.pixels[i]);
    sum += d * d;
  }
  const double mse = sum / double(a.pixels.size() / 3);
  // Identical pictures give 99 instead of infinity. For example, an mse of 6.5 gives
  // 10·log10(65025/6.5) ≈ 40.0 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

Rgb AviFrame(const fs::path& avi, int index, const fs::path& scratch) {
  const fs::path ppm = scratch / ("frame" + std::to_string(index) + ".ppm");
  // The select filter matches decoded frame number n; its comma is escaped for the filter graph,
  // and index 3 picks the fourth frame.
  Shell("ffmpeg -nostdin -v error -y -i " + Quote(avi) + " -vf 'select=eq(n\\," + std::to_string(index) +
        ")' -frames:v 1 -pix_fmt rgb24 -f image2 -c:v ppm " + Quote(ppm));
  return ReadPpm(ppm);
}

Rgb DjpegPicture(const fs::path& jpeg) {
  const fs::path ppm = fs::path(jpeg).replace_extension(".ppm");
  Shell("djpeg -ppm -outfile " + Quote(ppm) + " " + Quote(jpeg));
  return ReadPpm(ppm);
}

std::vector<uint8_t> TexturedPicture(int width, int height, int seed) {
  std::vector<uint8_t> px(static_cast<std::size_t>(width) * height * 3);
  // The seed shifts where the noise starts, so each seed gives a different picture.
  uint32_t noise = 12345u + static_cast<uint32_t>(seed) * 7919u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>((x + seed * 3) * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height / 2 + (((x / 16) + (y / 16) + seed) % 2) * 100);
      // The blue byte is an xor pattern plus the noise's top three bits (0 to 7).
      p[2] = static_cast<uint8_t>(((x ^ y) & 0x7F) + (noise >> 29));
    }
  return px;
}

TestRecording::TestRecording(const fs::path& folder)
    : folder_(folder), writer_(std::make_unique<RecordingWriter>(folder, 0)) {
  dataPath_ = writer_->DataPath();
}

TestRecording::~TestRecording() = default;

std::vector<uint8_t> TestRecording::AddFrame(int width, int height, uint32_t writeTime, int64_t ms, int seed) {
  FrameSpec spec;
  spec.width = width;
  spec.height = height;
  spec.writeTime = writeTime;
  // ms is split into minutes, seconds and hundredths: 1200 ms gives 0 min, 1 s and 20 hundredths.
  spec.time = {2024, 5, 6, 7, static_cast<uint8_t>(ms / 60000 % 60), static_cast<uint8_t>(ms / 1000 % 60),
               static_cast<uint8_t>(ms / 10 % 100)};
  const auto record = MakeFrameRecord(spec, TexturedPicture(width, height, seed));
  // The index entry is built from the record's own header together with writeTime.
  writer_->Append(record, MakeIndexEntry(FrameHeaderView(record.data()), writeTime, 0));
  return record;
}

void TestRecording::AddEvent(int16_t server, int8_t camera, uint32_t code, int32_t time, uint32_t writeTime) {
  const fs::path base = fs::path(dataPath_).replace_extension();
  const fs::path fle = fs::path(base).replace_extension(".fle"), cud = fs::path(base).replace_extension(".cud");
  std::error_code ec;
  // Offsets are the current file sizes, taken before appending, so they point at the start of the
  // record being added.
  const auto at = static_cast<uint32_t>(fs::exists(fle) ? fs::file_size(fle) : 0);
  const auto payloadAt = static_cast<uint32_t>(fs::exists(cud) ? fs::file_size(cud) : 0);
  uint8_t record[20] = {};
  StoreU16LE(record, static_cast<uint16_t>(server));
  record[2] = static_cast<uint8_t>(camera);
  StoreU32LE(record + 4, code);
  StoreU32LE(record + 8, static_cast<uint32_t>(time));
  StoreU32LE(record + 12, payloadAt);
  // The record is 20 bytes, little-endian, and ends with the payload's length: the four bytes
  // written to the .cud file at payloadAt.
  StoreU32LE(record + 16, 4);
  std::ofstream(fle, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(record), 20);
  std::ofstream(cud, std::ios::binary | std::ios::app).write("evnt", 4);
  IndexEntry e;
  // The low byte holds camera 1 and the high byte holds kMediaEvent.
  e.camera = static_cast<uint16_t>(1 | (kMediaEvent << 8));
  e.writeTime = writeTime;
  auto bytes = EncodeIndexEntry(e);
  StoreU32LE(bytes.data() + 16, at);  // an event entry points at its record in the ".fle" file
  std::ofstream(writer_->IndexPath(), std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()), 20);
}

ExportSource& TestRecording::Source() {
  if (source_) return *source_;
  store_ = std::make_unique<ResultStore>(folder_ / "pl", 7);
  const auto r = RunSearch({kModeSingleRecording, nullptr, dataPath_.string()}, {ClearedCondition()}, 0, std::nullopt,
                           *store_, {});
  // A search that does not finish fails the test without stopping it, and the play list is built
  // anyway.
  EXPECT_EQ(r.outcome, SearchOutcome::Finished);
  list_ = std::make_unique<CPlayList>();
  list_->Create(store_.get(), 0, 1);
  reader_ = std::make_unique<CDirFile>(MessageFn{});
  reader_->Open(dataPath_);
  source_ = std::make_unique<PlayListSource>(*list_, *reader_);
  return *source_;
}

int TestRecording::items() { return Source().Count(); }

}  // namespace qv::testing
