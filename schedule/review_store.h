// The review store: one SQLite database in the program folder that keeps
// every mastered entry's card and an append-only log of every mastering
// and answer. WAL journal with synchronous=FULL, so a call that returned
// true is on the disk before the next bubble. The mastered flags stay in
// the progress files; the store never contradicts them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "schedule/card.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmarind {

// Why a store could not be had. Every case but Ok leaves the program on its
// behaviour without reviews; none overwrites or deletes the file.
enum class StoreStatus {
  Ok,
  CannotOpen,    // no such folder, no rights to read, not a regular file, a
                 // database of another program, or SQLite refused it
  Corrupt,       // not a database, damaged or cut short: renamed aside (see
                 // OpenResult::setAside) with its -wal and -shm, and a fresh
                 // empty store made in its place (OpenResult::store, unset
                 // when that failed too, or when the file could not be moved)
  NewerSchema,   // written by a newer version: left alone
  ReadOnly,      // the file or its folder cannot be written: nothing written
};

class ReviewStore;

struct OpenResult {
  StoreStatus status = StoreStatus::CannotOpen;
  std::unique_ptr<ReviewStore> store;  // set when status is Ok; after Corrupt, the fresh store
  std::filesystem::path setAside;      // where a corrupt file went (empty if it could not be moved)
  std::string reason;                  // for the log and the one box (empty when Ok)
};

class ReviewStore {
 public:
  // The schema this version writes (PRAGMA user_version).
  static constexpr int kSchemaVersion = 1;

  // Opens (or makes) the database file. `now` (Unix seconds) names a
  // corrupt file set aside: "<name>.corrupt-YYYYMMDD-HHMMSS" in UTC, with
  // "-2", "-3"... added when that name is taken. A database with a
  // recovered -wal is opened as it stands (SQLite replays it).
  static OpenResult Open(const std::filesystem::path& file, int64_t now);
  ~ReviewStore();
  ReviewStore(const ReviewStore&) = delete;
  ReviewStore& operator=(const ReviewStore&) = delete;

  // Every card of a level, by entry number.
  bool LoadCards(const std::string& level, std::vector<std::pair<uint32_t, CardState>>& out) const;
  std::optional<CardState> Card(const CardKey& key) const;

  // One transaction: the card as the answer left it and the log row. False
  // (nothing written) when the disk refused it.
  bool Record(const CardKey& key, const CardState& card, const ReviewLogRow& row);
  // One transaction: the card removed (or put back as it was before, when
  // `restore` is set) and the log row.
  bool RemoveCard(const CardKey& key, const ReviewLogRow& row);
  bool RestoreCard(const CardKey& key, const CardState& before, const ReviewLogRow& row);
  // One transaction: many cards made at once (backfill), one log row each.
  bool RecordMany(const std::vector<std::pair<CardKey, CardState>>& cards,
                  const std::vector<ReviewLogRow>& rows);
  // One transaction: every card of the level removed, one Reset row logged.
  bool ResetLevel(const std::string& level, const ReviewLogRow& row);

  // Every reading call replaces what `out` held; false (out empty) when
  // SQLite failed.
  // Reading for the statistics: log rows of days [fromDay, toDay], by day,
  // and in the order they were written within a day.
  bool LogBetween(LearningDay fromDay, LearningDay toDay, std::vector<ReviewLogRow>& out) const;
  // Cards due on each day [fromDay, toDay] (overdue ones count on fromDay).
  bool DueCounts(LearningDay fromDay, LearningDay toDay, std::vector<int32_t>& perDay) const;
  bool AllCards(std::vector<std::pair<CardKey, CardState>>& out) const;
  // The last `count` rows of the log (or fewer), oldest first, ids set.
  bool LastLogRows(size_t count, std::vector<ReviewLogRow>& out) const;

  // PRAGMA user_version of the open database.
  int SchemaVersion() const;
  // SQLite's message for the last call that failed, for the log.
  const std::string& LastError() const { return m_lastError; }
  const std::filesystem::path& File() const { return m_file; }

 private:
  struct Statements;
  ReviewStore(sqlite3* db, std::filesystem::path file);
  template <class Body>
  bool InTransaction(Body&& body);
  bool WriteCard(const CardKey& key, const CardState& card);
  bool WriteLogRow(const ReviewLogRow& row);
  bool Failed(int rc) const;

  sqlite3* m_db;
  std::filesystem::path m_file;
  std::unique_ptr<Statements> m_st;
  mutable std::string m_lastError;
};

// The file name in the program folder: dat/Velmarind.reviews.sqlite
constexpr const char* kReviewStoreFile = "dat/Velmarind.reviews.sqlite";

}  // namespace velmarind
