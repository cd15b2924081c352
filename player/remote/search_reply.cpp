/*
 * Reads and writes the search reply format: a 16-byte head with the total length at offset 4 and a
 * signed count at offset 12, then count PlayItems of kPlayItemSize bytes each. The decoder checks
 * only the head, so a reader can size its body read from it before reading the body.
 */
#include "player/remote/search_reply.h"

#include "common/byte_order.h"
#include "player/remote/nip_messages.h"

namespace qv::player {

Result<SearchReplyHead> DecodeSearchReplyHead(std::span<const uint8_t> head) {
  const auto total = ReadU32LE(head, 4);
  const auto count = ReadU32LE(head, 12);
  if (!total || !count) return MakeError(-1, "search reply head cut short");
  // The count is read unsigned and cast, so a negative count such as -1024 comes back from its
  // two's-complement bits.
  SearchReplyHead h{*total, static_cast<int32_t>(*count)};
  // This test must come first: BodyLength subtracts in unsigned arithmetic and would wrap for a
  // total below 16.
  if (h.totalLength < kSearchReplyHeadSize) return MakeError(-1, "search reply shorter than its head");
  // Totals up to 12,016 bytes pass, a body of at most 12,000.
  if (h.BodyLength() > kSearchReplyBuffer)
    return MakeError(-1, "search reply of " + std::to_string(h.totalLength) + " bytes refused");
  // Only a positive count is tied to the length: 3 results need a total of 16 + 3 x 24 = 88.
  if (h.count > 0 && h.BodyLength() != static_cast<std::size_t>(h.count) * kPlayItemSize)
    return MakeError(-1, "search reply length does not match its count");
  return h;
}

std::vector<uint8_t> EncodeSearchReply(std::span<const PlayItem> items) {
  std::vector<uint8_t> b(kSearchReplyHeadSize + items.size() * kPlayItemSize);
  EncodeNipHead({nip_code::kSearchReply, static_cast<uint32_t>(b.size())}, b.data());
  // The head's total is the whole vector, e.g. 64 bytes for two items.
  StoreU32LE(b.data() + 12, static_cast<uint32_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto bytes = EncodePlayItem(items[i]);
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(kSearchReplyHeadSize + i * kPlayItemSize));
  }
  return b;
}

std::vector<uint8_t> EncodeSearchReplyCount(int32_t count) {
  std::vector<uint8_t> b(kSearchReplyHeadSize);
  EncodeNipHead({nip_code::kSearchReply, kSearchReplyHeadSize}, b.data());
  StoreU32LE(b.data() + 12, static_cast<uint32_t>(count));
  return b;
}

std::vector<PlayItem> DecodeSearchItems(std::span<const uint8_t> body, int32_t count) {
  std::vector<PlayItem> items;
  for (int32_t i = 0; i < count; ++i) {
    const auto item = DecodePlayItem(body, static_cast<std::size_t>(i) * kPlayItemSize);
    // Decoding stops at the first item that cannot be read, so fewer than `count` items may come
    // back; a count of 0 or below gives none.
    if (!item) break;
    items.push_back(*item);
  }
  return items;
}

}  // namespace qv::player
