// Restores the JPEG table area that a video server may leave out of (or mask in) its pictures,
// so that every record handed on is a complete JPEG. Runs on the worker thread (frame handler).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::net {

// The rebuild rule: servers whose operating system type is "LINUX" use their own.
enum class TableRule { General, Linux };
TableRule RuleForOs(std::string_view osType);

// The 8-byte stream key as the session holds it.
using StreamKey = std::array<uint8_t, 8>;

// The table parameters read from P[5..7] (P = start of the area): video standard a, picture size
// b and quantisation factor q, each unmasked in 8-bit arithmetic.
struct TableParams {
  uint8_t a = 0;
  uint8_t b = 0;
  uint8_t q = 0;
};
TableParams ReadTableParams(const uint8_t* area);

// Writes the 603-byte table area at `area` for `rule` and `params`: the standard header with
// both quantisation tables and the picture size of the rule. False (nothing written) when a or b
// lies outside the rule's size tables.
bool WriteTableArea(uint8_t* area, TableRule rule, const TableParams& params);

// The stream key carried at P[12..19], unmasked with "QMR_QUVA".
StreamKey CarriedStreamKey(const uint8_t* area);

// Decides whether a record's stream key is accepted (the session asks the user on a mismatch).
class StreamKeyCheck {
 public:
  virtual ~StreamKeyCheck() = default;
  // `carried` is the unmasked key of the record. Worker thread.
  virtual bool Accept(const StreamKey& carried) = 0;
};

// Makes `record` (a record as ReadFrame left it, `record.size()` its total length) a complete
// JPEG according to its table mode: mode 0 is left alone; mode 1 gets the general rule and
// flags 0; modes 2 and 3 pass `keyCheck` (skipped when null), get the rule of `rule` and have
// flag bits 0 and 1 cleared. False when the record must be dropped: key refused, table area not
// inside the record, or parameters outside the rule's tables.
bool RestoreJpegTables(std::span<uint8_t> record, TableRule rule, StreamKeyCheck* keyCheck);

}  // namespace qv::net
