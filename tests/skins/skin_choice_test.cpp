/*
 * Checks how a picture is picked from a skin folder and laid out over a surface. Names are
 * filtered first, which drops system files, folders, overlong names and pictures that already
 * failed. One of the rest is drawn by index from a freshly seeded generator, and the caller's
 * loader runs on its path. PictureFailures carries the state between calls, so a test about a
 * refused picture keeps using one object. The files are real ones in a temporary folder, while the
 * loader is a lambda that returns the wanted outcome. The tiling tests are plain arithmetic
 * without files.
 */
#include "skins/skin_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "core/codec.h"
#include "core/random.h"
#include "support/fake_message_box.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::WriteBytes;

// Both results add up to 124 with the length of the folder name (5 + 119 and 7 + 117), so each
// extra letter in the folder name costs the file name one unit.
TEST(SkinNameLimit, FollowsThePathBuffer) {
  EXPECT_EQ(SkinNameLimit("bkpic"), 119u);
  EXPECT_EQ(SkinNameLimit("typepic"), 117u);
}

struct NameCase {
  const char* label;
  const char16_t* name;
  bool candidate;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct, which would show only pointers.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class SkinCandidateName : public ::testing::TestWithParam<NameCase> {};

// Each name in the table is far shorter than 119 units, so only the rules about the name itself
// decide here; the length has its own test.
TEST_P(SkinCandidateName, Table) {
  EXPECT_EQ(IsSkinCandidateName(GetParam().name, 119), GetParam().candidate) << ToUtf8(GetParam().name);
}

// Two different rules meet in these rows. ".ini" counts only at the end but in either case, so
// "x.iNi" is refused and "pic.ini.jpg" passes. "Thumbs.db" counts anywhere but only in this exact
// spelling, so "MyThumbs.db.jpg" is refused and "thumbs.db" passes. The extension is not checked
// for being a picture. Labels become part of the test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Names, SkinCandidateName,
    ::testing::Values(NameCase{"ThumbsDb", u"Thumbs.db", false}, NameCase{"DesktopIni", u"desktop.ini", false},
                      NameCase{"UpperIni", u"a.INI", false}, NameCase{"MixedCaseIni", u"x.iNi", false},
                      NameCase{"BareIni", u".ini", false}, NameCase{"IniInsideTheName", u"pic.ini.jpg", true},
                      NameCase{"ThumbsDbInsideTheName", u"MyThumbs.db.jpg", false},
                      NameCase{"LowerThumbsDb", u"thumbs.db", true},
                      NameCase{"ThumbsDbWithAnExtension", u"THUMBS.DB.png", true},
                      NameCase{"IniWithoutDot", u"ini", true}, NameCase{"ShortExtension", u"a.in", true},
                      NameCase{"Bitmap", u"sky.bmp", true}, NameCase{"TextFile", u"notes.txt", true},
                      NameCase{"ChineseName", u"春天.jpg", true}),
    [](const ::testing::TestParamInfo<NameCase>& row) { return std::string(row.param.label); });

TEST(SkinCandidateNameLength, LimitCountsUtf16Units) {
  EXPECT_TRUE(IsSkinCandidateName(Text(119, u'a'), 119));
  EXPECT_FALSE(IsSkinCandidateName(Text(120, u'a'), 119));
  // Each of these characters takes one UTF-16 unit but three bytes in UTF-8. 117 of them are 351
  // bytes, so a limit that counted bytes would refuse a name that fits.
  EXPECT_TRUE(IsSkinCandidateName(Text(117, u'图'), 117));
  EXPECT_FALSE(IsSkinCandidateName(Text(118, u'图'), 117));
}

// A directory is read in no fixed order, so both sides of a comparison go through this. The vector
// is taken by value and the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(ListSkinCandidates, SkipsFoldersSystemFilesAndLongNames) {
  TempDir tmp;
  const PictureFailures failures;  // none failed in this run
  const fs::path bk = tmp.path() / "bkpic";
  const fs::path type = tmp.path() / "typepic";
  for (const char* n : {"Thumbs.db", "desktop.ini", "a.INI", "pic.ini.jpg", "MyThumbs.db.jpg",
                        "sky.bmp", "readme.txt"})
    WriteBytes(bk / n, "x");
  // A folder whose name looks like a picture, and below it a link that leads to a folder: the kind
  // of entry has to be checked as well as the name.
  fs::create_directories(bk / "sub.jpg");
  fs::create_directories(tmp.path() / "elsewhere");
  fs::create_symlink(tmp.path() / "elsewhere", bk / "link.png");
  // The extension ".bmp" takes 4 of the units, so 115 letters make exactly 119.
  WriteBytes(bk / (std::string(119 - 4, 'l') + ".bmp"), "x");    // 119: fits
  WriteBytes(bk / (std::string(120 - 4, 'm') + ".bmp"), "x");    // 120: too long
  WriteBytes(type / (std::string(117 - 4, 't') + ".bmp"), "x");  // fits typepic
  WriteBytes(type / (std::string(118 - 4, 'u') + ".bmp"), "x");  // one too many

  // readme.txt is expected because the listing does not judge content; a file that is no picture
  // is found out when its load fails.
  EXPECT_EQ(Sorted(ListSkinCandidates(bk, failures)),
            Sorted({"pic.ini.jpg", "sky.bmp", "readme.txt", std::string(115, 'l') + ".bmp"}));
  EXPECT_EQ(ListSkinCandidates(type, failures), std::vector<std::string>{std::string(113, 't') + ".bmp"});
}

