#include "player/app/qv_common_bin.h"

#include <algorithm>

#include "common/byte_order.h"
#include "player/app/file_bytes.h"

namespace qv::player {

Result<std::vector<LocalServerRecord>> DecodeQvCommon(std::span<const uint8_t> bytes,
                                                      const ModelTable& models) {
  const auto count = ReadU32LE(bytes, 8);
  if (!count) return MakeError(-1, "QvCommon.bin: no record count");
  const auto n = static_cast<int32_t>(*count);
  if (n < 0 || n > kQvCommonMaxRecords)
    return MakeError(-1, "QvCommon.bin: record count " + std::to_string(n) + " outside 0-256");
  std::vector<LocalServerRecord> records;
  for (int32_t i = 0; i < n; ++i) {
    const std::size_t at = kQvCommonHeadSize + static_cast<std::size_t>(i) * kQvCommonRecordSize;
    if (!Fits(bytes.size(), at, kQvCommonRecordSize))
      return MakeError(-1, "QvCommon.bin: record " + std::to_string(i) + " is cut short");
    const uint8_t* p = bytes.data() + at;
    LocalServerRecord r;
    r.serverId = LoadU16LE(p);
    r.modelCode = LoadU16LE(p + 2);
    r.value96 = static_cast<int32_t>(LoadU32LE(p + 96));
    const auto* text = reinterpret_cast<const char*>(p + 100);
    r.text100.assign(text, std::find(text, text + (kQvCommonRecordSize - 100), '\0'));
    if (r.serverId >= kQvCommonMaxRecords)
      return MakeError(-1, "QvCommon.bin: server id " + std::to_string(r.serverId) + " outside 0-255");
    if (!FindModel(models, ModelLookupCode(r.modelCode)))
      return MakeError(-1, "QvCommon.bin: model " + std::to_string(r.modelCode) + " is not in the model table");
    records.push_back(std::move(r));
  }
  return records;
}

Result<std::vector<LocalServerRecord>> LoadQvCommon(const std::filesystem::path& path,
                                                    const ModelTable& models) {
  // Bytes past the last possible record are never read.
  auto bytes = ReadFileBytes(path, kQvCommonHeadSize + kQvCommonMaxRecords * kQvCommonRecordSize, false);
  if (!bytes) return bytes.error();
  return DecodeQvCommon(*bytes, models);
}

}  // namespace qv::player
