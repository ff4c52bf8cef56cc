// The custom keybinding written through Debian's own gsettings into GNOME's
// real schemas, on the keyfile backend in a folder of the test's own.
#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>

#include "platform/desktop_shortcut.h"
#include "platform/qt/gsettings_store.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

bool HaveMediaKeysSchema() {
  return !QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() &&
         QFile::exists(QStringLiteral("/usr/share/glib-2.0/schemas/org.gnome.settings-daemon.plugins.media-keys.gschema.xml"));
}

TEST(GsettingsStoreTest, TheShortcutLandsInGnomesRealSchemasOnce) {
  if (!HaveMediaKeysSchema()) GTEST_SKIP() << "gsettings or GNOME's media-keys schema not installed";
  testing::TempDir dir;
  const std::string config = (dir.path() / "config").string();
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  GsettingsStore store;
  EXPECT_EQ(ParseStringArray(store.Get(kMediaKeysSchema, kCustomKeybindingsKey).value_or("x")),
            std::vector<std::string>{});
  EXPECT_EQ(AddGnomeToggleShortcut(store, "'/opt/my copy/velmarind' --toggle"), ShortcutResult::Added);
  const std::string entry = std::string(kCustomKeybindingSchema) + ":" + kOurKeybindingPath;
  EXPECT_EQ(store.Get(entry, "command"), "\"'/opt/my copy/velmarind' --toggle\"");
  EXPECT_EQ(store.Get(entry, "binding"), "'<Shift>grave'");
  EXPECT_EQ(ParseStringArray(store.Get(kMediaKeysSchema, kCustomKeybindingsKey).value_or("")),
            std::vector<std::string>{kOurKeybindingPath});
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "config/glib-2.0/settings/keyfile"));
  EXPECT_EQ(AddGnomeToggleShortcut(store, "other --toggle"), ShortcutResult::AlreadyThere);
  // A schema that does not exist is a failure, not a crash or a hang.
  EXPECT_FALSE(store.Get("org.velmarind.no-such-schema", "key").has_value());
  unsetenv("GSETTINGS_BACKEND");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace velmarind
