// `mirado-probe --record`: the received pictures go through the control's real recording path
// (disk manager start-up in the control's configuration folder, the recording decision with the
// always condition, the space check and the frame writer) so that an installer can prove that a
// box records. At the end the files written and the manager's counters are printed.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "common/platform/ui_sink.h"
#include "common/result.h"
#include "mirado/net/live_session.h"
#include "mirado/record/disk_manager.h"
#include "mirado/record/record_decision.h"

namespace qv::probe {

class ProbeRecorder {
 public:
  // `err` receives the store's message boxes. Nothing happens until Start.
  ProbeRecorder(std::FILE* out, std::FILE* err);
  ~ProbeRecorder();

  // Opens the store for the session's server (after its information is known): registry key,
  // drive map, configuration folder "<Path - Config>-<server index>", disk manager start-up.
  // An error says what went wrong and what to do. UI thread, before any camera is switched on.
  Result<void> Start(net::CLiveSession& session, int serverIndex, const std::array<std::string, 6>& cameraNames);

  // Worker thread: one received picture of camera index `camera`.
  void Deliver(int camera, net::PoolBlock frame, std::size_t length);

  // The camera window of `camera` goes away (the session's stop, before its pre-record queue):
  // its queued pictures go back to the pool. UI thread.
  void ReleaseCamera(int camera);

  // Stops the store (after the session stopped) and prints files and counters. True when at
  // least one frame was written.
  bool Finish();

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::unique_ptr<platform::UiSink> ui_;
  std::unique_ptr<record::CQViDB> db_;
  std::array<std::unique_ptr<record::CRecordDecision>, 6> decisions_;
  std::mutex printMutex_;
};

}  // namespace qv::probe
