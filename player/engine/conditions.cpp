/*
 * Turns the condition dialog's choices into a SearchCondition, and lists a server's cameras for
 * the dialog's camera combo; both results depend on their arguments alone.
 */
#include "player/engine/conditions.h"

#include "player/search/result_store.h"

namespace qv::player::engine {
namespace {

// Six check boxes as bits 0-5, shifted into their byte of a mask.
uint32_t MaskOf(const std::array<bool, kConditionInputs>& boxes, int byte) {
  uint32_t bits = 0;
  for (int i = 0; i < kConditionInputs; ++i)
    if (boxes[static_cast<std::size_t>(i)]) bits |= 1u << i;
  // Example: boxes 1 and 3 ticked give the bits 0b101 = 5, and byte 3 shifts that to 0x05000000.
  return bits << (8 * byte);
}

}  // namespace

SearchCondition DialogCondition(const ConditionChoice& choice, const SearchForm& selection, int sourceMode) {
  SearchCondition c = choice.byTime ? RangeCondition(choice.start, choice.end) : SearchCondition{};
  if (sourceMode == kModeImageProvider) c.media = 0;
  if (choice.byCamera) {
    c.server = static_cast<int16_t>(choice.server);
    c.camera = static_cast<int8_t>(choice.camera);
  } else if (sourceMode != kModeSingleRecording && selection.server >= 0) {
    c.server = static_cast<int16_t>(selection.server);
    if (selection.camera >= 1) c.camera = static_cast<int8_t>(selection.camera);
  }
  if (choice.byEvents) {
    // Motion areas fill the top byte of the set mask and open inputs its low byte; closed inputs
    // fill the low byte of the clear mask.
    c.onMask = MaskOf(choice.motion, 3) | MaskOf(choice.open, 0);
    c.offMask = MaskOf(choice.closed, 0);
  }
  return c;
}

std::vector<CameraChoice> CameraChoices(const SiteInfo* site) {
  std::vector<CameraChoice> choices{{-1, "Any"}};
  if (!site) return choices;
  for (const CameraInfo& c : site->cameras)
    choices.push_back({c.number, c.name.empty() ? "Camera " + std::to_string(c.number) : c.name});
  return choices;
}

}  // namespace qv::player::engine
