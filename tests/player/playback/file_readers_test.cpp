/*
 * Tests the two playback record readers against recordings written into a fresh temporary folder.
 * CMngFile turns a file id into a file under a drive's REDO_STORAGE/Manager folder, or under an
 * exported folder found from its catalogue. CDirFile reads one recording and its event file. Each
 * test writes frames with RecordingWriter and opens a reader whose message callback collects what
 * it reports. It then fetches records with FetchJpegRecord or FetchEventRecord, expecting the
 * record's byte count on success and -1 for a refused or unreadable record.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/byte_order.h"
#include "common/recording_names.h"
#include "player/playback/dir_file.h"
#include "player/playback/mng_file.h"
#include "player/test_recordings.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;

// Drive letters are folders under `root`: "Z:\a\b" is root/Z/a/b.
NativePathFn Drives(const fs::path& root) {
  // Paths without a drive root are refused. The first three characters ("Z:\") are dropped and
  // backslashes become slashes, so "Z:\a\b" gives "a/b" and then root/Z/a/b.
  return [root](std::string_view stored) -> Result<fs::path> {
    if (!HasDriveRoot(stored)) return MakeError(-1, "not a drive path");
    std::string rest(stored.substr(3));
    for (char& c : rest)
      if (c == '\\') c = '/';
    return root / std::string(1, stored[0]) / rest;
  };
}

// Reads the bytes straight from disk so they can be compared with what a reader returned. The
// vector starts zeroed, so a short read leaves zeros at its tail.
std::vector<uint8_t> FileBytes(const fs::path& p, std::size_t offset, std::size_t size) {
  std::ifstream in(p, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> b(size);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(size));
  return b;
}

// Sets only the fields the readers use. The offset is stored signed, so the unsigned offsets the
// writers return are cast.
PlayItem Item(uint32_t fileId, uint32_t offset, uint8_t media = kMediaJpeg) {
  PlayItem i;
  i.fileId = fileId;
  i.offset = static_cast<int32_t>(offset);
  i.mediaType = media;
  return i;
}

// Each test gets its own drive folder, the messages its readers report, and a buffer of
// kFrameBufferSize for frame fetches.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = testing::FreshFolder("drives"); }
  fs::path Manager(char drive) { return root_ / std::string(1, drive) / "REDO_STORAGE" / "Manager"; }
  MessageFn Record() {
    return [this](std::string_view t) { messages_.emplace_back(t); };
  }
  fs::path root_;
  std::vector<std::string> messages_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kFrameBufferSize);
};

// The raw id puts the drive index in the top byte and the number in the low bits. Index 25 is Z,
// and 9999 is the highest number accepted.
TEST_F(ReaderTest, ManagedStoreReadsRecordsByFileId) {
  testing::RecordingWriter w(Manager('Z'), 9999);
  const uint32_t first = w.Append(testing::FrameSpec{});
  testing::FrameSpec second;
  second.camera = 2;
  const uint32_t next = w.Append(second);
  CMngFile reader(Drives(root_), Record());
  EXPECT_EQ(reader.Open("C:\\cfg\\SavedList.bin"), 1);
  const uint32_t id = FileId::Make(25, 9999)->Raw();  // drive Z, the last number: accepted
  const int n = FetchJpegRecord(reader, Item(id, next), buffer_);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + n), FileBytes(w.DataPath(), next, static_cast<std::size_t>(n)));
  EXPECT_EQ(FrameHeaderView(buffer_.data()).Camera(), 2);
  EXPECT_GT(FetchJpegRecord(reader, Item(id, first), buffer_), 0);
  // Drive index 26 or number 10000: refused before any file is looked for.
  EXPECT_EQ(reader.Seek(0, kSeekBegin, kMediaJpeg, 26u << 24 | 1), -1);
  EXPECT_EQ(reader.Seek(0, kSeekBegin, kMediaJpeg, 25u << 24 | 10000), -1);
  EXPECT_EQ(FetchJpegRecord(reader, Item(id, first + 1), buffer_), -1);  // not a record boundary
  EXPECT_TRUE(messages_.empty());
}

// The first fetch of A keeps its file open, so A's second record is still read after the file is
// deleted. Fetching from B replaces that handle, and A can then no longer be opened.
TEST_F(ReaderTest, ManagedStoreKeepsOneFileOpenPerFileId) {
  testing::RecordingWriter a(Manager('C'), 1), b(Manager('C'), 2);
  const uint32_t a0 = a.Append(testing::FrameSpec{}), a1 = a.Append(testing::FrameSpec{});
  const uint32_t b0 = b.Append(testing::FrameSpec{});
  CMngFile reader(Drives(root_), Record());
  reader.Open("C:\\cfg\\SavedList.bin");
  // Drive index 2 is C, which matches Manager('C'); the low bits are the writers' numbers 1 and 2.
  const uint32_t fileA = 2u << 24 | 1, fileB = 2u << 24 | 2;
  ASSERT_GT(FetchJpegRecord(reader, Item(fileA, a0), buffer_), 0);
  fs::remove(a.DataPath());  // still readable through the handle kept open
  EXPECT_GT(FetchJpegRecord(reader, Item(fileA, a1), buffer_), 0);
  EXPECT_GT(FetchJpegRecord(reader, Item(fileB, b0), buffer_), 0);  // closes file A
  EXPECT_EQ(FetchJpegRecord(reader, Item(fileA, a0), buffer_), -1);
}

// The total length sits big-endian at byte 48 of the header. Totals from 60 to 102400 are returned
// as the byte count; 0, 59 and 102401 give -1.
TEST_F(ReaderTest, RecordLengthLimits) {
  const fs::path folder = root_ / "single";
  fs::create_directories(folder);
  struct Case {
    uint32_t total;
    int expected;
  } cases[] = {{102400, 102400}, {102401, -1}, {0, -1}, {59, -1}, {60, 60}};
  for (const Case& c : cases) {
    // At least 60 bytes are written, so the header is whole even when the total claims less.
    std::vector<uint8_t> record(std::max<uint32_t>(c.total, 60), 0x11);
    StoreU32BE(record.data() + 48, c.total);
    std::ofstream(folder / "REC_0000.fjp", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    // A new reader for each case, so each one opens the rewritten file.
    CDirFile reader(Record());
    reader.Open(folder / "REC_0000.fjp");
    EXPECT_EQ(FetchJpegRecord(reader, Item(0, 0), buffer_), c.expected) << c.total;
  }
}

TEST_F(ReaderTest, SingleRecordingEventFiles) {
  struct Case {
    fs::path data;
    fs::path events;
  } cases[] = {
      {"/d/rec/cam1.fjp", "/d/rec/cam1.fle"},
      {"/d/rec.old/cam1.fjp", "/d/rec.old/cam1.fle"},  // a dot in a folder name is not the extension
      {"/d/rec/REC_0042.fjp", "/d/rec/REC_0042.fle"},
  };
  for (const Case& c : cases) EXPECT_EQ(EventPathOf(c.data), c.events) << c.data;

  const fs::path folder = root_ / "rec.old";
  testing::RecordingWriter w(folder, 3);
  w.Append(testing::FrameSpec{});
  const fs::path base = folder / "REC_0003";
  // The event fetch returns a 20-byte head plus the payload. With 8 bytes that is 28, and
  // block[20] is the first payload byte. 36 bytes gives 56, the most allowed, and 37 is refused.
  const uint32_t small = testing::AppendEvent(base, {1, 2, 3, 4, 5, 6, 7, 8});
  const uint32_t large = testing::AppendEvent(base, std::vector<uint8_t>(37, 9));
  const uint32_t largest = testing::AppendEvent(base, std::vector<uint8_t>(36, 7));
  CDirFile reader(Record());
  reader.Open(w.DataPath());
  uint8_t block[kEventBlockSize];
  EXPECT_EQ(FetchEventRecord(reader, Item(0, small, kMediaEvent), block), 28);
  EXPECT_EQ(block[20], 1);
  EXPECT_EQ(block[27], 8);
  EXPECT_EQ(FetchEventRecord(reader, Item(0, large, kMediaEvent), block), -1);  // payload over 36 bytes
  EXPECT_EQ(FetchEventRecord(reader, Item(0, largest, kMediaEvent), block), 56);
  // Reading events has not spoiled frame reads from the same recording.
  EXPECT_GT(FetchJpegRecord(reader, Item(0, 0), buffer_), 0);
}

// Media type 2 is undefined. Each reader's Seek returns -1 and reports its own message, and the
// order of the messages follows the order of the calls.
TEST_F(ReaderTest, UndefinedMediaTypeShowsItsMessage) {
  testing::RecordingWriter w(Manager('C'), 1);
  w.Append(testing::FrameSpec{});
  CDirFile dir(Record());
  dir.Open(w.DataPath());
  EXPECT_EQ(dir.Seek(0, kSeekBegin, 2), -1);
  CMngFile mng(Drives(root_), Record());
  mng.Open("C:\\SavedList.bin");
  EXPECT_EQ(mng.Seek(0, kSeekBegin, 2, 2u << 24 | 1), -1);
  EXPECT_EQ(messages_, (std::vector<std::string>{kMsgUndefinedMediaDir, kMsgUndefinedMediaMng}));
}

// The event fetch fails because no .fle file exists. Deleting the data file afterwards still
// leaves b readable, so the failed open did not close the data file's handle.
TEST_F(ReaderTest, AFailedEventOpenLeavesTheDataFileUsable) {
  testing::RecordingWriter w(Manager('C'), 1);
  const uint32_t a = w.Append(testing::FrameSpec{}), b = w.Append(testing::FrameSpec{});
  CMngFile reader(Drives(root_), Record());
  reader.Open("C:\\SavedList.bin");
  const uint32_t id = 2u << 24 | 1;
  ASSERT_GT(FetchJpegRecord(reader, Item(id, a), buffer_), 0);
  uint8_t block[kEventBlockSize];
  EXPECT_EQ(FetchEventRecord(reader, Item(id, 0, kMediaEvent), block), -1);  // no .fle file
  fs::remove(w.DataPath());
  EXPECT_GT(FetchJpegRecord(reader, Item(id, b), buffer_), 0);
}

// The catalogue named rvs_idx_list.cfg sits in the fimage folder, and its ids lead to fi_0001
// whatever drive index they carry. The 4-byte event payload gives 20 + 4 = 24.
TEST_F(ReaderTest, ExportedFolderCatalogueRule) {
  const fs::path folder = root_ / "export";
  testing::WriteExportedFolder(folder, {{0, "S", 0x04, {"C"}}}, 2);
  testing::AppendEvent(folder / "fimage" / "fi_0001", {4, 3, 2, 1});
  CMngFile reader(NativePathAsIs, Record());
  reader.Open((folder / "fimage" / "rvs_idx_list.cfg").string());
  EXPECT_GT(FetchJpegRecord(reader, Item(4u << 24 | 1, 0), buffer_), 0);  // the drive is ignored
  uint8_t block[kEventBlockSize];
  EXPECT_EQ(FetchEventRecord(reader, Item(4u << 24 | 1, 0, kMediaEvent), block), 24);
  CMngFile other(NativePathAsIs, Record());
  // An unrecognised catalogue name gives no path, so even file 1 cannot be fetched.
  other.Open("/somewhere/catalogue.bin");  // no known catalogue name: no path
  EXPECT_EQ(FetchJpegRecord(other, Item(1, 0), buffer_), -1);
}

}  // namespace
}  // namespace qv::player
