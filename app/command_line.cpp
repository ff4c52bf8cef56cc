/*
 * Turns the program's arguments into one action, supplies the texts and requests that go with the
 * actions, and picks a display platform. ParseCommandLine tests each argument against the
 * program's own options first, then against Qt's, and stops with a usage error at the first one it
 * cannot accept. ChooseDisplay reads the environment only through the function it is given and
 * opens no display itself: it reports a platform, the need to probe X11, or an error text.
 */
#include "app/command_line.h"

#include <array>

#ifndef VELMARIND_VERSION
// Has to be a string literal, since VersionText joins it to its neighbours by literal
// concatenation.
#define VELMARIND_VERSION "unknown"
#endif

namespace velmarind {

namespace {

// QApplication's own options: those followed by a value, and the flags.
constexpr std::array<std::string_view, 11> kQtOptionsWithValue = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display", "-session",
    "-style", "-stylesheet", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon"};
constexpr std::array<std::string_view, 5> kQtFlags = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view arg) {
  for (std::string_view s : list)
    if (s == arg) return true;
  return false;
}

// Qt reads its options with one dash or two, and "-style=name" as well.
std::string_view QtOptionName(std::string_view arg) {
  // Only one dash is dropped: "--style=fusion" becomes "-style=fusion" and then "-style", the
  // spelling used in the tables.
  if (arg.starts_with("--")) arg.remove_prefix(1);
  if (const size_t eq = arg.find('='); eq != std::string_view::npos) arg = arg.substr(0, eq);
  return arg;
}

// Matches whole arguments only, so "--show=1" or "-toggle" is not taken here and ends up as an
// unknown option.
std::optional<CommandAction> OwnOption(std::string_view arg) {
  if (arg == "-h" || arg == "--help") return CommandAction::Help;
  if (arg == "--version") return CommandAction::Version;
  if (arg == "--toggle") return CommandAction::Toggle;
  if (arg == "--show") return CommandAction::Show;
  return std::nullopt;
}

// Starts from a fresh CommandLine, so nothing gathered before the error, such as a platform, is
// carried along.
CommandLine Error(std::string message) {
  CommandLine c;
  c.action = CommandAction::UsageError;
  c.error = std::move(message);
  return c;
}

bool Set(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

CommandLine ParseCommandLine(std::span<const char* const> args) {
  CommandLine result;
  // Only noted during the loop and applied after it, so a bad argument following --help still
  // gives a usage error.
  bool help = false, version = false;
  std::optional<CommandAction> request;
  for (size_t i = 1; i < args.size(); ++i) {
    // A null entry is read as an empty argument, which matches no option and is reported as
    // unexpected.
    const std::string_view arg = args[i] != nullptr ? args[i] : "";
    if (const auto action = OwnOption(arg)) {
      if (*action == CommandAction::Help) help = true;
      if (*action == CommandAction::Version) version = true;
      if (*action == CommandAction::Toggle || *action == CommandAction::Show) {
        // Repeating the same request is accepted; only the two different ones clash.
        if (request && *request != *action) return Error("--toggle and --show cannot be used together");
        request = action;
      }
      continue;
    }
    const std::string_view name = QtOptionName(arg);
    if (OneOf(kQtFlags, name)) continue;
    if (OneOf(kQtOptionsWithValue, name)) {
      std::string_view value;
      if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
      } else {
        if (i + 1 >= args.size() || args[i + 1] == nullptr) return Error("option '" + std::string(arg) + "' needs a value");
        // The next argument is the value whatever it looks like: in "-style --show", "--show"
        // becomes the style and no request is made. Advancing i keeps the loop from reading it
        // again.
        value = args[++i];
      }
      // Values of the other options are skipped, not kept. With several -platform options the last
      // one wins.
      if (name == "-platform") result.platform = std::string(value);
      continue;
    }
    if (arg.starts_with("-")) return Error("unknown option '" + std::string(arg) + "'");
    return Error("unexpected argument '" + std::string(arg) + "'");
  }
  // Help and the version are answered whatever else the line asks.
  if (help) result.action = CommandAction::Help;
  else if (version) result.action = CommandAction::Version;
  else if (request) result.action = *request;
  return result;
}

std::string UsageText() {
  return "Usage: velmarind [--toggle | --show | -h | --help | --version]\n"
         "\n"
         "Learn foreign-language words from balloons over the tray.\n"
         "Without an option the program starts; while a copy runs for this user,\n"
         "a second start says so and ends.\n"
         "\n"
         "Options:\n"
         "  --toggle    ask the running copy to do what the boss key does: hide\n"
         "              everything of the program, or bring it back\n"
         "  --show      bring the running copy's dialog back, as a left click on\n"
         "              the tray icon does; start the program when none runs\n"
         "  -h, --help  print this help and exit\n"
         "  --version   print the version and exit\n"
         "\n"
         "The boss key, Shift + the key below Esc (~ on a US keyboard):\n"
         "  - on an X11 desktop the program takes the key itself;\n"
         "  - on a Wayland session the program asks the desktop for it through the\n"
         "    global-shortcuts portal where the desktop has one (KDE Plasma 5.27\n"
         "    and later, GNOME 48 and later, Hyprland); the desktop lists it in\n"
         "    its shortcut settings, where it can be changed;\n"
         "  - on any desktop, a key bound in the desktop's keyboard settings to the\n"
         "    command 'velmarind --toggle' works as the boss key (the README has\n"
         "    the steps for GNOME, KDE Plasma, Xfce and sway).\n"
         "Without a tray, the boss key (twice), 'velmarind --show' and the menu\n"
         "entry bring the dialog back.\n"
         "\n"
         "Exit status: 0 success, 1 no display to run on or no running copy to\n"
         "ask (--toggle), 2 usage error.\n";
}

std::string VersionText() { return "velmarind " VELMARIND_VERSION "\n"; }

// Actions that ask nothing of a running copy give an empty view. The other views point at string
// literals, so they stay valid for the whole run.
std::string_view RequestFor(CommandAction action) {
  switch (action) {
    case CommandAction::Toggle: return "toggle";
    case CommandAction::Show: return "show";
    default: return {};
  }
}

DisplayChoice ChooseDisplay(const std::function<std::optional<std::string>(const char*)>& env,
                            std::string_view explicitPlatform) {
  DisplayChoice choice;
  std::string platform(explicitPlatform);
  if (platform.empty()) {
    // An explicit platform wins over the variable, and a variable that is set but empty counts as
    // not set.
    if (auto fromEnv = env("QT_QPA_PLATFORM"); Set(fromEnv)) platform = *fromEnv;
  }
  const bool x11 = Set(env("DISPLAY"));
  const bool wayland = Set(env("WAYLAND_DISPLAY"));
  if (!platform.empty()) {
    // The user's choice stands; only an X11 choice is checked first, since
    // Qt ends the process when it cannot open the display.
    if (platform.starts_with("xcb")) {
      if (x11) {
        choice.probeX11 = true;
      } else {
        choice.error = "velmarind: no X11 display to run on (DISPLAY is not set)";
      }
    }
    // choice.platform is left untouched on this path; it is filled in only when the function picks
    // the platform itself. A choice such as "wayland" passes with neither a probe nor an error,
    // even when no display variable is set.
    return choice;
  }
  // DISPLAY is tested first, so a Wayland session that also offers an X11 display runs on xcb,
  // while Wayland alone gives an error.
  if (x11) {
    choice.platform = "xcb";
    choice.probeX11 = true;
  } else if (wayland) {
    choice.error = "velmarind: this Wayland session offers no X11 display (XWayland); DISPLAY is not set";
  } else {
    choice.error = "velmarind: no display to run on: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  return choice;
}

std::string X11DisplayError(std::string_view display) {
  return "velmarind: cannot open the X11 display '" + std::string(display) + "'";
}

}  // namespace velmarind
