#include "schedule/review_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "core/files.h"

namespace velmarind {

namespace {

// How long a write waits for another connection's lock (only another
// program's, such as a user's sqlite3 shell: this program runs once) before
// it fails as a full disk would, rather than hold up the window.
constexpr int kBusyTimeoutMs = 2000;

// The tables of schema version 1. The cards are clustered by (level,
// entry), which is how a level's cards are read; the log is append-only,
// which its triggers hold even against another program's writes.
constexpr const char* kSchema = R"sql(
CREATE TABLE cards (
  level TEXT NOT NULL,
  entry INTEGER NOT NULL,
  stability REAL NOT NULL,
  difficulty REAL NOT NULL,
  phase INTEGER NOT NULL,
  due INTEGER NOT NULL,
  last_review INTEGER NOT NULL,
  scheduled_days INTEGER NOT NULL,
  reps INTEGER NOT NULL,
  lapses INTEGER NOT NULL,
  PRIMARY KEY (level, entry)
) WITHOUT ROWID;
CREATE INDEX cards_level_due ON cards(level, due);
CREATE INDEX cards_due ON cards(due);
CREATE TABLE review_log (
  id INTEGER PRIMARY KEY,
  time INTEGER NOT NULL,
  day INTEGER NOT NULL,
  level TEXT NOT NULL,
  entry INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  rating INTEGER NOT NULL,
  elapsed_days INTEGER NOT NULL,
  scheduled_days INTEGER NOT NULL,
  source INTEGER NOT NULL
);
CREATE INDEX review_log_day ON review_log(day);
CREATE INDEX review_log_card ON review_log(level, entry);
CREATE TRIGGER review_log_no_update BEFORE UPDATE ON review_log
  BEGIN SELECT RAISE(ABORT, 'the review log is append-only'); END;
CREATE TRIGGER review_log_no_delete BEFORE DELETE ON review_log
  BEGIN SELECT RAISE(ABORT, 'the review log is append-only'); END;
)sql";

constexpr const char* kCardColumns = "stability, difficulty, phase, due, last_review, scheduled_days, reps, lapses";
constexpr const char* kLogColumns =
    "id, time, day, level, entry, kind, rating, elapsed_days, scheduled_days, source";

// Resets a statement (and its bindings) when the call that used it ends.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : m_s(s) {}
  ~Use() {
    sqlite3_reset(m_s);
    sqlite3_clear_bindings(m_s);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return m_s; }

 private:
  sqlite3_stmt* m_s;
};

int32_t Int32At(sqlite3_stmt* s, int column) { return static_cast<int32_t>(sqlite3_column_int64(s, column)); }

