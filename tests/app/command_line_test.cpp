// The command line: what each line asks for, and the window system chosen
// from the session's environment.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace velmarind {
namespace {

// Puts a program name in front, as argv has one, so the tables list just what is typed after it.
// That first element is not read as an operand: an empty list gives Run, while a stray "file.txt"
// is a usage error.
CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "velmarind");
  return ParseCommandLine(args);
}

TEST(CommandLine, Actions) {
  struct Case {
    std::vector<const char*> args;
    CommandAction action;
  };
  // Help outranks the version in either order, and both outrank a request. The same request twice
  // is fine, but two different ones conflict. An option of Qt's that takes a value uses up the
  // next word: "abc_123" after -session passes, though a bare word elsewhere is refused, and
  // -platform with nothing after it is an error.
  const Case cases[] = {
      {{}, CommandAction::Run},
      {{"-h"}, CommandAction::Help},
      {{"--help"}, CommandAction::Help},
      {{"--version"}, CommandAction::Version},
      {{"--toggle"}, CommandAction::Toggle},
      {{"--show"}, CommandAction::Show},
      {{"--show", "--show"}, CommandAction::Show},
      // Help and the version are answered whatever else is asked.
      {{"--toggle", "--help"}, CommandAction::Help},
      {{"--version", "--show"}, CommandAction::Version},
      {{"--version", "--help"}, CommandAction::Help},
      // Qt's own options are Qt's: a session manager restarts with -session.
      {{"-session", "abc_123"}, CommandAction::Run},
      {{"-platform", "xcb", "--show"}, CommandAction::Show},
      {{"--style=fusion", "-reverse"}, CommandAction::Run},
      // Errors.
      {{"--bogus"}, CommandAction::UsageError},
      {{"-x"}, CommandAction::UsageError},
      {{"file.txt"}, CommandAction::UsageError},
      {{"--toggle", "--show"}, CommandAction::UsageError},
      {{"-platform"}, CommandAction::UsageError},
      {{"--help=yes"}, CommandAction::UsageError},
  };
  for (const Case& c : cases) {
    std::string line;
    // The joined options name the row when a check fails.
    for (const char* a : c.args) line += std::string(a) + " ";
    const CommandLine parsed = Parse(c.args);
    EXPECT_EQ(parsed.action, c.action) << line;
    // The error text is filled exactly when the action is UsageError, so either one can be tested.
    EXPECT_EQ(parsed.error.empty(), c.action != CommandAction::UsageError) << line;
  }
}

TEST(CommandLine, ErrorNamesTheOptionAndPlatformIsKept) {
  EXPECT_NE(Parse({"--bogus"}).error.find("'--bogus'"), std::string::npos);
  EXPECT_EQ(Parse({"-platform", "offscreen"}).platform, "offscreen");
  // The joined spelling must give the value alone, just as the two-word spelling does.
  EXPECT_EQ(Parse({"-platform=wayland"}).platform, "wayland");
}

TEST(CommandLine, RequestsAndTexts) {
  EXPECT_EQ(RequestFor(CommandAction::Toggle), "toggle");
  EXPECT_EQ(RequestFor(CommandAction::Show), "show");
  // Run has no request to send, which shows as an empty text.
  EXPECT_TRUE(RequestFor(CommandAction::Run).empty());
  const std::string usage = UsageText();
  for (const char* option : {"--toggle", "--show", "--help", "--version", "velmarind --toggle", "Shift"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // rfind with position 0 can match at the very start alone, so this is a prefix test.
  EXPECT_EQ(VersionText().rfind("velmarind ", 0), 0u);
  EXPECT_EQ(VersionText().back(), '\n');
}

TEST(CommandLine, DisplayChoice) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    // The value of -platform, empty when the option is absent. It beats QT_QPA_PLATFORM: the last
    // row would be an error by its environment, which asks for xcb without a display, yet
    // offscreen passes.
    const char* explicitPlatform;
    const char* platform;  // set for Qt
    bool probe;
    bool error;
  };
  const Case cases[] = {
      {"X11 session", {{"DISPLAY", ":0"}}, "", "xcb", true, false},
      // Both offered: X11 (XWayland) chosen explicitly.
      {"Wayland with XWayland", {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}}, "", "xcb", true, false},
      {"Wayland without XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, "", "", false, true},
      {"nothing", {}, "", "", false, true},
      {"empty DISPLAY", {{"DISPLAY", ""}}, "", "", false, true},
      // An explicit choice stands; an X11 one is checked first.
      {"QT_QPA_PLATFORM offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, "", "", false, false},
      {"QT_QPA_PLATFORM wayland", {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, "", "", false, false},
      {"QT_QPA_PLATFORM xcb", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}}, "", "", true, false},
      {"QT_QPA_PLATFORM xcb without display", {{"QT_QPA_PLATFORM", "xcb"}}, "", "", false, true},
      {"-platform over the environment", {{"QT_QPA_PLATFORM", "xcb"}}, "offscreen", "", false, false},
  };
  for (const Case& c : cases) {
    // The environment comes in as a function, so the rows never touch the real one. A missing name
    // gives nullopt and an empty one gives "", yet an empty DISPLAY must count as no display.
    const DisplayChoice choice = ChooseDisplay(
        [&](const char* n) -> std::optional<std::string> {
          const auto it = c.env.find(n);
          return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        c.explicitPlatform);
    // Empty where the user chose already: QT_QPA_PLATFORM=xcb still asks for the probe but leaves
    // the platform unset.
    EXPECT_EQ(choice.platform, c.platform) << c.name;
    EXPECT_EQ(choice.probeX11, c.probe) << c.name;
    EXPECT_EQ(!choice.error.empty(), c.error) << c.name;
    if (c.error) {
      // An error is a single line without a line end of its own, opened by the program's name.
      EXPECT_EQ(choice.error.find('\n'), std::string::npos) << c.name;
      EXPECT_EQ(choice.error.rfind("velmarind: ", 0), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmarind
