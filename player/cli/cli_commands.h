// The commands of `player-cli`, the player's core without a screen. Each writes its report
// to `out` (text, or JSON with `json`) and its failure, with the player's message texts, to
// `err` (or as {"error": ...} on `out` with `json`), and returns the exit code: 0 done,
// 1 failed, 2 bad arguments (kExitUsage).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_codes.h"
#include "player/engine/engine.h"
#include "player/engine/export.h"

namespace qv::player::cli {

using qv::kExitUsage;

using engine::NipUrl;
using engine::ParseFileId;
using engine::ParseNipUrl;

struct Common {
  bool json = false;
  const engine::Engine* engine = nullptr;
};

// Where a source is and how to reach it (the relay options of the remote form).
struct SourceArgs {
  std::string source;
  std::string relayHost;  // empty: a direct connection
  std::string relayId;
  engine::SourceSpec Spec(bool configure = true) const { return {source, relayHost, relayId, configure}; }
};

int RunSites(const SourceArgs& args, const Common& common, std::ostream& out, std::ostream& err);

int RunCatalogue(const std::string& configPath, const Common& common, std::ostream& out, std::ostream& err);

struct FrameArgs : SourceArgs {
  uint32_t fileId = 0;
  int32_t offset = 0;
  bool event = false;
  std::string outPath;
};
int RunFrame(const FrameArgs& args, const Common& common, std::ostream& out, std::ostream& err);

struct SearchArgs : SourceArgs {
  std::string from, to;                 // "MM-DD HH:MM" or "YYYY-MM-DD HH:MM"
  std::vector<std::string> conditions;  // the player's text form
  int server = -1;
  int camera = -1;
  int pageSize = 0;                     // 0: the source's default
  int page = 1;
};
// Exit codes as above, and 130 when Ctrl-C cancelled the search (the rows found are printed).
int RunSearchCommand(const SearchArgs& args, const Common& common, std::ostream& out, std::ostream& err);

struct PlayArgs : SourceArgs {
  int server = 0;
  int camera = 1;
  int speed = 3;          // speed combo entry 0-12
  bool backward = false;
  std::string from, to;
  std::string framesOut;  // folder for the shown frames; empty: none written
  std::string recordPath; // the record command's AVI file; empty: none
  int fps = 30;
  std::string codec = "mpeg4v2";
};
// Plays the list of one server and camera to its end: 0; 1 when the pump ended on a failure
// (its message printed) or a frame could not be written; 130 when Ctrl-C stopped it.
int RunPlayCommand(const PlayArgs& args, const Common& common, std::ostream& out, std::ostream& err);

struct ExportArgs : SourceArgs {
  int server = 0;
  int camera = 1;
  std::string from, to;
  std::string outPath;
  int fps = 30;
  std::string codec = "mpeg4v2";   // or "msvideo1"
  std::optional<int32_t> captions; // option bits; default: the document's
};
// Exports the period of one server and camera to an AVI file with its caption file. 0 on
// "Recording success.", 1 on a failure (its message printed), 2 bad arguments, 130 Ctrl-C.
int RunExportCommand(const ExportArgs& args, const Common& common, std::ostream& out, std::ostream& err);

struct SnapshotArgs : SourceArgs {
  int server = 0;
  int camera = 1;
  std::string at;
  bool overlay = false;
  std::string outPath;  // or
  std::string dir;      // the default name in this folder
};
// Saves the first frame at or after `at` as a JPEG snapshot.
int RunSnapshotCommand(const SnapshotArgs& args, const Common& common, std::ostream& out, std::ostream& err);

// "mpeg4v2" or "msvideo1"; a usage error otherwise.
Result<engine::CodecChoice> ParseCodec(const std::string& name);

// Opens the source of `args`, printing the failure: nullptr with `exitCode` set.
std::unique_ptr<engine::Source> OpenSource(const SourceArgs& args, const Common& common, std::ostream& out,
                                           std::ostream& err, int& exitCode, bool configure = true);

}  // namespace qv::player::cli
