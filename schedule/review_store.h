// The review store: one SQLite database in the program folder that keeps
// every mastered entry's card and an append-only log of every mastering
// and answer. WAL journal with synchronous=FULL, so a call that returned
// true is on the disk before the next bubble. The mastered flags stay in
// the progress files; the store never contradicts them. A store is used by
// one thread at a time (it may be opened on one and handed to another).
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

namespace velmarind {

// Why a store could not be had. Every case but Ok leaves the program on its
// behaviour without reviews; none overwrites or deletes the file.
enum class StoreStatus {
  Ok,
  CannotOpen,    // no such folder, no rights to read, not a regular file, a
                 // database of another program or of a schema number we
                 // never wrote, or SQLite refused it: left alone
  Corrupt,       // not a database, damaged, cut short, or our schema number
                 // without our tables: renamed aside (see
                 // OpenResult::setAside) with its -wal and -shm, and a fresh
                 // empty store made in its place (OpenResult::store, unset
                 // when that failed too, or when the file could not be moved)
  NewerSchema,   // written by a newer version: left alone
  ReadOnly,      // the file or its folder cannot be written: nothing written
};

class ReviewStore;
struct ReviewStoreStatements;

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
  // recovered -wal is opened as it stands (SQLite replays it). The file's
  // check (PRAGMA quick_check) reads all of it: about 15 ms at 20,000 cards
  // and 100,000 log rows, so open it off the path to the first window.
  static OpenResult Open(const std::filesystem::path& file, int64_t now);
  ~ReviewStore();
  ReviewStore(const ReviewStore&) = delete;
  ReviewStore& operator=(const ReviewStore&) = delete;

  // Every card of a level, by entry number.
  bool LoadCards(const std::string& level, std::vector<std::pair<uint32_t, CardState>>& out) const;
  std::optional<CardState> Card(const CardKey& key) const;
  // A batch's reviews: at most `limit` cards of the level due on `day` or
  // before, the most overdue first (by entry number within a day).
  bool DueCards(const std::string& level, LearningDay day, size_t limit,
                std::vector<std::pair<uint32_t, CardState>>& out) const;
  // How many cards of the level are due on `day` or before; -1 when SQLite
  // failed.
  int64_t CountDue(const std::string& level, LearningDay day) const;

  // Every write below is one transaction. A write that fails leaves nothing
  // of itself and is noted as a failed save (NoteWriteFailure, with the
  // errno of the cause: ENOSPC for a full disk, EBUSY for another program's
  // lock, the system's errno where SQLite kept one, else EIO), as a
  // progress file's is.
  // The card as the answer left it and the log row. False (nothing written)
  // when the disk refused it.
  bool Record(const CardKey& key, const CardState& card, const ReviewLogRow& row);
  // The card removed and the log row.
  bool RemoveCard(const CardKey& key, const ReviewLogRow& row);
  // The card put back as it was before (an undo), and the log row.
  bool RestoreCard(const CardKey& key, const CardState& before, const ReviewLogRow& row);
  // Many cards made at once (backfill) and their log rows.
  bool RecordMany(const std::vector<std::pair<CardKey, CardState>>& cards,
                  const std::vector<ReviewLogRow>& rows);
  // Every card of the level removed, and its Reset row.
  bool ResetLevel(const std::string& level, const ReviewLogRow& row);
  // Cards that follow their entries to new keys (an entry that moved to
  // another list), in table order, so a card moved twice ends at its last
  // key. Each `from` key that has a card gives it to `to` with its state
  // unchanged, and a MovedFrom and a MovedTo row record it (time, day and
  // source from `stamp`); a key without a card is passed over, so a second
  // call with the same moves changes nothing. When `to` already has a card,
  // the one with the later last review stays (the moved one on a tie) and
  // the other goes. The number of cards moved (in `moved`, when given).
  bool MoveCards(const std::vector<std::pair<CardKey, CardKey>>& moves, const ReviewLogRow& stamp,
                 size_t* moved = nullptr);

  // Reading for the statistics. Every reading call replaces what `out`
  // held; false (out empty) when SQLite failed.
  // Log rows of days [fromDay, toDay], by day, and in the order they were
  // written within a day.
  bool LogBetween(LearningDay fromDay, LearningDay toDay, std::vector<ReviewLogRow>& out) const;
  // Cards due on each day [fromDay, toDay] (overdue ones count on fromDay).
  bool DueCounts(LearningDay fromDay, LearningDay toDay, std::vector<int32_t>& perDay) const;
  bool AllCards(std::vector<std::pair<CardKey, CardState>>& out) const;
  // The whole log in the order it was written, ids set.
  bool WholeLog(std::vector<ReviewLogRow>& out) const;
  // The last `count` rows of the log (or fewer), oldest first, ids set.
  bool LastLogRows(size_t count, std::vector<ReviewLogRow>& out) const;

  // PRAGMA user_version of the open database.
  int SchemaVersion() const;
  // SQLite's message for the last call that failed, for the log.
  const std::string& LastError() const { return m_lastError; }
  const std::filesystem::path& File() const { return m_file; }

 private:
  using Statements = ReviewStoreStatements;
  ReviewStore(sqlite3* db, std::filesystem::path file, std::unique_ptr<Statements> statements);
  template <class Body>
  bool InTransaction(Body&& body);
  bool WriteCard(const CardKey& key, const CardState& card);
  bool WriteLogRow(const ReviewLogRow& row);
  bool Failed(int rc) const;

  sqlite3* m_db;
  std::filesystem::path m_file;
  std::unique_ptr<Statements> m_st;
  mutable std::string m_lastError;
  mutable int m_lastErrno = 0;
};

// The file name in the program folder: dat/Velmarind.reviews.sqlite
constexpr const char* kReviewStoreFile = "dat/Velmarind.reviews.sqlite";

}  // namespace velmarind
