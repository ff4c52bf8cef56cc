/*
 * Checks how mastered flags travel between the progress file of a level and the arrays in
 * WordData. A test writes or omits a file in a temporary program folder, loads it, sets up a word
 * list and a drawn entry, then marks or saves and compares the bytes on disk. The file is a row of
 * 32-bit slots indexed by entry number, so slot 0 belongs to no entry. The selected level and the
 * level of the drawn entry are separate values, and several tests depend on them differing.
 * Failures are provoked by injected write faults, file modes or a blocked folder.
 */
#include "words/progress.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "core/codec.h"
#include "core/files.h"

#include "support/test_support.h"
#include "words/levels.h"
#include "words/word_data.h"
#include "words/word_list.h"

namespace velmarind {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Builds the expected file image, low byte of each slot first whatever the host's byte order.
// Flags({0, 1}) is the eight bytes 0 0 0 0 1 0 0 0.
std::string Flags(std::initializer_list<int32_t> slots) {
  std::string out;
  for (int32_t v : slots) {
    const auto u = static_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) out += static_cast<char>((u >> (8 * b)) & 0xFF);
  }
  return out;
}

// Reverses Flags for one slot, starting at its highest byte so that each shift makes room for the
// next lower one. Slot 5 is read from bytes 20 to 23. A slot past the end makes at() throw, which
// fails the test.
int32_t SlotInFile(const std::string& bytes, size_t slot) {
  uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes.at(4 * slot + static_cast<size_t>(b)));
  return static_cast<int32_t>(v);
}

// GoogleTest builds a new fixture for each test, so flags, word list and folder never carry over
// from one test to the next. Within a test they do, and loops over cases have to reset them.
class ProgressTest : public ::testing::Test {
 protected:
  // The dat folder exists before each test, so a test that finds no progress file in it is looking
  // at a missing file and not a missing folder.
  void SetUp() override { std::filesystem::create_directories(At("dat")); }
  // A path under the test's folder, the program folder of these tests.
  std::filesystem::path At(const std::string& relative) const { return dir.path() / relative; }

  // A selected level with `lines` entries numbered 1..lines.
  static void LoadList(WordData& words, int lines, int level = 0) {
    // Replaces the selected level and its words but leaves the flag arrays and the drawn entry
    // alone. Tests can therefore load progress before or after this call, and can switch level
    // while an entry stays drawn.
    words.g_nCurLevel = level;
    words.g_listWords.clear();
    Text text;
    for (int i = 1; i <= lines; ++i) text += FromUtf8(std::to_string(i) + "\tw" + std::to_string(i) + "\n");
    SplitWordText(words.g_listWords, text);
  }
  void LoadList(int lines, int level = 0) { LoadList(m_words, lines, level); }
  // As if the entry had just been drawn from `level`.
  static void Draw(WordData& words, int32_t number, int level = 0) {
    // The number is not checked against the word list, which lets tests draw zero, negative
    // numbers and numbers past the last line.
    words.g_curEntry = ParseWordLine(FromUtf8(std::to_string(number) + "\tword\treading\tnote"));
    words.g_nCurEntryLevel = level;
  }
  void Draw(int32_t number, int level = 0) { Draw(m_words, number, level); }
  // Looks at the folder itself, not its subfolders, and counts names containing ".tmp". Zero after
  // a save means that no partly written file was left under such a name.
  static size_t TempFilesIn(const std::filesystem::path& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
    }
    return n;
  }

  WordData m_words;
  TempDir dir;
};

// The level is zero-based and the file name one-based. Level -1 still yields a path, WordK0.dat, a
// name that IsProgressFileName rejects.
TEST_F(ProgressTest, ProgressFilePathNumbersLevelsFromOne) {
  EXPECT_EQ(ProgressFilePath(0, dir.path()), At("dat/WordK1.dat"));
  EXPECT_EQ(ProgressFilePath(2, dir.path()), At("dat/WordK3.dat"));
  EXPECT_EQ(ProgressFilePath(-1, dir.path()), At("dat/WordK0.dat"));
  // Without a program folder the path is the bare relative one.
  EXPECT_EQ(ProgressFilePath(0, {}), std::filesystem::path("dat/WordK1.dat"));
}

