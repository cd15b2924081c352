/*
 * Decides for each frame whether the picture changed. Check throttles by capture time and
 * subsamples a supported picture size to at most 176 x 144 values. Each value is the middle byte
 * of a pixel. The new picture is swapped in as the reference, and squared differences against the
 * older one are summed inside at most two percentage areas. The buffers are sized once. w_ and h_
 * give the reference's reduced size, so Reset or a size change makes the next checked picture
 * report still.
 */
#include "mirado/record/motion_det.h"

#include <cstdlib>

namespace qv::record {

namespace {

// The largest reduced picture is 704 / 4 by 576 / 4, so neither buffer ever needs to grow.
constexpr int kMaxReduced = 176 * 144;

// Subsampling step for one dimension: 1, 2 or 4 when it equals one of the paired sizes, 0 for any
// other size, which Check refuses.
int StepFor(int size, int a, int b, int c, int d, int e, int f) {
  if (size == a || size == b) return 1;
  if (size == c || size == d) return 2;
  if (size == e || size == f) return 4;
  return 0;
}

// Days from 1970-01-01 in the Gregorian calendar. Years are counted from March so the leap day
// ends the year, in 400-year eras of 146097 days; 1970-01-01 gives 0.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return int64_t{era} * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

int64_t CaptureHundredths(const CaptureTime& t) {
  // A month or day of 0 is read as 1 so the calendar arithmetic stays in range.
  const int64_t days = DaysFromCivil(t.year, t.month == 0 ? 1 : t.month, t.day == 0 ? 1 : t.day);
  return ((days * 24 + t.hour) * 60 + t.minute) * 6000 + int64_t{t.second} * 100 + t.hundredths;
}

bool MotionArea::IsValid() const {
  for (int v : {left, top, right, bottom})
    if (v < 0 || v > 100) return false;
  return true;
}

CMotionDet::CMotionDet() {
  previous_.resize(kMaxReduced);
  current_.resize(kMaxReduced);
}

bool CMotionDet::SetSettings(const MotionSettings& settings) {
  for (const MotionArea& a : settings.areas)
    if (!a.IsValid()) return false;
  if (settings.sensitivity < 0 || settings.sensitivity > 100 || settings.interval < 0 || settings.interval > 15)
    return false;
  settings_ = settings;
  return true;
}

void CMotionDet::Reset() {
  havePrevious_ = false;
  haveChecked_ = false;
}

MotionResult CMotionDet::Check(std::span<const uint8_t> pixels, int width, int height, std::size_t stride,
                               bool bottomUp, const CaptureTime& captured) {
  const int64_t now = CaptureHundredths(captured);
  // A capture time earlier than the last check, as after the clock goes back, is checked at once
  // rather than waiting.
  if (haveChecked_ && now >= lastCheck_ && now - lastCheck_ < int64_t{settings_.interval} * 100)
    return MotionResult::kNotChecked;
  const int k = StepFor(width, 176, 160, 352, 320, 704, 640);
  const int kr = StepFor(height, 112, 144, 240, 288, 480, 576);
  // The last row only needs width x 3 bytes, so the span may end there instead of a full stride
  // later.
  if (k == 0 || kr == 0 || stride < static_cast<std::size_t>(width) * 3 ||
      pixels.size() < stride * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width) * 3)
    return MotionResult::kNotChecked;
  haveChecked_ = true;
  lastCheck_ = now;
  const int w = width / k, h = height / kr;
  // Reduced rows run bottom row first, as the detector's areas are measured that way.
  for (int j = 0; j < h; ++j) {
    const int stored = j * kr;  // row of a bottom-up picture
    // Reduced row 0 is always the picture's bottom row: for a top-down picture that is row height
    // - 1.
    const int row = bottomUp ? stored : height - 1 - stored;
    const uint8_t* src = pixels.data() + static_cast<std::size_t>(row) * stride;
    uint8_t* dst = current_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) dst[x] = src[static_cast<std::size_t>(x * k) * 3 + 1];  // the middle byte
  }
  const bool compare = havePrevious_ && w == w_ && h == h_;
  current_.swap(previous_);  // the new picture becomes the reference
  w_ = w, h_ = h;
  havePrevious_ = true;
  if (!compare) return MotionResult::kStill;
  const uint8_t* fresh = previous_.data();
  const uint8_t* old = current_.data();
  // Example: sensitivity 50 on 176 x 144 gives 127 x 25344 = 3218688, so a higher setting needs
  // more change.
  const int64_t limit = int64_t{settings_.sensitivity * 255 / 100} * w * h;
  for (std::size_t a = 0; a < settings_.areas.size() && a < 2; ++a) {
    const MotionArea& area = settings_.areas[a];
    // Percent becomes reduced pixels rounded down to even. y is flipped because row 0 is the
    // bottom, so an area top of 0 gives y1 = h. An area with left >= right or top >= bottom covers
    // nothing.
    const int x0 = (area.left * w / 100) & ~1, x1 = (area.right * w / 100) & ~1;
    const int y0 = ((100 - area.bottom) * h / 100) & ~1, y1 = ((100 - area.top) * h / 100) & ~1;
    int64_t sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
        const int d = std::abs(fresh[i] - old[i]);
        // Differences of 10 or less are ignored as noise. sum > 0 keeps a limit of 0 from
        // reporting motion when nothing changed.
        if (d > 10) sum += d * d;
        if (sum >= limit && sum > 0) return MotionResult::kMotion;
      }
  }
  return MotionResult::kStill;
}

}  // namespace qv::record
