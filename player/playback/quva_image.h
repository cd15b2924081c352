// `CQuvaImage`: the image object of one play window. It holds the current and the next frame
// record in two preallocated 102,400-byte buffers (swapped, never copied), decodes the current
// one into a preallocated 704 x 576 x 3 bitmap with the size corrections, flip and mirror of
// the recorders' formats, keeps the zoom, and gives the texts and the frame spacing that paces
// playback.
//
// Thread: the pump thread fills the read buffer, calls SetNext, Swap and Decode; the user
// interface reads the shown image and the texts. Decode and every accessor of the shown image
// hold the object's lock; the buffers of the frame records belong to the pump.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/jpeg_codec.h"
#include "player/app/model_table.h"

namespace qv::player {

inline constexpr std::size_t kRecordBufferSize = 102400;
inline constexpr int kMaxImageWidth = 704;
inline constexpr int kMaxImageHeight = 576;
inline constexpr std::size_t kImageBufferSize = 0x129000;  // 704 x 576 x 3
static_assert(kImageBufferSize == kMaxImageWidth * kMaxImageHeight * 3);

inline constexpr int kZoomCount = 15;
inline constexpr int kZoomDefault = 4;  // factor 1.0
inline constexpr std::array<double, kZoomCount> kZoomTable = {0.1, 0.25, 0.5, 0.75, 1.0,  1.2,  1.4, 1.6,
                                                             1.8, 2.0,  5.0, 10.0, 20.0, 30.0, 50.0};

// Orientation bits.
inline constexpr unsigned kFlipVertical = 1;
inline constexpr unsigned kMirrorHorizontal = 2;

// True when an image of `width` x `height` may be shown at `factor`: both products stay
// below 2147483647 (a shown size must fit a signed 32-bit coordinate).
bool ZoomFits(int width, int height, double factor);

// Where a picture of the shown size lands in a target rectangle: centred at its shown size,
// or, when fitting, scaled by the target's shorter side over the picture's longer side.
struct PaintRect {
  int x = 0, y = 0, width = 0, height = 0;
};
PaintRect PlacePicture(int shownWidth, int shownHeight, int targetWidth, int targetHeight, bool fit);

// Seconds since 1970 of a header's calendar fields read as they stand (the recorder's own
// clock); the frame-spacing arithmetic only needs differences.
int64_t HeaderSeconds(int year, int month, int day, int hour, int minute, int second);

class CQuvaImage {
 public:
  // `models` (may be null) gives the DI count of the event text; it must outlive the object.
  explicit CQuvaImage(const ModelTable* models);
  CQuvaImage(const CQuvaImage&) = delete;
  CQuvaImage& operator=(const CQuvaImage&) = delete;

  // Clears lengths, sizes and flags, the current time (-1, hundredths 255), the zoom (default).
  void Reset();

  // The buffer the next record is read into (pump thread).
  std::span<uint8_t> ReadBuffer() { return {read_, kRecordBufferSize}; }

  // Records the next frame: its presence and length, and when present its header time; the
  // play-list time (-1 for none) is kept as given. An absent frame keeps the previous times.
  void SetNext(bool present, int length, int64_t playListTime);
  // The next frame becomes the current one (buffers swapped, not copied).
  void Swap();
  // Milliseconds between the next and the current frame by their header times (absolute);
  // 0 when there is no current frame yet.
  int64_t Spacing() const;

  // Decodes the current record into the shown image. true when an image is available.
  bool Decode();

  bool ZoomIn();
  bool ZoomOut();
  bool ZoomReset();
  int ZoomIndex() const;
  double ZoomFactor() const { return kZoomTable[static_cast<std::size_t>(ZoomIndex())]; }
  // "%0.0f%%" of the zoom factor x 100; "" when no image is present.
  std::string ZoomText() const;

  void ToggleFlip();
  void ToggleMirror();
  unsigned orientation() const;

  // The information line of the status bar ("" without an image or a valid header).
  std::string GetImageInfo() const;
  // The time overlay of the current frame.
  std::string TimeOverlay() const;

  // The current record: empty when no current frame. Pump thread only (the buffers are
  // swapped there); other threads take a copy.
  std::span<const uint8_t> CurrentRecord() const;
  std::vector<uint8_t> CopyCurrentRecord() const;  // any thread (snapshots)
  bool CurrentPresent() const { return curPresent_; }
  int64_t CurrentPlayListTime() const { return curListTime_; }

  // The shown image, under the lock: rows of width x 3 bytes (B, G, R), top row first.
  struct Shown {
    int width = 0;          // picture after size corrections
    int height = 0;
    int shownWidth = 0;     // after zoom
    int shownHeight = 0;
    int previousShownWidth = 0;   // before the last decode or zoom: tells the view to erase
    int previousShownHeight = 0;
    bool hasImage = false;
    bool framePresent = false;    // false: paint "Image Not Found"
    std::vector<uint8_t> pixels;  // copied out for the painter
  };
  // A copy of the shown picture; `withPixels` false gives the sizes only.
  Shown Snapshot(bool withPixels) const;
  // The same into `into`, whose pixel buffer is reused (no allocation once it is large enough).
  void Snapshot(Shown& into, bool withPixels) const;

 private:
  void ApplyCorrections(int w, int h);
  void RecomputeShown();

  const ModelTable* models_;
  JpegDecoder decoder_;
  std::vector<uint8_t> buffers_;      // two records
  uint8_t* read_ = nullptr;
  uint8_t* current_ = nullptr;
  int curLength_ = 0, nextLength_ = 0;
  bool curPresent_ = false, nextPresent_ = false;
  int64_t curTime_ = -1, nextTime_ = -1;
  int curHund_ = 255, nextHund_ = 255;
  int64_t curListTime_ = -1, nextListTime_ = -1;

  mutable std::mutex lock_;
  std::vector<uint8_t> decoded_;      // 0x129000
  std::vector<uint8_t> corrected_;    // 0x129000
  const uint8_t* shownBits_ = nullptr;
  int width_ = 0, height_ = 0;        // after corrections
  int shownW_ = 0, shownH_ = 0, prevShownW_ = 0, prevShownH_ = 0;
  bool hasImage_ = false;
  int zoom_ = kZoomDefault;
  unsigned orientation_ = 0;
};

}  // namespace qv::player
