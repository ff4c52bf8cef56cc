#include "app/level_setup.h"

#include <algorithm>
#include <set>

#include "core/codec.h"
#include "words/progress.h"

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

bool AddShippedLevels(const ProgramFolder& folder, std::vector<Text>* added, std::vector<Text>* addedFiles) {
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
        if (addedFiles != nullptr) addedFiles->push_back(level.file);
      }
    }
    record.levels.insert(key);
  }
  if (record != before && !WriteShippedRecord(recordPath, record)) ok = false;
  return ok;
}

bool UpdateFromShipped(const ProgramFolder& folder, ShippedUpdate* update) {
  ShippedUpdate result;
  bool ok = PrepareProgramFolder(folder, &result.files);
  ok = AddShippedLevels(folder, &result.levels, &result.levelFiles) && ok;
  if (update != nullptr) *update = std::move(result);
  return ok;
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
  auto texts = [](const std::vector<std::string>& names) {
    std::vector<Text> out;
    for (const std::string& name : names) out.push_back(FromUtf8(name));
    return out;
  };
  if (!update.files.unreadable.empty()) {
    text += u"无法读取随程序提供的数据: " + FromUtf8(update.files.unreadable.native()) +
            u"\n本次使用内置的默认设置,下次启动时再从中准备程序文件夹。";
  }
  line(u"词表已更新为新版本: ", texts(update.files.updated));
  line(u"新增级别: ", update.levels);
  // New files that came with no new level (the levels' own are told above).
  std::vector<Text> files;
  for (const Text& name : texts(update.files.added)) {
    if (std::find(update.levelFiles.begin(), update.levelFiles.end(), name) == update.levelFiles.end())
      files.push_back(name);
  }
  line(u"新增文件: ", files);
  line(u"你改过的词表保留不变(新版本未替换): ", texts(update.files.kept));
  line(u"链接的词表保留不变(链接所指的文件未写入): ", texts(update.files.linked));
  return text;
}

}  // namespace velmarind