TEST(ListSkinCandidates, OnlyRegularFilesWithTheirOwnBytesAndNoFailedOnes) {
  TempDir tmp;
  PictureFailures failures;  // this run's
  const fs::path bk = tmp.path() / "bkpic";
  // entry kind -> candidate
  WriteBytes(bk / "plain.jpg", "x");
  // Opening a pipe for reading blocks until a writer comes, so it must be left out by its kind and
  // not by trying to read it.
  ASSERT_EQ(::mkfifo((bk / "pipe.jpg").c_str(), 0644), 0);
  // The link leads to a device that yields zeros without end. Links are followed to what they
  // point at, so this one is refused while link.jpg, which ends at a regular file, is kept.
  fs::create_symlink("/dev/zero", bk / "device.bmp");
  fs::create_symlink("plain.jpg", bk / "link.jpg");
  fs::create_symlink("missing.jpg", bk / "dangling.jpg");
  const std::string gbk = "\xB1\xB3\xBE\xB0.jpg";  // a name copied from Windows, not UTF-8
  WriteBytes(bk / gbk, "x");
  EXPECT_EQ(Sorted(ListSkinCandidates(bk, failures)), Sorted({"plain.jpg", "link.jpg", gbk}));
  // The name reaches the file byte for byte (alone in its folder, so that
  // the random choice cannot pass it by).
  WriteBytes(tmp.path() / "onlygbk" / gbk, "x");
  // The loader uses the comma operator: it stores the path, then returns true for a successful
  // load.
  fs::path loaded;
  ChooseBackground((tmp.path() / "onlygbk").native(), failures, [&](const fs::path& p) { return loaded = p, true; });
  EXPECT_EQ(loaded.filename().native(), gbk);
  EXPECT_TRUE(fs::is_regular_file(loaded));
  // A picture that failed is no candidate for the rest of the run, also
  // when reached by another spelling of its path: relative to the current
  // directory, or with a "." in it.
  {
    // The relative path means bk / "plain.jpg" only while the temporary folder is the current
    // directory. Mark returns true for a picture that is new to the set, and false below because
    // the other spelling is found to be the same one.
    ScopedCurrentDir cwd(tmp.path());
    EXPECT_TRUE(failures.Mark("bkpic/plain.jpg"));
  }
  EXPECT_FALSE(failures.Mark(bk / "." / "plain.jpg"));
  // link.jpg leads to the failed plain.jpg and still stays a candidate, so a failure belongs to
  // the path that was tried and not to the file behind a link.
  EXPECT_EQ(Sorted(ListSkinCandidates(bk, failures)), Sorted({"link.jpg", gbk}));
  // Another run's set knows nothing of them.
  EXPECT_EQ(ListSkinCandidates(bk, PictureFailures()).size(), 3u);
}

// ChooseBackground itself enters the failed path into the set; the test does not call Mark. With
// three files, three calls return LoadFailed and the fourth finds an empty list.
TEST(ChooseBackgroundFailures, AFailedLoadIsLeftOutAndTheRestAreChosen) {
  TempDir tmp;
  PictureFailures failures;  // this run's
  const fs::path bk = tmp.path() / "bkpic";
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) WriteBytes(bk / n, "x");
  std::vector<fs::path> tried;
  fs::path failed;
  // Every load fails: each file is tried once, then nothing is left.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ChooseBackground(bk.native(), failures, [&](const fs::path& p) { return tried.push_back(p), false; }, &failed),
              SkinChoice::LoadFailed);
    EXPECT_EQ(failed, tried.back());
  }
  EXPECT_EQ(ChooseBackground(bk.native(), failures, [&](const fs::path& p) { return tried.push_back(p), false; }),
            SkinChoice::NoCandidate);
  // A set drops duplicates, so a size of 3 shows that the three failing calls went to three
  // different files.
  EXPECT_EQ(std::set<fs::path>(tried.begin(), tried.end()).size(), 3u);
}

