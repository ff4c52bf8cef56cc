// The program's command line, read before anything else runs: what the
// process is asked to do, the texts of --help and --version, and the window
// system the program is to run on. Plain logic: main turns the answers into
// output, requests to the running copy and the Qt application.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmarind {

enum class CommandAction {
  Run,         // start the program (the bare start)
  Help,        // print the usage on stdout, exit 0
  Version,     // print the version on stdout, exit 0
  Toggle,      // ask the running copy to do what the boss key does
  Show,        // ask the running copy to bring its dialog back; start when none runs
  UsageError,  // print the error and the usage on stderr, exit 2
};

struct CommandLine {
  CommandAction action = CommandAction::Run;
  std::string error;     // UsageError: what was wrong
  std::string platform;  // the value of Qt's own -platform option, if given
};

// Reads argv (argv[0] is the program's name). Qt's own options (-platform,
// -display, -session and the others QApplication reads) are let through for
// Qt. The first of our options decides; a second one is a usage error.
CommandLine ParseCommandLine(std::span<const char* const> args);

// The texts printed for --help and --version.
std::string UsageText();
std::string VersionText();

// The request a command line sends to the running copy over the
// single-instance socket ("toggle", "show"); empty for the other actions.
std::string_view RequestFor(CommandAction action);

// The window system to run on. The program is an X11 program: where a
// session offers both (a Wayland session with XWayland), the X11 platform is
// chosen explicitly; an explicit choice (-platform, QT_QPA_PLATFORM) stands.
struct DisplayChoice {
  std::string platform;  // to set as QT_QPA_PLATFORM; empty: leave as it is
  bool probeX11 = false; // the X11 display must be opened before Qt tries it
  std::string error;     // not empty: no display to run on (one line)
};
// env: the value of an environment variable, or nothing when unset.
DisplayChoice ChooseDisplay(const std::function<std::optional<std::string>(const char*)>& env,
                            std::string_view explicitPlatform);

// The line printed when the X11 display that DISPLAY names cannot be opened.
std::string X11DisplayError(std::string_view display);

}  // namespace velmarind
