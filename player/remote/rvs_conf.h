// `CRvsConf`: one recording server ("Network Image Provider") of the player, with its login,
// its last configuration reply and the lookups on it. Every transaction opens a connection of
// its own (connect, one request, the reply, close); an entry of kind 2 first asks the QLNK
// relay where the server is now.
//
// Not thread-safe: the server tree writes an entry only while it waits for the login and
// configuration worker; searches and record reads use their own connections.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/index_entry.h"
#include "player/app/model_table.h"
#include "player/remote/config_reply.h"
#include "player/remote/relay_lookup.h"
#include "player/remote/search_reply.h"
#include "player/remote/socket_connection.h"
#include "player/remote/video_server_record.h"

namespace qv::player {

// Result codes of the recording-server operations and the messages shown for them.
namespace rvs_result {
inline constexpr int kOk = 0;
inline constexpr int kNoConnection = -1;     // no connection, send or receive failure
inline constexpr int kRefused = -2;          // login refused
inline constexpr int kUnusable = -3;         // configuration reply not usable
inline constexpr int kNoMemory = -4;         // search request cannot be built
inline constexpr int kNoRecord = -5;         // record reply without a record
inline constexpr int kUnexpectedReply = -6;  // record reply of another type
inline constexpr int kRelayNotFound = -7;    // the relay does not know the device id
inline constexpr int kRelayError = -8;       // any other relay failure
}  // namespace rvs_result

inline constexpr const char* kMsgCannotConnect = "Unable to connect to Network Image Provider";
inline constexpr const char* kMsgUnauthorized = "Access Error: Unauthorized";
inline constexpr const char* kMsgConfigUnusable = "Unable to fetch Network Image Provider configuration.";
inline constexpr const char* kMsgRelayNotFound =
    "Your QuvaSCOPE is not found in QLNK Server.\r\nPlease, add your NIPP port to QLNK Server.";
inline constexpr const char* kMsgRelayError = "There is some error on accessing to qlnk.";
inline constexpr const char* kMsgCannotSearch = "Unable to search from Network Image Provider.";
inline constexpr const char* kMsgCannotRead = "Unable to read image from Network Image Provider.";

// The message the server tree shows for a login or configuration result; empty for 0.
std::string_view RvsResultMessage(int result);

// What the entries of one document share: the model table, the relay host setting, the name
// resolver and the time limits. Owned by the document; it outlives its entries.
struct RvsContext {
  const ModelTable* models = nullptr;
  std::string relayHost{kDefaultRelayHost};
  HostResolver resolver = [](std::string_view name) { return ResolveIpv4(name); };
  TimeLimits limits;
};

class CRvsConf {
 public:
  // `context` must outlive the entry.
  explicit CRvsConf(const RvsContext* context);

  // Connection settings, as stored in player.cfg.
  int kind = 1;             // 1 direct, 2 through the relay
  std::string name;
  std::string address;      // dotted
  int port = 0;
  std::string user;
  std::string password;
  std::string relayId;      // kind 2: 12 hex digits

  // Login: 0 accepted, -1 no connection or no reply (also a user or password longer than 31
  // characters), -2 refused, -7/-8 relay step failed. Blocking.
  int Login();

  // Configuration request: 0 with the reply stored and the entry "configured", -1, -3 (reply
  // not usable: cut short, or the first video server's model is not in the model table),
  // -7/-8. A reply longer than 40,996 bytes is refused (-1). Blocking.
  int Configure();

  // The relay step of a kind-2 entry (done by Login and Configure): 0 to go on (with the
  // address and port updated when the relay found the server), -7 or -8 to stop.
  int RelayStep();

  bool configured() const { return configured_; }
  uint32_t replyCode() const { return replyCode_; }
  uint16_t versionMajor() const { return versionMajor_; }
  uint16_t versionMinor() const { return versionMinor_; }
  bool IsVersion20() const { return versionMajor_ == 2 && versionMinor_ == 0; }
  bool IsVersion30() const { return versionMajor_ == 3 && versionMinor_ == 0; }
  // The largest channel (condition) number: 16 for version 3.0, else 6.
  int MaxChannel() const { return IsVersion30() ? 16 : 6; }

  // Lookups on the stored configuration; an unknown site id gives nullptr, 0 or "".
  const VideoServerTable& servers() const { return servers_; }
  const VideoServerRecord* SiteRecord(uint16_t siteId) const { return servers_.Find(siteId); }
  std::string SiteName(uint16_t siteId) const { return servers_.ServerName(siteId); }
  std::optional<CameraRecordBytes> CameraRecordOf(uint16_t siteId, int camera) const {
    return servers_.CameraBytes(siteId, camera);
  }
  std::string CameraName(uint16_t siteId, int camera) const { return servers_.CameraName(siteId, camera); }
  int CameraCount(uint16_t siteId) const { return servers_.GetMaxCamCnt(siteId); }

  const RvsContext& context() const { return *context_; }

 private:
  // Connects to the stored address; false on failure.
  bool ConnectServer(SocketConnection& conn) const;
  int ApplyConfigReply(std::span<const uint8_t> message);

  const RvsContext* context_;
  uint32_t replyCode_ = 0;
  uint16_t versionMajor_ = 0;
  uint16_t versionMinor_ = 0;
  bool configured_ = false;
  VideoServerTable servers_;
  std::vector<uint8_t> receive_;  // 40,996 bytes: head and 256 records
};

// One search on a recording server: the request, then a run of replies on its connection.
// Used by one thread (the search worker).
class RvsSearch {
 public:
  // Connects to the entry's stored address and sends a search (`resume` < 0) or a continued
  // search (`resume` >= 0, after `last`). `conditions` holds whole 232-byte records. 0, -1
  // (connect or send failed) or -4 (the request cannot be built).
  int Search(const CRvsConf& conf, std::span<const uint8_t> conditions, int32_t largestPerReply,
             int32_t resume, const PlayItem* last);

  // Reads the next reply into `buffer` (at least 12,000 bytes): its count (0 = finished,
  // -1024 = empty batch, more follow; a positive count with that many results in `buffer`),
  // or -1 when the connection failed or the reply is refused (the connection is then closed).
  int ReadSearchReply(std::span<uint8_t> buffer);

  // Ends early: stops sending and drains until the server closes. 0 or -1.
  int CancelSearch();
  void EndSearch();

 private:
  SocketConnection conn_;
  TimeLimits limits_;
};

}  // namespace qv::player
