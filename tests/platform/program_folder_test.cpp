// The program folder: portable beside the executable when its dat/ can be
// written, else the user's own folder filled from the shipped data.
#include "platform/program_folder.h"
#include "core/codec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/files.h"
#include "core/sha256.h"
#include "support/file_reads.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScopedCurrentDir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteBytes;

// Masking with 07777 drops the file type and keeps the permission, setuid, setgid and sticky bits.
// When stat fails the result is 0, so a check against 0700 fails for a missing path instead of
// passing by chance.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// An install layout under the temporary folder: <prefix>/bin/velmarind and
// the shipped data in <prefix>/share/velmarind.
class ProgramFolderTest : public ::testing::Test {
 protected:
  // The settings name only a.txt as a word list. b.dat is named nowhere in them, so its arrival in
  // the user's folder shows that a copy does not depend on being listed there. dataHome is left
  // unmade, so that tests can see whether it appears.
  void SetUp() override {
    WriteBytes(exe, "program");
    WriteBytes(shipped / "dat/Velmarind.ini", "[Setting]\nTime1=5\n[Word]\nCount=1\nWA1=a\nWB1=a.txt\n");
    WriteBytes(shipped / "dat/a.txt", "words a");
    WriteBytes(shipped / "dat/b.dat", "words b");
    WriteBytes(shipped / "bkpic/sky.png", "picture");
    WriteBytes(shipped / "typepic/lines.bmp", "picture");
    WriteBytes(shipped / "kpic/right.bmp", "mark");
  }
  // Every file below a folder with its bytes, to see that nothing changed.
  static std::map<fs::path, std::string> Snapshot(const fs::path& folder) {
    // A map sorts by path, so two snapshots of one folder compare equal whatever order the
    // directory walk gave, and differ as soon as a file is added, removed or rewritten with other
    // bytes.
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files[e.path()] = ReadBytes(e.path());
    return files;
  }

  // The order of these members matters: each initialiser below uses dir or prefix, and members are
  // initialised in the order of declaration.
  TempDir dir;
  fs::path prefix = dir.path() / "usr";
  fs::path exe = prefix / "bin/velmarind";
  fs::path shipped = prefix / "share/velmarind";
  fs::path dataHome = dir.path() / "home/.local/share";
};

TEST_F(ProgramFolderTest, AWritableDatBesideTheExecutableKeepsEverythingThere) {
  const fs::path portable = dir.path() / "stick";
  WriteBytes(portable / "velmarind", "program");
  fs::create_directories(portable / "dat");
  // The second path names the same file through a "." component. Paths compare component by
  // component, so root equals portable only if that component was taken out.
  for (const fs::path& path : {portable / "velmarind", portable / "." / "velmarind"}) {
    const ProgramFolder f = ChooseProgramFolder(path, dataHome);
    EXPECT_EQ(f.root, portable) << path;
    EXPECT_FALSE(f.PerUser());
    EXPECT_EQ(f.DatFile("a.txt"), portable / "dat/a.txt");
    // Portable pictures are the folder's own, present or not.
    EXPECT_EQ(f.PictureFolder("bkpic"), portable / "bkpic");
  }
  // An empty dat/ is enough for a portable folder: with no shipped data to copy, preparing it
  // still succeeds, and the user's data folder is not even created.
  EXPECT_TRUE(PrepareProgramFolder(ChooseProgramFolder(portable / "velmarind", dataHome)));
  EXPECT_FALSE(fs::exists(dataHome));
}

// No file is written at here/velmarind. The choice rests on the path and on the dat/ folder beside
// it, and the root must come out absolute so that a later change of directory cannot move it.
TEST_F(ProgramFolderTest, ARelativeExecutablePathResolvesAgainstTheCurrentDirectory) {
  fs::create_directories(dir.path() / "here/dat");
  ScopedCurrentDir cwd(dir.path());
  const ProgramFolder f = ChooseProgramFolder("here/velmarind", dataHome);
  EXPECT_EQ(f.root, dir.path() / "here");
  EXPECT_TRUE(f.root.is_absolute());
}

// There is no dat/ in <prefix>/bin, so the copy does not count as portable. The shipped folder is
// then found from the executable's path, <prefix>/bin/velmarind leading to
// <prefix>/share/velmarind.
TEST_F(ProgramFolderTest, AnInstalledCopyUsesTheUsersFolderAndTheSharedData) {
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  EXPECT_EQ(f.root, dataHome / "velmarind");
  EXPECT_EQ(f.shipped, shipped);
  EXPECT_TRUE(f.PerUser());
}