// The count is the highest entry number with a slot, one less than the number of slots. Ten bytes
// hold two whole slots, so the count is 1 and the last two bytes are ignored. One to three bytes
// still give an array of one slot with count 0, while an empty file gives an empty array with
// count -1.
TEST_F(ProgressTest, LoadCountsWholeSlotsAfterSlotZero) {
  struct Case {
    size_t length;
    int32_t count;
    size_t slots;
  } cases[] = {{0, -1, 0}, {1, 0, 1}, {3, 0, 1}, {4, 0, 1}, {7, 0, 1}, {8, 1, 2}, {10, 1, 2}, {124, 30, 31}};
  for (const Case& c : cases) {
    std::string bytes(c.length, '\0');
    // Byte 4 is the low byte of slot 1, the flag of entry 1. It is set just for the lengths that
    // hold the slot whole.
    if (c.length >= 8) bytes[4] = 1;
    WriteBytes(At("dat/WordK1.dat"), bytes);
    LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
    ASSERT_TRUE(m_words.g_pFlags[0].has_value()) << c.length;
    EXPECT_EQ(m_words.g_nFlagCount[0], c.count) << c.length;
    EXPECT_EQ(m_words.g_pFlags[0]->size(), c.slots) << c.length;
    EXPECT_EQ(IsMastered(m_words, 0, 1), c.length >= 8) << c.length;
    // Forgets the array, so the next length is judged by its own load.
    DropProgress(m_words, 0);
  }
}

// A missing file and an empty one differ: here there is no array and the count is 0, whereas an
// empty file gives an array and the count -1.
TEST_F(ProgressTest, MissingFileLeavesNoArray) {
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  EXPECT_FALSE(m_words.g_pFlags[0].has_value());
  EXPECT_EQ(m_words.g_nFlagCount[0], 0);
  // Out-of-range levels are ignored.
  WriteBytes(At("dat/WordK1.dat"), Flags({0, 1}));
  // The file exists by now, so it is the level number that is being refused. kMaxLevels is the
  // first index past the valid ones.
  LoadProgressFile(m_words, At("dat/WordK1.dat"), -1);
  LoadProgressFile(m_words, At("dat/WordK1.dat"), kMaxLevels);
  EXPECT_FALSE(IsMastered(m_words, -1, 1));
  EXPECT_FALSE(IsMastered(m_words, kMaxLevels, 1));
}

TEST_F(ProgressTest, TenByteFileGivesOneFlagAndSaveDropsExtraBytes) {
  WriteBytes(At("dat/WordK1.dat"), Flags({0, 1}) + "\x07\x07");
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  EXPECT_EQ(m_words.g_nFlagCount[0], 1);
  EXPECT_TRUE(SaveProgressFile(m_words, At("dat/WordK1.dat"), 0));
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 1}));
}

// With fewer than eight bytes there is no slot for any entry and so nothing worth saving. The save
// reports success and leaves even odd trailing bytes in place, such as the fifth byte of the last
// case.
TEST_F(ProgressTest, ShortFileIsNeverRewritten) {
  // The explicit lengths are needed for the embedded zero bytes: without the 5, the last string
  // would end after its first byte.
  for (std::string bytes : {std::string(), std::string("\x01\x02\x03", 3), std::string("\x05\0\0\0\x09", 5)}) {
    WriteBytes(At("dat/WordK1.dat"), bytes);
    LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
    EXPECT_TRUE(SaveProgressFile(m_words, At("dat/WordK1.dat"), 0));
    EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), bytes);
  }
}

// Having no array is not a failure: the save returns true and creates no file.
TEST_F(ProgressTest, SaveWithoutArrayWritesNothing) {
  EXPECT_TRUE(SaveProgressFile(m_words, At("dat/WordK1.dat"), 0));
  EXPECT_FALSE(std::filesystem::exists(At("dat/WordK1.dat")));
}

