/*
 * Reads and extends the numbered level list through CProfile. AddShippedLevels compares the
 * shipped list with the user's by word file and passes missing levels to AppendLevel, while a
 * separate record remembers those already dealt with. UpdateFromShipped runs this after
 * PrepareProgramFolder and collects both results, which ShippedUpdateNotice turns into one text.
 */
#include "app/level_setup.h"

#include <algorithm>
#include <set>

#include "core/codec.h"
#include "words/progress.h"

namespace velmarind {

namespace {

constexpr char16_t kWord[] = u"Word";
constexpr size_t kMaxNameUnits = 255;

// Blanks at either end are refused because a profile read trims them, so the stored value would
// not match the one given.
bool FitsAKey(TextView value) {
  return !value.empty() && value.size() <= kMaxNameUnits && TrimView(value) == value &&
         value.find_first_of(u"\r\n") == TextView::npos && value.find(char16_t(0)) == TextView::npos;
}

}  // namespace

std::vector<ListedLevel> ListedLevels(const CProfile& settings) {
  std::vector<ListedLevel> levels;
  const int count = std::clamp<int32_t>(settings.GetInt(kWord, u"Count", 0), 0, kMaxLevels);
  for (int n = 1; n <= count; ++n) {
    // GetString cuts to one unit less than the capacity, so the + 1 lets a 255-unit name through
    // whole.
    levels.push_back({n, settings.GetString(kWord, FormatInts(u"WA%d", {n}), u"", kMaxNameUnits + 1),
                      settings.GetString(kWord, FormatInts(u"WB%d", {n}), u"", kMaxNameUnits + 1)});
  }
  return levels;
}

AddLevelResult AppendLevel(const CProfile& settings, TextView name, TextView file, int* number) {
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
  const int n = count + 1;
  // Count last: until it is written the new keys are beyond the list.
  if (!settings.WriteString(kWord, FormatInts(u"WA%d", {n}), name) ||
      !settings.WriteString(kWord, FormatInts(u"WB%d", {n}), file) || !settings.WriteInt(kWord, u"Count", n)) {
    // The first failed write skips the rest, so Count stays and the next append reuses the same n,
    // overwriting the leftover keys.
    return AddLevelResult::kWriteFailed;
  }
  if (number != nullptr) *number = n;
  return AddLevelResult::kAdded;
}

bool AddShippedLevels(const ProgramFolder& folder, std::vector<Text>* added) {
  if (!folder.PerUser()) return true;
  const std::filesystem::path recordPath = ShippedRecordPath(folder);
  ShippedRecord record = ReadShippedRecord(recordPath);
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
    // Also reached by a level already listed or refused as full or badly named, so those are not
    // offered again.
    record.levels.insert(key);
  }
  // Written after the levels: if this fails, the next start finds them listed and appends no
  // duplicates.
  if (record != before && !WriteShippedRecord(recordPath, record)) ok = false;
  return ok;
}

bool UpdateFromShipped(const ProgramFolder& folder, ShippedUpdate* update) {
  ShippedUpdate result;
  bool ok = PrepareProgramFolder(folder, &result.files);
  // The call stands before ok so that it runs even when the preparation failed.
  ok = AddShippedLevels(folder, &result.levels) && ok;
  if (update != nullptr) *update = std::move(result);
  return ok;
}

Text ShippedUpdateNotice(const ShippedUpdate& update) {
  Text text;
  auto line = [&text](const char16_t* what, const auto& items) {
    // An empty list adds neither its heading nor a line break.
    if (items.empty()) return;
    if (!text.empty()) text += u'\n';
    text += what;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text += u"、";
      // Level names are Text already, while the file names need converting from UTF-8.
      if constexpr (std::is_same_v<std::decay_t<decltype(items[i])>, Text>) {
        text += items[i];
      } else {
        text += FromUtf8(items[i]);
      }
    }
  };
  line(u"词表已更新为新版本: ", update.files.updated);
  line(u"新增级别: ", update.levels);
  line(u"你改过的词表保留不变(新版本未替换): ", update.files.kept);
  return text;
}

}  // namespace velmarind
