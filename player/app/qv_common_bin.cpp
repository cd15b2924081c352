/*
 * Decodes the manager's server list from raw bytes and checks each record against the model table
 * before keeping it. The reader skips the eight unused bytes and reads the count. For each record
 * it takes the id and the model code, skips to offset 96 (2 + 2 + 92), reads the int32, then reads
 * the fixed text that fills the remaining 288 bytes up to 388.
 */
#include "player/app/qv_common_bin.h"

#include "common/archive.h"
#include "player/app/file_bytes.h"

namespace qv::player {

Result<std::vector<LocalServerRecord>> DecodeQvCommon(std::span<const uint8_t> bytes,
                                                      const ModelTable& models) {
  ArchiveReader r(bytes);
  int32_t n = 0;
  if (!r.Skip(8) || !r.I32(n)) return MakeError(-1, "QvCommon.bin: no record count");
  if (n < 0 || n > kQvCommonMaxRecords)
    return MakeError(-1, "QvCommon.bin: record count " + std::to_string(n) + " outside 0-256");
  std::vector<LocalServerRecord> records;
  for (int32_t i = 0; i < n; ++i) {
    LocalServerRecord rec;
    if (!r.U16(rec.serverId) || !r.U16(rec.modelCode) || !r.Skip(92) || !r.I32(rec.value96) ||
        !r.FixedText(rec.text100, kQvCommonRecordSize - 100))
      return MakeError(-1, "QvCommon.bin: record " + std::to_string(i) + " is cut short");
    if (rec.serverId >= kQvCommonMaxRecords)
      return MakeError(-1, "QvCommon.bin: server id " + std::to_string(rec.serverId) + " outside 0-255");
    // One unknown model fails the whole file, not just that record. Code 0x0083 is looked up as
    // 0x83, and a record with model code 0 always fails, since FindModel never matches 0.
    if (!FindModel(models, ModelLookupCode(rec.modelCode)))
      return MakeError(-1, "QvCommon.bin: model " + std::to_string(rec.modelCode) + " is not in the model table");
    records.push_back(std::move(rec));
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