// A level without an array gets one sized by the word list: 30 entries plus slot 0 make 31 slots,
// or 124 bytes.
TEST_F(ProgressTest, MarkingEntryFiveOfThirtyCreates124ByteFile) {
  LoadList(30);
  Draw(5);
  int mastered = -1;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_EQ(mastered, 1);
  EXPECT_EQ(m_words.g_nFlagCount[0], 30);
  const std::string bytes = ReadBytes(At("dat/WordK1.dat"));
  ASSERT_EQ(bytes.size(), 124u);
  for (size_t i = 0; i <= 30; ++i) EXPECT_EQ(SlotInFile(bytes, i), i == 5 ? 1 : 0) << i;
  // The word is emptied (no second part); the other fields stay.
  EXPECT_TRUE(m_words.g_curEntry.strWord.empty());
  EXPECT_EQ(m_words.g_curEntry.nNumber, 5);
  EXPECT_EQ(m_words.g_curEntry.strNote, u"note");
  EXPECT_EQ(TempFilesIn(At("dat")), 0u);
}

// Flags belong to numbers, not to lines. One mark on number 3 masters both lines carrying it, and
// the status text counts lines: 11 in the list less 2 mastered leaves 9.
TEST_F(ProgressTest, MarkingSavesAtOnceAndCountsEveryLineOfTheNumber) {
  LoadList(10);
  AddWordEntry(m_words.g_listWords, u"3\tduplicate");
  Draw(3);
  int mastered = 0;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_EQ(mastered, 2);  // both lines numbered 3
  EXPECT_EQ(CountMastered(m_words), 2);
  EXPECT_EQ(MasteredStatusText(m_words, mastered), u"你已掌握单词数:2   还剩下:9");
  // Reloaded from disk, the flag is there.
  DropProgress(m_words, 0);
  // The list is still loaded, so the zero shows that the count comes from the flags. The reload
  // below then has to get them from the file.
  EXPECT_EQ(CountMastered(m_words), 0);
  LoadProgressFile(m_words, ProgressFilePath(0, dir.path()), 0);
  EXPECT_TRUE(IsMastered(m_words, 0, 3));
  EXPECT_EQ(CountMastered(m_words), 2);
}

TEST_F(ProgressTest, NumberZeroAndNegativeAreNeverMarked) {
  LoadList(5);
  // The last value is the smallest int32_t. It is written as a subtraction because 2147483648 does
  // not fit an int.
  for (int32_t n : {0, -1, -2147483647 - 1}) {
    Draw(n);
    // An arbitrary start value that shows a refused mark leaves the output argument untouched.
    int mastered = 77;
    EXPECT_FALSE(MarkCurrentMastered(m_words, mastered, dir.path())) << n;
    EXPECT_EQ(mastered, 77);
    EXPECT_EQ(m_words.g_curEntry.strWord, u"word");
  }
  EXPECT_FALSE(m_words.g_pFlags[0].has_value());
  EXPECT_FALSE(std::filesystem::exists(At("dat/WordK1.dat")));
  // A file with slot 0 set still counts no entry numbered 0.
  WriteBytes(At("dat/WordK1.dat"), Flags({1, 0, 0}));
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  AddWordEntry(m_words.g_listWords, u"");
  EXPECT_EQ(CountMastered(m_words), 0);
}

// Marking needs both a valid selected level and a valid entry level. Each is put out of range in
// turn, below and above, while the other stays valid, so neither check can stand in for the other.
TEST_F(ProgressTest, NoLevelSelectedOrUnknownEntryLevelChangesNothing) {
  LoadList(5);
  Draw(2);
  m_words.g_nCurLevel = -1;
  int mastered = 0;
  EXPECT_FALSE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_EQ(CountMastered(m_words), 0);
  m_words.g_nCurLevel = 0;
  m_words.g_nCurEntryLevel = -1;
  EXPECT_FALSE(MarkCurrentMastered(m_words, mastered, dir.path()));
  m_words.g_nCurEntryLevel = kMaxLevels;
  EXPECT_FALSE(MarkCurrentMastered(m_words, mastered, dir.path()));
  m_words.g_nCurLevel = kMaxLevels;
  m_words.g_nCurEntryLevel = 0;
  EXPECT_FALSE(MarkCurrentMastered(m_words, mastered, dir.path()));
  for (const auto& flags : m_words.g_pFlags) EXPECT_FALSE(flags.has_value());
  EXPECT_EQ(m_words.g_curEntry.strWord, u"word");
  EXPECT_TRUE(std::filesystem::is_empty(At("dat")));
}