TEST_F(ProgramFolderTest, AReadOnlyPortableFolderBecomesTheShippedData) {
  const fs::path cd = dir.path() / "cdrom";
  WriteBytes(cd / "velmarind", "program");
  WriteBytes(cd / "dat/Velmarind.ini", "[Setting]\n");
  ::chmod((cd / "dat").c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);  // the unprivileged user must reach it
  // The lambda takes its paths by value. A fixture member cannot be captured by name, so dataHome
  // gets a local copy here.
  const fs::path exeOnCd = cd / "velmarind", home = dataHome;
  // Root may write anywhere; the rule is about the user running the program.
  RUN_UNPRIVILEGED_OR_SKIP(shippedFromCd, [exeOnCd, home, cd] {
    // Only one bool comes back from the unprivileged run, so the three conditions are joined: a
    // folder per user, the shipped data read from the read-only copy itself, and the root under
    // the user's data folder.
    const ProgramFolder f = ChooseProgramFolder(exeOnCd, home);
    return f.PerUser() && f.shipped == cd && f.root == home / "velmarind";
  });
  // This is an EXPECT so that a failure still reaches the chmod after it. Without write permission
  // on dat/, an ordinary user could not delete the file inside it.
  EXPECT_TRUE(shippedFromCd);
  ::chmod((cd / "dat").c_str(), 0755);
}

// The folders are built by hand, so no permissions have to be changed. What tells the cases apart
// is where shipped lies: it is the executable's own folder in the first, share/ while the program
// is in bin/ in the second, and empty in the third.
TEST_F(ProgramFolderTest, OnlyAReadOnlyPortableCopyIsToldWhereItsProgressGoes) {
  const fs::path cd = dir.path() / "cdrom";
  WriteBytes(cd / "velmarind", "program");
  WriteBytes(cd / "dat/Velmarind.ini", "[Setting]\n");
  const fs::path root = dataHome / "velmarind";
  // The folder as ChooseProgramFolder gives it for each kind of copy.
  EXPECT_TRUE(ReplacesReadOnlyPortable(ProgramFolder{root, cd}, cd / "velmarind"));
  EXPECT_FALSE(ReplacesReadOnlyPortable(ProgramFolder{root, shipped}, exe));  // installed
  EXPECT_FALSE(ReplacesReadOnlyPortable(ProgramFolder{cd, {}}, cd / "velmarind"));  // portable
  // The text tells the user that the program's dat folder cannot be written and that mastered
  // words and settings are now kept in the folder named on the second line, which is the new dat/
  // and not its root.
  EXPECT_EQ(MovedProgressNotice(ProgramFolder{root, cd}),
            u"程序文件夹中的 dat 文件夹不能写入,已掌握的单词和设置改为保存在:\n" + FromUtf8((root / "dat").native()));
}

TEST_F(ProgramFolderTest, TheFirstStartCopiesSettingsAndWordFilesButNotPictures) {
  // The snapshot covers the whole prefix, bin/ included, so a stray file beside the executable
  // would show up as well as one in the shipped data.
  const auto before = Snapshot(prefix);
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  ASSERT_TRUE(PrepareProgramFolder(f));
  EXPECT_EQ(ReadBytes(f.DatFile("Velmarind.ini")), ReadBytes(shipped / "dat/Velmarind.ini"));
  EXPECT_EQ(ReadBytes(f.DatFile("a.txt")), "words a");
  EXPECT_EQ(ReadBytes(f.DatFile("b.dat")), "words b");
  // Pictures need no copy, because PictureFolder falls back to the shipped ones while the user has
  // no folder of that name.
  EXPECT_FALSE(fs::exists(f.root / "bkpic"));
  // The user's folders are his alone; the copies are his to change.
  EXPECT_EQ(ModeOf(f.root), 0700u);
  EXPECT_EQ(ModeOf(f.Dat()), 0700u);
  // Only the owner's write bit is checked; without it the user could not change his lists.
  EXPECT_EQ(ModeOf(f.DatFile("a.txt")) & 0200, 0200u);
  // Nothing in the shipped data changed, and nothing was added to it.
  EXPECT_EQ(Snapshot(prefix), before);
}

