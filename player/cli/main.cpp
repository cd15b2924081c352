// player-cli: the player's core without a screen, for scripts and servers.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "common/log.h"
#include "player/cli/cli_commands.h"
#include "player/cli/cli_report.h"

using namespace qv::player;

// Parses the command line, checks the relay options, creates the engine and hands the one chosen
// subcommand to its runner; the exit code is the runner's result, or a usage or engine failure.
int main(int argc, char** argv) {
  CLI::App app{"The player's core without a screen: recording servers, catalogues and recordings."};
  // Exactly one subcommand must be given, which is why the dispatch at the end can fall through to
  // frame when none of the others was chosen.
  app.require_subcommand(1);
  // With fallthrough, options a subcommand does not know, such as --json or --models written after
  // it, are passed up to the main app.
  app.fallthrough();
  // Stays empty unless --models is given; it goes to Engine::Create as the model table.
  std::string models;
  bool json = false;
  app.add_option("--models", models, "model table (default: qv_model.txt next to player-cli)");
  app.add_flag("--json", json, "machine-readable output (JSON on standard output, errors included)");

  // Each subcommand parses into its own argument struct, so only the chosen one gets values and
  // the others keep their defaults.
  cli::SourceArgs sites;
  auto* sitesCmd = app.add_subcommand("sites", "log in to a recording server and list its video servers and cameras");
  sitesCmd->add_option("server", sites.source, "nip://[user:password@]host:port")->required();
  sitesCmd->add_option("--relay", sites.relayHost, "find the server through this QLNK relay (HOST or HOST:PORT, default port 6001)");
  sitesCmd->add_option("--relay-id", sites.relayId, "the server's device id at the relay (12 hex digits)");

  std::string configPath;
  auto* catCmd = app.add_subcommand("catalogue", "load an exported folder's rvs_qv.cfg, rebuild its catalogue, list servers and files");
  catCmd->add_option("config", configPath, "PATH/rvs_qv.cfg")->required();

  cli::FrameArgs frame;
  // Kept as text; ParseFileId converts it just before RunFrame.
  std::string fileId;
  auto* frameCmd = app.add_subcommand("frame", "fetch one record and write it to a file");
  frameCmd->add_option("source", frame.source,
                       "nip://[user:password@]host:port, a catalogue (SavedList.bin, rvs_idx_list.cfg), an exported\n"
                       "folder's rvs_qv.cfg, a recording (.fjp or .idx) or a folder holding one of those")
      ->required();
  frameCmd->add_option("file_id", fileId, "file id of the recording file (decimal or 0x hex; ignored for a single recording)")->required();
  frameCmd->add_option("offset", frame.offset, "byte offset of the record (in the .fle file for --event)")->required();
  frameCmd->add_flag("--event", frame.event, "fetch an event record instead of a JPEG frame");
  frameCmd->add_option("--out", frame.outPath, "file to write the record to")->required();
  frameCmd->add_option("--relay", frame.relayHost, "find the server through this QLNK relay");
  frameCmd->add_option("--relay-id", frame.relayId, "the server's device id at the relay");

  cli::SearchArgs search;
  auto* searchCmd = app.add_subcommand("search", "search a source by time, camera and conditions; write play lists and print the result rows");
  searchCmd->add_option("source", search.source,
                        "nip://[user:password@]host:port, a catalogue (SavedList.bin, rvs_idx_list.cfg), an exported\n"
                        "folder's rvs_qv.cfg, a recording (.fjp or .idx) or a folder holding one of those")
      ->required();
  searchCmd->add_option("--from", search.from, "start of the time range, \"MM-DD HH:MM[:SS]\" or \"YYYY-MM-DD HH:MM[:SS]\" (local time)");
  searchCmd->add_option("--to", search.to, "end of the time range (with --from)");
  searchCmd->add_option("--condition", search.conditions,
                        "a search condition in the player's text form, e.g. \"[-1:-1][][08:30~18:00][M2][oD1]\" (repeatable)")
      ->allow_extra_args(false);  // one text per option: the brackets are not a list
  // Out-of-range values fail during parsing and leave through the usage exit code.
  searchCmd->add_option("--server", search.server, "server index (site id) to search; default any")->check(CLI::Range(0, 255));
  // Checked as 1-6 here; RunSearchCommand uses it only together with --server.
  searchCmd->add_option("--camera", search.camera, "camera 1-6 of --server; default any")->check(CLI::Range(1, 6));
  searchCmd->add_option("--page-size", search.pageSize, "hits per page (default 1000 for a server, 300000 otherwise)")
      ->check(CLI::PositiveNumber);
  // Every page before the chosen one is searched as well, so a high --page costs a search of all
  // pages up to it.
  searchCmd->add_option("--page", search.page, "page to show (the pages before it are searched too)")->check(CLI::PositiveNumber);
  // One string serves both search and play, so whichever of them runs hands its --playlists to the
  // engine.
  std::string playlists;
  searchCmd->add_option("--playlists", playlists, "folder for the play-list files (default $QV_HOME/playlists)");
  searchCmd->add_option("--relay", search.relayHost, "find the server through this QLNK relay");
  searchCmd->add_option("--relay-id", search.relayId, "the server's device id at the relay");

  cli::PlayArgs play;
  auto* playCmd = app.add_subcommand("play", "play one server's camera through the playback engine: a line per shown frame");
  playCmd->add_option("source", play.source, "the same sources as for search")->required();
  playCmd->add_option("--server", play.server, "server index (site id)")->required()->check(CLI::Range(0, 255));
  playCmd->add_option("--camera", play.camera, "camera 1-6")->required()->check(CLI::Range(1, 6));
  playCmd->add_option("--speed", play.speed,
                      "speed entry: 0 x0.1, 1 x0.2, 2 x0.5, 3 original (default), 4 x2, 5 x4, 6 x6, 7 x8 (paced);\n"
                      "8 fastest, 9-12 fastest skipping 1, 3, 7, 15 items")
      ->check(CLI::Range(0, 12));
  playCmd->add_flag("--backward", play.backward, "play from the last frame back to the first");
  playCmd->add_option("--from", play.from, "start of the time range, \"MM-DD HH:MM[:SS]\" or \"YYYY-MM-DD HH:MM[:SS]\"");
  playCmd->add_option("--to", play.to, "end of the time range");
  playCmd->add_option("--frames-out", play.framesOut, "write every shown frame to this folder as frame_N_POSITION.jpg");
  playCmd->add_option("--playlists", playlists, "folder for the play-list files (default $QV_HOME/playlists)");
  playCmd->add_option("--relay", play.relayHost, "find the server through this QLNK relay");
  playCmd->add_option("--relay-id", play.relayId, "the server's device id at the relay");

  playCmd->add_option("--record", play.recordPath, "the record command: write the shown frames to this AVI file (with a .smi caption file)");
  // capture_default_str shows the struct's default value in the help text.
  playCmd->add_option("--fps", play.fps, "frame rate of the --record file: 30 25 20 15 10 5 2 1")->capture_default_str();
  playCmd->add_option("--codec", play.codec, "codec of the --record file: mpeg4v2 (MPEG-4 V2, else Video 1) or msvideo1")
      ->capture_default_str();

  cli::ExportArgs exportArgs;
  auto* exportCmd = app.add_subcommand("export", "export a period of one server's camera to an AVI file with a SAMI caption file");
  exportCmd->add_option("source", exportArgs.source, "the same sources as for search")->required();
  exportCmd->add_option("--server", exportArgs.server, "server index (site id)")->required()->check(CLI::Range(0, 255));
  exportCmd->add_option("--camera", exportArgs.camera, "camera 1-6")->required()->check(CLI::Range(1, 6));
  exportCmd->add_option("--from", exportArgs.from, "start of the period, \"MM-DD HH:MM[:SS]\" or \"YYYY-MM-DD HH:MM[:SS]\"")->required();
  exportCmd->add_option("--to", exportArgs.to, "end of the period (included)")->required();
  exportCmd->add_option("--out", exportArgs.outPath, "the AVI file (its name ends in .avi); the captions go beside it as .smi")->required();
  exportCmd->add_option("--fps", exportArgs.fps, "frame rate: 30 25 20 15 10 5 2 1")->capture_default_str();
  exportCmd->add_option("--codec", exportArgs.codec, "mpeg4v2 (MPEG-4 V2, else Video 1) or msvideo1")->capture_default_str();
  // The bits add up: 5 puts the time and camera columns into the captions; values above 15 are
  // refused.
  exportCmd->add_option("--captions", exportArgs.captions,
                        "caption columns as bits: 1 time, 2 server, 4 camera, 8 event (default: the player's settings)")
      ->check(CLI::Range(0, 15));
  exportCmd->add_option("--relay", exportArgs.relayHost, "find the server through this QLNK relay");
  exportCmd->add_option("--relay-id", exportArgs.relayId, "the server's device id at the relay");

  cli::SnapshotArgs snap;
  auto* snapCmd = app.add_subcommand("snapshot", "save the first frame at or after a time as a JPEG snapshot");
  snapCmd->add_option("source", snap.source, "the same sources as for search")->required();
  snapCmd->add_option("--server", snap.server, "server index (site id)")->required()->check(CLI::Range(0, 255));
  snapCmd->add_option("--camera", snap.camera, "camera 1-6")->required()->check(CLI::Range(1, 6));
  snapCmd->add_option("--at", snap.at, "the time, \"MM-DD HH:MM:SS\" or \"YYYY-MM-DD HH:MM:SS\"")->required();
  snapCmd->add_flag("--overlay", snap.overlay, "draw the time text into the picture as a playing window shows it");
  snapCmd->add_option("--out", snap.outPath, "the JPEG file");
  snapCmd->add_option("--dir", snap.dir, "a folder: the file gets the default name \"YYYYMMDD HHhMMmSSsmmm[CAMn].jpg\"");
  snapCmd->add_option("--relay", snap.relayHost, "find the server through this QLNK relay");
  snapCmd->add_option("--relay-id", snap.relayId, "the server's device id at the relay");

  // Built from kExitUsage so the help text and the returned code agree.
  app.footer("Exit codes: 0 done, 1 failed, " + std::to_string(cli::kExitUsage) +
             " usage error (bad arguments), 130 interrupted (Ctrl-C).");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error and returns CLI11's code, which is passed
    // through UsageExitCode to become the process exit code.
    return qv::UsageExitCode(app.exit(e));
  }
  // From here on only warnings and more severe messages are logged.
  qv::SetLogLevel(qv::LogLevel::Warning);

  // Only the chosen subcommand's struct holds relay values, so this check can only fire for that
  // subcommand. It runs before the engine is created, so the usage error is reported even when the
  // model table cannot be loaded.
  if ((!sites.relayId.empty() && sites.relayHost.empty()) || (!frame.relayId.empty() && frame.relayHost.empty()) ||
      (!search.relayId.empty() && search.relayHost.empty()) || (!play.relayId.empty() && play.relayHost.empty()) ||
      (!exportArgs.relayId.empty() && exportArgs.relayHost.empty()) || (!snap.relayId.empty() && snap.relayHost.empty()))
    return cli::Fail(json, std::cout, std::cerr, "--relay-id needs --relay HOST", cli::kExitUsage);
  // A failure to create the engine is reported with Fail's default exit code 1.
  auto engine = engine::Engine::Create({.modelTable = models, .native = {}, .playlists = playlists});
  if (!engine) return cli::Fail(json, std::cout, std::cerr, engine.error().message);
  // Common carries the output mode and the engine to every command runner.
  const cli::Common common{json, engine->get()};

  // Each runner writes its results to standard output and its messages to standard error, and its
  // return value becomes the exit code.
  if (*sitesCmd) return cli::RunSites(sites, common, std::cout, std::cerr);
  if (*catCmd) return cli::RunCatalogue(configPath, common, std::cout, std::cerr);
  if (*searchCmd) return cli::RunSearchCommand(search, common, std::cout, std::cerr);
  if (*playCmd) return cli::RunPlayCommand(play, common, std::cout, std::cerr);
  if (*exportCmd) return cli::RunExportCommand(exportArgs, common, std::cout, std::cerr);
  if (*snapCmd) return cli::RunSnapshotCommand(snap, common, std::cout, std::cerr);
  // Reaching this point means frame was chosen. Its file id is parsed only now, and a text that
  // ParseFileId rejects is a usage error that quotes it.
  const auto id = cli::ParseFileId(fileId);
  if (!id) return cli::Fail(json, std::cout, std::cerr, "\"" + fileId + "\" is not a file id (decimal or 0x hex)", cli::kExitUsage);
  frame.fileId = *id;
  return cli::RunFrame(frame, common, std::cout, std::cerr);
}
