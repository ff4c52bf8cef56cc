#include "platform/autostart.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ReadBytes;
using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::WriteBytes;


// How a desktop session reads an Exec value back into arguments: first the
// string escapes of the file, then the quoting rules, then the field codes
// (only "%%" is expected here). Nothing when the value is malformed.
std::optional<std::vector<std::string>> SplitExec(const std::string& value) {
  // The two layers of backslashes must be undone in this order. For a path holding one backslash,
  // the file has four: this pass leaves two, and the quoting pass below leaves one.
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      unescaped += value[i];
      continue;
    }
    // A backslash as the last character escapes nothing, so the value is malformed.
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\': unescaped += '\\'; break;
      case 's': unescaped += ' '; break;
      case 'n': unescaped += '\n'; break;
      case 't': unescaped += '\t'; break;
      case 'r': unescaped += '\r'; break;
      default: unescaped += '\\'; unescaped += value[i];  // left to the quoting
    }
  }
  std::vector<std::string> args;
  std::string cur;
  // Tells an empty argument from none: "" sets it while cur stays empty and gives one empty
  // argument, whereas a run of spaces gives nothing.
  bool inArg = false;
  for (size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (c == ' ') {
      if (inArg) args.push_back(cur);
      cur.clear();
      inArg = false;
    } else if (c == '"') {
      // A quote does not end the argument around it: a"b c"d reads as the single argument ab cd.
      inArg = true;
      // Shares i with the outer loop and stops on the closing quote, which the outer ++i then
      // steps over.
      for (++i;; ++i) {
        if (i >= unescaped.size()) return std::nullopt;  // unterminated
        if (unescaped[i] == '"') break;
        if (unescaped[i] == '\\') {
          if (++i >= unescaped.size()) return std::nullopt;
          const char e = unescaped[i];
          // Inside quotes a backslash may stand before these four characters; before another one
          // the value is refused instead of guessed at.
          if (e != '"' && e != '`' && e != '$' && e != '\\') return std::nullopt;
        }
        cur += unescaped[i];
      }
    } else {
      // Unquoted text may not hold reserved characters.
      if (std::string("\t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos) return std::nullopt;
      inArg = true;
      cur += c;
    }
  }
  if (inArg) args.push_back(cur);
  // Runs after the splitting, so percent signs inside quotes are checked too: 100%% becomes 100%,
  // while %f or a lone % at the end refuses the whole value.
  for (std::string& a : args) {
    std::string out;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == '%') {
        if (i + 1 >= a.size() || a[i + 1] != '%') return std::nullopt;  // a field code
        ++i;
      }
      out += a[i];
    }
    a = out;
  }
  return args;
}

// The newline in the search ties the key to the start of a line, so Exec is not found inside
// TryExec= or in a path such as /opt/=Exec=/velmarind. A key on the very first line is therefore
// not found either.
std::optional<std::string> ValueOf(const std::string& entry, const std::string& key) {
  const size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return std::nullopt;
  // The 2 covers the newline and the equals sign: for Exec the value starts 6 characters after the
  // match.
  const size_t from = at + key.size() + 2;
  // With no newline after the value, find gives npos and the length stays huge, which substr cuts
  // to the end of the text.
  return entry.substr(from, entry.find('\n', from) - from);
}

std::optional<std::string> ExecValueOf(const std::string& entry) { return ValueOf(entry, "Exec"); }

// A string value as the session reads it: \\ \s \n \t \r, nothing else.
std::optional<std::string> UnescapeString(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\': out += '\\'; break;
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      // SplitExec keeps an unknown escape for its quoting pass; no such pass follows here, so it
      // is an error.
      default: return std::nullopt;
    }
  }
  return out;
}

class AutostartTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path config = dir.path() / "xdg";
  fs::path Entry() const { return config / "autostart" / "Velmarind.desktop"; }
  void SetUp() override { fs::create_directories(config); }
  // The unprivileged user's home: reachable, and his to write.
  fs::path MakeUserHome() const {
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    ::chmod(dir.path().c_str(), 0755);
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    }
    return home;
  }
};