TEST_F(ProgressTest, EntryBeyondTheArrayExtendsIt) {
  // An old progress file for 3 entries; the word list has since grown to 6.
  WriteBytes(At("dat/WordK1.dat"), Flags({0, 1, 0, 0}));
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  LoadList(6);
  EXPECT_EQ(CountMastered(m_words), 1);
  EXPECT_FALSE(IsMastered(m_words, 0, 6));  // no slot yet: not mastered, nothing read outside
  Draw(6);
  int mastered = 0;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  // Entry 1 from the old file and entry 6 just marked. The new slots 4 and 5 must start at zero,
  // or they would be counted here as well.
  EXPECT_EQ(mastered, 2);
  EXPECT_EQ(m_words.g_nFlagCount[0], 6);
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 1, 0, 0, 0, 0, 1}));
}

// An array that already exists grows just as far as the marked entry, not to the list's length:
// marking 2 gives three slots although the list has three entries and would need four. The count
// of -1 must not upset the growth.
TEST_F(ProgressTest, EmptyProgressFileArrayGrowsOnMarking) {
  WriteBytes(At("dat/WordK1.dat"), "");
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  ASSERT_EQ(m_words.g_nFlagCount[0], -1);
  LoadList(3);
  Draw(2);
  int mastered = 0;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_EQ(mastered, 1);
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 0, 1}));
}

