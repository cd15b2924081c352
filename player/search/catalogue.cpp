/*
 * Converts catalogue files between bytes and file ids, reads them through a stored-to-native path
 * mapping, and rebuilds them from a folder's index files. BuildCatalogue lists the fi_NNNN.idx
 * numbers next to the catalogue, tags each with the drive index of the stored path, encodes them
 * and replaces the file whole. ListIndexNumbers is also the test the folder configuration uses to
 * see where recordings lie.
 */
#include "player/search/catalogue.h"

#include <algorithm>
#include <cctype>

#include "common/byte_order.h"
#include "common/log.h"
#include "common/platform/atomic_file.h"
#include "player/app/file_bytes.h"

namespace qv::player {
namespace {

const Logger& Log() {
  static const Logger log("catalogue");
  return log;
}

// Only exactly 11 characters pass: "fi_", four digits, ".idx". For example, "fi_0042.idx" gives
// 42, while "fi_42.idx" and "FI_0042.idx" give nothing. Each digit is checked by hand, so a sign
// or a space cannot pass as part of the number.
std::optional<int> IndexNumberOf(std::string_view name) {
  if (name.size() != 11 || name.substr(0, 3) != "fi_" || name.substr(7) != ".idx") return std::nullopt;
  int n = 0;
  for (char c : name.substr(3, 4)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The letter just before the first ":\" becomes 0-25. For example, "d:\rec\x.cfg" gives 'D', which
// is 3. With no ":\", with ":\" at the very start, or with a non-letter there, the result is drive
// C (2), which is what native paths get.
int DriveIndexOf(std::string_view storedPath) {
  const auto root = storedPath.find(":\\");
  if (root == std::string_view::npos || root == 0) return 'C' - 'A';
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(storedPath[root - 1])));
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : 'C' - 'A';
}

}  // namespace

std::vector<uint32_t> DecodeCatalogue(std::span<const uint8_t> bytes) {
  const auto count = ReadU32LE(bytes, 0);
  if (!count) return {};
  // The count is read unsigned and then taken as signed, so a huge stored value turns negative and
  // fails the n < 1 test below.
  const auto n = static_cast<int32_t>(*count);
  // The range and size checks come before the vector is sized. For example, a count of 3 needs 4 +
  // 12 = 16 bytes.
  if (n < 1 || n > kCatalogueMaxIds || !Fits(bytes.size(), 4, static_cast<std::size_t>(n) * 4)) return {};
  std::vector<uint32_t> ids(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = LoadU32LE(bytes.data() + 4 + 4 * i);
  return ids;
}

// The count written is simply the number of ids given; keeping it within 1-2499, so that
// DecodeCatalogue accepts it, is up to the caller.
std::vector<uint8_t> EncodeCatalogue(std::span<const uint32_t> ids) {
  std::vector<uint8_t> b(4 + 4 * ids.size());
  StoreU32LE(b.data(), static_cast<uint32_t>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) StoreU32LE(b.data() + 4 + 4 * i, ids[i]);
  return b;
}

std::vector<uint32_t> ReadCatalogue(std::string_view storedPath, const NativePathFn& native) {
  const auto path = native(storedPath);
  if (!path) return {};
  // The read is capped at 4 + 4 * 2499 = 10000 bytes, the largest catalogue a reader accepts;
  // bytes past the counted ids are ignored.
  auto bytes = ReadFileBytes(*path, 4 + 4 * kCatalogueMaxIds, false);
  if (!bytes) return {};
  return DecodeCatalogue(*bytes);
}

std::vector<int> ListIndexNumbers(const std::filesystem::path& folder) {
  std::vector<int> numbers;
  std::error_code ec;
  // An iterator error ends the loop without throwing, so an unreadable folder gives an empty or
  // partial list.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    if (const auto n = IndexNumberOf(it->path().filename().string())) numbers.push_back(*n);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  // The list is sorted first, so the cap keeps the lowest 10000 numbers.
  if (numbers.size() > static_cast<std::size_t>(kCatalogueMaxNumbers)) numbers.resize(kCatalogueMaxNumbers);
  return numbers;
}

Result<int> BuildCatalogue(std::string_view storedPath, const NativePathFn& native) {
  const auto path = native(storedPath);
  if (!path) return path.error();
  // The drive index goes into bits 24-31. For example, drive D (3) with file 42 gives 0x0300002A.
  const uint32_t drive = static_cast<uint32_t>(DriveIndexOf(storedPath)) << 24;
  std::vector<uint32_t> ids;
  std::size_t left = 0;
  // The numbers arrive sorted, so the ids kept are the lowest ones below 2500. Numbers of 2500 or
  // more, and any past the 2499th id, are only counted for the warning.
  for (int n : ListIndexNumbers(path->parent_path())) {
    if (n >= 2500 || ids.size() == static_cast<std::size_t>(kCatalogueMaxIds))
      ++left;
    else
      ids.push_back(static_cast<uint32_t>(n) | drive);
  }
  if (left > 0) Log().Warning(std::to_string(left) + " index files are beyond what a catalogue can name");
  const std::vector<uint8_t> bytes = EncodeCatalogue(ids);
  auto written = platform::WriteFileAtomically(*path, bytes);
  if (!written) return MakeError(-1, written.error().message);
  return static_cast<int>(ids.size());
}

}  // namespace qv::player