// Empty and relative items are passed over, not taken as the current folder: ":/second" gives
// /second. A list with no absolute item counts like an unset one.
TEST(MachineConfigDirTest, FirstAbsoluteFolderOfTheListElseEtcXdg) {
  struct Case {
    const char* value;  // nullptr: unset
    const char* expected;
  } cases[] = {
      {nullptr, "/etc/xdg"},
      {"", "/etc/xdg"},
      {"/opt/xdg", "/opt/xdg"},
      {"/opt/xdg:/etc/xdg", "/opt/xdg"},
      {":/second", "/second"},
      {"relative/xdg:/abs", "/abs"},
      {"relative", "/etc/xdg"},
  };
  for (const Case& c : cases) {
    ScopedEnv env("XDG_CONFIG_DIRS", c.value);
    EXPECT_EQ(MachineConfigDir().native(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(AutostartTest, WritesADesktopEntryWithTheFullPath) {
  // Under this mask a file created with mode 0644 would end up as 0600. The mask belongs to the
  // whole process, so it is put back before an assertion can leave the test.
  const mode_t oldMask = ::umask(077);
  const bool ok = WriteAutostartEntry(config, "/opt/velmarind/velmarind");
  ::umask(oldMask);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ReadBytes(Entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Velmarind\n"
            "TryExec=/opt/velmarind/velmarind\n"
            "Exec=\"/opt/velmarind/velmarind\"\n");
  // Readable by every user's session even with a strict umask.
  struct stat st {};
  ASSERT_EQ(::stat(Entry().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AutostartTest, TheEnvironmentChoosesTheFolder) {
  const std::string dirs = config.native() + ":/etc/xdg";
  ScopedEnv env("XDG_CONFIG_DIRS", dirs.c_str());
  const fs::path own = dir.path() / "own-config";
  ScopedEnv home("XDG_CONFIG_HOME", own.c_str());
  ASSERT_TRUE(WriteAutostartEntry(fs::path("/usr/bin/velmarind")));
  EXPECT_EQ(ExecValueOf(ReadBytes(Entry())), "\"/usr/bin/velmarind\"");
  // Without a folder argument the removal looks the places up in the environment again, so both
  // variables must still be set here.
  ASSERT_TRUE(RemoveAutostartEntry());
  EXPECT_FALSE(fs::exists(Entry()));
  // The machine-wide entry could be written: the user's folder was not made.
  EXPECT_FALSE(fs::exists(own));
}

// A normal user: the machine-wide folder is root's, so the entry goes to the
// user's own config folder (made when missing), and unticking removes it.
TEST_F(AutostartTest, WithoutRightsToTheMachineFolderTheUsersOwnEntryIsWritten) {
  fs::create_directories(config / "autostart");
  ::chmod((config / "autostart").c_str(), 0555);
  ::chmod(config.c_str(), 0555);
  const fs::path home = MakeUserHome();
  const fs::path own = home / ".config";
  ScopedEnv dirs("XDG_CONFIG_DIRS", config.c_str());
  ScopedEnv cfg("XDG_CONFIG_HOME", own.c_str());
  const fs::path ownEntry = own / "autostart" / "Velmarind.desktop";

  RUN_UNPRIVILEGED_OR_SKIP(written, [] { return WriteAutostartEntry(fs::path("/usr/bin/velmarind")); });
  ASSERT_TRUE(written);
  EXPECT_FALSE(fs::exists(Entry()));
  ASSERT_TRUE(fs::exists(ownEntry));
  EXPECT_EQ(ExecValueOf(ReadBytes(ownEntry)), "\"/usr/bin/velmarind\"");
  struct stat st {};
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // a new config folder is private

  // Rewriting (the box ticked at every start) keeps one entry.
  RUN_UNPRIVILEGED_OR_SKIP(rewritten, [] { return WriteAutostartEntry(fs::path("/usr/bin/velmarind")); });
  ASSERT_TRUE(rewritten);
  RUN_UNPRIVILEGED_OR_SKIP(removed, [] { return RemoveAutostartEntry(); });
  ASSERT_TRUE(removed);
  EXPECT_FALSE(fs::exists(ownEntry));
  EXPECT_TRUE(fs::is_directory(own / "autostart"));
  ::chmod(config.c_str(), 0755);
  ::chmod((config / "autostart").c_str(), 0755);
}

// Unticking removes what the program may have written in either place.
TEST_F(AutostartTest, RemovingTakesTheMachineAndTheUsersEntry) {
  const fs::path own = dir.path() / "own-config";
  fs::create_directories(own);
  ScopedEnv dirs("XDG_CONFIG_DIRS", config.c_str());
  ScopedEnv cfg("XDG_CONFIG_HOME", own.c_str());
  // Naming the folder puts an entry in both places; the call without one would have stopped at the
  // machine-wide folder, which is writable here.
  ASSERT_TRUE(WriteAutostartEntry(config, "/usr/bin/velmarind"));
  ASSERT_TRUE(WriteAutostartEntry(own, "/usr/bin/velmarind"));
  WriteBytes(own / "autostart" / "other.desktop", "[Desktop Entry]\n");
  EXPECT_TRUE(RemoveAutostartEntry());
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_FALSE(fs::exists(own / "autostart" / "Velmarind.desktop"));
  EXPECT_TRUE(fs::exists(own / "autostart" / "other.desktop"));
}

TEST_F(AutostartTest, ExecReadsBackAsExactlyThePathWhateverItHolds) {
  const char* paths[] = {
      "/opt/my programs/velmarind",
      "/opt/a\"b/velmarind",
      "/opt/$HOME/`id`/velmarind",
      "/opt/back\\slash/velmarind",
      "/opt/100%/%f %u/velmarind",
      "/opt/x; rm -rf ~ &|<>*?#()'/velmarind",
      "/opt/学单词/velmarind",
      "/opt/=Exec=/velmarind",
  };
  for (const char* p : paths) {
    ASSERT_TRUE(WriteAutostartEntry(config, p)) << p;
    const std::string entry = ReadBytes(Entry());
    std::optional<std::string> value = ExecValueOf(entry);
    ASSERT_TRUE(value) << p;
    std::optional<std::vector<std::string>> args = SplitExec(*value);
    ASSERT_TRUE(args) << p << " -> " << *value;
    // Comparing the whole list also catches a path that falls apart: a space left outside the
    // quotes would give two arguments.
    EXPECT_EQ(*args, std::vector<std::string>{p}) << *value;
    // TryExec names the same file, so a removed program's entry is skipped.
    std::optional<std::string> tryExec = ValueOf(entry, "TryExec");
    ASSERT_TRUE(tryExec) << p;
    EXPECT_EQ(UnescapeString(*tryExec), std::optional<std::string>(p)) << *tryExec;
    // One line per key: the path cannot add keys of its own.
    EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 5) << p;
  }
}

TEST_F(AutostartTest, PathsThatCannotBeWrittenSafelyAreRefused) {
  // Two are refused for control characters and two for bytes that are not UTF-8: 0xFF never occurs
  // in it, and C0 AF is an overlong form of the slash, which must be the single byte 2F.
  const std::string paths[] = {
      "/opt/new\nline/velmarind",
      "/opt/tab\there/velmarind",
      std::string("/opt/bad\xFF" "utf8/velmarind"),
      std::string("/opt/overlong\xC0\xAF/velmarind"),
  };
  for (const std::string& p : paths) {
    EXPECT_FALSE(QuoteExecArgument(p));
    EXPECT_FALSE(WriteAutostartEntry(config, p));
  }
  // The refusal has to come before anything is created, so not even the autostart folder may
  // appear.
  EXPECT_FALSE(fs::exists(config / "autostart"));
}

TEST_F(AutostartTest, ARelativeExecutablePathIsMadeAbsolute) {
  // A relative path is resolved against the current folder, so the test moves to a known one. No
  // program needs to exist at the path.
  ScopedCurrentDir cwd(dir.path());
  ASSERT_TRUE(WriteAutostartEntry(config, "bin/velmarind"));
  EXPECT_EQ(ExecValueOf(ReadBytes(Entry())), "\"" + (dir.path() / "bin/velmarind").native() + "\"");
}

TEST_F(AutostartTest, RewritingKeepsOnlyTheLastPathAndLeavesNoTemporaryFiles) {
  ASSERT_TRUE(WriteAutostartEntry(config, "/first/velmarind"));
  ASSERT_TRUE(WriteAutostartEntry(config, "/second/velmarind"));
  EXPECT_EQ(ExecValueOf(ReadBytes(Entry())), "\"/second/velmarind\"");
  std::vector<fs::path> names;
  // Lists the whole folder, so a leftover temporary file shows up whatever its name.
  for (const auto& e : fs::directory_iterator(config / "autostart")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{"Velmarind.desktop"});
}

TEST_F(AutostartTest, RemovingTakesOnlyOurEntryAndAMissingOneIsHarmless) {
  WriteBytes(config / "autostart" / "other.desktop", "[Desktop Entry]\n");
  ASSERT_TRUE(WriteAutostartEntry(config, "/opt/velmarind"));
  EXPECT_TRUE(RemoveAutostartEntry(config));
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_TRUE(fs::exists(config / "autostart" / "other.desktop"));
  EXPECT_TRUE(RemoveAutostartEntry(config));  // again: nothing there
  // A missing folder counts as success, because the wanted state, no entry, already holds.
  EXPECT_TRUE(RemoveAutostartEntry(dir.path() / "no such folder"));
}

TEST_F(AutostartTest, WithoutRightsNothingChanges) {
  // The config folder cannot take an autostart folder.
  ::chmod(config.c_str(), 0555);
  // A local copy lets the lambdas capture the path by value instead of reaching it through the
  // fixture.
  const fs::path cfg = config;
  RUN_UNPRIVILEGED_OR_SKIP(made, [cfg] { return WriteAutostartEntry(cfg, "/opt/velmarind"); });
  EXPECT_FALSE(made);
  EXPECT_FALSE(fs::exists(config / "autostart"));

  // The autostart folder exists but is not ours to change.
  ::chmod(config.c_str(), 0755);
  // The old entry must be in place before the folder loses its write permission. Replacing or
  // deleting a file needs that right on the folder, so 0555 blocks both while the entry can still
  // be read.
  ASSERT_TRUE(WriteAutostartEntry(config, "/old/velmarind"));
  ::chmod((config / "autostart").c_str(), 0555);
  const std::string before = ReadBytes(Entry());
  RUN_UNPRIVILEGED_OR_SKIP(replaced, [cfg] { return WriteAutostartEntry(cfg, "/new/velmarind"); });
  EXPECT_FALSE(replaced);
  RUN_UNPRIVILEGED_OR_SKIP(removed, [cfg] { return RemoveAutostartEntry(cfg); });
  EXPECT_FALSE(removed);
  EXPECT_EQ(ReadBytes(Entry()), before);
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(config / "autostart")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{"Velmarind.desktop"});
}

TEST_F(AutostartTest, AConfigPathRunningThroughAFileFails) {
  WriteBytes(dir.path() / "plain", "x");
  EXPECT_FALSE(WriteAutostartEntry(dir.path() / "plain", "/opt/velmarind"));
  // A config folder named by the caller must already exist; it is not created, unlike the user's
  // own folder in the fallback.
  EXPECT_FALSE(WriteAutostartEntry(dir.path() / "missing", "/opt/velmarind"));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  EXPECT_EQ(ReadBytes(dir.path() / "plain"), "x");
}

// A failure says which file (or folder) failed and why, for the log.
TEST_F(AutostartTest, AFailureNamesTheFileAndTheCause) {
  WriteBytes(dir.path() / "plain", "x");
  fs::create_directories(config / "autostart/Velmarind.desktop");  // a folder in place of the entry
  // Each row gives a failing call with the path and errno value it must report. For a path no
  // entry can hold, that is the program's path; in the other rows it is the folder or entry that
  // could not be made, replaced or removed.
  struct Case {
    const char* name;
    std::function<bool(AutostartFailure*)> act;
    fs::path path;
    int error;
  } cases[] = {
      {"a file in place of the config folder",
       [&](AutostartFailure* f) { return WriteAutostartEntry(dir.path() / "plain", "/opt/velmarind", f); },
       dir.path() / "plain/autostart", ENOTDIR},
      {"a path no entry can hold", [&](AutostartFailure* f) { return WriteAutostartEntry(config, "/opt/a\nb", f); },
       "/opt/a\nb", EILSEQ},
      {"a folder in place of the entry, written",
       [&](AutostartFailure* f) { return WriteAutostartEntry(config, "/opt/velmarind", f); },
       config / "autostart/Velmarind.desktop", EISDIR},
      {"a folder in place of the entry, removed", [&](AutostartFailure* f) { return RemoveAutostartEntry(config, f); },
       config / "autostart/Velmarind.desktop", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so a call that fails without filling it in cannot pass on the values
    // of the row before.
    AutostartFailure failure;
    EXPECT_FALSE(c.act(&failure));
    EXPECT_EQ(failure.path, c.path);
    EXPECT_EQ(failure.error, c.error);
  }
}


// Turning it off where the machine-wide entry is not this user's to remove:
// the user's own hidden entry keeps it from starting him, and the failure
// names the machine-wide entry.
TEST_F(AutostartTest, TurningOffOverridesAMachineWideEntryThisUserCannotRemove) {
  ASSERT_TRUE(WriteAutostartEntry(config, "/usr/bin/velmarind"));  // root's, machine-wide
  const std::string machineEntry = ReadBytes(Entry());
  ::chmod((config / "autostart").c_str(), 0755);
  const fs::path home = MakeUserHome();
  const fs::path own = home / ".config";
  const fs::path ownEntry = own / "autostart" / "Velmarind.desktop";
  ScopedEnv dirs("XDG_CONFIG_DIRS", config.c_str());
  ScopedEnv cfg("XDG_CONFIG_HOME", own.c_str());
  const fs::path machine = Entry();

  RUN_UNPRIVILEGED_OR_SKIP(hidden, [machine] {
    AutostartFailure failure;
    return TurnOffAutostart(&failure) == AutostartOff::kHiddenForUser && failure.path == machine &&
           failure.error == EACCES;
  });
  EXPECT_TRUE(hidden);
  EXPECT_EQ(ReadBytes(Entry()), machineEntry);
  EXPECT_EQ(ReadBytes(ownEntry), HiddenAutostartEntryText());

  // Ticked again: the user's own entry starts the program once more.
  RUN_UNPRIVILEGED_OR_SKIP(written, [] { return WriteAutostartEntry(fs::path("/usr/bin/velmarind")); });
  ASSERT_TRUE(written);
  EXPECT_EQ(ExecValueOf(ReadBytes(ownEntry)), "\"/usr/bin/velmarind\"");
  EXPECT_EQ(ReadBytes(ownEntry).find("Hidden"), std::string::npos);
  RUN_UNPRIVILEGED_OR_SKIP(again, [] { return TurnOffAutostart() == AutostartOff::kHiddenForUser; });
  EXPECT_TRUE(again);
  EXPECT_EQ(ReadBytes(ownEntry), HiddenAutostartEntryText());
}

TEST_F(AutostartTest, TurningOffTellsWhatStays) {
  const fs::path own = dir.path() / "own-config";
  ScopedEnv dirs("XDG_CONFIG_DIRS", config.c_str());
  ScopedEnv cfg("XDG_CONFIG_HOME", own.c_str());
  const fs::path ownEntry = own / "autostart" / "Velmarind.desktop";

  // Both entries ours to remove: nothing is left, nothing hidden.
  fs::create_directories(own);
  ASSERT_TRUE(WriteAutostartEntry(config, "/usr/bin/velmarind"));
  ASSERT_TRUE(WriteAutostartEntry(own, "/usr/bin/velmarind"));
  EXPECT_EQ(TurnOffAutostart(), AutostartOff::kOff);
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_FALSE(fs::exists(ownEntry));
  EXPECT_EQ(TurnOffAutostart(), AutostartOff::kOff);  // nothing there: off all the same

  // A machine-wide entry no one can unlink (a folder in its place) and a
  // user's folder that can hold no entry: it stays on, the failure names it.
  fs::create_directories(Entry() / "x");
  fs::remove_all(own);
  WriteBytes(own, "not a folder");
  AutostartFailure failure;
  EXPECT_EQ(TurnOffAutostart(&failure), AutostartOff::kStillOn);
  EXPECT_EQ(failure.path, Entry());
  EXPECT_EQ(failure.error, EISDIR);
  EXPECT_EQ(ReadBytes(own), "not a folder");

  // The user's own entry that cannot be removed, the machine-wide one gone.
  fs::remove_all(Entry());
  fs::remove(own);
  fs::create_directories(ownEntry / "x");
  failure = {};
  EXPECT_EQ(TurnOffAutostart(&failure), AutostartOff::kStillOn);
  EXPECT_EQ(failure.path, ownEntry);
  EXPECT_EQ(failure.error, EISDIR);
}

}  // namespace
}  // namespace velmarind