// The bound on the number is what limits the file size, since an entry number n needs 4 * (n + 1)
// bytes. The largest accepted number fills exactly kMaxProgressBytes, 4 MiB, and the next one is
// refused before any array or file is made. Number 40 lies beyond the three-line list but within
// the bound, so it is marked.
TEST_F(ProgressTest, EntryNumbersBeyondTheBoundNeverGrowTheFile) {
  // entry number -> marked, and the size of the progress file it leaves.
  struct Case {
    int32_t number;
    bool marked;
    uint64_t fileBytes;
  } cases[] = {
      {2147483647, false, 0},
      {16777216, false, 0},  // a mistyped number: once a 64 MiB file
      {kMaxFlagCount + 1, false, 0},
      {kMaxFlagCount, true, kMaxProgressBytes},
      {40, true, 4 * 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    WordData words;  // fresh for each case
    // Removes the file a marked case leaves, so that the size or absence checked below is the work
    // of the current case.
    std::filesystem::remove(At("dat/WordK1.dat"));
    LoadList(words, 3);
    Draw(words, c.number);
    int mastered = 0;
    EXPECT_EQ(MarkCurrentMastered(words, mastered, dir.path()), c.marked);
    EXPECT_EQ(words.g_pFlags[0].has_value(), c.marked);
    if (c.marked) {
      EXPECT_EQ(std::filesystem::file_size(At("dat/WordK1.dat")), c.fileBytes);
      EXPECT_TRUE(IsMastered(words, 0, c.number));
    } else {
      EXPECT_FALSE(std::filesystem::exists(At("dat/WordK1.dat")));
    }
  }
  EXPECT_EQ(kMaxProgressBytes, 4u << 20);
}

// Loading stops at the bound, so memory holds 1048576 slots rather than the 104857600 the file has
// room for. Saving that shorter array must still keep the file's full length and the bytes beyond
// the loaded part.
TEST_F(ProgressTest, AnOversizedFileCostsTheBoundAndIsNeverRewrittenSmaller) {
  // A 400 MB sparse progress file with entry 3 mastered and bytes of its own
  // at the very end.
  WriteBytes(At("dat/WordK1.dat"), Flags({0, 0, 0, 1}));
  const uint64_t size = 400ull << 20;
  // Stops four bytes short of the final size; appending "tail" brings it to exactly 400 MiB.
  // Extending by resize avoids writing the zeros in between.
  std::filesystem::resize_file(At("dat/WordK1.dat"), size - 4);
  {
    std::FILE* f = std::fopen(At("dat/WordK1.dat").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite("tail", 1, 4, f);
    std::fclose(f);
  }
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  ASSERT_TRUE(m_words.g_pFlags[0].has_value());
  EXPECT_EQ(m_words.g_nFlagCount[0], kMaxFlagCount);
  EXPECT_EQ(m_words.g_pFlags[0]->size(), static_cast<size_t>(kMaxFlagCount) + 1);
  EXPECT_TRUE(ProgressFileOversized(m_words, 0));
  LoadList(6);
  EXPECT_TRUE(IsMastered(m_words, 0, 3));
  Draw(5);
  int mastered = 0;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_EQ(mastered, 2);
  EXPECT_FALSE(HasUnsavedProgress(m_words));
  EXPECT_EQ(std::filesystem::file_size(At("dat/WordK1.dat")), size);
  // 24 bytes are the first six slots: entry 3 from the old file and entry 5 from the click.
  std::optional<std::string> head = ReadFileHead(At("dat/WordK1.dat"), 24, nullptr);
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, Flags({0, 0, 0, 1, 0, 1}));
  std::FILE* f = std::fopen(At("dat/WordK1.dat").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, -4, SEEK_END);
  char tail[4] = {};
  EXPECT_EQ(std::fread(tail, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_EQ(std::string(tail, 4), "tail");
}

// Marking returns true when the flag was set in memory, even if writing it failed. The failure
// shows through HasUnsavedProgress and the notice in the texts, so callers can't take the return
// value as proof of a saved file.
TEST_F(ProgressTest, AFailedSaveIsShownUntilALaterSaveSucceeds) {
  LoadList(3);
  Draw(2);
  int mastered = 0;
  {
    SetWriteFault(WriteStep::kWrite, ENOSPC);
    EXPECT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
    // Cleared right after the click, so that the later save meets a working disk.
    SetWriteFault(WriteStep::kNone, 0);
  }
  EXPECT_TRUE(IsMastered(m_words, 0, 2));  // kept in memory
  EXPECT_FALSE(std::filesystem::exists(At("dat/WordK1.dat")));
  EXPECT_TRUE(HasUnsavedProgress(m_words));
  EXPECT_EQ(MasteredStatusText(m_words, mastered), u"你已掌握单词数:1   还剩下:2   进度未能保存!");
  EXPECT_EQ(WithUnsavedNotice(m_words, u"1/30"), u"1/30\n进度未能保存!");
  // The exit's save writes it and the notice goes.
  m_words.g_nLevelCount = 1;
  EXPECT_TRUE(SaveAllProgress(m_words, m_words.g_nLevelCount, dir.path()));
  EXPECT_FALSE(HasUnsavedProgress(m_words));
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 0, 1, 0}));
  EXPECT_EQ(MasteredStatusText(m_words, 1), u"你已掌握单词数:1   还剩下:2");
  EXPECT_EQ(WithUnsavedNotice(m_words, u"1/30"), u"1/30");
  // A save failing at exit is reported.
  SetWriteFault(WriteStep::kRename, EIO);
  // No flag has changed since the successful save above, yet a failure is expected, so saving all
  // levels writes a loaded level again even when nothing is new.
  EXPECT_FALSE(SaveAllProgress(m_words, 1, dir.path()));
  SetWriteFault(WriteStep::kNone, 0);
  EXPECT_TRUE(HasUnsavedProgress(m_words));
  // Forgetting the level forgets its unsaved state too.
  DropProgress(m_words, 0);
  EXPECT_FALSE(HasUnsavedProgress(m_words));
}

TEST_F(ProgressTest, AReadOnlyProgressFileIsNotReplacedAndTheSaveIsToldFailed) {
  // The user made the file read-only: as the settings file, it stays as it
  // is (also for root, who could replace it), and the failure is told.
  WriteBytes(At("dat/WordK1.dat"), Flags({0, 1, 0, 0}));
  ASSERT_EQ(::chmod(At("dat/WordK1.dat").c_str(), 0444), 0);
  LoadProgressFile(m_words, ProgressFilePath(0, dir.path()), 0);
  LoadList(3);
  Draw(3);
  int mastered = 0;
  // Created before the click so that the click's own write failure is among those it reports
  // through First().
  const WriteFailures failures;
  EXPECT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_TRUE(IsMastered(m_words, 0, 3));  // kept in memory
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 1, 0, 0}));
  EXPECT_TRUE(HasUnsavedProgress(m_words));
  EXPECT_EQ(MasteredStatusText(m_words, mastered), u"你已掌握单词数:2   还剩下:1   进度未能保存!");
  EXPECT_EQ(failures.First(), EACCES);
  m_words.g_nLevelCount = 1;
  EXPECT_FALSE(SaveAllProgress(m_words, 1, dir.path()));
  struct stat st {};
  ASSERT_EQ(::stat(At("dat/WordK1.dat").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions. Two failed saves must not have
  // changed the mode.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // Writable again, the next save writes it and the notice goes.
  ASSERT_EQ(::chmod(At("dat/WordK1.dat").c_str(), 0644), 0);
  EXPECT_TRUE(SaveAllProgress(m_words, 1, dir.path()));
  EXPECT_FALSE(HasUnsavedProgress(m_words));
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 1, 0, 1}));
}