// Four changes are made between two starts with the same shipped data: edited settings, an edited
// list, a removed list and a progress file the program did not ship. The second start must undo
// none of them, and in particular must not take the removed list for one never copied.
TEST_F(ProgramFolderTest, LaterStartsKeepWhatTheUserChanged) {
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  ASSERT_TRUE(PrepareProgramFolder(f));
  WriteBytes(f.DatFile("Velmarind.ini"), "[Setting]\nTime1=9\n");
  WriteBytes(f.DatFile("a.txt"), "my own words");
  fs::remove(f.DatFile("b.dat"));
  // The length has to be given: built from the literal alone, the string would stop at the first
  // zero byte and be empty.
  WriteBytes(f.DatFile("WordK1.dat"), std::string("\0\0\0\0\1\0\0\0", 8));
  ASSERT_TRUE(PrepareProgramFolder(f));
  EXPECT_EQ(ReadBytes(f.DatFile("Velmarind.ini")), "[Setting]\nTime1=9\n");
  EXPECT_EQ(ReadBytes(f.DatFile("a.txt")), "my own words");
  EXPECT_FALSE(fs::exists(f.DatFile("b.dat")));  // a list the user removed stays removed
  EXPECT_EQ(ReadBytes(f.DatFile("WordK1.dat")).size(), 8u);
}

// With the settings file missing, preparation still counts as a first start, so the lists that are
// absent get filled in while a file already at its name stays, whatever it holds.
TEST_F(ProgramFolderTest, AnInterruptedFirstStartIsFinishedWithoutReplacingFiles) {
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  // A word file got there, the settings file did not.
  WriteBytes(f.DatFile("a.txt"), "already here");
  ASSERT_TRUE(PrepareProgramFolder(f));
  EXPECT_EQ(ReadBytes(f.DatFile("a.txt")), "already here");
  EXPECT_EQ(ReadBytes(f.DatFile("b.dat")), "words b");
  EXPECT_TRUE(fs::exists(f.DatFile("Velmarind.ini")));
}

