// An export's source over a play list (CPlayList) and the reader a playing window would use
// for it: the local readers (CDirFile, CMngFile) or a recording server's image provider,
// opened as a playing window's pump opens them.
//
// Thread: the export's thread only (the reader is the export's own; the play list has its own
// lock, so the export may use the list a playing window shows, though a list of its own over
// the same result store keeps the window's cache warm).
#pragma once

#include <memory>
#include <vector>

#include "common/result.h"
#include "player/export/export_run.h"
#include "player/playback/image_provider.h"
#include "player/playback/play_list.h"
#include "player/playback/play_wnd.h"

namespace qv::player {

class PlayListSource : public ExportSource {
 public:
  // Over a local reader (modes 2 and 3), which must outlive the source.
  PlayListSource(CPlayList& list, RecordFile& reader);
  // Over a recording server: records are asked for on `remote` (connected when needed);
  // `showMessage` gets "Unable to connect to Network Image Provider" or "Unable to read
  // image from Network Image Provider." when a read fails.
  PlayListSource(CPlayList& list, std::string host, uint16_t port, ShowMessageFn showMessage);
  ~PlayListSource() override;

  int Count() override { return list_.Count(); }
  std::optional<PlayItem> Item(int i) override { return list_.Item(i); }
  int ReadFrame(const PlayItem& item, std::span<uint8_t> buffer) override;
  int ReadEvent(const PlayItem& item, std::span<uint8_t> block) override;

 private:
  int ReadRemote(const PlayItem& item, std::span<uint8_t> buffer, uint8_t media);

  CPlayList& list_;
  RecordFile* reader_ = nullptr;
  std::unique_ptr<RecordFile> ownedReader_;
  std::unique_ptr<ImageProviderConnection> remote_;
  std::string host_;
  uint16_t port_ = 0;
  ShowMessageFn showMessage_;

  friend Result<std::unique_ptr<ExportSource>> OpenExportSource(const PlaySource& source, CPlayList& list,
                                                                ShowMessageFn showMessage);
};

// Opens the reader of `source` over `list` as a playing window's pump does: a recording
// server is connected to ("Unable to connect to Network Image Provider" / "Unable to read
// image from Network Image Provider." on failure), a managed store's catalogue or a single
// recording opened ("Unable to Open FJP file"). The message is shown and is the error's text.
Result<std::unique_ptr<ExportSource>> OpenExportSource(const PlaySource& source, CPlayList& list,
                                                       ShowMessageFn showMessage = {});

}  // namespace qv::player
