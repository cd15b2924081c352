/*
 * Wraps Boost.PropertyTree's INI reader and writer, turning their exceptions into kErrFormat
 * errors, and builds a locked read-modify-write of a file on top of them. UpdateIniFile takes an
 * flock on a sibling ".lock" file, reads through ReadIniFile and ParseIni, hands the tree to the
 * caller's change function, then writes it back with FormatIni and WriteFileAtomically. The
 * Find/Set/Erase helpers work on the two-level tree by literal key. The Check functions are meant
 * to run before SetIniValue, so that any text written reads back unchanged.
 */
#include "common/platform/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <boost/property_tree/ini_parser.hpp>
#include <cerrno>
#include <sstream>
#include <system_error>

#include "common/platform/atomic_file.h"
#include "common/platform/platform_error.h"
#include "common/platform/unique_fd.h"

namespace qv::platform {
namespace {

namespace pt = boost::property_tree;

bool HasLineBreakOrNul(std::string_view text) {
  // The explicit length 3 puts the NUL into the search set; the plain literal would end at the NUL
  // and find only CR and LF.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Line breaks are left out here because HasLineBreakOrNul already rejects them; these four are the
// blanks the parser would trim around names and values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool HasOuterBlanks(std::string_view text) {
  // Empty text passes; " a" and "a\t" fail, while "a b" passes because inner blanks are kept.
  return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

// For example, ("section", "a]b", "contains ']'") gives the message: section "a]b" contains ']'.
Error Refused(std::string_view what, std::string_view text, std::string_view why) {
  return MakeError(kErrInvalid,
                   std::string(what) + " \"" + std::string(text) + "\" " + std::string(why));
}

// Line breaks are checked first, so " \n" is reported as containing a line break rather than as
// having outer blanks.
Result<void> CheckLineText(std::string_view what, std::string_view text) {
  if (HasLineBreakOrNul(text)) return Refused(what, text, "contains a line break or NUL");
  if (HasOuterBlanks(text)) return Refused(what, text, "starts or ends with a blank");
  return {};
}

// Holds an exclusive flock on a lock file for the lifetime of the object.
Result<UniqueFd> LockExclusive(const std::filesystem::path& lockFile) {
  // O_CREAT makes the first writer create the lock file, which is then left in place. O_CLOEXEC
  // keeps the descriptor, and so the lock, out of spawned programs.
  UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return SystemError("cannot open lock " + lockFile.string(), errno);
  // Blocks while another descriptor holds the lock; a signal interruption retries instead of
  // failing.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return SystemError("cannot lock " + lockFile.string(), errno);
  }
  // The lock lasts until the returned descriptor is closed.
  return fd;
}

}  // namespace

Result<IniTree> ParseIni(std::string_view text, std::string_view sourceName) {
  // The stream needs its own std::string, so the text is copied.
  std::istringstream stream{std::string(text)};
  IniTree tree;
  try {
    pt::ini_parser::read_ini(stream, tree);
  } catch (const pt::ini_parser_error& e) {
    return MakeError(kErrFormat, std::string(sourceName) + " line " + std::to_string(e.line()) +
                                     ": " + e.message());
  }
  return tree;
}

Result<std::string> FormatIni(const IniTree& tree) {
  std::ostringstream stream;
  try {
    pt::ini_parser::write_ini(stream, tree);
  } catch (const pt::ini_parser_error& e) {
    return MakeError(kErrFormat, "cannot write INI: " + e.message());
  }
  return stream.str();
}

Result<IniTree> ReadIniFile(const std::filesystem::path& file) {
  auto text = ReadWholeFile(file);
  // The read error is passed on unchanged, so UpdateIniFile can tell a missing file apart from
  // other failures.
  if (!text) return text.error();
  return ParseIni(*text, file.string());
}

Result<void> UpdateIniFile(const std::filesystem::path& file,
                           const std::function<Result<bool>(IniTree&)>& change, FileAccess access) {
  std::error_code ec;
  // The folder must exist before the lock file can be created in it.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return MakeError(kErrSystem, "cannot create " + file.parent_path().string() + ": " + ec.message());
  // The lock is on a separate file, not on the file that gets replaced.
  auto lock = LockExclusive(file.string() + ".lock");
  if (!lock) return lock.error();

  IniTree tree;
  if (auto read = ReadIniFile(file); read) {
    tree = std::move(*read);
  } else if (read.error().code != kErrNotFound) {
    return read.error();  // never overwrite a file we could not understand
  }
  auto changed = change(tree);
  if (!changed) return changed.error();
  // When nothing changed, the file is not rewritten and success is returned; the lock is released
  // on return.
  if (!*changed) return {};
  auto text = FormatIni(tree);
  if (!text) return text.error();
  // The lock is still held while writing, so the next writer reads the new content.
  return WriteFileAtomically(file, *text, access);
}

const std::string* FindIniValue(const IniTree& tree, std::string_view section,
                                std::string_view name) {
  // find matches a direct child by key, case-insensitively, so a '.' in the key is not split into
  // a path.
  auto sectionIt = tree.find(std::string(section));
  if (sectionIt == tree.not_found()) return nullptr;
  const IniTree& values = sectionIt->second;
  auto valueIt = values.find(std::string(name));
  if (valueIt == values.not_found()) return nullptr;
  // The pointer points into the tree node itself and is not a copy.
  return &valueIt->second.data();
}

void SetIniValue(IniTree& tree, std::string_view section, std::string_view name,
                 std::string_view value) {
  auto sectionIt = tree.find(std::string(section));
  IniTree* values = nullptr;
  if (sectionIt == tree.not_found()) {
    // A new section is appended, so existing sections keep their order in the written file.
    values = &tree.push_back({std::string(section), IniTree()})->second;
  } else {
    values = &sectionIt->second;
  }
  auto valueIt = values->find(std::string(name));
  if (valueIt == values->not_found()) {
    values->push_back({std::string(name), IniTree(std::string(value))});
  } else {
    // Only the first child with this name is replaced; after a parse there is only one, since
    // duplicates are rejected.
    valueIt->second.data() = std::string(value);
  }
}

bool EraseIniValue(IniTree& tree, std::string_view section, std::string_view name) {
  auto sectionIt = tree.find(std::string(section));
  if (sectionIt == tree.not_found()) return false;
  // erase removes every child with that key and returns how many it removed.
  return sectionIt->second.erase(std::string(name)) > 0;
}

Result<void> CheckIniSection(std::string_view section) {
  if (section.empty()) return MakeError(kErrInvalid, "empty section name");
  // A ']' would end the "[section]" header early.
  if (section.find(']') != std::string_view::npos) return Refused("section", section, "contains ']'");
  return CheckLineText("section", section);
}

Result<void> CheckIniName(std::string_view name) {
  if (name.empty()) return MakeError(kErrInvalid, "empty value name");
  if (name.find('=') != std::string_view::npos) return Refused("value name", name, "contains '='");
  // On reading back, a leading '[' would start a section header, and '#' or ';' would make the
  // line a comment.
  if (name.front() == '[' || name.front() == '#' || name.front() == ';') {
    return Refused("value name", name, "starts with '[', '#' or ';'");
  }
  return CheckLineText("value name", name);
}

Result<void> CheckIniValue(std::string_view value) { return CheckLineText("value", value); }

}  // namespace qv::platform
