/*
 * Serves an export's frame and event records from a play list, read either through a local
 * RecordFile or over an image provider connection. OpenExportSource picks the reader from the
 * source's mode and checks that it can be reached or opened. It then hands back a PlayListSource
 * that owns the reader. Reads give kMissing for an absent or incomplete record, and kFailed after
 * showing a message when the remote connection or read fails.
 */
#include "player/export/play_list_source.h"

#include <unistd.h>

#include <cstdlib>

#include "common/byte_order.h"
#include "player/playback/dir_file.h"
#include "player/playback/mng_file.h"
#include "player/playback/play_view.h"
#include "player/remote/rvs_conf.h"

namespace qv::player {
namespace {

bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port) {
  // The last colon splits, so "host:8080" gives host "host" and port 8080; text starting with a
  // colon has no host.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  // atoi yields 0 for an empty or non-numeric port, which the range check refuses.
  const int p = std::atoi(text.c_str() + colon + 1);
  if (p < 1 || p > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<uint16_t>(p);
  return true;
}

Error Refuse(const ShowMessageFn& show, const char* text) {
  // The same text is shown and becomes the error's message.
  if (show) show(text);
  return MakeError(-1, text);
}

}  // namespace

PlayListSource::PlayListSource(CPlayList& list, RecordFile& reader) : list_(list), reader_(&reader) {}

PlayListSource::PlayListSource(CPlayList& list, std::string host, uint16_t port, ShowMessageFn showMessage)
    : list_(list),
      remote_(std::make_unique<ImageProviderConnection>()),
      host_(std::move(host)),
      port_(port),
      showMessage_(std::move(showMessage)) {}

PlayListSource::~PlayListSource() {
  // Closed here, before the members are destroyed, so an owned reader is closed before it is
  // freed.
  if (reader_) reader_->Close();
  if (remote_) remote_->Close();
}

int PlayListSource::ReadRemote(const PlayItem& item, std::span<uint8_t> buffer, uint8_t media) {
  // Connects lazily, so a read after a dropped connection tries to reconnect.
  if (!remote_->connected() && remote_->Connect(host_, port_) < 0) {
    if (showMessage_) showMessage_(kMsgCannotConnect);
    return kFailed;
  }
  remote_->SetRequest(item);
  remote_->SetPosition(item.fileId, media, item.offset, 0);
  const int n = remote_->ReadRecord(buffer);
  if (n < 0) {
    // -1 from ReadRecord is shown as a connection failure; any other negative value as a failed
    // read.
    if (showMessage_) showMessage_(n == -1 ? kMsgCannotConnect : kMsgCannotRead);
    return kFailed;
  }
  return n;
}

int PlayListSource::ReadFrame(const PlayItem& item, std::span<uint8_t> buffer) {
  if (remote_) return ReadRemote(item, buffer, kMediaJpeg);
  const int n = FetchJpegRecord(*reader_, item, buffer);
  // Local reads never give kFailed: 0 or less is a missing frame, and the export goes on.
  return n > 0 ? n : kMissing;
}

int PlayListSource::ReadEvent(const PlayItem& item, std::span<uint8_t> block) {
  if (!remote_) {
    const int n = FetchEventRecord(*reader_, item, block);
    return n > 0 ? n : kMissing;
  }
  const int n = ReadRemote(item, block, kMediaEvent);
  // The size is tested first so bytes 16 to 19 are read only once the fixed part has arrived; a
  // payload length of 100 needs n == 120, and anything else counts as missing.
  if (n == kFailed) return n;
  // A whole record: its 20 bytes and the payload its length field names.
  const bool whole = n >= static_cast<int>(kEventRecordSize) &&
                     n == static_cast<int>(kEventRecordSize) + static_cast<int32_t>(LoadU32LE(block.data() + 16));
  return whole ? n : kMissing;
}

Result<std::unique_ptr<ExportSource>> OpenExportSource(const PlaySource& source, CPlayList& list,
                                                       ShowMessageFn showMessage) {
  if (source.mode == kModeImageProvider) {
    std::string host;
    uint16_t port = 0;
    if (!SplitHostPort(source.path, host, port)) return Refuse(showMessage, kMsgCannotConnect);
    auto s = std::make_unique<PlayListSource>(list, host, port, showMessage);
    // Connected at open, so an unreachable server is refused here rather than on the first read.
    if (s->remote_->Connect(host, port) < 0) return Refuse(showMessage, kMsgCannotConnect);
    return std::unique_ptr<ExportSource>(std::move(s));
  }
  // A managed store's catalogue or a single recording's data file must be readable.
  const auto native = source.native ? source.native(source.path) : NativePathAsIs(source.path);
  // native is empty when the mapping fails; the path must also be readable before any reader is
  // built.
  if (!native || ::access(native->c_str(), R_OK) != 0) return Refuse(showMessage, kMsgUnableToOpenFjp);
  std::unique_ptr<RecordFile> reader;
  if (source.mode == kModeManagedStore) {
    // The managed store gets the mapping function and the unmapped path, while the data-file
    // reader gets the mapped path.
    auto mng = std::make_unique<CMngFile>(source.native ? source.native : NativePathAsIs, MessageFn(showMessage));
    mng->Open(source.path);
    reader = std::move(mng);
  } else {
    auto dir = std::make_unique<CDirFile>(MessageFn(showMessage));
    dir->Open(*native);
    reader = std::move(dir);
  }
  auto s = std::make_unique<PlayListSource>(list, *reader);
  // reader_ refers to the same object that ownedReader_ now owns; moving a unique_ptr keeps the
  // object, so reader_ stays valid.
  s->ownedReader_ = std::move(reader);
  return std::unique_ptr<ExportSource>(std::move(s));
}

}  // namespace qv::player
