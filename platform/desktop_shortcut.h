// The desktop's own keyboard shortcut for `velmarind --toggle`, for a
// desktop where the program cannot have the boss key itself (GNOME on
// Wayland has no global-shortcuts portal). On GNOME it is a custom
// keybinding of gnome-settings-daemon's media-keys plugin: a path listed in
// org.gnome.settings-daemon.plugins.media-keys custom-keybindings, and at
// that path the relocatable schema's name, command and binding. The user
// sees and changes it in Settings → Keyboard → Custom Shortcuts.
//
// The plan is plain: which values to write, from what is listed now. The
// settings themselves are read and written through ISettingsStore (the
// gsettings tool in the program, a map in the tests).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarind {

// True when XDG_CURRENT_DESKTOP (a colon-separated list) names GNOME.
bool DesktopIsGnome(std::string_view currentDesktop);

// A GVariant text array of strings ("['/a/', '/b/']", "@as []") read into
// its items; nothing when the text is not such an array.
std::optional<std::vector<std::string>> ParseStringArray(std::string_view text);
// The items written as a GVariant text array ("@as []" when empty).
std::string FormatStringArray(const std::vector<std::string>& items);
// A GVariant text string: single quotes, with \ and ' escaped.
std::string QuoteString(std::string_view text);

inline constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
inline constexpr const char* kCustomKeybindingsKey = "custom-keybindings";
inline constexpr const char* kCustomKeybindingSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
inline constexpr const char* kOurKeybindingPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/velmarind/";
inline constexpr const char* kDefaultBinding = "<Shift>grave";

class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  // The key's value as GVariant text; nothing when it cannot be read.
  virtual std::optional<std::string> Get(const std::string& schema, const std::string& key) = 0;
  // schema may carry a path ("schema:/path/"); value is GVariant text.
  virtual bool Set(const std::string& schema, const std::string& key, const std::string& value) = 0;
};

enum class ShortcutResult { Added, AlreadyThere, Failed };

// Adds the custom keybinding that runs `command` on Shift + the key below
// Esc, unless the list holds ours already (the user may have changed its
// key: it is left as it is). The entry is written before the list names it,
// so that the desktop never lists a path without a command.
ShortcutResult AddGnomeToggleShortcut(ISettingsStore& store, const std::string& command);

// True when GNOME's list of custom keybindings names ours (added at an
// earlier start and not removed in GNOME's settings since); false also when
// the list cannot be read.
bool GnomeToggleShortcutListed(ISettingsStore& store);

// The command line for the shortcut: the executable quoted for the desktop's
// command parser when it needs it, then --toggle.
std::string ToggleCommandFor(const std::string& executable);

}  // namespace velmarind
