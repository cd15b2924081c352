// The replies to a search: any number follow one search request on the same connection.
//
//   0   12          head; total length = 16 + 24 x count when count > 0
//   12  int32       count: results in this reply; 0 = search finished; -1024 = nothing in this
//                   reply, more follow
//   16  count x 24  results, each a PlayItem
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/index_entry.h"
#include "common/result.h"

namespace qv::player {

inline constexpr std::size_t kSearchReplyHeadSize = 16;
// The results of one reply go into a buffer of 12,000 bytes: 500 results, the most the player
// asks for. A reply whose results would not fit is refused.
inline constexpr std::size_t kSearchReplyBuffer = 12000;
inline constexpr int kSearchLargestPerReply = 500;
inline constexpr int32_t kSearchCountFinished = 0;
inline constexpr int32_t kSearchCountEmptyBatch = -1024;
static_assert(kSearchReplyBuffer == kSearchLargestPerReply * kPlayItemSize);

struct SearchReplyHead {
  uint32_t totalLength = 0;
  int32_t count = 0;
  // Bytes that follow the 16-byte head.
  std::size_t BodyLength() const { return totalLength - kSearchReplyHeadSize; }
};

// Checks the 16 bytes of a reply head: the total length covers the head, the body fits the
// 12,000-byte buffer, and a positive count matches the total length exactly. Error -1.
Result<SearchReplyHead> DecodeSearchReplyHead(std::span<const uint8_t> head);

// A whole reply with `items` (count = items.size()), or with `count` and no items (0, -1024).
std::vector<uint8_t> EncodeSearchReply(std::span<const PlayItem> items);
std::vector<uint8_t> EncodeSearchReplyCount(int32_t count);

// The results of a reply body.
std::vector<PlayItem> DecodeSearchItems(std::span<const uint8_t> body, int32_t count);

}  // namespace qv::player
