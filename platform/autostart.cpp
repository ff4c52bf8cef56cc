#include "platform/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/codec.h"
#include "core/files.h"
#include "platform/program_folder.h"

namespace velmarind {

std::filesystem::path MachineConfigDir() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  if (dirs != nullptr) {
    std::string_view rest(dirs);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      std::string_view item = rest.substr(0, colon);
      // Relative entries are invalid and skipped.
      if (!item.empty() && item.front() == '/') return std::filesystem::path(std::string(item));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return "/etc/xdg";
}

std::filesystem::path AutostartEntryPath(const std::filesystem::path& configDir) {
  return configDir / "autostart" / "Velmarind.desktop";
}

std::optional<std::string> QuoteExecArgument(std::string_view arg) {
  if (!IsValidUtf8(arg)) return std::nullopt;
  std::string out = "\"";
  for (char c : arg) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return std::nullopt;
    switch (c) {
      case '"':
      case '`':
      case '$':
        // Backslash of the quoting, doubled by the string escapes.
        out += "\\\\";
        out += c;
        break;
      case '\\':
        out += "\\\\\\\\";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

namespace {

// A string value of a desktop entry: only the backslash needs its escape
// (control characters were refused with the Exec value).
std::string EscapeStringValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> AutostartEntryText(const std::filesystem::path& exe) {
  std::optional<std::string> quoted = QuoteExecArgument(exe.native());
  if (!quoted) return std::nullopt;
  // TryExec: once the program is removed, the session skips the entry
  // instead of failing to start it at every log-on.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velmarind\n"
         "TryExec=" + EscapeStringValue(exe.native()) + "\n"
         "Exec=" + *quoted + "\n";
}

namespace {

// False, with what failed told when asked.
bool Failed(AutostartFailure* failure, const std::filesystem::path& path, int error) {
  if (failure != nullptr) *failure = {path, error};
  return false;
}

// Whether this user may write the entry in configDir at all: its autostart
// folder (or, while there is none, the config folder), or the entry itself.
// The machine-wide folder, which belongs to root, is passed over without a
// write that could only fail.
bool MayWriteEntry(const std::filesystem::path& configDir) {
  const std::filesystem::path folder = configDir / "autostart";
  if (::access(folder.c_str(), W_OK) == 0) return true;
  if (errno == ENOENT && ::access(configDir.c_str(), W_OK) == 0) return true;
  return ::access(AutostartEntryPath(configDir).c_str(), W_OK) == 0;
}

// Writes an entry's text into <configDir>/autostart, making that folder when
// missing (and taking it away again when the write fails).
bool WriteEntryText(const std::filesystem::path& configDir, const std::string& text, AutostartFailure* failure) {
  const std::filesystem::path entry = AutostartEntryPath(configDir);
  const std::filesystem::path folder = configDir / "autostart";
  bool madeFolder = false;
  if (::mkdir(folder.c_str(), 0755) == 0) {
    madeFolder = true;
  } else if (errno != EEXIST) {
    return Failed(failure, folder, errno);
  }
  if (!WriteFileAtomically(entry, text)) {
    const int error = errno;
    if (madeFolder) ::rmdir(folder.c_str());
    return Failed(failure, entry, error);
  }
  // Every user's session reads it, whatever our umask.
  ::chmod(entry.c_str(), 0644);
  return true;
}

// The user's own config folder, made when missing; empty (with the failure
// told) when there is none to be had.
std::filesystem::path OwnConfigFolder(AutostartFailure* failure) {
  const std::filesystem::path own = UserConfigHome();
  if (own.empty()) {
    Failed(failure, "(no home folder)", ENOENT);
    return {};
  }
  // EEXIST: something other than a folder is in its place.
  if (!MakePrivateFolders(own)) {
    Failed(failure, own, errno == EEXIST ? ENOTDIR : errno);
    return {};
  }
  return own;
}

}  // namespace

bool WriteAutostartEntry(const std::filesystem::path& configDir, const std::filesystem::path& exe,
                         AutostartFailure* failure) {
  const std::filesystem::path entry = AutostartEntryPath(configDir);
  if (exe.empty() || configDir.empty()) return Failed(failure, entry, EINVAL);
  std::error_code ec;
  const std::filesystem::path full = exe.is_absolute() ? exe : std::filesystem::absolute(exe, ec);
  if (ec) return Failed(failure, exe, ec.value());
  std::optional<std::string> text = AutostartEntryText(full);
  if (!text) return Failed(failure, full, EILSEQ);
  return WriteEntryText(configDir, *text, failure);
}

bool WriteAutostartEntry(const std::filesystem::path& exe, AutostartFailure* failure) {
  const std::filesystem::path machine = MachineConfigDir();
  if (MayWriteEntry(machine) && WriteAutostartEntry(machine, exe, failure)) return true;
  // Every normal user: the machine-wide folder belongs to root.
  const std::filesystem::path own = OwnConfigFolder(failure);
  return !own.empty() && WriteAutostartEntry(own, exe, failure);
}

bool RemoveAutostartEntry(const std::filesystem::path& configDir, AutostartFailure* failure) {
  const std::filesystem::path entry = AutostartEntryPath(configDir);
  if (configDir.empty()) return Failed(failure, entry, EINVAL);
  if (::unlink(entry.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return true;
  return Failed(failure, entry, errno);
}

bool RemoveAutostartEntry(AutostartFailure* failure) {
  const bool machineGone = RemoveAutostartEntry(MachineConfigDir(), failure);
  const std::filesystem::path own = UserConfigHome();
  const bool ownGone = own.empty() || RemoveAutostartEntry(own, failure);
  return machineGone && ownGone;
}

std::string HiddenAutostartEntryText() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velmarind\n"
         "Hidden=true\n";
}

AutostartOff TurnOffAutostart(AutostartFailure* failure) {
  AutostartFailure machine;
  if (RemoveAutostartEntry(MachineConfigDir(), &machine)) {
    const std::filesystem::path own = UserConfigHome();
    return own.empty() || RemoveAutostartEntry(own, failure) ? AutostartOff::kOff : AutostartOff::kStillOn;
  }
  // The session reads the user's entry in place of the machine-wide one of
  // the same name: a hidden one keeps the program from starting for him.
  if (failure != nullptr) *failure = machine;
  AutostartFailure ignored;
  const std::filesystem::path own = OwnConfigFolder(&ignored);
  if (own.empty() || !WriteEntryText(own, HiddenAutostartEntryText(), &ignored)) return AutostartOff::kStillOn;
  return AutostartOff::kHiddenForUser;
}

}  // namespace velmarind
