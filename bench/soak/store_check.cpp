// Checks every recording pair under a folder as a reader meets it, for the soak, fault and kill
// scripts of this folder: one JSON line per pair with the entry counts (whole entries, index
// bytes after the last whole one, entries pointing to whole records, records back to back, data
// bytes after the last entry's record: a record written without its entry), and
// per camera the records, the capture times of the first and last one and the largest gap
// between two of them (hundredths of a second since local midnight, the server's clock as the
// frame headers carry it) with the pictures missing in all gaps, counted against the camera's
// usual spacing. Exit status 0 when every entry of every pair points to a whole record, 1 when
// one does not, 2 on a usage or read error.
//
//   build/release/bin/soak_store_check FOLDER
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/index_entry.h"
#include "mirado/record/recording_check.h"

namespace {

namespace fs = std::filesystem;

bool ReadAll(const fs::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int64_t Hundredths(const qv::CaptureTime& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

struct CameraTimes {
  std::vector<int64_t> times;  // capture times of the camera's whole records, in file order
};

// The camera's spacing: the median of the steps between its records.
int64_t UsualStep(std::vector<int64_t> steps) {
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
  return steps[steps.size() / 2];
}

std::string CameraJson(int camera, const CameraTimes& c) {
  std::vector<int64_t> steps;
  for (std::size_t i = 1; i < c.times.size(); ++i) steps.push_back(c.times[i] - c.times[i - 1]);
  const int64_t usual = UsualStep(steps);
  int64_t gap = 0, gapFrom = 0, missing = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i] > gap) gap = steps[i], gapFrom = c.times[i];
    // Capture times have a resolution of 1/100 s: a step counts as a gap from 1.5 usual steps on.
    if (usual > 0 && steps[i] * 2 >= usual * 3) missing += (steps[i] + usual / 2) / usual - 1;
  }
  char text[320];
  std::snprintf(text, sizeof text,
                "\"%d\":{\"records\":%zu,\"first\":%lld,\"last\":%lld,\"step\":%lld,\"gap\":%lld,\"gapFrom\":%lld,"
                "\"missing\":%lld}",
                camera, c.times.size(), static_cast<long long>(c.times.empty() ? 0 : c.times.front()),
                static_cast<long long>(c.times.empty() ? 0 : c.times.back()), static_cast<long long>(usual),
                static_cast<long long>(gap), static_cast<long long>(gapFrom), static_cast<long long>(missing));
  return text;
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    if (static_cast<unsigned char>(ch) >= 0x20) out += ch;
  }
  return out;
}

// Checks one pair and prints its line; false when an entry does not point to a whole record.
bool CheckPair(const fs::path& index, bool& readError) {
  fs::path data = index;
  data.replace_extension(".fjp");
  std::vector<uint8_t> idx, fjp;
  if (!ReadAll(index, idx) || !ReadAll(data, fjp)) {
    std::fprintf(stderr, "soak_store_check: cannot read %s or its data file\n", index.c_str());
    readError = true;
    return false;
  }
  const auto check = qv::record::CheckRecording(idx, fjp);
  std::map<int, CameraTimes> cameras;
  uint64_t recordsEnd = 0;  // the end of the last entry's record
  for (std::size_t i = 0; i < check.entries; ++i) {
    const qv::IndexEntry e = qv::DecodeIndexEntry(idx.data() + i * qv::kIndexEntrySize);
    if (e.offset + qv::kFrameHeaderSize > fjp.size()) continue;
    const qv::FrameHeaderView h(fjp.data() + e.offset);
    cameras[h.Camera()].times.push_back(Hundredths(h.Capture()));
    recordsEnd = uint64_t{e.offset} + h.TotalLength();
  }
  std::string line = "{\"pair\":\"" + Escaped(index.parent_path().string()) + "/" + index.stem().string() + "\"";
  line += ",\"entries\":" + std::to_string(check.entries) + ",\"partialBytes\":" + std::to_string(check.partialBytes) +
          ",\"goodRecords\":" + std::to_string(check.goodRecords) + ",\"chained\":" + (check.chained ? "true" : "false") +
          ",\"dataBytes\":" + std::to_string(fjp.size()) +
          ",\"tailBytes\":" + std::to_string(fjp.size() > recordsEnd ? fjp.size() - recordsEnd : 0) + ",\"problem\":\"" + Escaped(check.firstProblem) +
          "\",\"cameras\":{";
  bool first = true;
  for (const auto& [camera, times] : cameras) {
    line += (first ? "" : ",") + CameraJson(camera, times);
    first = false;
  }
  std::printf("%s}}\n", line.c_str());
  return check.goodRecords == check.entries;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Checks every recording pair (REC_nnnn.idx and .fjp) under a folder: one JSON line per pair with "
               "its entries, whole records and, per camera, the capture times and gaps. Exit status 1 when an "
               "entry does not point to a whole record.");
  std::string folder;
  app.add_option("folder", folder, "folder searched for recording pairs, recursively")->required();
  CLI11_PARSE(app, argc, argv);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "soak_store_check: %s is not a folder\n", folder.c_str());
    return 2;
  }
  std::vector<fs::path> indexes;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.starts_with("REC_") && e.path().extension() == ".idx") indexes.push_back(e.path());
  }
  std::sort(indexes.begin(), indexes.end());
  bool whole = true, readError = false;
  for (const auto& index : indexes) whole = CheckPair(index, readError) && whole;
  if (readError) return 2;
  return whole ? 0 : 1;
}