// The limit is the folder's own name, also when the folder is given by its
// full path (the shipped pictures of an installed copy).
TEST(ListSkinCandidates, AFullPathKeepsTheLimitOfTheFoldersName) {
  TempDir tmp;
  const PictureFailures failures;  // none failed in this run
  // The 60-letter folder makes the whole path much longer than the name, so a limit worked out
  // from the full path would refuse the 117-unit file as well.
  const fs::path deep = tmp.path() / std::string(60, 'd') / "share" / "velmarind" / "typepic";
  WriteBytes(deep / (std::string(117 - 4, 't') + ".bmp"), "x");  // fits typepic
  WriteBytes(deep / (std::string(118 - 4, 'u') + ".bmp"), "x");  // one too many
  EXPECT_EQ(ListSkinCandidates(deep, failures), std::vector<std::string>{std::string(113, 't') + ".bmp"});
  fs::path slashed = deep;
  // += appends the slash as plain text. filename() of such a path is empty, so the folder's name
  // has to be found in spite of the slash for the limit to stay at 117.
  slashed += "/";
  EXPECT_EQ(ListSkinCandidates(slashed, failures), std::vector<std::string>{std::string(113, 't') + ".bmp"});
}

// A folder that is missing, is empty or turns out to be a file gives an empty list and no
// exception, so the callers need no check of their own.
TEST(ListSkinCandidates, MissingOrEmptyFolderGivesNone) {
  TempDir tmp;
  const PictureFailures failures;  // none failed in this run
  const fs::path bk = tmp.path() / "bkpic";
  EXPECT_TRUE(ListSkinCandidates(bk, failures).empty());
  fs::create_directories(bk);
  EXPECT_TRUE(ListSkinCandidates(bk, failures).empty());
  WriteBytes(tmp.path() / "typepic", "a file, not a folder");
  EXPECT_TRUE(ListSkinCandidates(tmp.path() / "typepic", failures).empty());
}

TEST(ChooseSkinIndex, ReseedsTheProgramGenerator) {
  // After a choice the generator continues from a tick-count seed, not from
  // where it was: a fixed seed followed by a choice must not give the same
  // continuation as the fixed seed alone.
  SeedRandom(12345);
  std::vector<int32_t> plain;
  for (int i = 0; i < 4; ++i) plain.push_back(NextRandom());
  SeedRandom(12345);
  (void)ChooseSkinIndex(0);  // re-seeds even without candidates
  NextRandom();              // the draw a choice with candidates would take
  std::vector<int32_t> after;
  for (int i = 0; i < 3; ++i) after.push_back(NextRandom());
  // Without the new seed, the draw above would repeat plain[0] and the three in after would equal
  // plain[1] to plain[3]. That is why the first plain value is left out of the comparison.
  EXPECT_NE(std::vector<int32_t>(plain.begin() + 1, plain.end()), after);
}

// Zero candidates give no index at all, as there is no valid one. The draws are repeated because a
// single one could fall below the count by luck.
TEST(ChooseSkinIndex, StaysBelowCountAndNoneForZero) {
  EXPECT_FALSE(ChooseSkinIndex(0).has_value());
  for (std::size_t count : {1u, 2u, 3u, 7u}) {
    for (int i = 0; i < 50; ++i) {
      auto idx = ChooseSkinIndex(count);
      ASSERT_TRUE(idx.has_value());
      EXPECT_LT(*idx, count);
    }
  }
  EXPECT_EQ(ChooseSkinIndex(1), std::optional<std::size_t>(0));
}

// W and H are the surface, w and h the picture. The field last is the origin of the final tile and
// is not compared when count is 0.
struct TileCase {
  int W, H, w, h;
  std::size_t count;
  TileOrigin last;
};

// Test names may not hold a minus sign, so -5 becomes "Minus5". The value is widened before it is
// negated because the lowest int has no positive counterpart in int.
std::string TileCaseName(const TileCase& c) {
  auto n = [](int v) { return v < 0 ? "Minus" + std::to_string(-static_cast<long long>(v)) : std::to_string(v); };
  return "Surface" + n(c.W) + "x" + n(c.H) + "_Picture" + n(c.w) + "x" + n(c.h);
}
void PrintTo(const TileCase& c, std::ostream* os) { *os << TileCaseName(c); }

class SkinTiles : public ::testing::TestWithParam<TileCase> {};

TEST_P(SkinTiles, CountAndLastOrigin) {
  const TileCase& c = GetParam();
  auto tiles = SkinTileOrigins(c.W, c.H, c.w, c.h);
  ASSERT_EQ(tiles.size(), c.count);
  if (!tiles.empty()) {
    EXPECT_EQ(tiles.front(), (TileOrigin{0, 0}));
    EXPECT_EQ(tiles.back(), c.last);
  }
}

