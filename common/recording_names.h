// Names of recordings and the folders that hold them, and the file id that the player uses
// to name a recording file of a managed store. Paths here keep their drive-letter form
// ("D:\store\0000df\REC_0042.fjp"), as they appear in files and formats; the platform's
// DriveMap turns them into native paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr int kRecordingNumbers = 10000;  // REC_0000 .. REC_9999, then round again
inline constexpr int kMaxDriveIndex = 25;        // drive Z
inline constexpr int kMaxFileNumber = 9999;

// "REC_" + number as four digits + "." + ext ("fjp", "idx"); the number is taken modulo 10000.
std::string RecordingFileName(int number, std::string_view ext);
// The number after `number`, modulo 10000.
int NextRecordingNumber(int number);
// The number in a recording file name ("REC_0042.fjp" -> 42): its four digits are the
// characters 5 to 8. nullopt when the name has another form.
std::optional<int> ParseRecordingNumber(std::string_view fileName);

// The server folder: the serial number's characters at positions 9, 10, 12, 13, 15, 16
// ("00-00-00-00-00-df" -> "0000df"). The serial number comes from the network, and the
// result names a folder on disk, so anything but six hexadecimal digits is refused.
std::optional<std::string> ServerFolderFromSerial(std::string_view serial);
// True for exactly six hexadecimal digits.
bool IsServerFolderName(std::string_view name);

// drive root ("C:\") + storage folder + "\" + server folder + "\".
std::string RecordingFolder(std::string_view driveRoot, std::string_view storage,
                            std::string_view serverFolder);
// The index path of a data path: everything up to and including the last backslash, then
// "REC_", the four digits after "REC_" in the data path, and ".idx". nullopt when the data
// path does not name a recording.
std::optional<std::string> IndexPathOf(std::string_view dataPath);

// File id: drive index in the top 8 bits (0 = drive A), file number in the low 24 bits.
struct FileId {
  uint8_t drive = 0;
  uint32_t number = 0;
  uint32_t Raw() const { return (uint32_t{drive} << 24) | number; }
  char DriveLetter() const { return static_cast<char>('A' + drive); }
  // nullopt when the drive index is 26 or more or the number 10000 or more.
  static std::optional<FileId> FromRaw(uint32_t raw);
  static std::optional<FileId> Make(int drive, int number);
  bool operator==(const FileId&) const = default;
};

// Path of a recording file of a managed store, by the catalogue it belongs to:
//  - a catalogue path containing "SavedList.bin": "%c:\REDO_STORAGE\Manager\REC_%04d.%s";
//  - one containing "rvs_idx_list.cfg": the catalogue's folder + "fi_%04d.%s" (the drive is
//    ignored; the folder ends at the last backslash, or at the last slash for a native path);
//  - anything else, or a file id out of range: nullopt.
std::optional<std::string> ManagedStorePath(uint32_t fileId, std::string_view cataloguePath,
                                            std::string_view ext);

}  // namespace qv