TEST_F(ProgramFolderTest, NewerShippedListsReplaceUntouchedCopiesAndSpareChangedOnes) {
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  // The same object is passed to each call. It is filled by the second call and empty after the
  // third, so PrepareProgramFolder has to clear what an earlier call left in it.
  ShippedChanges changes;
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_TRUE(changes.Empty());  // a first start is no update
  WriteBytes(f.DatFile("b.dat"), "my own words b");
  WriteBytes(f.DatFile("WordK1.dat"), "progress");
  // A newer version: both lists corrected, a list added.
  WriteBytes(shipped / "dat/a.txt", "words a, corrected");
  WriteBytes(shipped / "dat/b.dat", "words b, corrected");
  WriteBytes(shipped / "dat/c.txt", "words c");
  // Each file is judged by its content. a.txt still holds "words a", as it was copied, and is
  // replaced; b.dat matches neither its copy nor the shipped text and is kept; c.txt has no record
  // and is added. WordK1.dat has no shipped counterpart and is left alone.
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_EQ(ReadBytes(f.DatFile("a.txt")), "words a, corrected");
  EXPECT_EQ(ReadBytes(f.DatFile("b.dat")), "my own words b");
  EXPECT_EQ(ReadBytes(f.DatFile("c.txt")), "words c");
  EXPECT_EQ(ReadBytes(f.DatFile("WordK1.dat")), "progress");
  // Whole lists are compared, so this also shows that the unchanged Velmarind.ini is not reported.
  EXPECT_EQ(changes.updated, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(changes.kept, std::vector<std::string>{"b.dat"});
  EXPECT_EQ(changes.added, std::vector<std::string>{"c.txt"});
  EXPECT_EQ(ModeOf(f.DatFile("a.txt")) & 0600, 0600u);

  // Said once: the next start finds nothing new.
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_TRUE(changes.Empty());
  // The updated copy counts as untouched for the version after; the
  // changed one is kept again, and said again for the new version.
  WriteBytes(shipped / "dat/a.txt", "words a, third");
  WriteBytes(shipped / "dat/b.dat", "words b, third");
  // a.txt can be replaced a second time only because the first update stored the new content as
  // the copied one. Against the old record, "words a, corrected" would look like the user's own
  // edit.
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_EQ(ReadBytes(f.DatFile("a.txt")), "words a, third");
  EXPECT_EQ(ReadBytes(f.DatFile("b.dat")), "my own words b");
  EXPECT_EQ(changes.updated, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(changes.kept, std::vector<std::string>{"b.dat"});
  // A user who made his copy equal to the shipped one gets later updates.
  WriteBytes(f.DatFile("b.dat"), "words b, third");
  // This start in between is what changes b.dat's standing: it finds the file equal to the shipped
  // one and records it as a copy. Without it the record would still describe "words b", and the
  // fourth version would be held back as if the user had edited the list.
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  WriteBytes(shipped / "dat/b.dat", "words b, fourth");
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_EQ(ReadBytes(f.DatFile("b.dat")), "words b, fourth");
}

// The settings file is there but no record is, so this is no first start and nothing tells which
// files were copied. The list of former hashes decides instead: a file whose content was once
// shipped may be replaced, and one with unknown content is the user's.
TEST_F(ProgramFolderTest, AFolderFromAVersionWithoutARecordIsUpdatedWhereItHoldsAFormerShippedList) {
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  WriteBytes(f.DatFile("Velmarind.ini"), "[Word]\nCount=1\nWA1=a\nWB1=a.txt\n");
  WriteBytes(f.DatFile("a.txt"), "words a, as version 1 shipped them");
  WriteBytes(f.DatFile("b.dat"), "words b, changed by the user");
  // Each line is a hash, two spaces and a name. b.dat has an entry too, but for other content, so
  // the name alone must not make the file replaceable. The last line is no hash line and must be
  // passed over without spoiling the rest.
  WriteBytes(shipped / "former-lists.sha256",
             Sha256Hex("words a, as version 1 shipped them") + "  a.txt\n" +
                 Sha256Hex("words b, as version 1 shipped them") + "  b.dat\nnot a hash line\n");
  ShippedChanges changes;
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_EQ(ReadBytes(f.DatFile("a.txt")), "words a");
  EXPECT_EQ(ReadBytes(f.DatFile("b.dat")), "words b, changed by the user");
  EXPECT_EQ(changes.updated, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(changes.kept, std::vector<std::string>{"b.dat"});
  // The record is read back from disk because the next start relies on it. a.txt now counts as a
  // copy of "words a", while b.dat has an empty copied hash.
  const ShippedRecord record = ReadShippedRecord(ShippedRecordPath(f));
  EXPECT_EQ(record.files.at("a.txt").copied, Sha256Hex("words a"));
  EXPECT_EQ(record.files.at("b.dat").copied, "");  // never ours: never replaced
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_TRUE(changes.Empty());
  // A new shipped version does not change b.dat's standing: its empty copied hash matches no
  // content, so the file is kept again.
  WriteBytes(shipped / "dat/b.dat", "words b, corrected");
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_EQ(ReadBytes(f.DatFile("b.dat")), "words b, changed by the user");
}

// The new content has to be written in full before it takes the old file's place by a rename. A
// failure at either step then leaves "words a" readable, and the record must not move on, or the
// next start would see nothing left to do.
TEST_F(ProgramFolderTest, AReplacementThatFailsLeavesTheCopyAndIsTriedAgain) {
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  ASSERT_TRUE(PrepareProgramFolder(f));
  WriteBytes(shipped / "dat/a.txt", "words a, corrected");
  ShippedChanges changes;
  for (const WriteStep step : {WriteStep::kWrite, WriteStep::kRename}) {
    SetWriteFault(step, ENOSPC);
    // The result is held in a variable so that the fault is switched off before the checks run; no
    // expectation then depends on a write that is still set to fail.
    const bool ok = PrepareProgramFolder(f, &changes);
    SetWriteFault(WriteStep::kNone, 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(f.DatFile("a.txt")), "words a");
    // A replacement that did not happen must not be announced as an update.
    EXPECT_TRUE(changes.updated.empty());
  }
  ASSERT_TRUE(PrepareProgramFolder(f, &changes));
  EXPECT_EQ(ReadBytes(f.DatFile("a.txt")), "words a, corrected");
  EXPECT_EQ(changes.updated, std::vector<std::string>{"a.txt"});
}

TEST(ShippedRecordTest, ReadsBackWhatWasWrittenAndSkipsWhatItCannotRead) {
  TempDir dir;
  ShippedRecord record;
  // Each entry holds two hashes: the content the user's copy was made with, and the shipped
  // version last seen. The next entry has an empty first hash, for a file that was never a copy,
  // and a name with a space and non-ASCII letters; all of it must survive the round trip.
  record.files["a.txt"] = {Sha256Hex("a"), Sha256Hex("a2")};
  record.files["学单词 b.dat"] = {"", Sha256Hex("b")};
  record.levels = {"a.txt", "c.txt"};
  ASSERT_TRUE(WriteShippedRecord(dir.path() / "r", record));
  EXPECT_EQ(ReadShippedRecord(dir.path() / "r"), record);
  // Of these lines only two are good. "nothex" is no hash, b.txt lacks its hash fields, and the
  // first level has no name, so each is skipped alone. c.txt is accepted with an empty second
  // hash, and the last level counts although no newline ends it.
  WriteBytes(dir.path() / "bad",
             "file\ta.txt\tnothex\t\nfile\tb.txt\n" "level\n" "file\tc.txt\t" + Sha256Hex("c") + "\t\nlevel\td.txt");
  const ShippedRecord read = ReadShippedRecord(dir.path() / "bad");
  EXPECT_EQ(read.files.size(), 1u);
  EXPECT_EQ(read.files.at("c.txt").copied, Sha256Hex("c"));
  EXPECT_EQ(read.levels, std::set<std::string>{"d.txt"});
  // A missing record reads as an empty one, so a caller needs no separate check before a first
  // start.
  EXPECT_EQ(ReadShippedRecord(dir.path() / "missing"), ShippedRecord{});
}

TEST_F(ProgramFolderTest, PicturesComeFromTheUsersFolderWhenHeHasOne) {
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  ASSERT_TRUE(PrepareProgramFolder(f));
  EXPECT_EQ(f.PictureFolder("bkpic"), shipped / "bkpic");
  EXPECT_EQ(f.PictureFolder("kpic"), shipped / "kpic");
  // An empty folder is enough to take over, and each name is decided by itself: making bkpic
  // leaves typepic with the shipped pictures.
  fs::create_directories(f.root / "bkpic");
  EXPECT_EQ(f.PictureFolder("bkpic"), f.root / "bkpic");
  EXPECT_EQ(f.PictureFolder("typepic"), shipped / "typepic");
  // A file of that name is not a picture folder.
  WriteBytes(f.root / "kpic", "x");
  EXPECT_EQ(f.PictureFolder("kpic"), shipped / "kpic");
}

// Failure is reported, yet dat/ is made all the same, so the run has a place to store its own
// settings. No settings file is invented in place of the missing one.
TEST_F(ProgramFolderTest, MissingSharedDataStillGivesTheUserAFolder) {
  fs::remove_all(shipped);
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  EXPECT_FALSE(PrepareProgramFolder(f));
  EXPECT_TRUE(fs::is_directory(f.Dat()));
  EXPECT_FALSE(fs::exists(f.DatFile("Velmarind.ini")));
}

TEST_F(ProgramFolderTest, AUserFolderThatCannotBeMadeIsReported) {
  // A regular file where a folder is needed stops the creation even for root, whom permission bits
  // would not stop.
  WriteBytes(dir.path() / "home", "a file where the home folder should be");
  const ProgramFolder f = ChooseProgramFolder(exe, dataHome);
  EXPECT_FALSE(PrepareProgramFolder(f));
}

TEST_F(ProgramFolderTest, WithoutAHomeFolderNothingGoesToTheCurrentDirectory) {
  // The current directory is set to the temporary folder so that a stray dat/ would be seen. With
  // an empty data home, joining "velmarind" to it would give a relative path; the root falls back
  // to the executable's folder instead.
  ScopedCurrentDir cwd(dir.path());
  const ProgramFolder f = ChooseProgramFolder(exe, fs::path());
  EXPECT_EQ(f.root, prefix / "bin");
  EXPECT_FALSE(f.PerUser());
  EXPECT_TRUE(PrepareProgramFolder(f));
  EXPECT_FALSE(fs::exists(dir.path() / "dat"));
}

// An empty or relative variable counts as unset, as the XDG rules ask. "relative/data" therefore
// gives /home/u/.local/share, not a folder that depends on the current directory.
TEST(XdgFolderTest, AbsoluteVariableElseTheHomeFolder) {
  struct Case {
    const char* data;  // nullptr: unset
    const char* config;
    const char* home;
    const char* expectData;
    const char* expectConfig;
  } cases[] = {
      {"/x/data", "/x/config", "/home/u", "/x/data", "/x/config"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share", "/home/u/.config"},
      {"", "", "/home/u", "/home/u/.local/share", "/home/u/.config"},
      {"relative/data", "relative", "/home/u", "/home/u/.local/share", "/home/u/.config"},
  };
  for (const Case& c : cases) {
    // The three variables are set anew for each case and given back at the end of the round, so
    // that no case sees the values of the one before.
    ScopedEnv data("XDG_DATA_HOME", c.data), config("XDG_CONFIG_HOME", c.config), home("HOME", c.home);
    EXPECT_EQ(UserDataHome().native(), c.expectData) << (c.data ? c.data : "(unset)");
    EXPECT_EQ(UserConfigHome().native(), c.expectConfig) << (c.config ? c.config : "(unset)");
  }
  // Without HOME the password database names the home folder.
  ScopedEnv data("XDG_DATA_HOME", nullptr), home("HOME", nullptr);
  // The real home folder differs between machines, so only the shape of the answer is checked:
  // absolute, and ending in share as .local/share does.
  EXPECT_TRUE(UserDataHome().is_absolute());
  EXPECT_EQ(UserDataHome().filename(), "share");
}

// None of these folders exist, so the answer comes from the path alone: the file name and bin are
// dropped and share/velmarind is joined to what is left.
TEST(ShippedFolderTest, TheInstallLayoutLeadsFromBinToShare) {
  TempDir dir;
  EXPECT_EQ(ShippedFolderFor(dir.path() / "usr/bin/velmarind"), dir.path() / "usr/share/velmarind");
  EXPECT_EQ(ShippedFolderFor(dir.path() / "opt/v/bin/velmarind"), dir.path() / "opt/v/share/velmarind");
}

TEST(MakePrivateFoldersTest, MakesEveryMissingFolderForThisUserOnly) {
  TempDir dir;
  EXPECT_TRUE(MakePrivateFolders(dir.path() / "a/b/c"));
  // The outer folder is checked as well as the innermost, since a mode given only to the last one
  // would leave the folders above it open to others.
  EXPECT_EQ(ModeOf(dir.path() / "a"), 0700u);
  EXPECT_EQ(ModeOf(dir.path() / "a/b/c"), 0700u);
  EXPECT_TRUE(MakePrivateFolders(dir.path() / "a/b/c"));  // already there
  WriteBytes(dir.path() / "f", "x");
  // A folder cannot be made below a regular file, and an empty path names no folder; both are
  // reported as failures.
  EXPECT_FALSE(MakePrivateFolders(dir.path() / "f/g"));
  EXPECT_FALSE(MakePrivateFolders(fs::path()));
}

}  // namespace
}  // namespace velmarind

namespace velmarind {
namespace {

TEST(DecideShippedFileTest, EachCaseOfAShippedFile) {
  // The two hashes differ on purpose, to show which one each comparison uses: the user's file is
  // held against the first (c0), the shipped file against the second (s0).
  const ShippedRecord::File asCopied{"c0", "s0"};    // the copy made of shipped version s0
  const ShippedRecord::File notOurs{"", "s0"};       // a file of the user's that was there first
  const ShippedRecord::File newerSeen{"c0", "s1"};   // version s1 seen already
  struct Case {
    const char* what;
    // In order, the facts are: first start, file present, file is a link, the record if there is
    // one, the hash of the user's file and the hash of the shipped file.
    ShippedFileFacts facts;
    ShippedDecision decision;
  };
  // The second value of a decision says whether to tell the user. An edited file is told when the
  // shipped version is new to the record (s0 seen, s1 shipped) and kept silently once s1 has been
  // seen; a first start is silent throughout. In the row for the user's own file both its hash and
  // the copied hash are empty, and that must still not count as an untouched copy.
  const Case cases[] = {
      {"first start, missing", {true, false, false, nullptr, "", "s1"}, {ShippedStep::kCopy, false}},
      {"new in this version", {false, false, false, nullptr, "", "s1"}, {ShippedStep::kCopy, true}},
      {"given, then removed", {false, false, false, &asCopied, "", "s1"}, {ShippedStep::kLeaveRemoved, false}},
      {"given, removed, first start again", {true, false, false, &asCopied, "", "s1"}, {ShippedStep::kCopy, false}},
      {"same as shipped", {false, true, false, &asCopied, "s1", "s1"}, {ShippedStep::kSame, false}},
      {"untouched older copy", {false, true, false, &asCopied, "c0", "s1"}, {ShippedStep::kReplace, true}},
      {"changed by the user", {false, true, false, &asCopied, "mine", "s1"}, {ShippedStep::kKeep, true}},
      {"changed, this version told before", {false, true, false, &newerSeen, "mine", "s1"},
       {ShippedStep::kKeep, false}},
      {"the user's own file at that name", {false, true, false, &notOurs, "", "s1"}, {ShippedStep::kKeep, true}},
      {"no record, a former shipped list", {false, true, false, nullptr, "former", "s1"},
       {ShippedStep::kReplace, true}},
      {"no record, the user's own", {false, true, false, nullptr, "mine", "s1"}, {ShippedStep::kKeep, true}},
      {"first start, the user's own", {true, true, false, nullptr, "mine", "s1"}, {ShippedStep::kKeep, false}},
      {"a link", {false, true, true, &asCopied, "", "s1"}, {ShippedStep::kKeep, true}},
      {"a link, this version told before", {false, true, true, &newerSeen, "", "s1"}, {ShippedStep::kKeep, false}},
      {"a link at a first start", {true, true, true, nullptr, "", "s1"}, {ShippedStep::kKeep, false}},
  };
  // Only the hash "former" counts as once shipped, so the rows without a record differ in nothing
  // but this answer.
  const auto former = [](std::string_view hash) { return hash == "former"; };
  for (const Case& c : cases) {
    const ShippedDecision d = DecideShippedFile(c.facts, former);
    EXPECT_EQ(d.step, c.decision.step) << c.what;
    EXPECT_EQ(d.tell, c.decision.tell) << c.what;
  }
}

class ShippedDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(folder.shipped / "dat/Velmarind.ini", "[Setting]\nFlag1=1\nAutoRun=0\n");
    WriteBytes(folder.shipped / "dat/French.txt", "words fr");
    WriteBytes(folder.shipped / "dat/German.txt", "words de");
  }
  TempDir dir;
  // The root and the shipped folder are given directly, without ChooseProgramFolder. dir has to be
  // declared first, since its path is used here.
  ProgramFolder folder{dir.path() / "user", dir.path() / "share"};
};

TEST_F(ShippedDataTest, AnUpdateNeverWritesThroughALink) {
  ASSERT_TRUE(PrepareProgramFolder(folder));
  // The user moves one list elsewhere, untouched, and links it back; he
  // leaves a link to nowhere at the name of another.
  fs::create_directories(dir.path() / "elsewhere");
  // The content behind the link still equals the recorded copy, so by its hash alone the file
  // would pass for an untouched one and be replaced. Being a link has to be decided before that.
  fs::rename(folder.DatFile("French.txt"), dir.path() / "elsewhere/French.txt");
  fs::create_symlink(dir.path() / "elsewhere/French.txt", folder.DatFile("French.txt"));
  fs::remove(folder.DatFile("German.txt"));
  // fs::exists follows links and gives false for this one, so a plain check would take the list
  // for a removed or missing file. That is why the checks below use is_symlink.
  fs::create_symlink(dir.path() / "nowhere/German.txt", folder.DatFile("German.txt"));
  WriteBytes(folder.shipped / "dat/French.txt", "words fr, corrected");
  WriteBytes(folder.shipped / "dat/German.txt", "words de, corrected");
  ShippedChanges changes;
  ASSERT_TRUE(PrepareProgramFolder(folder, &changes));
  EXPECT_EQ(ReadBytes(dir.path() / "elsewhere/French.txt"), "words fr");
  EXPECT_TRUE(fs::is_symlink(folder.DatFile("French.txt")));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  EXPECT_TRUE(fs::is_symlink(folder.DatFile("German.txt")));
  EXPECT_EQ(changes.linked, (std::vector<std::string>{"French.txt", "German.txt"}));
  EXPECT_TRUE(changes.updated.empty());
  // Said once for each shipped version.
  ASSERT_TRUE(PrepareProgramFolder(folder, &changes));
  EXPECT_TRUE(changes.Empty());
}

TEST_F(ShippedDataTest, AFirstStartThatCannotListTheShippedDataIsPreparedLater) {
  if (::geteuid() == 0) {
    // Root lists any folder: the share is made unreadable by taking it away.
    fs::rename(folder.shipped, dir.path() / "share-away");
  } else {
    ::chmod((folder.shipped / "dat").c_str(), 0);
  }
  ShippedChanges changes;
  EXPECT_FALSE(PrepareProgramFolder(folder, &changes));
  // The folder that could not be listed is named, so that the user can be told which one it is.
  EXPECT_EQ(changes.unreadable, folder.shipped / "dat");
  EXPECT_FALSE(fs::exists(folder.DatFile("Velmarind.ini")));
  // The mark goes into the record on disk, because the next start has nothing else to tell it that
  // the settings it finds do not come from a finished first start.
  EXPECT_TRUE(ReadShippedRecord(ShippedRecordPath(folder)).unprepared);
  // The run writes its built-in settings.
  WriteBytes(folder.DatFile("Velmarind.ini"), "[Setting]\nFlag1=0\nAutoRun=1\n");
  // Told once: a second start that still cannot read it says nothing.
  EXPECT_FALSE(PrepareProgramFolder(folder, &changes));
  EXPECT_TRUE(changes.Empty());

  if (::geteuid() == 0) {
    fs::rename(dir.path() / "share-away", folder.shipped);
  } else {
    ::chmod((folder.shipped / "dat").c_str(), 0755);
  }
  // Here the settings file is replaced although it differs from the shipped one: while the mark
  // stands it holds only the run's built-in values, so Flag1=0 gives way to the shipped Flag1=1.
  // Once the mark is gone, the same kind of difference is the user's and is kept.
  ASSERT_TRUE(PrepareProgramFolder(folder, &changes));
  EXPECT_TRUE(changes.Empty());  // a first start, late: no update to tell
  EXPECT_EQ(ReadBytes(folder.DatFile("Velmarind.ini")), "[Setting]\nFlag1=1\nAutoRun=0\n");
  EXPECT_EQ(ReadBytes(folder.DatFile("French.txt")), "words fr");
  EXPECT_FALSE(ReadShippedRecord(ShippedRecordPath(folder)).unprepared);
  // From then on it is a folder like any other.
  WriteBytes(folder.DatFile("Velmarind.ini"), "[Setting]\nTime1=9\n");
  ASSERT_TRUE(PrepareProgramFolder(folder, &changes));
  EXPECT_EQ(ReadBytes(folder.DatFile("Velmarind.ini")), "[Setting]\nTime1=9\n");
}

TEST_F(ShippedDataTest, TheRecordIsReadOnlyUpToItsBound) {
  const fs::path file = ShippedRecordPath(folder);
  const std::string hash = Sha256Hex("x");
  const std::string line = "file\tFrench.txt\t" + hash + "\t" + hash + "\n";
  std::string text = line + "level\tFrench.txt\n";
  // Well-formed lines far past the bound: what lies beyond is not read,
  // nor a line cut at the bound.
  const std::string filler = "level\tfiller-" + std::string(40, 'x') + "\n";
  while (text.size() < kMaxShippedRecordBytes + 3 * filler.size()) text += filler;
  // The loop ends at least three filler lines past the bound, so this level lies wholly beyond it
  // and must not turn up in the record.
  text += "level\tafter-the-bound.txt\n";
  WriteBytes(file, text);
  // Watching starts after the file is written, so only the access by ReadShippedRecord is counted.
  testing::FileReads reads(file);
  ASSERT_TRUE(reads.Watching());
  const ShippedRecord record = ReadShippedRecord(file);
  EXPECT_EQ(reads.Count(), 1);
  EXPECT_EQ(record.files.at("French.txt").copied, hash);
  EXPECT_EQ(record.levels.count("French.txt"), 1u);
  EXPECT_EQ(record.levels.count("after-the-bound.txt"), 0u);
  // The repeated filler lines fall together into one entry of the set. A line cut at the bound
  // would appear as a filler with fewer than 40 x's, which this check would catch.
  for (const std::string& level : record.levels) {
    EXPECT_TRUE(level == "French.txt" || level == "filler-" + std::string(40, 'x')) << level;
  }
}

}  // namespace
}  // namespace velmarind
