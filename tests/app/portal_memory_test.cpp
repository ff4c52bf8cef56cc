/*
 * Checks that the load and store from PortalBindMemoryIn keep their string as PortalBind under
 * [Setting] in the profile's file, and that a store refused by a read-only file returns false and
 * leaves the bytes alone.
 */
#include "app/portal_memory.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmarind {
namespace {

class PortalMemoryTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return dir.path() / "dat" / "Velmarind.ini"; }
  testing::TempDir dir;
};

TEST_F(PortalMemoryTest, KeptInTheSettingsFileNextToWhatIsThere) {
  const std::string before = "[Setting]\r\nAutoRun=0\r\nShortcutOffered=1\r\n\r\n[Word]\r\nCount=1\r\n";
  testing::WriteBytes(File(), before);
  const CProfile profile(File());
  const PortalBindMemory memory = PortalBindMemoryIn(profile);
  EXPECT_EQ(memory.load(), "");  // an older file: a first start
  ASSERT_TRUE(memory.store("KDE/1/empty"));
  EXPECT_EQ(memory.load(), "KDE/1/empty");
  // One line more in [Setting], in the file's own line ends; the rest as it was.
  EXPECT_EQ(testing::ReadBytes(File()),
            "[Setting]\r\nAutoRun=0\r\nShortcutOffered=1\r\nPortalBind=KDE/1/empty\r\n\r\n[Word]\r\nCount=1\r\n");
  ASSERT_TRUE(memory.store("KDE/1/empty;sway/1/bound"));

  // The next start reads it.
  const CProfile next(File());
  // Loaded through a new CProfile, since the first one could answer from the contents it holds
  // without proving that the value reached the disk.
  EXPECT_EQ(PortalBindMemoryIn(next).load(), "KDE/1/empty;sway/1/bound");
  EXPECT_NE(memory.where.find("PortalBind"), std::string::npos);
  EXPECT_NE(memory.where.find(File().string()), std::string::npos);
}

TEST_F(PortalMemoryTest, AStoreThatCannotReachTheDiskSaysSo) {
  const std::string before = "[Setting]\nAutoRun=0\n";
  // The folder stays writable, so only the file's own mode 0444 stands against replacing it.
  testing::WriteBytes(File(), before);
  ::chmod(File().c_str(), 0444);
  ::chmod(File().parent_path().c_str(), 0777);
  ::chmod(dir.path().c_str(), 0755);
  const std::filesystem::path file = File();
  // Root bypasses mode bits, so the store must run unprivileged for 0444 to matter.
  RUN_UNPRIVILEGED_OR_SKIP(stored, [file] {
    const CProfile profile(file);
    return PortalBindMemoryIn(profile).store("KDE/1/empty");
  });
  EXPECT_FALSE(stored);
  EXPECT_EQ(testing::ReadBytes(File()), before);
}

}  // namespace
}  // namespace velmarind
