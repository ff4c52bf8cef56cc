// Run at log-on: an XDG autostart entry Velmarind.desktop whose Exec line
// starts the executable by its full path. The machine-wide one,
// <first folder of $XDG_CONFIG_DIRS, default /etc/xdg>/autostart, where it
// can be written (root); otherwise the user's own,
// <$XDG_CONFIG_HOME, default ~/.config>/autostart, which the session reads
// in place of a machine-wide entry of the same name. The functions with a
// config folder work on that folder only and give false without the rights
// to change it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmarind {

// The first absolute folder listed in $XDG_CONFIG_DIRS, else /etc/xdg.
std::filesystem::path MachineConfigDir();

// <configDir>/autostart/Velmarind.desktop
std::filesystem::path AutostartEntryPath(const std::filesystem::path& configDir);

// One argument of a desktop entry's Exec key, always in double quotes with
// '"', '`', '$' and '\' escaped, then with the string escapes of the file
// (every '\' doubled) and '%' written as "%%", so that no character of the
// argument can split it or start a field code. Nothing for text that is
// not UTF-8 or holds control characters: such a path is not written.
std::optional<std::string> QuoteExecArgument(std::string_view arg);

// The whole entry for an executable; nothing when its path cannot be
// written safely.
std::optional<std::string> AutostartEntryText(const std::filesystem::path& exe);

// What writing or removing an entry could not do: the file (or the folder
// that could not be made) and errno; EILSEQ for an executable path that no
// entry can hold safely.
struct AutostartFailure {
  std::filesystem::path path;
  int error = 0;
};

// Writes (or rewrites) the entry through a temporary file and a rename.
// A relative executable path is made absolute first. The autostart folder
// is made when missing (the config folder itself must exist, except the
// user's own, which is made too). The one-argument form writes the
// machine-wide entry when it can (a machine-wide folder this user may not
// write is passed over untried), else the user's; false when neither could
// be written. On failure *failure (when given) tells the last write tried.
[[nodiscard]] bool WriteAutostartEntry(const std::filesystem::path& exe, AutostartFailure* failure = nullptr);
[[nodiscard]] bool WriteAutostartEntry(const std::filesystem::path& configDir, const std::filesystem::path& exe,
                                       AutostartFailure* failure = nullptr);

// Removes the entry. True when it is gone afterwards, also when there was
// none; false when it is there and cannot be removed. The no-argument form
// removes both the machine-wide entry (where this user may) and the user's;
// true when both are gone. On failure *failure (when given) tells the
// entry that stayed (the user's when both did).
[[nodiscard]] bool RemoveAutostartEntry(AutostartFailure* failure = nullptr);
[[nodiscard]] bool RemoveAutostartEntry(const std::filesystem::path& configDir, AutostartFailure* failure = nullptr);

// The entry that keeps a machine-wide entry of the same name from starting
// the program in this user's session (Hidden=true).
std::string HiddenAutostartEntryText();

// What turning run at log-on off achieved.
enum class AutostartOff {
  kOff,            // no entry starts the program for this user any more
  kHiddenForUser,  // a machine-wide entry stays (not this user's to
                   // remove); the user's own hidden entry overrides it
  kStillOn,        // an entry stays that nothing could override
};

// Turns run at log-on off for this user: RemoveAutostartEntry, and where
// the machine-wide entry stays, a hidden entry of the user's own in its
// place. Unless kOff, *failure (when given) tells the entry that stays (the
// machine-wide one when that is it) and why it could not be removed.
AutostartOff TurnOffAutostart(AutostartFailure* failure = nullptr);

}  // namespace velmarind
