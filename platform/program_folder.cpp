/*
 * Chooses where the program keeps its data and fills a per-user folder from the shipped one.
 * ChooseProgramFolder takes the executable's own folder when its dat can be written, else one
 * under the data home, which PrepareProgramFolder fills. For that it compares the hash of the
 * shipped file, the hash of the user's copy and the record of earlier starts; DecideShippedFile
 * picks the step, and the caller carries it out and updates the record. The record is written
 * before Velmarind.ini, because the presence of that file ends the first start.
 */
#include "platform/program_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "core/codec.h"
#include "core/files.h"
#include "core/sha256.h"

#ifndef VELMARIND_SHIPPED_FROM_BIN
// Relative to the executable's folder: from /usr/bin it leads to /usr/share/velmarind. A build can
// define another path.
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
  // A relative HOME would make the folder depend on the working directory, so it is passed over
  // for the password database. The result is empty when neither gives an absolute path.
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
  // An empty home is returned as it is; joined with the fallback it would become a relative path
  // such as ".config".
  return home.empty() ? home : home / fallback;
}

}  // namespace

// Makes the missing parents first, by recursion that ends at an existing folder or where
// parent_path gives the path itself, as for "/". Only folders made here get mode 0700; existing
// ones keep theirs.
bool MakePrivateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  if (IsFolder(folder)) return true;
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !MakePrivateFolders(parent)) return false;
  // mkdir also fails when another process made the folder since the test above, hence the second
  // look.
  return ::mkdir(folder.c_str(), 0700) == 0 || IsFolder(folder);
}

std::filesystem::path ProgramFolder::Dat() const { return root / "dat"; }

std::filesystem::path ProgramFolder::DatFile(const std::filesystem::path& name) const { return Dat() / name; }

std::filesystem::path ProgramFolder::PictureFolder(std::string_view name) const {
  const std::filesystem::path own = root / name;
  // A per-user folder falls back to the shipped pictures only while the user has no folder of that
  // name. The path returned need not exist.
  if (!PerUser() || IsFolder(own)) return own;
  return shipped / name;
}

std::filesystem::path ExecutableFolder(const std::filesystem::path& exe) {
  std::error_code ec;
  std::filesystem::path full = exe.is_absolute() ? exe : std::filesystem::absolute(exe, ec);
  if (ec) full = exe;
  // The path is tidied as text only, without resolving links: "/opt/a/../b/velmarind" gives
  // "/opt/b".
  return full.lexically_normal().parent_path();
}

bool HasWritableDat(const std::filesystem::path& folder) {
  const std::filesystem::path dat = folder / "dat";
  // Making or renaming a file in a folder takes both write and search permission on it.
  return IsFolder(dat) && ::access(dat.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path UserDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path UserConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path ShippedFolderFor(const std::filesystem::path& exe) {
  const std::filesystem::path folder = ExecutableFolder(exe);
  // A dat folder beside the executable marks a portable copy, which is its own shipped folder,
  // whether or not it can be written.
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
  // ShippedFolderFor gives the executable's folder when dat lies in it, so this holds where a
  // portable copy had to give way to the per-user folder.
  return folder.PerUser() && folder.shipped == ExecutableFolder(exe) && IsFolder(folder.shipped / "dat");
}

std::u16string MovedProgressNotice(const ProgramFolder& folder) {
  return u"程序文件夹中的 dat 文件夹不能写入,已掌握的单词和设置改为保存在:\n" + FromUtf8(folder.Dat().native());
}

std::filesystem::path ShippedRecordPath(const ProgramFolder& folder) { return folder.DatFile("Velmarind.shipped"); }

namespace {

constexpr std::string_view kRecordHead = "# Velmarind: files copied from the shipped data (SHA-256 of the copy as made,\n"
                                         "# of the shipped file last seen) and the shipped levels already offered.\n";

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t tab = line.find('\t');
    // Empty parts are kept, so a file line with an empty hash still has four. There is at least
    // one part even for an empty line, which lets ReadShippedRecord look at parts[0] unchecked.
    parts.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return parts;
    line.remove_prefix(tab + 1);
  }
}

bool IsHash(std::string_view h) {
  // Empty is valid: it stands in the record for a file whose copied hash is not known.
  return h.empty() || (h.size() == 64 && h.find_first_not_of("0123456789abcdef") == std::string_view::npos);
}

// Calls f with each line of text, without its line feed.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    f(text.substr(0, lf));
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
}

// A name that fits on a line of the record.
bool RecordableName(std::string_view name) {
  // A tab or line break in a name would shift the fields or split the line when the record is read
  // back.
  return !name.empty() && name.find_first_of("\t\n\r") == std::string_view::npos;
}

