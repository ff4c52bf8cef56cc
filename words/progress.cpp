#include "words/progress.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/files.h"
#include "words/word_data.h"

namespace velmarind {

namespace {

bool ValidLevel(int level) { return level >= 0 && level < kMaxLevels; }

int32_t ReadLe32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<int32_t>(static_cast<uint32_t>(u[0]) | (static_cast<uint32_t>(u[1]) << 8) |
                              (static_cast<uint32_t>(u[2]) << 16) | (static_cast<uint32_t>(u[3]) << 24));
}

// Slot of entry number n, or nullptr when the array has none for it.
const int32_t* FlagSlot(const WordData& data, int level, int32_t n) {
  if (!ValidLevel(level) || n <= 0) return nullptr;
  const auto& flags = data.g_pFlags[static_cast<size_t>(level)];
  if (!flags) return nullptr;
  if (n > data.g_nFlagCount[static_cast<size_t>(level)] || static_cast<size_t>(n) >= flags->size()) return nullptr;
  return &(*flags)[static_cast<size_t>(n)];
}

}  // namespace

bool IsProgressFileName(std::string_view name) {
  if (name.size() < 10 || name.substr(0, 5) != "WordK" || name.substr(name.size() - 4) != ".dat") return false;
  const std::string_view digits = name.substr(5, name.size() - 9);
  if (digits.size() > 3 || digits.front() == '0' || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const int n = std::stoi(std::string(digits));
  return n >= 1 && n <= kMaxLevels;
}

std::filesystem::path ProgressFilePath(int levelIndex, const std::filesystem::path& programFolder) {
  return programFolder / "dat" / ("WordK" + std::to_string(levelIndex + 1) + ".dat");
}

void LoadProgressBytes(WordData& data, std::string_view bytes, int level) {
  if (!ValidLevel(level)) return;
  // C = (L - 4) / 4, truncating toward zero: -1 for an empty file, 0 up to 7 bytes.
  const long long length = static_cast<long long>(bytes.size());
  const long long count = (length - 4) / 4;
  std::vector<int32_t> flags;
  if (count >= 0) {
    flags.assign(static_cast<size_t>(count) + 1, 0);
    const size_t whole = std::min(flags.size(), bytes.size() / 4);
    for (size_t i = 0; i < whole; ++i) flags[i] = ReadLe32(bytes.data() + 4 * i);
    if (whole < flags.size()) {
      // A file of 1 to 3 bytes: slot 0 from what there is, zero-filled.
      char buf[4] = {0, 0, 0, 0};
      std::memcpy(buf, bytes.data() + 4 * whole, bytes.size() - 4 * whole);
      flags[whole] = ReadLe32(buf);
    }
  }
  const int32_t c = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  data.g_pFlags[static_cast<size_t>(level)] = std::move(flags);
  data.g_nFlagCount[static_cast<size_t>(level)] = c;
}

void LoadProgressFile(WordData& data, const std::filesystem::path& path, int level) {
  if (!ValidLevel(level)) return;
  uint64_t size = 0;
  std::optional<std::string> bytes = ReadFileHead(path, kMaxProgressBytes, &size);
  if (!bytes) return;  // no file: the level keeps no flag array
  LoadProgressBytes(data, *bytes, level);
  data.g_bOversized[static_cast<size_t>(level)] = size > kMaxProgressBytes;
}

std::string ProgressBytes(const WordData& data, int level) {
  std::string out;
  if (!ValidLevel(level)) return out;
  const auto& flags = data.g_pFlags[static_cast<size_t>(level)];
  const int32_t c = data.g_nFlagCount[static_cast<size_t>(level)];
  if (!flags || c <= 0) return out;
  const size_t slots = std::min(static_cast<size_t>(c) + 1, flags->size());
  out.resize(4 * slots);
  for (size_t i = 0; i < slots; ++i) {
    const auto v = static_cast<uint32_t>((*flags)[i]);
    out[4 * i] = static_cast<char>(v & 0xFF);
    out[4 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
    out[4 * i + 2] = static_cast<char>((v >> 16) & 0xFF);
    out[4 * i + 3] = static_cast<char>((v >> 24) & 0xFF);
  }
  return out;
}

namespace {

// A mastered entry that no save can keep counts as a failed save of path.
bool Unsaveable(const WordData& data, int level, const std::filesystem::path& path) {
  if (!ValidLevel(level) || !data.g_bUnsaveable[static_cast<size_t>(level)]) return false;
  NoteWriteFailure(EOVERFLOW, path);
  return true;
}

}  // namespace

bool SaveProgressFile(WordData& data, const std::filesystem::path& path, int level) {
  const std::string bytes = ProgressBytes(data, level);
  // No array, or one that covers no entry: the file stays as it is.
  if (bytes.empty()) return !Unsaveable(data, level, path);
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
  }
  const auto l = static_cast<size_t>(level);
  // Never rewrite an oversized file smaller: only its head is ours.
  const bool ok = data.g_bOversized[l] ? OverwriteFileHead(path, bytes) : WriteFileAtomically(path, bytes);
  data.g_bUnsaved[l] = !ok;
  return ok && !Unsaveable(data, level, path);
}

bool ProgressFileOversized(const WordData& data, int level) {
  return ValidLevel(level) && data.g_bOversized[static_cast<size_t>(level)];
}

bool HasUnsavedProgress(const WordData& data) {
  for (size_t l = 0; l < data.g_bUnsaved.size(); ++l) {
    if (data.g_bUnsaved[l] || data.g_bUnsaveable[l]) return true;
  }
  return false;
}

bool SaveAllProgress(WordData& data, int levelCount, const std::filesystem::path& programFolder) {
  bool ok = true;
  for (int i = 0; i < levelCount && i < kMaxLevels; ++i) {
    if (!SaveProgressFile(data, ProgressFilePath(i, programFolder), i)) ok = false;
  }
  return ok;
}

void DropProgress(WordData& data, int level) {
  if (!ValidLevel(level)) return;
  const auto l = static_cast<size_t>(level);
  data.g_pFlags[l].reset();
  data.g_nFlagCount[l] = 0;
  data.g_bUnsaved[l] = false;
  data.g_bOversized[l] = false;
  data.g_bUnsaveable[l] = false;
}

bool IsMastered(const WordData& data, int level, int32_t n) {
  const int32_t* slot = FlagSlot(data, level, n);
  return slot != nullptr && *slot != 0;
}

bool HasMasteredFlags(const WordData& data, int level) {
  return ValidLevel(level) && data.g_pFlags[static_cast<size_t>(level)].has_value();
}

int CountMastered(WordData& data) {
  const int level = data.g_nCurLevel;
  if (!HasMasteredFlags(data, level)) return 0;
  int m = 0;
  for (const WordEntry& e : data.g_listWords) {
    if (IsMastered(data, level, e.nNumber)) ++m;
  }
  return m;
}

Text MasteredStatusText(const WordData& data, int mastered) {
  const long long total = static_cast<long long>(data.g_listWords.size());
  Text text = FormatInts(u"你已掌握单词数:%d   还剩下:%d", {mastered, total - mastered});
  if (HasUnsavedProgress(data)) text += Text(u"   ") + kUnsavedNotice;
  return text;
}

Text WithUnsavedNotice(const WordData& data, Text text) {
  if (HasUnsavedProgress(data)) text += Text(u"\n") + kUnsavedNotice;
  return text;
}

bool SetMastered(WordData& data, int level, int32_t number, size_t listSize) {
  if (!ValidLevel(level) || number <= 0 || number > kMaxFlagCount) return false;
  auto& flags = data.g_pFlags[static_cast<size_t>(level)];
  int32_t& count = data.g_nFlagCount[static_cast<size_t>(level)];
  if (!flags) {
    count = listSize > static_cast<size_t>(kMaxFlagCount) ? kMaxFlagCount : static_cast<int32_t>(listSize);
    flags.emplace(static_cast<size_t>(count) + 1, 0);
  }
  if (number > count || static_cast<size_t>(number) >= flags->size()) {
    // Lines added to the word file after its progress file was written:
    // grow the array so they can be mastered too.
    flags->resize(static_cast<size_t>(number) + 1, 0);
    count = number;
  }
  (*flags)[static_cast<size_t>(number)] = 1;
  return true;
}

bool MarkCurrentMastered(WordData& data, int& mastered, const std::filesystem::path& programFolder) {
  const int32_t number = data.g_curEntry.nNumber;
  // Number 0 is no entry; a negative number has no slot and never gets one.
  if (number <= 0) return false;
  if (!ValidLevel(data.g_nCurLevel)) return false;
  // The mark goes to the level the entry was drawn from, even after a switch.
  const int level = data.g_nCurEntryLevel;
  if (!ValidLevel(level)) return false;
  // A number far beyond any word list (a typo in the file) gets no slot
  // rather than an array of megabytes; the word-list tool warns about it.
  // The click is not lost without a word: it counts as a failed save.
  if (number > kMaxFlagCount) {
    data.g_bUnsaveable[static_cast<size_t>(level)] = true;
    return false;
  }
  // Sized from the word list when it is the entry's own level.
  (void)SetMastered(data, level, number, level == data.g_nCurLevel ? data.g_listWords.size() : 0);
  data.g_curEntry.strWord.clear();
  mastered = CountMastered(data);
  // A failed save keeps the flag in memory and the level marked unsaved
  // (HasUnsavedProgress); the next save writes it.
  (void)SaveProgressFile(data, ProgressFilePath(level, programFolder), level);
  return true;
}

bool ClearMastered(WordData& data, int level, int32_t number) {
  if (!IsMastered(data, level, number)) return false;
  (*data.g_pFlags[static_cast<size_t>(level)])[static_cast<size_t>(number)] = 0;
  return true;
}

bool UnmarkMastered(WordData& data, int level, int32_t number, const std::filesystem::path& programFolder) {
  if (!ClearMastered(data, level, number)) return false;
  (void)SaveProgressFile(data, ProgressFilePath(level, programFolder), level);
  return true;
}

}  // namespace velmarind