// The opposite of a failed write: marking returns false because no slot can hold the number, but
// the level still counts as unsaved, so the user learns that the click was lost. The existing
// flags and their count stay as they were.
TEST_F(ProgressTest, AClickOnAnEntryNumberNoFileCanHoldIsToldAsAFailedSave) {
  WriteBytes(At("dat/WordK1.dat"), Flags({0, 1, 0, 0}));
  LoadProgressFile(m_words, ProgressFilePath(0, dir.path()), 0);
  LoadList(3);
  Draw(kMaxFlagCount + 1);
  int mastered = 0;
  const WriteFailures failures;
  EXPECT_FALSE(MarkCurrentMastered(m_words, mastered, dir.path()));  // no flag changes
  EXPECT_EQ(m_words.g_nFlagCount[0], 3);
  EXPECT_TRUE(HasUnsavedProgress(m_words));
  EXPECT_EQ(MasteredStatusText(m_words, CountMastered(m_words)), u"你已掌握单词数:1   还剩下:2   进度未能保存!");
  // The exit's save writes what it can and reports the rest, with why.
  m_words.g_nLevelCount = 1;
  // The file can be written, but the result stays false because the refused number is still not in
  // it. Dropping the level is what clears this state below.
  EXPECT_FALSE(SaveAllProgress(m_words, 1, dir.path()));
  EXPECT_EQ(failures.First(), EOVERFLOW);
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 1, 0, 0}));
  // Also for a level without any progress file yet.
  DropProgress(m_words, 0);
  EXPECT_FALSE(HasUnsavedProgress(m_words));
  std::filesystem::remove(At("dat/WordK1.dat"));
  Draw(kMaxFlagCount + 1);
  EXPECT_FALSE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_TRUE(HasUnsavedProgress(m_words));
  EXPECT_FALSE(SaveAllProgress(m_words, 1, dir.path()));
  EXPECT_FALSE(std::filesystem::exists(At("dat/WordK1.dat")));
}

// Accepted numbers run from 1 to 256, without leading zeros, with exact letter case and nothing
// after the extension. The eleven-digit number exceeds 32 bits and must be refused rather than
// wrapped into the range.
TEST(ProgressFileNames, OnlyTheLevelsOwnNamesAreProgressFiles) {
  for (const char* name : {"WordK1.dat", "WordK9.dat", "WordK256.dat"}) EXPECT_TRUE(IsProgressFileName(name)) << name;
  for (const char* name : {"WordK0.dat", "WordK257.dat", "WordK01.dat", "WordK.dat", "WordK1.dat.bak", "wordk1.dat",
                           "WordK1x.dat", "vocab.dat", "WordK99999999999.dat"})
    EXPECT_FALSE(IsProgressFileName(name)) << name;
}

TEST_F(ProgressTest, ASymlinkedProgressFileStaysALink) {
  std::filesystem::create_directories(At("store"));
  WriteBytes(At("store/WordK1.dat"), Flags({0, 0, 0, 0}));
  // A relative link target is resolved from the folder of the link, here dat, hence the leading
  // "..".
  std::filesystem::create_symlink("../store/WordK1.dat", At("dat/WordK1.dat"));
  LoadProgressFile(m_words, ProgressFilePath(0, dir.path()), 0);
  LoadList(3);
  Draw(1);
  int mastered = 0;
  // Renaming a new file over the link's own name would turn the link into a plain file and leave
  // the stored one stale. The save has to reach the target instead.
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_TRUE(std::filesystem::is_symlink(At("dat/WordK1.dat")));
  EXPECT_EQ(ReadBytes(At("store/WordK1.dat")), Flags({0, 1, 0, 0}));
}