// The hashes of word files that former versions shipped: "<hash> <name>"
// lines as sha256sum writes them.
std::set<std::string> FormerHashes(const std::filesystem::path& file) {
  std::set<std::string> hashes;
  const std::optional<std::string> bytes = ReadWholeFile(file);
  if (!bytes) return hashes;
  ForEachLine(*bytes, [&](std::string_view line) {
    const std::string_view hash = line.substr(0, line.find(' '));
    // The length is tested as well because IsHash accepts an empty string.
    if (hash.size() == 64 && IsHash(hash)) hashes.emplace(hash);
  });
  return hashes;
}

}  // namespace

ShippedRecord ReadShippedRecord(const std::filesystem::path& file) {
  ShippedRecord record;
  uint64_t size = 0;
  const std::optional<std::string> bytes = ReadFileHead(file, kMaxShippedRecordBytes, &size);
  if (!bytes) return record;
  // In a cut text without a line feed, rfind gives npos, npos + 1 wraps to 0 and nothing is read.
  std::string_view text = *bytes;
  // Only whole lines: one cut off at the bound is not read.
  if (size > text.size()) text = text.substr(0, text.rfind('\n') + 1);
  ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string_view> parts = SplitTabs(line);
    // Lines of another form, the "#" head among them, are skipped. Of two file lines for one name
    // the later counts.
    if (parts[0] == "file" && parts.size() == 4 && RecordableName(parts[1]) && IsHash(parts[2]) && IsHash(parts[3])) {
      record.files[std::string(parts[1])] = {std::string(parts[2]), std::string(parts[3])};
    } else if (parts[0] == "level" && parts.size() == 2 && RecordableName(parts[1])) {
      record.levels.emplace(parts[1]);
    } else if (line == "unprepared") {
      record.unprepared = true;
    }
  });
  return record;
}

bool WriteShippedRecord(const std::filesystem::path& file, const ShippedRecord& record) {
  std::string text(kRecordHead);
  for (const auto& [name, f] : record.files) {
    if (RecordableName(name)) text += "file\t" + name + "\t" + f.copied + "\t" + f.shipped + "\n";
  }
  for (const std::string& name : record.levels) {
    if (RecordableName(name)) text += "level\t" + name + "\n";
  }
  if (record.unprepared) text += "unprepared\n";
  return WriteFileAtomically(file, text);
}

// Example: the record has copied A and shipped A, and B is shipped now. A copy that is still A is
// replaced; a copy changed to C is kept and told about. The caller then records B as shipped, so
// the next start finds no new version and stays quiet.
ShippedDecision DecideShippedFile(const ShippedFileFacts& f,
                                  const std::function<bool(std::string_view hash)>& formerlyShipped) {
  // A changed copy is told once for each new shipped version.
  const bool newVersion = !f.firstStart && (f.known == nullptr || f.known->shipped != f.shippedHash);
  if (!f.present) {
    // Never given, or new in this version: copied. Given and then removed
    // by the user: left removed.
    if (f.firstStart || f.known == nullptr) return {ShippedStep::kCopy, !f.firstStart};
    return {ShippedStep::kLeaveRemoved, false};
  }
  // A link is the user's own arrangement, and what it points to is not
  // this folder's to write.
  if (f.link) return {ShippedStep::kKeep, newVersion};
  // Tested before untouched, so a copy that already equals the shipped file is adopted without a
  // write or a notice.
  if (f.ownHash == f.shippedHash) return {ShippedStep::kSame, false};
  // Untouched: still as it was copied, or (given by a version that kept no
  // record) a file some version shipped.
  const bool untouched = f.known != nullptr ? !f.known->copied.empty() && f.known->copied == f.ownHash
                                            : formerlyShipped && formerlyShipped(f.ownHash);
  if (untouched) return {ShippedStep::kReplace, true};
  return {ShippedStep::kKeep, newVersion};
}

namespace {

// The regular files of a shipped folder (links followed), sorted by name;
// false when it cannot be listed to the end.
bool ListShippedFiles(const std::filesystem::path& dir, std::vector<std::filesystem::path>* files) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    std::error_code typeEc;
    // A separate error code, so an entry whose type cannot be read is passed over without failing
    // the whole listing.
    if (it->is_regular_file(typeEc)) files->push_back(it->path());
  }
  std::sort(files->begin(), files->end());
  // A failed increment turns the iterator into the end one and leaves the loop, so the error has
  // to be tested here too.
  return !ec;
}

}  // namespace

