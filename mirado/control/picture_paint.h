// How a camera window paints a picture: single fields drawn line-doubled, a full frame shown as
// one field in a smaller window, small pictures halved for the time text, mirroring, and the
// capture time drawn at its corner. The face applies the plan to the JPEG it decodes; snapshots
// apply it to decoded pixels here. Pure code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/jpeg_codec.h"
#include "mirado/control/control.h"

namespace qv::control {

// Month names by month number 0..12 ("JUL" for 7); "???" outside that range.
std::string_view MonthName(int month);

// "%s %02d,%04d %02d:%02d:%02d.%03d": month name, day, year, hour, minute, second,
// hundredths x 10 ("JUL 05,2003 14:03:09.520").
std::string TimeText(const CaptureTime& t);

// The size and drawing of the time text box.
inline constexpr int kTimeBoxWidth = 129;
inline constexpr int kTimeBoxHeight = 13;

// Fills the painting fields of `info` (everything but camera, time text and sequence) for a
// picture of jpegWidth x jpegHeight shown in a picture area of windowWidth x windowHeight.
void PlanPainting(int jpegWidth, int jpegHeight, int windowWidth, int windowHeight, bool mirrorH, bool mirrorV,
                  TimePosition position, PictureInfo& info);

// The displayed picture as the plan paints it before stretching: `decoded` (top-down BGR of
// the JPEG's size) mirrored, line-doubled, reduced to one field or halved, with the time text
// drawn opaque (black on white) at its place.
BgrImage RenderPainted(const BgrImage& decoded, const PictureInfo& info);

}  // namespace qv::control
