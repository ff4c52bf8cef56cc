#include "app/session.h"

#include <cerrno>
#include <map>
#include <system_error>

#include "app/entry_moves.h"
#include "core/codec.h"
#include "core/files.h"
#include "core/random.h"
#include "schedule/review_store.h"
#include "words/progress.h"
#include "words/word_file.h"
#include "words/word_list.h"

namespace velmarind {

namespace {

constexpr char16_t kSetting[] = u"Setting";

}  // namespace

Session::Session(IBubbleHost& host, ISpeaker& speaker, ProgramFolder folder, const IClock* clock)
    : m_folder(std::move(folder)),
      m_speech(speaker),
      m_clock(clock ? *clock : m_systemClock),
      // The fuzz of the intervals has a generator of its own, so that the
      // entries are drawn in the same order with reviews or without.
      m_reviews(m_clock, [this] { return static_cast<double>(m_fuzzRandom()) / 4294967296.0; }),
      m_cycle(host, m_words, m_batch, m_folder.root) {
  m_cycle.SetSpeech(&m_speech);
  m_cycle.SetReviews(&m_reviews);
}

int Session::Open() {
  m_opened = true;
  m_profile.SetFile(SettingsPathFor(m_folder.root));
  // Temporary files of a write that a kill interrupted in an earlier run;
  // only those of the program's own files: another tool's stay.
  const int stale = RemoveStaleTemporaryFiles(m_folder.root / "dat", [](std::string_view name) {
    return name == SettingsPathFor({}).filename().native() || IsProgressFileName(name);
  });
  m_numbers.time1 = static_cast<uint32_t>(m_profile.GetInt(kSetting, u"Time1", 5));
  m_numbers.time2 = static_cast<uint32_t>(m_profile.GetInt(kSetting, u"Time2", 5));
  m_numbers.maxWord = static_cast<uint32_t>(m_profile.GetInt(kSetting, u"MaxWord", 30));
  m_batchMaxWord = m_numbers.maxWord;
  m_autoRun = m_profile.GetInt(kSetting, u"AutoRun", 1) != 0;
  m_speech.SetEnabled(m_profile.GetInt(kSetting, u"Speak", 0) != 0);
  m_recall = m_profile.GetInt(kSetting, u"Recall", 0) != 0;
  // Reviews: the option (absent: off, as the original program had it); the
  // store is opened by OpenReviewStore.
  m_reviews.SetOption(m_profile.GetInt(kSetting, u"Review", 0) != 0);
  // Each start draws its entries in a new order (and spreads its intervals anew).
  SeedRandom(TickCountMs());
  m_fuzzRandom.seed(TickCountMs() ^ 0x5eedu);
  return stale;
}

void Session::OpenReviewStore() {
  if (m_reviews.HasStore()) return;
  const std::filesystem::path store = m_folder.root / kReviewStoreFile;
  OpenResult opened = ReviewStore::Open(store, m_clock.NowSeconds());
  m_reviewStoreSetAside = opened.setAside;
  if (opened.store) {
    m_reviews.SetStore(std::move(opened.store));
    m_reviewStoreProblem.clear();
    FollowMovedCards();
  } else {
    m_reviewStoreProblem = opened.reason.empty() ? "cannot open " + store.string() : opened.reason;
  }
}

const std::vector<SessionLevel>& Session::LoadLevels() {
  m_levels.clear();
  m_speech.ClearLevels();
  const std::vector<ListedLevel> listed = ListedLevels(m_profile);
  m_words.g_nLevelCount = static_cast<int>(listed.size());
  for (const ListedLevel& level : listed) {
    m_speech.AddLevel(level.name);
    m_levels.push_back({level.name, level.file});
    LoadProgressFile(m_words, ProgressFilePath(level.number - 1, m_folder.root), level.number - 1);
  }
  SetLevelKeys();
  m_levelsRead = true;
  FollowMovedCards();
  return m_levels;
}

void Session::FollowMovedCards() {
  // Both the store and the flags are needed: the moves wait for them (for
  // a later start when the store cannot be had).
  if (!m_reviews.HasStore() || !m_levelsRead) return;
  const CardMoves todo = CardMovesToDo(m_folder);
  if (todo.through == 0) return;
  std::map<std::string, int> levels;  // word file -> level index
  for (size_t i = 0; i < m_levels.size(); ++i) levels.emplace(ToUtf8(m_levels[i].file), static_cast<int>(i));
  std::vector<std::pair<CardKey, CardKey>> moves;
  for (const EntryMove& move : todo.moves) {
    const auto from = levels.find(move.fromFile);
    const auto to = levels.find(move.toFile);
    // The flags went where both levels are listed; a card goes only where
    // its flag is.
    if (from == levels.end() || to == levels.end() || !IsMastered(m_words, to->second, move.toNumber)) continue;
    moves.push_back({{move.fromFile, static_cast<uint32_t>(move.fromNumber)},
                     {move.toFile, static_cast<uint32_t>(move.toNumber)}});
  }
  if (!m_reviews.FollowMoves(moves)) return;  // tried again at the next start
  // Not noted (a full disk): the next start finds these cards gone from
  // their old places and passes them over.
  (void)NoteCardsMoved(m_folder, todo.through);
}

DisplayBoxes Session::ReadDisplayBoxes() {
  m_boxesRead = true;
  return UnpackFlags(m_profile.GetInt(kSetting, u"Flag1", 0), m_profile.GetInt(kSetting, u"Flag2", 0));
}

int Session::StartLevel() {
  m_words.g_nCurLevel = -1;
  m_levelChosen = true;
  const int32_t curWord = m_profile.GetInt(kSetting, u"CurWord", 1);
  return curWord >= 1 && curWord <= static_cast<int32_t>(m_levels.size()) ? curWord - 1 : -1;
}

LevelSwitch Session::SelectLevel(int index) {
  LevelSwitch result;
  if (index < 0 || index == m_words.g_nCurLevel || index >= static_cast<int>(m_levels.size())) return result;
  result.switched = true;
  m_words.g_nCurLevel = index;
  // The readers only report; a scrambled file with a bad trailer is the
  // one case the user is told about.
  const std::filesystem::path path = m_folder.DatFile(ToUtf8(m_levels[static_cast<size_t>(index)].file));
  result.refused = LoadWordList(m_words, path) == WordFileRead::kRefused;
  result.mastered = RebuildBatch(m_words, m_batch, m_numbers.maxWord);
  // With reviews, the level's cards are read at the next Start (or drill),
  // which builds the batch anew with the due entries first: not on the way
  // to the dialog's first show.
  if (m_reviews.Option()) m_batchLacksReviews = true;
  return result;
}

AddedLevel Session::AddLevel(TextView name, TextView file) {
  AddedLevel added;
  if (static_cast<int>(m_levels.size()) >= kMaxLevels) {
    added.result = AddLevelResult::kFull;
    return added;
  }
  int number = 0;
  added.result = AppendLevel(m_profile, name, file, &number);
  if (added.result != AddLevelResult::kAdded) return added;
  // The settings file's list may have grown meanwhile (the word tool):
  // levels listed there but not here yet come along, in their order.
  const std::vector<ListedLevel> listed = ListedLevels(m_profile);
  for (size_t i = m_levels.size(); i < listed.size(); ++i) {
    m_speech.AddLevel(listed[i].name);
    m_levels.push_back({listed[i].name, listed[i].file});
    LoadProgressFile(m_words, ProgressFilePath(static_cast<int>(i), m_folder.root), static_cast<int>(i));
  }
  m_words.g_nLevelCount = static_cast<int>(m_levels.size());
  SetLevelKeys();
  added.index = number - 1;
  return added;
}

LevelReset Session::ResetLevel() {
  LevelReset reset;
  const int level = m_words.g_nCurLevel;
  if (level >= 0 && level < kMaxLevels) {
    DropProgress(m_words, level);
    // Its cards go with the flags, and the log says so.
    (void)m_reviews.ResetLevel(level);
    // A file that stays brings the flags back at the next start.
    reset.file = ProgressFilePath(level, m_folder.root);
    std::error_code ec;
    if (!std::filesystem::remove(reset.file, ec) && ec) reset.removeError = ec.value();
  }
  reset.mastered = CountMastered(m_words);
  return reset;
}

RunPreparation Session::PrepareRun() {
  RunPreparation run;
  // The size the batch has, not the file's MaxWord: an edit's value is
  // stored soon after it is typed, before Start builds the batch.
  bool storeMaxWord = false;
  if (m_batchLacksReviews && m_reviews.Active()) m_batch.g_bBatchOver = true;
  m_batchLacksReviews = false;
  run.rebuilt =
      PrepareBatch(m_words, m_batch, m_batchMaxWord, m_numbers.maxWord, storeMaxWord, run.mastered, &m_reviews);
  if (run.rebuilt && storeMaxWord) {
    run.maxWordNotStored = !StoreSetting(u"MaxWord", static_cast<int32_t>(m_numbers.maxWord));
    m_batchMaxWord = m_numbers.maxWord;
  }
  return run;
}

void Session::StartCycle() { m_cycle.Start(m_numbers.time1); }

void Session::Tick() { m_cycle.OnTimer(m_numbers.time1, m_numbers.time2, m_numbers.maxWord); }

long Session::MarkCurrentMastered() { return m_cycle.OnMarkMastered(); }

long Session::RepeatEntry() { return m_cycle.OnRepeatEntry(); }

bool Session::UndoLast() { return m_cycle.OnUndoLast(); }

bool Session::UnmasterEntries(int level, std::span<const uint32_t> entries) {
  if (level < 0 || level >= static_cast<int>(m_levels.size())) return false;
  bool ok = true;
  bool cleared = false;
  for (uint32_t entry : entries) {
    if (entry == 0 || entry > static_cast<uint32_t>(kMaxFlagCount) || !IsMastered(m_words, level, static_cast<int32_t>(entry)))
      continue;
    // The card goes first: a flag left without its card gets a new one, a
    // card without its flag would bring back an entry that is not mastered.
    if (!m_reviews.Unmastered(level, entry, AnswerSource::Menu)) {
      ok = false;
      continue;
    }
    cleared = ClearMastered(m_words, level, static_cast<int32_t>(entry)) || cleared;
  }
  if (cleared && !SaveProgressFile(m_words, ProgressFilePath(level, m_folder.root), level)) ok = false;
  return ok;
}

int Session::FinishDrill() { return FinishTypingDrill(m_words, m_folder.root); }

int Session::MasteredCount() { return CountMastered(m_words); }

void Session::NoteSettings(std::initializer_list<SettingValue> values) {
  if (!m_ended) m_pending.Note(values);
}

bool Session::StoreNoted() { return m_ended || m_pending.Store(m_profile, kSetting); }

bool Session::StoreSetting(TextView key, int32_t value) { return m_profile.WriteInt(kSetting, key, value); }

bool Session::SetAutoRun(bool on) {
  m_autoRun = on;
  return StoreSetting(u"AutoRun", on ? 1 : 0);
}

bool Session::SetSpeaking(bool on) {
  m_speech.SetEnabled(on);
  return StoreSetting(u"Speak", on ? 1 : 0);
}

void Session::SetRecall(bool on) {
  m_recall = on;
  NoteSettings({{u"Recall", on ? 1 : 0}});
}

bool Session::SetReviewing(bool on) {
  m_reviews.SetOption(on);
  // The next Start builds a new batch, with the due entries or without.
  m_batch.g_bBatchOver = true;
  return StoreSetting(u"Review", on ? 1 : 0);
}

void Session::SetLevelKeys() {
  // The store knows a level by its word file's name, not by its place.
  std::vector<std::string> keys;
  keys.reserve(m_levels.size());
  for (const SessionLevel& level : m_levels) keys.push_back(ToUtf8(level.file));
  m_reviews.SetLevelKeys(std::move(keys));
}

bool Session::StoreAllSettings(const DisplayBoxes& boxes) {
  m_profile.BeginBatch();
  bool ok = true;
  // Boxes never filled from the settings would overwrite them with blanks.
  if (m_boxesRead) {
    int32_t flag1 = 0, flag2 = 0;
    PackFlags(boxes, flag1, flag2);
    ok = m_profile.WriteInt(kSetting, u"Flag1", flag1) && ok;
    ok = m_profile.WriteInt(kSetting, u"Flag2", flag2) && ok;
  }
  if (m_levelChosen) ok = m_profile.WriteInt(kSetting, u"CurWord", m_words.g_nCurLevel + 1) && ok;
  ok = m_profile.WriteInt(kSetting, u"Time1", static_cast<int32_t>(m_numbers.time1)) && ok;
  ok = m_profile.WriteInt(kSetting, u"Time2", static_cast<int32_t>(m_numbers.time2)) && ok;
  ok = m_profile.WriteInt(kSetting, u"MaxWord", static_cast<int32_t>(m_numbers.maxWord)) && ok;
  return m_profile.EndBatch() && ok;
}

SaveResult Session::SaveEverything(const DisplayBoxes& boxes) {
  // Everything is written below; nothing noted waits any more.
  m_pending.Clear();
  // Before the settings were read there is nothing of the user's to store.
  if (!m_opened) return {};
  // The result names the first cause of this save that failed.
  const WriteFailures failures;
  bool saved = StoreAllSettings(boxes);
  saved = SaveAllProgress(m_words, m_words.g_nLevelCount, m_folder.root) && saved;
  return {saved, saved ? 0 : failures.First()};
}

SaveResult Session::SaveForCommit(const DisplayBoxes& boxes) {
  if (m_ended) return m_exitResult;
  return SaveEverything(boxes);
}

SaveResult Session::SaveOnExit(const DisplayBoxes& boxes) {
  if (m_ended) return m_exitResult;
  m_ended = true;
  m_exitResult = SaveEverything(boxes);
  for (int i = 0; i < m_words.g_nLevelCount; ++i) DropProgress(m_words, i);
  return m_exitResult;
}

}  // namespace velmarind
