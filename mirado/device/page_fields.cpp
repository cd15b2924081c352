/*
 * Checks a numeric field's text with the record page's number check; on refusal it shows that
 * check's own message under "Warn" and falls back to the range's lower bound.
 */
#include "mirado/device/page_fields.h"

#include "mirado/device/device_messages.h"
#include "mirado/record/record_page.h"

namespace qv::device {

FieldValue CheckField(std::string_view text, FieldRange range, platform::UiSink& ui) {
  const auto checked = record::CheckNumberField(text, range.lo, range.hi);
  if (checked) return {*checked, true};
  ui.ShowMessage(checked.error().message, msg::kWarnCaption, platform::kMbOk | platform::kMbIconWarning);
  return {range.lo, false};
}

}  // namespace qv::device