// Columns and rows are rounded up. A surface of 401x301 with a 200x150 picture has columns at 0,
// 200 and 400 and rows at 0, 150 and 300, so 9 tiles, the last at {400, 300} with one pixel
// showing each way. A size of zero or less on either side gives no tiles, which also keeps the
// stepping from standing still.
INSTANTIATE_TEST_SUITE_P(
    Plans, SkinTiles,
    ::testing::Values(TileCase{400, 300, 200, 150, 4, {200, 150}},   // exact fit
                      TileCase{401, 301, 200, 150, 9, {400, 300}},   // one-pixel cut tiles
                      TileCase{100, 80, 200, 150, 1, {0, 0}},        // picture bigger than surface
                      TileCase{10, 10, 1, 1, 100, {9, 9}},
                      TileCase{400, 300, 0, 150, 0, {}},             // zero width: not tiled
                      TileCase{400, 300, 200, 0, 0, {}},             // zero height: not tiled
                      TileCase{0, 300, 200, 150, 0, {}},             // no surface
                      TileCase{400, 300, -5, 150, 0, {}}),
    [](const ::testing::TestParamInfo<TileCase>& row) { return TileCaseName(row.param); });

TEST(SkinTiles, RowsTopToBottomEachLeftToRight) {
  auto tiles = SkinTileOrigins(250, 120, 100, 50);
  std::vector<TileOrigin> expected{{0, 0},   {100, 0},   {200, 0},   {0, 50}, {100, 50},
                                   {200, 50}, {0, 100}, {100, 100}, {200, 100}};
  EXPECT_EQ(tiles, expected);
}

// The second tile starts at 1073741824. One more step would be 2147483648, just above the largest
// int, so the stepping must not be done in plain int.
TEST(SkinTiles, HugeSurfaceDoesNotOverflow) {
  auto tiles = SkinTileOrigins(2147483647, 1, 1073741824, 1);
  EXPECT_EQ(tiles, (std::vector<TileOrigin>{{0, 0}, {1073741824, 0}}));
}

// GoogleTest builds a new fixture for each test, so no failed picture or shown box carries over
// from one test to the next.
class ChooseBackgroundTest : public ::testing::Test {
 protected:
  TempDir tmp;
  PictureFailures failures;
  FakeMessageBox boxes;
};

TEST_F(ChooseBackgroundTest, OnlySystemFilesAndFolderMeansNothingAndNoMessage) {
  const fs::path bk = tmp.path() / "bkpic";
  WriteBytes(bk / "Thumbs.db", "x");
  WriteBytes(bk / "desktop.ini", "x");
  fs::create_directories(bk / "sub");
  int loads = 0;
  EXPECT_EQ(ChooseBackground(bk.native(), failures, [&](const fs::path&) { return ++loads, true; }),
            SkinChoice::NoCandidate);
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ChooseBackgroundTest, LoadsThePathInsideTheFolder) {
  const fs::path type = tmp.path() / "typepic";
  WriteBytes(type / "only.png", "x");
  fs::path loaded;
  EXPECT_EQ(ChooseBackground(type.native(), failures, [&](const fs::path& p) { return loaded = p, true; }),
            SkinChoice::Loaded);
  EXPECT_EQ(loaded, type / "only.png");
  EXPECT_TRUE(fs::exists(loaded));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ChooseBackgroundTest, FailedLoadIsReportedNotShown) {
  const fs::path bk = tmp.path() / "bkpic";
  // The .txt name is a candidate, so the loader does get called and its false becomes LoadFailed;
  // an unsuitable name would have ended in NoCandidate.
  WriteBytes(bk / "notes.txt", "not a picture");
  EXPECT_EQ(ChooseBackground(bk.native(), failures, [](const fs::path&) { return false; }), SkinChoice::LoadFailed);
  EXPECT_TRUE(boxes.shown.empty());  // the window shows it once its paint is over
  ReportPictureError(boxes);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Text(u"读图片出错!\n---Quenmarl"));
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(boxes.shown[0].caption.empty());
}

TEST_F(ChooseBackgroundTest, EveryCandidateCanBeChosen) {
  const fs::path bk = tmp.path() / "bkpic";
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) WriteBytes(bk / n, "x");
  std::set<fs::path> seen;
  // Each choice takes its seed from the tick count, so calls within one tick would pick the same
  // file; hence the pause. The loader returns true to keep all three files in the running, and the
  // loop stops as soon as each has been seen.
  for (int i = 0; i < 300 && seen.size() < 3; ++i) {
    ChooseBackground(bk.native(), failures, [&](const fs::path& p) { return seen.insert(p), true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a new tick-count seed
  }
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace velmarind
