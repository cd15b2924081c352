// The stream thread of a session (internal to the session's implementation).
#pragma once

#include <string>

#include "common/log.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/http.h"
#include "mirado/net/live_session.h"

namespace qv::net {

class CLiveSession::Stream {
 public:
  explicit Stream(CLiveSession& s) : s_(s) {}
  void Run();

 private:
  int PassNotConnected();
  int PassConnected();
  int Suspend();
  int AfterFailure();
  bool Control(const std::string& path);
  void Drop(Job* job, uint8_t* buffer);
  void Flush();
  void ReleaseAhead();
  RequestTarget Target(std::string path) const {
    return {host_.host, host_.port, std::move(path), s_.login_.user, s_.login_.password};
  }

  CLiveSession& s_;
  Logger log_{"stream"};
  AppKeyGenerator keys_;
  Socket socket_;
  HostSpec host_;
  bool connected_ = false;
  bool daemonKnown_ = false;
  uint32_t daemonId_ = 0;
  uint32_t current_ = 0;
  uint32_t sequence_ = 0;
  uint32_t appKey_ = 0;
  int firstDone_ = 0;
  int appliedPause_ = 0;
  int pending_ = 0;  // pictures queued for the worker without waking it
  // The frame buffer of the next picture, taken ahead so that the receive completing a picture
  // can bring the next one's first bytes (`aheadHave_` of them) as well; connected only.
  uint8_t* ahead_ = nullptr;
  std::size_t aheadHave_ = 0;
};

// Pictures queued quietly before the worker is woken even though the stream thread has not
// had to wait: a bound on the worker's delay when every receive finds data.
inline constexpr int kWakeBatch = 8;

}  // namespace qv::net
