// fuzz-libs: mirado_net
// The video server's key=value replies: every key search stays inside the reply and every value
// inside its field size.
#include <cstdint>
#include <string_view>

#include "mirado/net/http.h"
#include "mirado/net/kv_reply.h"
#include "mirado/net/server_info.h"

// Traps whenever a reader returns a value longer than the size limit it was given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  using qv::net::QuoteEnd;
  (void)qv::net::ReplyStatus(reply);
  for (const char* key : {"Model=", "KernelVersion=", "SupportCameraCount=", "PROPERTY0=", "DOCOUNT=", "PtzInstallFlag="})
    (void)qv::net::ReadNumber(reply, key);
  if (auto os = qv::net::ReadLine(reply, "OsType=", 16); os && os->size() > 16) __builtin_trap();
  for (const char* key : {"SerialNo=", "SupportCameraModel=", "TimeZone=", "SVRNAME=", "CAMNAME="}) {
    // Each key is searched with both quote endings, so both ways of finding a value's end meet the
    // same reply.
    for (QuoteEnd end : {QuoteEnd::QuoteCrLf, QuoteEnd::Quote}) {
      auto v = qv::net::ReadQuoted(reply, key, end, 17);
      if (v && v->size() > 17) __builtin_trap();
      if (v) (void)qv::net::ServerIdFromSerial(*v);
    }
  }
  // The first 16 bytes become four little-endian words; a word whose four bytes are not all
  // present stays zero, so a 6-byte input fills only property[0]. The low four bits of the first
  // byte, or zero when empty, pick the rights variant.
  uint32_t property[4] = {};
  for (size_t i = 0; i < 4 && i * 4 + 4 <= size; ++i)
    property[i] = uint32_t{data[i * 4]} | uint32_t{data[i * 4 + 1]} << 8 | uint32_t{data[i * 4 + 2]} << 16 |
                  uint32_t{data[i * 4 + 3]} << 24;
  (void)qv::net::DecodeRights(property, size > 0 ? data[0] & 15 : 0);
  return 0;
}