// False means that something could not be read or written; a single failing file does not stop the
// others. changes may be null, and is left untouched by the two early returns below.
bool PrepareProgramFolder(const ProgramFolder& folder, ShippedChanges* changes) {
  if (!folder.PerUser()) return true;
  if (folder.root.empty() || !MakePrivateFolders(folder.Dat())) return false;
  std::error_code ec;
  const std::filesystem::path recordPath = ShippedRecordPath(folder);
  const ShippedRecord before = ReadShippedRecord(recordPath);
  // The unprepared mark keeps the first start open even if a settings file has appeared since the
  // start that could not list the shipped files.
  const bool firstStart = before.unprepared || !std::filesystem::exists(folder.DatFile("Velmarind.ini"), ec);
  ShippedChanges done;
  std::vector<std::filesystem::path> shipped;
  if (!ListShippedFiles(folder.shipped / "dat", &shipped)) {
    // Nothing to fill the folder from: a first start runs on the built-in
    // settings, says so once, and leaves the filling to the next start.
    if (firstStart) {
      ShippedRecord marked = before;
      marked.unprepared = true;
      if (!before.unprepared) done.unreadable = folder.shipped / "dat";
      if (marked != before) (void)WriteShippedRecord(recordPath, marked);
    }
    if (changes != nullptr) *changes = std::move(done);
    return false;
  }
  // Starting from the old record keeps its levels and the entries of files that are no longer
  // shipped.
  ShippedRecord record = before;
  record.unprepared = false;
  std::set<std::string> former;
  bool formerRead = false;
  const auto formerlyShipped = [&](std::string_view hash) {
    // Read when first needed and at most once, even if the list is missing: only a copy without a
    // record entry leads here.
    if (!formerRead) former = FormerHashes(folder.shipped / "former-lists.sha256");
    formerRead = true;
    return former.count(std::string(hash)) != 0;
  };
  bool ok = true;
  for (const std::filesystem::path& from : shipped) {
    const std::string name = from.filename().string();
    // The settings file last: its presence marks a finished first start.
    if (name == "Velmarind.ini" || !RecordableName(name)) continue;
    const std::optional<std::string> bytes = ReadWholeFile(from);
    if (!bytes) {
      // The old entry stays in the record, so the next start judges this file afresh.
      ok = false;
      continue;
    }
    const std::string shippedHash = Sha256Hex(*bytes);
    const std::filesystem::path to = folder.DatFile(name);
    const auto known = before.files.find(name);
    ShippedFileFacts facts;
    facts.firstStart = firstStart;
    // Points into before, which the loop leaves alone, so the old entry can still be read while
    // record.files changes.
    facts.known = known == before.files.end() ? nullptr : &known->second;
    facts.shippedHash = shippedHash;
    std::error_code typeEc;
    // Looks at the link itself, so a link that leads nowhere still counts as present and is not
    // written over.
    const std::filesystem::file_status st = std::filesystem::symlink_status(to, typeEc);
    facts.present = std::filesystem::exists(st);
    facts.link = std::filesystem::is_symlink(st);
    std::string ownHash;
    if (facts.present && !facts.link) {
      const std::optional<std::string> own = ReadWholeFile(to);
      if (!own) {
        ok = false;
        continue;
      }
      ownHash = Sha256Hex(*own);
      facts.ownHash = ownHash;
    }
    const ShippedDecision decision = DecideShippedFile(facts, formerlyShipped);
    switch (decision.step) {
      case ShippedStep::kCopy:
      case ShippedStep::kReplace:
        // On failure continue goes on with the next file and skips the record, which must not
        // claim a copy that was never made.
        if (!WriteFileAtomically(to, *bytes)) {
          ok = false;
          continue;
        }
        record.files[name] = {shippedHash, shippedHash};
        if (decision.tell) (decision.step == ShippedStep::kCopy ? done.added : done.updated).push_back(name);
        break;
      case ShippedStep::kLeaveRemoved:
        // This step needs a known entry, so only its shipped hash changes and the copied one
        // remains.
        record.files[name].shipped = shippedHash;
        break;
      case ShippedStep::kSame:
        record.files[name] = {shippedHash, shippedHash};
        break;
      case ShippedStep::kKeep:
        if (decision.tell) (facts.link ? done.linked : done.kept).push_back(name);
        // The old copied hash is kept: if the user later puts that copy back, it counts as
        // untouched again. Without an entry it stays empty, and the file is taken as the user's
        // own until it equals a shipped one.
        record.files[name] = {facts.known != nullptr ? facts.known->copied : std::string(), shippedHash};
        break;
    }
  }
  // The record before the settings file: a start cut short after it finds
  // the copies as made and adopts them.
  if (record != before && !WriteShippedRecord(recordPath, record)) ok = false;
  if (firstStart) {
    const std::filesystem::path ini = folder.shipped / "dat" / "Velmarind.ini";
    if (const std::optional<std::string> bytes = ReadWholeFile(ini)) {
      // The write stands left of && so that an earlier failure does not skip it. A file that
      // failed above and is still missing has no entry then, and the next start copies it as an
      // added one.
      ok = WriteFileAtomically(folder.DatFile("Velmarind.ini"), *bytes) && ok;
    } else if (std::filesystem::exists(ini, ec)) {
      // A shipped folder without a settings file is no failure; one that exists but cannot be read
      // is.
      ok = false;
    }
  }
  if (changes != nullptr) *changes = std::move(done);
  return ok;
}

}  // namespace velmarind
