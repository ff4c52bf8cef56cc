#include "platform/program_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/codec.h"
#include "core/files.h"

#ifndef VELMARIND_SHIPPED_FROM_BIN
#define VELMARIND_SHIPPED_FROM_BIN "../share/velmarind"
#endif

namespace velmarind {

namespace {

bool IsFolder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

// $<name> when it is an absolute path, else <home>/<fallback>.
std::filesystem::path XdgFolder(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return value;
  const std::filesystem::path home = HomeFolder();
  return home.empty() ? home : home / fallback;
}

}  // namespace

bool MakePrivateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  if (IsFolder(folder)) return true;
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !MakePrivateFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || IsFolder(folder);
}

std::filesystem::path ProgramFolder::Dat() const { return root / "dat"; }

std::filesystem::path ProgramFolder::DatFile(const std::filesystem::path& name) const { return Dat() / name; }

std::filesystem::path ProgramFolder::PictureFolder(std::string_view name) const {
  const std::filesystem::path own = root / name;
  if (!PerUser() || IsFolder(own)) return own;
  return shipped / name;
}

std::filesystem::path ExecutableFolder(const std::filesystem::path& exe) {
  std::error_code ec;
  std::filesystem::path full = exe.is_absolute() ? exe : std::filesystem::absolute(exe, ec);
  if (ec) full = exe;
  return full.lexically_normal().parent_path();
}

bool HasWritableDat(const std::filesystem::path& folder) {
  const std::filesystem::path dat = folder / "dat";
  return IsFolder(dat) && ::access(dat.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path UserDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path UserConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path ShippedFolderFor(const std::filesystem::path& exe) {
  const std::filesystem::path folder = ExecutableFolder(exe);
  if (IsFolder(folder / "dat")) return folder;
  return (folder / VELMARIND_SHIPPED_FROM_BIN).lexically_normal();
}

ProgramFolder ChooseProgramFolder(const std::filesystem::path& exe, const std::filesystem::path& dataHome) {
  const std::filesystem::path folder = ExecutableFolder(exe);
  // Without a home folder there is no better place than the executable's
  // own (whatever cannot be written there is not saved).
  if (HasWritableDat(folder) || dataHome.empty()) return ProgramFolder{folder, {}};
  return ProgramFolder{dataHome / "velmarind", ShippedFolderFor(exe)};
}

ProgramFolder ChooseProgramFolder(const std::filesystem::path& exe) {
  return ChooseProgramFolder(exe, UserDataHome());
}

bool ReplacesReadOnlyPortable(const ProgramFolder& folder, const std::filesystem::path& exe) {
  return folder.PerUser() && folder.shipped == ExecutableFolder(exe) && IsFolder(folder.shipped / "dat");
}

std::u16string MovedProgressNotice(const ProgramFolder& folder) {
  return u"程序文件夹中的 dat 文件夹不能写入,已掌握的单词和设置改为保存在:\n" + FromUtf8(folder.Dat().native());
}

bool PrepareProgramFolder(const ProgramFolder& folder) {
  if (!folder.PerUser()) return true;
  if (folder.root.empty() || !MakePrivateFolders(folder.Dat())) return false;
  std::error_code ec;
  if (std::filesystem::exists(folder.DatFile("Velmarind.ini"), ec)) return true;
  bool ok = true;
  std::filesystem::directory_iterator it(folder.shipped / "dat", ec);
  if (ec) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    const std::filesystem::path to = folder.DatFile(it->path().filename());
    if (std::filesystem::exists(to, typeEc)) continue;
    // The settings file last: its presence marks a finished first start.
    if (it->path().filename() == "Velmarind.ini") continue;
    const std::optional<std::string> bytes = ReadWholeFile(it->path());
    ok = bytes && WriteFileAtomically(to, *bytes) && ok;
  }
  const std::filesystem::path ini = folder.shipped / "dat" / "Velmarind.ini";
  if (const std::optional<std::string> bytes = ReadWholeFile(ini)) {
    ok = WriteFileAtomically(folder.DatFile("Velmarind.ini"), *bytes) && ok;
  } else if (std::filesystem::exists(ini, ec)) {
    ok = false;
  }
  return ok;
}

}  // namespace velmarind
