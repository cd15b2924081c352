// INI files as used for registry.ini and drives.ini: "[section]" lines, then "name = value"
// lines; blanks around '=' are trimmed, blanks inside names and values are kept, a line that
// starts with '#' or ';' is a comment. Section and value names compare without regard to case
// (as the values they stand in for did). Reading and writing go through Boost.PropertyTree's
// INI parser; this file adds checked access, atomic replacement and a cross-process lock.
#pragma once

#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/platform/atomic_file.h"
#include "common/result.h"

namespace qv::platform {

// Top level: one child per section (its key is the section name), each with one child per
// value (key = value name, data = value text). Keys are compared case-insensitively.
using IniTree = boost::property_tree::iptree;

// Parses INI text. Duplicate sections or names, a line without '=', or an unclosed '[' give
// kErrFormat with `sourceName` and the line number. Pure function.
Result<IniTree> ParseIni(std::string_view text, std::string_view sourceName);

// The INI text of `tree` ("[section]" then "name=value" lines); sections without values are
// left out. kErrFormat when the tree is deeper than two levels. Pure function.
Result<std::string> FormatIni(const IniTree& tree);

// Reads and parses `file`; kErrNotFound when it does not exist. Thread-safe.
Result<IniTree> ReadIniFile(const std::filesystem::path& file);

// Read-modify-write of `file` under an exclusive lock held on "<file>.lock" (so concurrent
// writers, in this process or another, never lose each other's changes). The folder is
// created when missing; a missing file starts as an empty tree. `change` edits the tree and
// returns true when it changed something (only then is the file replaced, atomically), or an
// error, which is passed back unchanged with the file untouched. Blocks while another writer
// holds the lock. The file's mode follows `access` (see WriteFileAtomically). Thread-safe.
Result<void> UpdateIniFile(const std::filesystem::path& file,
                           const std::function<Result<bool>(IniTree&)>& change,
                           FileAccess access = FileAccess::kKeep);

// The value `name` of `section`, or nullptr. The pointer lives as long as the tree is not
// changed. Names are taken literally (a '.' in a name is not a path separator).
const std::string* FindIniValue(const IniTree& tree, std::string_view section,
                                std::string_view name);

// Sets (replaces or appends) a value, creating the section when needed. The texts must have
// passed the checks below.
void SetIniValue(IniTree& tree, std::string_view section, std::string_view name,
                 std::string_view value);

// Removes a value; false when there was none. An emptied section disappears on writing.
bool EraseIniValue(IniTree& tree, std::string_view section, std::string_view name);

// Checks that a text written as a section name, value name or value reads back unchanged:
// no line breaks or NUL anywhere; no blanks at either end; a section name is not empty and has
// no ']'; a value name is not empty, has no '=' and does not start with '[', '#' or ';'.
// kErrInvalid naming the offending text otherwise. Pure functions.
Result<void> CheckIniSection(std::string_view section);
Result<void> CheckIniName(std::string_view name);
Result<void> CheckIniValue(std::string_view value);

}  // namespace qv::platform
