#include "app/pending_settings.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class PendingSettingsTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return dir.path() / "dat" / "Velmarind.ini"; }
  void TearDown() override { SetWriteFault(WriteStep::kNone, 0); }

  TempDir dir;
};

TEST_F(PendingSettingsTest, StoresTheLastValueOfEachKeyInTheOrderFirstNoted) {
  WriteBytes(File(), "[Setting]\r\nAutoRun=0\r\nTime1=5\r\n[Word]\r\nCount=0\r\n");
  CProfile profile(File());
  PendingSettings pending;
  pending.Note({{u"Time1", 1}, {u"Time2", 2}, {u"MaxWord", 3}});
  pending.Note({{u"Flag1", 7}});
  pending.Note({{u"Time1", 17}, {u"Time2", 9}, {u"MaxWord", 40}});  // typed on
  EXPECT_FALSE(pending.Empty());
  EXPECT_TRUE(pending.Store(profile, u"Setting"));
  EXPECT_TRUE(pending.Empty());
  // Replaced in place, new keys after the last one of the section, in the
  // order first noted, the file's line ends kept.
  EXPECT_EQ(ReadBytes(File()),
            "[Setting]\r\nAutoRun=0\r\nTime1=17\r\nTime2=9\r\nMaxWord=40\r\nFlag1=7\r\n[Word]\r\nCount=0\r\n");
  EXPECT_EQ(CProfile(File()).GetInt(u"Setting", u"Time1", 0), 17);
}

TEST_F(PendingSettingsTest, AValueTheFileHoldsAlreadyIsNotWrittenAgain) {
  // The file holds -4 and 12 as their decimal texts; " 12" or "0x0C" would
  // read as the same number but is not the text a write leaves.
  struct Case {
    const char* line;
    int32_t noted;
    bool written;
  } cases[] = {
      {"Flag2=-4", -4, false},
      {"Flag2=12", 12, false},
      {"Flag2=0x0C", 12, true},
      {"Flag2=12 ; ticked", 12, true},
      {"Flag2=", 0, true},
      {"Other=12", 12, true},  // the key is absent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteBytes(File(), std::string("[Setting]\n") + c.line + "\n");
    CProfile profile(File());
    (void)profile.GetInt(u"Setting", u"Flag2", 0);  // the file is read before the disk "fills"
    PendingSettings pending;
    pending.Note({{u"Flag2", c.noted}});
    // Every write fails now: only a write that is attempted shows.
    SetWriteFault(WriteStep::kWrite, ENOSPC);
    EXPECT_EQ(pending.Store(profile, u"Setting"), !c.written);
    EXPECT_EQ(pending.Empty(), !c.written);
    SetWriteFault(WriteStep::kNone, 0);
  }
}

TEST_F(PendingSettingsTest, AFailedWriteStaysNotedUntilALaterStoreSucceeds) {
  WriteBytes(File(), "[Setting]\nTime1=5\n");
  CProfile profile(File());
  PendingSettings pending;
  pending.Note({{u"Time1", 8}, {u"Flag1", 3}});
  SetWriteFault(WriteStep::kWrite, ENOSPC);  // a full disk
  EXPECT_FALSE(pending.Store(profile, u"Setting"));
  EXPECT_FALSE(pending.Empty());
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nTime1=5\n");
  SetWriteFault(WriteStep::kNone, 0);
  pending.Note({{u"Flag1", 1}});  // changed again meanwhile
  EXPECT_TRUE(pending.Store(profile, u"Setting"));
  EXPECT_TRUE(pending.Empty());
  EXPECT_EQ(ReadBytes(File()), "[Setting]\nTime1=8\nFlag1=1\n");
}

}  // namespace
}  // namespace velmarind
