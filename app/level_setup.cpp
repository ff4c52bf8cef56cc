#include "app/level_setup.h"

#include <algorithm>
#include <optional>
#include <set>

#include <charconv>

#include "core/codec.h"
#include "core/files.h"
#include "words/progress.h"

#ifndef VELMARIND_VERSION
#define VELMARIND_VERSION "unknown"
#endif

namespace velmarind {

namespace {

constexpr char16_t kWord[] = u"Word";
constexpr size_t kMaxNameUnits = 255;

bool FitsAKey(TextView value) {
  return !value.empty() && value.size() <= kMaxNameUnits && TrimView(value) == value &&
         value.find_first_of(u"\r\n") == TextView::npos && value.find(char16_t(0)) == TextView::npos;
}

}  // namespace

std::vector<ListedLevel> ListedLevels(const CProfile& settings) {
  std::vector<ListedLevel> levels;
  const int count = std::clamp<int32_t>(settings.GetInt(kWord, u"Count", 0), 0, kMaxLevels);
  for (int n = 1; n <= count; ++n) {
    levels.push_back({n, settings.GetString(kWord, FormatInts(u"WA%d", {n}), u"", kMaxNameUnits + 1),
                      settings.GetString(kWord, FormatInts(u"WB%d", {n}), u"", kMaxNameUnits + 1)});
  }
  return levels;
}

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

bool AddShippedLevels(const ProgramFolder& folder, std::vector<Text>* added) {
  if (!folder.PerUser()) return true;
  const std::filesystem::path recordPath = ShippedRecordPath(folder);
  ShippedRecord record = ReadShippedRecord(recordPath);
  // The levels come with the shipped settings file, at the start that fills
  // the folder.
  if (record.unprepared) return true;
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
    record.levels.insert(key);
  }
  if (record != before && !WriteShippedRecord(recordPath, record)) ok = false;
  return ok;
}

namespace {

// Dotted version numbers compared number by number ("1.10" after "1.9");
// a part that is no number counts as 0.
bool VersionBefore(std::string_view a, std::string_view b) {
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
  bool ok = PrepareProgramFolder(folder, &result.files);
  ok = AddShippedLevels(folder, &result.levels) && ok;
  ok = CarryMovedProgress(folder, &result.moved) && ok;
  // The version that used the folder last; none: one from before it was kept.
  const std::filesystem::path versionPath = ProgramVersionPath(folder);
  const std::optional<std::string> last = ReadWholeFile(versionPath);
  const std::string lastVersion = last ? last->substr(0, last->find_first_of("\r\n")) : std::string();
  result.fromLaterVersion = VersionBefore(version, lastVersion);
  if (lastVersion != version && !folder.root.empty() &&
      !WriteFileAtomically(versionPath, std::string(version) + "\n")) {
    ok = false;
  }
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