// The flag and the file follow the level the entry was drawn from, while the returned count
// follows the selected level. Using the selected level for both would mark an unrelated word
// numbered 2 in the second level.
TEST_F(ProgressTest, ClickAfterLevelSwitchMarksTheEntrysOwnLevel) {
  WriteBytes(At("dat/WordK1.dat"), Flags({0, 0, 0, 0, 0}));
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  LoadList(4, 0);
  Draw(2, 0);
  // The user switches to the second level (8 entries) before clicking.
  LoadList(8, 1);
  int mastered = -1;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_TRUE(IsMastered(m_words, 0, 2));
  EXPECT_FALSE(m_words.g_pFlags[1].has_value());
  EXPECT_EQ(mastered, 0);  // the selected level has nothing mastered
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 0, 1, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(At("dat/WordK2.dat")));
}

// The loaded list now belongs to another level, so its single entry cannot size the array. The
// array reaches just the drawn entry: number 3 gives four slots, where the first level's own list
// of four would have given five.
TEST_F(ProgressTest, ClickAfterSwitchToLevelWithoutArrayCreatesMinimalArray) {
  LoadList(4, 0);
  Draw(3, 0);
  LoadList(1, 1);
  int mastered = -1;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_TRUE(IsMastered(m_words, 0, 3));
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 0, 0, 1}));
}

TEST_F(ProgressTest, SaveFailureKeepsFlagForTheNextSave) {
  LoadList(3);
  std::filesystem::remove_all(At("dat"));
  // A plain file named dat makes every path below it unusable, which fails the write whatever the
  // user's permissions.
  WriteBytes(At("dat"), "a file where the folder should be");
  Draw(1);
  int mastered = 0;
  EXPECT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  EXPECT_TRUE(IsMastered(m_words, 0, 1));
  std::filesystem::remove(At("dat"));
  std::filesystem::create_directories(At("dat"));
  EXPECT_TRUE(SaveProgressFile(m_words, ProgressFilePath(0, dir.path()), 0));
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 1, 0, 0}));
}

TEST_F(ProgressTest, SaveReplacesAtomicallyAndLeavesNoTempFiles) {
  WriteBytes(At("dat/WordK1.dat"), Flags({0, 0, 0}));
  LoadProgressFile(m_words, At("dat/WordK1.dat"), 0);
  (*m_words.g_pFlags[0])[2] = 1;
  // The number of names the file has, taken before the second link is added. Writing in place
  // would leave it one higher afterwards; a new file renamed over the name has the old value
  // again.
  const auto oldInode = std::filesystem::hard_link_count(At("dat/WordK1.dat"));
  std::filesystem::create_hard_link(At("dat/WordK1.dat"), At("old-link"));
  ASSERT_TRUE(SaveProgressFile(m_words, At("dat/WordK1.dat"), 0));
  // A new file was renamed over the name; the old one is untouched.
  EXPECT_EQ(ReadBytes(At("old-link")), Flags({0, 0, 0}));
  EXPECT_EQ(ReadBytes(At("dat/WordK1.dat")), Flags({0, 0, 1}));
  EXPECT_EQ(std::filesystem::hard_link_count(At("dat/WordK1.dat")), oldInode);
  EXPECT_EQ(TempFilesIn(At("dat")), 0u);
}

// Only the memory of the level goes; the word list stays, so all three words count as remaining.
TEST_F(ProgressTest, DropProgressForgetsTheLevel) {
  LoadList(3);
  Draw(1);
  int mastered = 0;
  ASSERT_TRUE(MarkCurrentMastered(m_words, mastered, dir.path()));
  DropProgress(m_words, 0);
  EXPECT_FALSE(m_words.g_pFlags[0].has_value());
  EXPECT_EQ(m_words.g_nFlagCount[0], 0);
  EXPECT_EQ(CountMastered(m_words), 0);
  EXPECT_EQ(MasteredStatusText(m_words, CountMastered(m_words)), u"你已掌握单词数:0   还剩下:3");
}

TEST_F(ProgressTest, StatusTextWithoutLevel) {
  EXPECT_EQ(MasteredStatusText(m_words, 0), u"你已掌握单词数:0   还剩下:0");
}

}  // namespace
}  // namespace velmarind
