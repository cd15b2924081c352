// The text block printed above a frame: the title of the shown source, the frame's status
// (motion areas and inputs), the time the frame was stored on the recording computer, the
// server's time stamp, and up to two descriptions the user typed. Positions are in print
// units of 1/600 inch: the block starts at the top of the page, its lines at the page's
// centre less kPrintLeftFromCentre.
//
// Threads: pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "player/engine/engine.h"

namespace qv::player::engine {

inline constexpr int kPrintUnitsPerInch = 600;
inline constexpr int kPrintLeftFromCentre = 1200;
inline constexpr int kPrintTitleAdvance = 300;
inline constexpr int kPrintLineAdvance = 180;
inline constexpr int kDescriptionMax = 36;  // characters of each description

struct PrintLine {
  std::string text;
  bool centred = false;  // the title; the others start at the left edge
  int advance = 0;       // how far the next line starts below this one
};

// The lines in print order. The status and both times only for a frame that carries the
// server's header signature; "Recording time : no captured recording time" when
// `recordingTime` (seconds since 1970) is 0 or below; empty descriptions are left out.
std::vector<PrintLine> PrintTextBlock(const Engine& engine, std::span<const uint8_t> record, int64_t recordingTime,
                                      const std::string& title, const std::string& description1,
                                      const std::string& description2);

}  // namespace qv::player::engine
