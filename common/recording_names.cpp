/*
 * Builds and parses the drive-letter names of recordings: REC_nnnn file names with wrap-around
 * numbering, server folders taken from a serial number, recording and index paths, and
 * managed-store file paths from a packed file id. The parsers give nullopt rather than a partial
 * name when their input has another form.
 */
#include "common/recording_names.h"

#include <cctype>
#include <cstdio>

namespace qv {
namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string FourDigits(int number) {
  char buf[8];
  // The double modulo keeps every number in 0..9999: -1 gives (-1 + 10000) % 10000 = 9999 and
  // 10042 gives 42, so "%04d" always writes four digits into buf.
  std::snprintf(buf, sizeof buf, "%04d", ((number % kRecordingNumbers) + kRecordingNumbers) % kRecordingNumbers);
  return buf;
}

}  // namespace

std::string RecordingFileName(int number, std::string_view ext) {
  std::string name = "REC_" + FourDigits(number) + ".";
  name.append(ext);
  return name;
}

// 9999 wraps to 0.
int NextRecordingNumber(int number) { return (number + 1) % kRecordingNumbers; }

std::optional<int> ParseRecordingNumber(std::string_view name) {
  // Only the prefix and the four digits are checked, not what follows, so "REC_0042",
  // "REC_0042.fjp" and "REC_00429" all give 42.
  if (name.size() < 8 || name.substr(0, 4) != "REC_") return std::nullopt;
  int n = 0;
  for (std::size_t i = 4; i < 8; ++i) {
    if (!IsDigit(name[i])) return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

std::optional<std::string> ServerFolderFromSerial(std::string_view serial) {
  // The positions skip the separators of the serial's last three groups: in "00-00-00-00-00-df"
  // positions 9-10, 12-13 and 15-16 hold "00", "00" and "df". The separators themselves are not
  // checked.
  static constexpr std::size_t kPositions[] = {9, 10, 12, 13, 15, 16};
  if (serial.size() < 17) return std::nullopt;
  std::string folder;
  for (std::size_t pos : kPositions) {
    if (!IsHex(serial[pos])) return std::nullopt;
    folder += serial[pos];
  }
  return folder;
}

bool IsServerFolderName(std::string_view name) {
  if (name.size() != 6) return false;
  for (char c : name)
    if (!IsHex(c)) return false;
  return true;
}

std::string RecordingFolder(std::string_view driveRoot, std::string_view storage,
                            std::string_view serverFolder) {
  std::string path(driveRoot);
  path.append(storage);
  path += '\\';
  path.append(serverFolder);
  path += '\\';
  return path;
}

std::optional<std::string> IndexPathOf(std::string_view dataPath) {
  const auto slash = dataPath.rfind('\\');
  // Without a backslash the whole path is the file name and the folder part is empty, so
  // "REC_0042.fjp" gives "REC_0042.idx".
  const std::size_t folderEnd = slash == std::string_view::npos ? 0 : slash + 1;
  const auto number = ParseRecordingNumber(dataPath.substr(folderEnd));
  if (!number) return std::nullopt;
  return std::string(dataPath.substr(0, folderEnd)) + RecordingFileName(*number, "idx");
}

std::optional<FileId> FileId::FromRaw(uint32_t raw) {
  // Example: raw 0x03000042 gives drive 3 (D) and number 0x42 = 66; Make refuses a low 24 bits
  // above 9999 and a top byte above 25.
  return Make(static_cast<int>(raw >> 24), static_cast<int>(raw & 0xFFFFFFu));
}

std::optional<FileId> FileId::Make(int drive, int number) {
  if (drive < 0 || drive > kMaxDriveIndex || number < 0 || number > kMaxFileNumber) return std::nullopt;
  return FileId{static_cast<uint8_t>(drive), static_cast<uint32_t>(number)};
}

std::optional<std::string> ManagedStorePath(uint32_t fileId, std::string_view catalogue,
                                            std::string_view ext) {
  const auto id = FileId::FromRaw(fileId);
  if (!id) return std::nullopt;
  char buf[64];
  const std::string e(ext);
  // The SavedList.bin test comes first, so a path that holds both catalogue names takes the
  // drive-letter form.
  if (catalogue.find("SavedList.bin") != std::string_view::npos) {
    std::snprintf(buf, sizeof buf, "%c:\\%s\\REC_%04u.%s", id->DriveLetter(), "REDO_STORAGE\\Manager",
                  static_cast<unsigned>(id->number), e.c_str());
    return std::string(buf);
  }
  if (catalogue.find("rvs_idx_list.cfg") != std::string_view::npos) {
    const auto sep = catalogue.find_last_of("\\/");
    // The folder keeps its trailing separator; with no separator it is empty and the result is
    // just "fi_0066.idx".
    const std::string folder(catalogue.substr(0, sep == std::string_view::npos ? 0 : sep + 1));
    std::snprintf(buf, sizeof buf, "fi_%04u.%s", static_cast<unsigned>(id->number), e.c_str());
    return folder + buf;
  }
  return std::nullopt;
}

}  // namespace qv