std::string TextAt(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

bool BindText(sqlite3_stmt* s, int index, const std::string& text) {
  return sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

// The card columns from `first` on, in the order of kCardColumns.
CardState CardAt(sqlite3_stmt* s, int first) {
  CardState c;
  c.stability = sqlite3_column_double(s, first);
  c.difficulty = sqlite3_column_double(s, first + 1);
  c.phase = static_cast<CardPhase>(Int32At(s, first + 2));
  c.due = Int32At(s, first + 3);
  c.lastReview = Int32At(s, first + 4);
  c.scheduledDays = Int32At(s, first + 5);
  c.reps = Int32At(s, first + 6);
  c.lapses = Int32At(s, first + 7);
  return c;
}

ReviewLogRow LogRowAt(sqlite3_stmt* s) {
  ReviewLogRow r;
  r.id = sqlite3_column_int64(s, 0);
  r.time = sqlite3_column_int64(s, 1);
  r.day = Int32At(s, 2);
  r.level = TextAt(s, 3);
  r.entry = static_cast<uint32_t>(sqlite3_column_int64(s, 4));
  r.kind = static_cast<LogKind>(Int32At(s, 5));
  r.rating = Int32At(s, 6);
  r.elapsedDays = Int32At(s, 7);
  r.scheduledDays = Int32At(s, 8);
  r.source = static_cast<AnswerSource>(Int32At(s, 9));
  return r;
}

std::pair<uint32_t, CardState> EntryCardAt(sqlite3_stmt* s) {
  return {static_cast<uint32_t>(sqlite3_column_int64(s, 0)), CardAt(s, 1)};
}

// Steps s to its end, adding row(s) to out for each row: SQLITE_DONE, or
// the error (out then empty).
template <class T, class Row>
int ReadAll(sqlite3_stmt* s, std::vector<T>& out, Row row) {
  out.clear();
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(row(s));
  if (rc != SQLITE_DONE) out.clear();
  return rc;
}

// Runs one statement and gives the first column of each row as text.
struct PragmaAnswer {
  int rc = SQLITE_OK;
  std::vector<std::string> rows;
};
PragmaAnswer Ask(sqlite3* db, const char* sql) {
  PragmaAnswer a;
  sqlite3_stmt* s = nullptr;
  a.rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (a.rc != SQLITE_OK) return a;
  a.rc = ReadAll(s, a.rows, [](sqlite3_stmt* row) { return TextAt(row, 0); });
  if (a.rc == SQLITE_DONE) a.rc = SQLITE_OK;
  sqlite3_finalize(s);
  return a;
}

// The errno that tells a failed write the way the progress files' writes
// tell theirs: the system's own where SQLite failed in a call to it.
int ErrnoOf(int rc, int systemErrno) {
  switch (rc & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      return systemErrno ? systemErrno : EIO;
    case SQLITE_FULL:
      return ENOSPC;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return EBUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return EROFS;
    case SQLITE_NOMEM:
      return ENOMEM;
    default:
      return EIO;
  }
}

bool IsCorruption(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string Message(sqlite3* db, const std::string& what) {
  return what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

bool Exists(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// "<name>.corrupt-YYYYMMDD-HHMMSS" beside the file, with a number added
// when that name (or its -wal or -shm) is taken.
std::filesystem::path AsideName(const std::filesystem::path& file, int64_t now) {
  const auto t = static_cast<time_t>(now);
  struct tm utc {};
  char stamp[32] = "00000000-000000";
  if (::gmtime_r(&t, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string base = file.string() + ".corrupt-" + stamp;
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (!Exists(name) && !Exists(name + "-wal") && !Exists(name + "-shm")) return name;
  }
}

// Moves a damaged database and its -wal and -shm aside: the -wal first, so
// that a fresh file made in its place can never replay the old one's log.
// Empty when the file itself could not be moved.
std::filesystem::path SetAside(const std::filesystem::path& file, int64_t now, std::string& why) {
  const std::filesystem::path aside = AsideName(file, now);
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string from = file.string() + suffix;
    if (Exists(from) && ::rename(from.c_str(), (aside.string() + suffix).c_str()) != 0) {
      why = "cannot move " + from + " aside: " + std::strerror(errno);
      return {};
    }
  }
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    why = "cannot move " + file.string() + " aside: " + std::strerror(errno);
    return {};
  }
  return aside;
}

}  // namespace

// The statements of every call, prepared once.
struct ReviewStoreStatements {
  enum Id : size_t {
    kBegin, kCommit, kRollback, kPutCard, kPutLog, kDropCard, kDropLevel,
    kLevelCards, kOneCard, kAllCards, kLogBetween, kDueCounts, kLastRows, kDueCards, kCountDue, kWholeLog, kCount
  };
  sqlite3_stmt* s[kCount] = {};

  sqlite3_stmt* operator[](Id id) const { return s[id]; }

  ~ReviewStoreStatements() {
    for (sqlite3_stmt* one : s) sqlite3_finalize(one);
  }

  // False (with SQLite's message in why) when one could not be prepared.
  bool Prepare(sqlite3* db, std::string& why) {
    const std::string card = kCardColumns;
    const std::string log = kLogColumns;
    const std::string sql[kCount] = {
        "BEGIN IMMEDIATE",
        "COMMIT",
        "ROLLBACK",
        "INSERT OR REPLACE INTO cards (level, entry, " + card + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        "INSERT INTO review_log (time, day, level, entry, kind, rating, elapsed_days, scheduled_days, source)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        "DELETE FROM cards WHERE level = ?1 AND entry = ?2",
        "DELETE FROM cards WHERE level = ?1",
        "SELECT entry, " + card + " FROM cards WHERE level = ?1 ORDER BY entry",
        "SELECT " + card + " FROM cards WHERE level = ?1 AND entry = ?2",
        "SELECT level, entry, " + card + " FROM cards ORDER BY level, entry",
        "SELECT " + log + " FROM review_log WHERE day BETWEEN ?1 AND ?2 ORDER BY day, id",
        "SELECT due, count(*) FROM cards WHERE due <= ?1 GROUP BY due ORDER BY due",
        "SELECT " + log + " FROM review_log ORDER BY id DESC LIMIT ?1",
        "SELECT entry, " + card + " FROM cards WHERE level = ?1 AND due <= ?2 ORDER BY due, entry LIMIT ?3",
        "SELECT count(*) FROM cards WHERE level = ?1 AND due <= ?2",
        "SELECT " + log + " FROM review_log ORDER BY id",
    };
    for (size_t i = 0; i < kCount; ++i) {
      if (sqlite3_prepare_v3(db, sql[i].c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s[i], nullptr) != SQLITE_OK) {
        why = Message(db, "cannot prepare \"" + sql[i] + "\"");
        return false;
      }
    }
    return true;
  }
};

ReviewStore::ReviewStore(sqlite3* db, std::filesystem::path file, std::unique_ptr<Statements> statements)
    : m_db(db), m_file(std::move(file)), m_st(std::move(statements)) {}

ReviewStore::~ReviewStore() {
  m_st.reset();  // the statements go before the connection
  sqlite3_close_v2(m_db);
}

namespace {

// Opens the file as a review store, without setting anything aside; on Ok,
// statements holds the store's statements, prepared.
OpenResult OpenAsIs(const std::filesystem::path& file, sqlite3*& db,
                    std::unique_ptr<ReviewStoreStatements>& statements) {
  OpenResult r;
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    r.reason = "no folder " + folder.string() + " for " + file.string();
    return r;
  }
  const bool exists = ::stat(file.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    r.reason = file.string() + " is not a regular file";
    return r;
  }
  if (exists && ::access(file.c_str(), R_OK) != 0) {
    r.reason = "no right to read " + file.string();
    return r;
  }
  // The journal needs the folder (for the -wal and -shm files) as well as
  // the file itself; neither is touched when either is read-only.
  if ((exists && IsReadOnlyFile(file)) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
    r.status = StoreStatus::ReadOnly;
    r.reason = (exists && IsReadOnlyFile(file) ? file : folder).string() + " cannot be written";
    return r;
  }
  if (exists && st.st_size > 0) {
    // Not a database at all: known from its first bytes.
    const std::optional<std::string> head = ReadFileHead(file, 16, nullptr);
    if (!head || *head != std::string_view("SQLite format 3\0", 16)) {
      r.status = StoreStatus::Corrupt;
      r.reason = file.string() + " is not a database";
      return r;
    }
  }

  // A store is used by one thread at a time (its statements are shared), so
  // the connection needs no locks of its own.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    r.reason = Message(db, "cannot open " + file.string());
    return r;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The schema's own SQL may do nothing but what it says.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // Until the file has proved to be a sound store of ours, closing it
  // neither folds its -wal into it nor removes that -wal: a damaged or newer
  // file is set aside or left as it was found.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  auto fail = [&](StoreStatus status, const std::string& why) {
    r.status = status;
    r.reason = why;
    return std::move(r);
  };
  // Read before anything is written: a newer schema is left as it is.
  PragmaAnswer version = Ask(db, "PRAGMA user_version");
  if (version.rc != SQLITE_OK || version.rows.size() != 1) {
    return fail(IsCorruption(version.rc) ? StoreStatus::Corrupt : StoreStatus::CannotOpen,
                Message(db, "cannot read " + file.string()));
  }
  const long schema = std::strtol(version.rows[0].c_str(), nullptr, 10);
  if (schema > ReviewStore::kSchemaVersion) {
    return fail(StoreStatus::NewerSchema, file.string() + " has schema " + version.rows[0] + ", newer than " +
                                              std::to_string(ReviewStore::kSchemaVersion) + " of this version");
  }
  PragmaAnswer check = Ask(db, "PRAGMA quick_check");
  if (check.rc != SQLITE_OK || check.rows.size() != 1 || check.rows[0] != "ok") {
    if (check.rc != SQLITE_OK && !IsCorruption(check.rc)) {
      return fail(StoreStatus::CannotOpen, Message(db, "cannot check " + file.string()));
    }
    return fail(StoreStatus::Corrupt,
                file.string() + " is damaged: " + (check.rows.empty() ? sqlite3_errmsg(db) : check.rows[0]));
  }
  statements = std::make_unique<ReviewStoreStatements>();
  std::string why;
  if (schema == 0) {
    // No schema yet: a new file, or one whose making was cut short (that
    // transaction never committed). One with tables is another program's.
    PragmaAnswer tables = Ask(db, "SELECT count(*) FROM sqlite_schema");
    if (tables.rc != SQLITE_OK || tables.rows.size() != 1 || tables.rows[0] != "0") {
      return fail(StoreStatus::CannotOpen, file.string() + " is a database of another program");
    }
  } else if (schema != ReviewStore::kSchemaVersion) {
    return fail(StoreStatus::CannotOpen, file.string() + " has schema " + version.rows[0] + ", not one of ours");
  } else if (!statements->Prepare(db, why)) {
    // Our schema's number without our tables: damaged.
    return fail(StoreStatus::Corrupt, file.string() + " lacks the tables of its schema: " + why);
  }
  PragmaAnswer journal = Ask(db, "PRAGMA journal_mode = WAL");
  if (journal.rc != SQLITE_OK || journal.rows.size() != 1 || journal.rows[0] != "wal") {
    return fail(StoreStatus::CannotOpen, Message(db, "cannot use a write-ahead log for " + file.string()));
  }
  if (Ask(db, "PRAGMA synchronous = FULL").rc != SQLITE_OK) {
    return fail(StoreStatus::CannotOpen, Message(db, "cannot set synchronous writes for " + file.string()));
  }
  if (schema == 0) {
    char* error = nullptr;
    const std::string make = std::string("BEGIN IMMEDIATE;") + kSchema + "PRAGMA user_version = " +
                             std::to_string(ReviewStore::kSchemaVersion) + "; COMMIT;";
    if (sqlite3_exec(db, make.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      why = "cannot make the tables in " + file.string() + ": " + (error ? error : "?");
      sqlite3_free(error);
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return fail(StoreStatus::CannotOpen, why);
    }
    if (!statements->Prepare(db, why)) return fail(StoreStatus::CannotOpen, why);
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  r.status = StoreStatus::Ok;
  return r;
}

}  // namespace

OpenResult ReviewStore::Open(const std::filesystem::path& file, int64_t now) {
  sqlite3* db = nullptr;
  std::unique_ptr<Statements> st;
  OpenResult r = OpenAsIs(file, db, st);
  if (r.status == StoreStatus::Ok) {
    r.store.reset(new ReviewStore(db, file, std::move(st)));
    return r;
  }
  st.reset();
  sqlite3_close_v2(db);
  if (r.status != StoreStatus::Corrupt) return r;

  std::string why;
  r.setAside = SetAside(file, now, why);
  if (r.setAside.empty()) {
    r.reason += "; " + why;
    return r;
  }
  r.reason += "; moved to " + r.setAside.string();
  db = nullptr;
  const OpenResult fresh = OpenAsIs(file, db, st);
  if (fresh.status == StoreStatus::Ok) {
    r.store.reset(new ReviewStore(db, file, std::move(st)));
    r.reason += "; a fresh one was made";
  } else {
    st.reset();
    sqlite3_close_v2(db);
    r.reason += "; no fresh store: " + fresh.reason;
  }
  return r;
}

bool ReviewStore::Failed(int rc) const {
  m_lastError = Message(m_db, "SQLite error " + std::to_string(rc));
  m_lastErrno = ErrnoOf(rc, sqlite3_system_errno(m_db));
  return false;
}

template <class Body>
bool ReviewStore::InTransaction(Body&& body) {
  {
    Use begin((*m_st)[Statements::kBegin]);
    if (const int rc = sqlite3_step(*begin); rc != SQLITE_DONE) {
      Failed(rc);
      NoteWriteFailure(m_lastErrno, m_file);
      return false;
    }
  }
  if (body()) {
    Use commit((*m_st)[Statements::kCommit]);
    const int rc = sqlite3_step(*commit);
    if (rc == SQLITE_DONE) return true;
    Failed(rc);
  }
  // What the body wrote goes: nothing of a failed call is left.
  if (!sqlite3_get_autocommit(m_db)) {
    Use rollback((*m_st)[Statements::kRollback]);
    sqlite3_step(*rollback);
  }
  NoteWriteFailure(m_lastErrno, m_file);
  return false;
}

bool ReviewStore::WriteCard(const CardKey& key, const CardState& c) {
  Use s((*m_st)[Statements::kPutCard]);
  if (!BindText(*s, 1, key.level)) return Failed(SQLITE_NOMEM);
  sqlite3_bind_int64(*s, 2, key.entry);
  sqlite3_bind_double(*s, 3, c.stability);
  sqlite3_bind_double(*s, 4, c.difficulty);
  sqlite3_bind_int(*s, 5, static_cast<int>(c.phase));
  sqlite3_bind_int(*s, 6, c.due);
  sqlite3_bind_int(*s, 7, c.lastReview);
  sqlite3_bind_int(*s, 8, c.scheduledDays);
  sqlite3_bind_int(*s, 9, c.reps);
  sqlite3_bind_int(*s, 10, c.lapses);
  const int rc = sqlite3_step(*s);
  return rc == SQLITE_DONE || Failed(rc);
}

bool ReviewStore::WriteLogRow(const ReviewLogRow& row) {
  Use s((*m_st)[Statements::kPutLog]);
  sqlite3_bind_int64(*s, 1, row.time);
  sqlite3_bind_int(*s, 2, row.day);
  if (!BindText(*s, 3, row.level)) return Failed(SQLITE_NOMEM);
  sqlite3_bind_int64(*s, 4, row.entry);
  sqlite3_bind_int(*s, 5, static_cast<int>(row.kind));
  sqlite3_bind_int(*s, 6, row.rating);
  sqlite3_bind_int(*s, 7, row.elapsedDays);
  sqlite3_bind_int(*s, 8, row.scheduledDays);
  sqlite3_bind_int(*s, 9, static_cast<int>(row.source));
  const int rc = sqlite3_step(*s);
  return rc == SQLITE_DONE || Failed(rc);
}

bool ReviewStore::Record(const CardKey& key, const CardState& card, const ReviewLogRow& row) {
  return InTransaction([&] { return WriteCard(key, card) && WriteLogRow(row); });
}

bool ReviewStore::RestoreCard(const CardKey& key, const CardState& before, const ReviewLogRow& row) {
  return Record(key, before, row);
}

bool ReviewStore::RemoveCard(const CardKey& key, const ReviewLogRow& row) {
  return InTransaction([&] {
    Use s((*m_st)[Statements::kDropCard]);
    if (!BindText(*s, 1, key.level)) return Failed(SQLITE_NOMEM);
    sqlite3_bind_int64(*s, 2, key.entry);
    const int rc = sqlite3_step(*s);
    return (rc == SQLITE_DONE || Failed(rc)) && WriteLogRow(row);
  });
}

bool ReviewStore::RecordMany(const std::vector<std::pair<CardKey, CardState>>& cards,
                             const std::vector<ReviewLogRow>& rows) {
  return InTransaction([&] {
    for (const auto& [key, card] : cards) {
      if (!WriteCard(key, card)) return false;
    }
    for (const ReviewLogRow& row : rows) {
      if (!WriteLogRow(row)) return false;
    }
    return true;
  });
}

bool ReviewStore::ResetLevel(const std::string& level, const ReviewLogRow& row) {
  return InTransaction([&] {
    Use s((*m_st)[Statements::kDropLevel]);
    if (!BindText(*s, 1, level)) return Failed(SQLITE_NOMEM);
    const int rc = sqlite3_step(*s);
    return (rc == SQLITE_DONE || Failed(rc)) && WriteLogRow(row);
  });
}

bool ReviewStore::MoveCards(const std::vector<std::pair<CardKey, CardKey>>& moves, const ReviewLogRow& stamp,
                            size_t* moved) {
  size_t count = 0;
  const bool ok = InTransaction([&] {
    // Read inside the transaction: what it moves is what the file holds.
    auto read = [this](const CardKey& key, std::optional<CardState>& card) {
      Use s((*m_st)[Statements::kOneCard]);
      if (!BindText(*s, 1, key.level)) return Failed(SQLITE_NOMEM);
      sqlite3_bind_int64(*s, 2, key.entry);
      const int rc = sqlite3_step(*s);
      if (rc == SQLITE_ROW) card = CardAt(*s, 0);
      return rc == SQLITE_ROW || rc == SQLITE_DONE || Failed(rc);
    };
    for (const auto& [from, to] : moves) {
      if (from == to) continue;
      std::optional<CardState> card;
      std::optional<CardState> there;
      if (!read(from, card)) return false;
      if (!card) continue;
      if (!read(to, there)) return false;
      // Two cards of one entry (a copy of the older version mastered it
      // again at its old place after the move, say): the later answer
      // knows the learner better.
      const bool takesOver = !there || there->lastReview <= card->lastReview;
      if (takesOver && !WriteCard(to, *card)) return false;
      Use drop((*m_st)[Statements::kDropCard]);
      if (!BindText(*drop, 1, from.level)) return Failed(SQLITE_NOMEM);
      sqlite3_bind_int64(*drop, 2, from.entry);
      if (const int rc = sqlite3_step(*drop); rc != SQLITE_DONE) return Failed(rc);
      ReviewLogRow row = stamp;
      row.level = from.level;
      row.entry = from.entry;
      row.kind = LogKind::MovedFrom;
      row.rating = 0;
      row.elapsedDays = 0;
      row.scheduledDays = (takesOver ? *card : *there).scheduledDays;
      if (!WriteLogRow(row)) return false;
      row.level = to.level;
      row.entry = to.entry;
      row.kind = LogKind::MovedTo;
      if (!WriteLogRow(row)) return false;
      ++count;
    }
    return true;
  });
  if (moved != nullptr) *moved = ok ? count : 0;
  return ok;
}

bool ReviewStore::LoadCards(const std::string& level, std::vector<std::pair<uint32_t, CardState>>& out) const {
  out.clear();
  Use s((*m_st)[Statements::kLevelCards]);
  if (!BindText(*s, 1, level)) return Failed(SQLITE_NOMEM);
  const int rc = ReadAll(*s, out, EntryCardAt);
  return rc == SQLITE_DONE || Failed(rc);
}

bool ReviewStore::DueCards(const std::string& level, LearningDay day, size_t limit,
                           std::vector<std::pair<uint32_t, CardState>>& out) const {
  out.clear();
  Use s((*m_st)[Statements::kDueCards]);
  if (!BindText(*s, 1, level)) return Failed(SQLITE_NOMEM);
  sqlite3_bind_int(*s, 2, day);
  sqlite3_bind_int64(*s, 3, static_cast<sqlite3_int64>(std::min<size_t>(limit, INT64_MAX)));
  const int rc = ReadAll(*s, out, EntryCardAt);
  return rc == SQLITE_DONE || Failed(rc);
}

int64_t ReviewStore::CountDue(const std::string& level, LearningDay day) const {
  Use s((*m_st)[Statements::kCountDue]);
  if (!BindText(*s, 1, level)) {
    Failed(SQLITE_NOMEM);
    return -1;
  }
  sqlite3_bind_int(*s, 2, day);
  const int rc = sqlite3_step(*s);
  if (rc == SQLITE_ROW) return sqlite3_column_int64(*s, 0);
  Failed(rc);
  return -1;
}

std::optional<CardState> ReviewStore::Card(const CardKey& key) const {
  Use s((*m_st)[Statements::kOneCard]);
  if (!BindText(*s, 1, key.level)) return std::nullopt;
  sqlite3_bind_int64(*s, 2, key.entry);
  const int rc = sqlite3_step(*s);
  if (rc == SQLITE_ROW) return CardAt(*s, 0);
  if (rc != SQLITE_DONE) Failed(rc);
  return std::nullopt;
}

bool ReviewStore::AllCards(std::vector<std::pair<CardKey, CardState>>& out) const {
  Use s((*m_st)[Statements::kAllCards]);
  const int rc = ReadAll(*s, out, [](sqlite3_stmt* row) {
    return std::pair(CardKey{TextAt(row, 0), static_cast<uint32_t>(sqlite3_column_int64(row, 1))}, CardAt(row, 2));
  });
  return rc == SQLITE_DONE || Failed(rc);
}

bool ReviewStore::LogBetween(LearningDay fromDay, LearningDay toDay, std::vector<ReviewLogRow>& out) const {
  Use s((*m_st)[Statements::kLogBetween]);
  sqlite3_bind_int(*s, 1, fromDay);
  sqlite3_bind_int(*s, 2, toDay);
  const int rc = ReadAll(*s, out, LogRowAt);
  return rc == SQLITE_DONE || Failed(rc);
}

bool ReviewStore::WholeLog(std::vector<ReviewLogRow>& out) const {
  Use s((*m_st)[Statements::kWholeLog]);
  const int rc = ReadAll(*s, out, LogRowAt);
  return rc == SQLITE_DONE || Failed(rc);
}

bool ReviewStore::LastLogRows(size_t count, std::vector<ReviewLogRow>& out) const {
  Use s((*m_st)[Statements::kLastRows]);
  sqlite3_bind_int64(*s, 1, static_cast<sqlite3_int64>(std::min<size_t>(count, INT64_MAX)));
  const int rc = ReadAll(*s, out, LogRowAt);
  if (rc != SQLITE_DONE) return Failed(rc);
  std::reverse(out.begin(), out.end());
  return true;
}

bool ReviewStore::DueCounts(LearningDay fromDay, LearningDay toDay, std::vector<int32_t>& perDay) const {
  perDay.clear();
  if (toDay < fromDay) return true;
  perDay.assign(static_cast<size_t>(int64_t{toDay} - fromDay + 1), 0);
  Use s((*m_st)[Statements::kDueCounts]);
  sqlite3_bind_int(*s, 1, toDay);
  int rc;
  while ((rc = sqlite3_step(*s)) == SQLITE_ROW) {
    const int64_t due = std::max<int64_t>(sqlite3_column_int64(*s, 0), fromDay);
    perDay[static_cast<size_t>(due - fromDay)] += Int32At(*s, 1);
  }
  if (rc == SQLITE_DONE) return true;
  perDay.clear();
  return Failed(rc);
}

int ReviewStore::SchemaVersion() const {
  const PragmaAnswer a = Ask(m_db, "PRAGMA user_version");
  return a.rc == SQLITE_OK && a.rows.size() == 1 ? static_cast<int>(std::strtol(a.rows[0].c_str(), nullptr, 10)) : -1;
}

}  // namespace velmarind
