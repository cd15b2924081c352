// The condition dialog's rules: what its combo boxes, date-time controls and check box groups
// make of a search condition, and the camera choices it offers.
//
// Threads: pure functions; any thread.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "player/engine/engine.h"
#include "player/engine/search.h"

namespace qv::player::engine {

inline constexpr int kConditionInputs = 6;  // motion areas, inputs open, inputs closed: six each

// What the user chose in the dialog.
struct ConditionChoice {
  bool byCamera = false;  // the server and camera combos are used
  int server = -1;        // -1 "Any"
  int camera = -1;        // -1 "Any"
  bool byTime = false;
  std::time_t start = 0;
  std::time_t end = 0;
  bool byEvents = false;
  std::array<bool, kConditionInputs> motion{};  // areas 1-6: the set mask's motion byte
  std::array<bool, kConditionInputs> open{};    // inputs 1-6 open: the set mask's input byte
  std::array<bool, kConditionInputs> closed{};  // inputs 1-6 closed: the clear mask's input byte
};

// The condition the dialog adds: a cleared one (media type 0 for a recording server, which
// takes JPEG items only); server and camera from the combos when chosen, else from the form's
// selection (none for a single recording); the time range with all links on; the event masks
// with "any bit" combination.
SearchCondition DialogCondition(const ConditionChoice& choice, const SearchForm& selection, int sourceMode);

// The camera combo's entries for a server: "Any" (-1), then cameras 1 to the most the server
// has, by name ("Camera N" when it has none).
struct CameraChoice {
  int number = -1;
  std::string text;
};
std::vector<CameraChoice> CameraChoices(const SiteInfo* site);

}  // namespace qv::player::engine
