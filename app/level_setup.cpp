/*
 * Adds levels at the end of a settings file's [Word] list and brings a program folder up to date
 * with the shipped data at a start. A level with a new word file passes through AddLevelWith,
 * which checks first, then writes the file, sets old progress aside and lists the level last,
 * undoing the earlier steps on a refusal. UpdateFromShipped runs the start's steps in a fixed
 * order and gathers a ShippedUpdate, which ShippedUpdateNotice turns into text. The settings file
 * and the shipped record on disk carry the state from one call to the next.
 */
#include "app/level_setup.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include <charconv>

#include "core/codec.h"
#include "core/files.h"
#include "words/progress.h"

#ifndef VELMARIND_VERSION
// VersionBefore reads a word as 0, so a build with this fallback ranks before any version that has
// a nonzero number.
#define VELMARIND_VERSION "unknown"
#endif

namespace velmarind {

namespace {

constexpr char16_t kWord[] = u"Word";
constexpr size_t kMaxNameUnits = 255;

// A value must fit on one line of the settings file, so line breaks and NUL are refused. The
// length counts UTF-16 units: a character outside the BMP takes two of the 255.
bool FitsAKey(TextView value) {
  return !value.empty() && value.size() <= kMaxNameUnits && TrimView(value) == value &&
         value.find_first_of(u"\r\n") == TextView::npos && value.find(char16_t(0)) == TextView::npos;
}

}  // namespace

std::vector<ListedLevel> ListedLevels(const CProfile& settings) {
  std::vector<ListedLevel> levels;
  // A Count of -3 lists nothing, and one above kMaxLevels is cut to it.
  const int count = std::clamp<int32_t>(settings.GetInt(kWord, u"Count", 0), 0, kMaxLevels);
  for (int n = 1; n <= count; ++n) {
    // No number is skipped, even when its texts are empty, so the level at index i is always
    // number i + 1.
    levels.push_back({n, settings.GetString(kWord, FormatInts(u"WA%d", {n}), u"", kMaxNameUnits + 1),
                      settings.GetString(kWord, FormatInts(u"WB%d", {n}), u"", kMaxNameUnits + 1)});
  }
  return levels;
}

// The file is looked up before the list is tested for room, so a listed file gives kAlreadyListed
// even in a full list. number gets the existing level's number then, count + 1 for kAdded, and is
// left alone otherwise. A name in use is not refused here; AddLevelWith does that.
AddLevelResult CheckNewLevel(const CProfile& settings, TextView name, TextView file, int* number) {
  if (!FitsAKey(name)) return AddLevelResult::kBadName;
  if (!FitsAKey(file) || file.find(u'/') != TextView::npos) return AddLevelResult::kBadFile;
  const int32_t count = std::max<int32_t>(settings.GetInt(kWord, u"Count", 0), 0);
  for (const ListedLevel& level : ListedLevels(settings)) {
    if (level.file == file) {
      if (number != nullptr) *number = level.number;
      return AddLevelResult::kAlreadyListed;
    }
  }
  if (count >= kMaxLevels) return AddLevelResult::kFull;
  if (number != nullptr) *number = count + 1;
  return AddLevelResult::kAdded;
}

// With Count at 4 this writes WA5, WB5 and then Count = 5. The first failed write ends the chain,
// so Count stays 4 and the next append writes the same two keys again.
AddLevelResult AppendLevel(const CProfile& settings, TextView name, TextView file, int* number) {
  int n = 0;
  if (const AddLevelResult r = CheckNewLevel(settings, name, file, &n); r != AddLevelResult::kAdded) {
    if (number != nullptr && r == AddLevelResult::kAlreadyListed) *number = n;
    return r;
  }
  // Count last: until it is written the new keys are beyond the list.
  if (!settings.WriteString(kWord, FormatInts(u"WA%d", {n}), name) ||
      !settings.WriteString(kWord, FormatInts(u"WB%d", {n}), file) || !settings.WriteInt(kWord, u"Count", n)) {
    return AddLevelResult::kWriteFailed;
  }
  if (number != nullptr) *number = n;
  return AddLevelResult::kAdded;
}

namespace {

// The word file from bytes (a file of the name already there is kept when
// it holds them) or from produce (written in pieces; a file already there
// is refused).
NewLevelResult AddLevelWith(const ProgramFolder& folder, const CProfile& settings, TextView name, TextView file,
                            const std::string_view* bytes, const PieceProducer* produce, NewLevel* added,
                            const AppendLevelFn& append) {
  // Every check down to kFull comes before the first write, so these returns have nothing to undo.
  if (!FitsAKey(name)) return NewLevelResult::kBadName;
  // "." and ".." name folders, not a file in dat.
  if (!FitsAKey(file) || file.find(u'/') != TextView::npos || file == u"." || file == u"..") {
    return NewLevelResult::kBadFile;
  }
  const std::vector<ListedLevel> levels = ListedLevels(settings);
  for (const ListedLevel& level : levels) {
    if (level.name == name) return NewLevelResult::kNameUsed;
    if (level.file == file) return NewLevelResult::kFileUsed;
  }
  if (std::max<int32_t>(settings.GetInt(kWord, u"Count", 0), 0) >= kMaxLevels) return NewLevelResult::kFull;
  const std::filesystem::path to = folder.DatFile(ToUtf8(file));
  std::error_code ec;
  bool wrote = false;
  if (std::filesystem::exists(to, ec)) {
    // With produce there are no bytes to compare, so there stays empty and any existing file is
    // refused.
    const std::optional<std::string> there = bytes != nullptr ? ReadWholeFile(to) : std::nullopt;
    if (!there || *there != *bytes) return NewLevelResult::kFileExists;
  } else {
    if (!(bytes != nullptr ? WriteFileAtomically(to, *bytes) : WriteFileAtomicallyInPieces(to, *produce))) {
      return NewLevelResult::kWriteFailed;
    }
    // Stays false for a file that was already there with the same bytes, so undo never removes a
    // file this call did not write.
    wrote = true;
  }
  // Count is read again: the level's number is the one AppendLevel gives.
  const int n = std::max<int32_t>(settings.GetInt(kWord, u"Count", 0), 0) + 1;
  NewLevel result;
  // Progress files count from 0 and levels from 1: level 5 uses index 4.
  const std::filesystem::path progress = ProgressFilePath(n - 1, folder.root);
  std::filesystem::path aside = progress;
  aside += ".old";
  // Reads wrote and result when it is called, so it takes back just the steps done by then. Its
  // own errors are ignored; the caller returns the reason for the refusal.
  auto undo = [&] {
    if (wrote) std::filesystem::remove(to, ec);
    if (result.progressSetAside) std::filesystem::rename(aside, progress, ec);
  };
  if (std::filesystem::exists(progress, ec)) {
    // Renamed and not deleted, so that undo can put it back.
    std::filesystem::rename(progress, aside, ec);
    if (ec) {
      undo();
      return NewLevelResult::kWriteFailed;
    }
    result.progressSetAside = true;
  }
  int number = 0;
  // Listing comes last because it makes the level visible. Each refusal calls undo before it
  // returns; kAlreadyListed can still come up if the list changed after the check above.
  switch (append ? append(name, file, &number) : AppendLevel(settings, name, file, &number)) {
    case AddLevelResult::kAdded: break;
    case AddLevelResult::kBadName: undo(); return NewLevelResult::kBadName;
    case AddLevelResult::kBadFile: undo(); return NewLevelResult::kBadFile;
    case AddLevelResult::kAlreadyListed: undo(); return NewLevelResult::kFileUsed;
    case AddLevelResult::kFull: undo(); return NewLevelResult::kFull;
    case AddLevelResult::kWriteFailed: undo(); return NewLevelResult::kWriteFailed;
  }
  result.number = number;
  if (added != nullptr) *added = result;
  return NewLevelResult::kAdded;
}

}  // namespace

// The address of bytes is never null, so an empty word file still counts as given bytes.
NewLevelResult AddLevelWithFile(const ProgramFolder& folder, const CProfile& settings, TextView name, TextView file,
                                std::string_view bytes, NewLevel* added, const AppendLevelFn& append) {
  return AddLevelWith(folder, settings, name, file, &bytes, nullptr, added, append);
}

NewLevelResult AddLevelWithFile(const ProgramFolder& folder, const CProfile& settings, TextView name, TextView file,
                                const PieceProducer& produce, NewLevel* added, const AppendLevelFn& append) {
  return AddLevelWith(folder, settings, name, file, nullptr, &produce, added, append);
}

Text FreeWordFileName(const ProgramFolder& folder, const CProfile& settings, TextView stem) {
  // 200 units leave room for a "-<n>.txt" ending within the 255 that FitsAKey allows.
  Text base(stem.substr(0, 200));
  for (char16_t& c : base) {
    if (c == u'/' || c == u'\\' || c < 0x20) c = u'_';
  }
  if (TrimView(base).empty() || base == u"." || base == u"..") base = u"imported";
  std::set<Text> listed;
  for (const ListedLevel& level : ListedLevels(settings)) listed.insert(level.file);
  // For the stem "words" this tries words.txt, words-2.txt, words-3.txt and so on. The name is not
  // reserved: AddLevelWith checks it again.
  for (int n = 1;; ++n) {
    Text name = base;
    if (n > 1) name += FromUtf8("-" + std::to_string(n));
    name += u".txt";
    std::error_code ec;
    if (listed.count(name) == 0 && !std::filesystem::exists(folder.DatFile(ToUtf8(name)), ec)) return name;
  }
}

// The limits 255 and 256 are written out in these sentences and must change together with
// kMaxNameUnits and kMaxLevels.
Text NewLevelProblem(NewLevelResult result, TextView name, TextView file) {
  switch (result) {
    case NewLevelResult::kAdded: return Text();
    case NewLevelResult::kBadName: return u"级别名称须为 1 到 255 个字符, 不含换行, 首尾不留空格。";
    case NewLevelResult::kBadFile: return u"词表文件名须为 1 到 255 个字符, 不含 \"/\"。";
    case NewLevelResult::kNameUsed: return u"已有名为\"" + Text(name) + u"\"的级别, 请换一个名称。";
    case NewLevelResult::kFileUsed: return u"词表文件 " + Text(file) + u" 已属于另一个级别, 请换一个名称。";
    case NewLevelResult::kFileExists: return u"dat 文件夹中已有内容不同的 " + Text(file) + u", 请换一个名称。";
    case NewLevelResult::kFull: return u"级别列表已满 (最多 256 个级别)。";
    case NewLevelResult::kWriteFailed: break;
  }
  return u"无法写入词表或设置文件 (磁盘已满或没有写入权限?), 什么都没有改变。";
}

bool AddShippedLevels(const ProgramFolder& folder, std::vector<Text>* added) {
  if (!folder.PerUser()) return true;
  const std::filesystem::path recordPath = ShippedRecordPath(folder);
  ShippedRecord record = ReadShippedRecord(recordPath);
  // The levels come with the shipped settings file, at the start that fills
  // the folder.
  if (record.unprepared) return true;
  // Kept to compare with at the end, so a start that offers nothing new does not write the record.
  const ShippedRecord before = record;
  const CProfile shipped(folder.shipped / "dat" / "Velmarind.ini");
  const CProfile own(folder.DatFile("Velmarind.ini"));
  std::set<Text> listed;
  for (const ListedLevel& level : ListedLevels(own)) listed.insert(level.file);
  bool ok = true;
  for (const ListedLevel& level : ListedLevels(shipped)) {
    const std::string key = ToUtf8(level.file);
    if (level.file.empty() || record.levels.count(key) != 0) continue;
    if (listed.count(level.file) == 0) {
      const AddLevelResult r = AppendLevel(own, level.name, level.file);
      if (r == AddLevelResult::kWriteFailed) {
        ok = false;
        continue;  // offered again at the next start
      }
      if (r == AddLevelResult::kAdded) {
        listed.insert(level.file);
        if (added != nullptr) added->push_back(level.name);
      }
    }
    // Reached after every outcome but a failed write, also when the user already lists the file.
    record.levels.insert(key);
  }
  // Written after the levels: if a start is cut short in between, the next one finds them listed
  // and only records them.
  if (record != before && !WriteShippedRecord(recordPath, record)) ok = false;
  return ok;
}

namespace {

// Dotted version numbers compared number by number ("1.10" after "1.9");
// a part that is no number counts as 0.
bool VersionBefore(std::string_view a, std::string_view b) {
  // Cuts the first part off v and returns its number. A side that has run out gives 0, so "1.2"
  // and "1.2.0" are equal; "1.10" against "1.9" is decided by 10 and 9.
  auto next = [](std::string_view& v) {
    uint64_t n = 0;
    const size_t dot = v.find('.');
    const std::string_view part = v.substr(0, dot);
    std::from_chars(part.data(), part.data() + part.size(), n);
    v.remove_prefix(dot == std::string_view::npos ? v.size() : dot + 1);
    return n;
  };
  while (!a.empty() || !b.empty()) {
    const uint64_t x = next(a);
    const uint64_t y = next(b);
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace

std::filesystem::path ProgramVersionPath(const ProgramFolder& folder) { return folder.DatFile("Velmarind.version"); }

bool UpdateFromShipped(const ProgramFolder& folder, ShippedUpdate* update, std::string_view version) {
  ShippedUpdate result;
  // Each later step stands to the left of && ok, so it runs even when an earlier one failed.
  bool ok = PrepareProgramFolder(folder, &result.files);
  ok = AddShippedLevels(folder, &result.levels) && ok;
  // Must follow AddShippedLevels: CarryMovedProgress passes over moves to unlisted levels yet
  // counts their lines as done, so a level appended afterwards would miss its flags.
  ok = CarryMovedProgress(folder, &result.moved) && ok;
  // The version that used the folder last; none: one from before it was kept.
  const std::filesystem::path versionPath = ProgramVersionPath(folder);
  const std::optional<std::string> last = ReadWholeFile(versionPath);
  const std::string lastVersion = last ? last->substr(0, last->find_first_of("\r\n")) : std::string();
  // Without a version file lastVersion is empty and compares as 0, so this is false.
  result.fromLaterVersion = VersionBefore(version, lastVersion);
  if (lastVersion != version && !folder.root.empty() &&
      !WriteFileAtomically(versionPath, std::string(version) + "\n")) {
    ok = false;
  }
  // Read after the appends, so the new levels have their names here too.
  for (const ListedLevel& level : ListedLevels(CProfile(folder.DatFile("Velmarind.ini")))) {
    result.levelNames.emplace(ToUtf8(level.file), level.name);
  }
  if (update != nullptr) *update = std::move(result);
  return ok;
}

bool UpdateFromShipped(const ProgramFolder& folder, ShippedUpdate* update) {
  return UpdateFromShipped(folder, update, VELMARIND_VERSION);
}

Text ShippedUpdateNotice(const ShippedUpdate& update) {
  Text text;
  // Adds nothing for an empty list, and starts a new line only when text already holds something.
  auto line = [&text](const char16_t* what, const std::vector<Text>& items) {
    if (items.empty()) return;
    if (!text.empty()) text += u'\n';
    text += what;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text += u"、";
      text += items[i];
    }
  };
  // The levels among the files, by name.
  auto levels = [&update](const std::vector<std::string>& files) {
    // Files that are no level of the user's list drop out here, so a heading whose files all drop
    // out is not shown.
    std::vector<Text> names;
    for (const std::string& file : files) {
      if (const auto name = update.levelNames.find(file); name != update.levelNames.end()) names.push_back(name->second);
    }
    return names;
  };
  if (!update.files.unreadable.empty()) {
    text += u"无法读取随程序提供的数据: " + FromUtf8(update.files.unreadable.native()) +
            u"\n本次使用内置的默认设置,下次启动时再从中准备程序文件夹。";
  }
  const std::vector<Text> replaced = levels(update.files.updated);
  line(update.fromLaterVersion ? u"词表已换回本版本所带的较早版本: " : u"词表已更新为新版本: ", replaced);
  std::vector<Text> moved;
  for (const CarriedLevel& level : update.moved.levels) {
    moved.push_back(level.name + FormatInts(u" %d 个", {level.entries}));
  }
  if (!replaced.empty() || !moved.empty()) {
    // When entries moved but no list was replaced, this can be the first sentence and then needs
    // no line feed.
    text += text.empty() ? u"已掌握的单词都保留了。" : u"\n已掌握的单词都保留了。";
  }
  line(u"移到别的级别的已掌握单词，记录已随之转入: ", moved);
  line(u"新增级别: ", update.levels);
  // New shipped files that are no level of the user's list (the new
  // levels' own files are told above).
  std::vector<Text> files;
  for (const std::string& file : update.files.added) {
    if (update.levelNames.count(file) == 0) files.push_back(FromUtf8(file));
  }
  line(u"新增文件: ", files);
  line(u"你改过的词表保留不变(未换成本程序所带的版本): ", levels(update.files.kept));
  line(u"链接的词表保留不变(链接所指的文件未写入): ", levels(update.files.linked));
  return text;
}

}  // namespace velmarind
