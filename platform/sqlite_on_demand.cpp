// SQLite, loaded at the first call of any of its functions rather than by
// the dynamic loader at the start: the review store opens after the first
// window shows, and the Anki reader only when a package is imported. Each
// function of SQLite's interface that the program calls is defined here
// under its own name and calls the loaded library's; the program does not
// link libsqlite3. A function called for the first time must be added
// here (the link fails until it is). Without the library every call fails
// the way SQLite fails on an unusable database, and sqlite3_errmsg says why.
#include <sqlite3.h>

#include <cstdarg>
#include <optional>
#include <string>

#include "platform/shared_library.h"

#ifndef VELMARIND_SQLITE_SONAME
#error "VELMARIND_SQLITE_SONAME names libsqlite3's soname (set by the build)"
#endif

namespace velmarind {
namespace {

#define VELMARIND_SQLITE_FUNCTIONS(X)                                                                              \
  X(sqlite3_open) X(sqlite3_open_v2) X(sqlite3_close) X(sqlite3_close_v2) X(sqlite3_errmsg) X(sqlite3_system_errno) \
  X(sqlite3_extended_result_codes) X(sqlite3_busy_timeout) X(sqlite3_db_config) X(sqlite3_get_autocommit)           \
  X(sqlite3_exec) X(sqlite3_free) X(sqlite3_create_collation) X(sqlite3_prepare_v2) X(sqlite3_prepare_v3)           \
  X(sqlite3_step) X(sqlite3_reset) X(sqlite3_finalize) X(sqlite3_clear_bindings) X(sqlite3_bind_int)               \
  X(sqlite3_bind_int64) X(sqlite3_bind_double) X(sqlite3_bind_text) X(sqlite3_bind_text64)                          \
  X(sqlite3_column_int64) X(sqlite3_column_double) X(sqlite3_column_text) X(sqlite3_column_bytes)

struct Sqlite {
#define VELMARIND_MEMBER(name) decltype(&::name) name = nullptr;
  VELMARIND_SQLITE_FUNCTIONS(VELMARIND_MEMBER)
#undef VELMARIND_MEMBER
};

struct Loaded {
  std::optional<Sqlite> library;
  std::string error;
};

const Loaded& Library() {
  static const Loaded loaded = [] {
    Loaded out;
    SharedLibrary so(VELMARIND_SQLITE_SONAME);
    Sqlite s;
    bool ok = true;
#define VELMARIND_BIND(name) ok = ok && so.Bind(#name, s.name);
    VELMARIND_SQLITE_FUNCTIONS(VELMARIND_BIND)
#undef VELMARIND_BIND
    if (ok) {
      out.library = s;
    } else {
      out.error = "the SQLite library is missing (" + so.Error() + ")";
    }
    return out;
  }();
  return loaded;
}

const Sqlite* Lib() {
  const Loaded& loaded = Library();
  return loaded.library ? &*loaded.library : nullptr;
}

}  // namespace
}  // namespace velmarind

// Calls the loaded library's function, or answers fallback without it.
#define VELMARIND_CALL(name, fallback, ...)                   \
  const velmarind::Sqlite* lib = velmarind::Lib();           \
  if (lib == nullptr) return fallback;                       \
  return lib->name(__VA_ARGS__)

int sqlite3_open(const char* filename, sqlite3** db) {
  const velmarind::Sqlite* lib = velmarind::Lib();
  if (lib == nullptr) {
    *db = nullptr;
    return SQLITE_CANTOPEN;
  }
  return lib->sqlite3_open(filename, db);
}
int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
  const velmarind::Sqlite* lib = velmarind::Lib();
  if (lib == nullptr) {
    *db = nullptr;
    return SQLITE_CANTOPEN;
  }
  return lib->sqlite3_open_v2(filename, db, flags, vfs);
}
int sqlite3_close(sqlite3* db) { VELMARIND_CALL(sqlite3_close, SQLITE_OK, db); }
int sqlite3_close_v2(sqlite3* db) { VELMARIND_CALL(sqlite3_close_v2, SQLITE_OK, db); }
const char* sqlite3_errmsg(sqlite3* db) { VELMARIND_CALL(sqlite3_errmsg, velmarind::Library().error.c_str(), db); }
int sqlite3_system_errno(sqlite3* db) { VELMARIND_CALL(sqlite3_system_errno, 0, db); }
int sqlite3_extended_result_codes(sqlite3* db, int on) { VELMARIND_CALL(sqlite3_extended_result_codes, SQLITE_ERROR, db, on); }
int sqlite3_busy_timeout(sqlite3* db, int ms) { VELMARIND_CALL(sqlite3_busy_timeout, SQLITE_ERROR, db, ms); }
int sqlite3_get_autocommit(sqlite3* db) { VELMARIND_CALL(sqlite3_get_autocommit, 1, db); }
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg,
                 char** error) {
  VELMARIND_CALL(sqlite3_exec, SQLITE_ERROR, db, sql, callback, arg, error);
}
void sqlite3_free(void* p) {
  if (const velmarind::Sqlite* lib = velmarind::Lib()) lib->sqlite3_free(p);
}
int sqlite3_create_collation(sqlite3* db, const char* name, int textRep, void* arg,
                             int (*compare)(void*, int, const void*, int, const void*)) {
  VELMARIND_CALL(sqlite3_create_collation, SQLITE_ERROR, db, name, textRep, arg, compare);
}
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail) {
  VELMARIND_CALL(sqlite3_prepare_v2, SQLITE_ERROR, db, sql, bytes, stmt, tail);
}
int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** stmt,
                       const char** tail) {
  VELMARIND_CALL(sqlite3_prepare_v3, SQLITE_ERROR, db, sql, bytes, flags, stmt, tail);
}
int sqlite3_step(sqlite3_stmt* s) { VELMARIND_CALL(sqlite3_step, SQLITE_ERROR, s); }
int sqlite3_reset(sqlite3_stmt* s) { VELMARIND_CALL(sqlite3_reset, SQLITE_ERROR, s); }
int sqlite3_finalize(sqlite3_stmt* s) { VELMARIND_CALL(sqlite3_finalize, SQLITE_OK, s); }
int sqlite3_clear_bindings(sqlite3_stmt* s) { VELMARIND_CALL(sqlite3_clear_bindings, SQLITE_ERROR, s); }
int sqlite3_bind_int(sqlite3_stmt* s, int i, int v) { VELMARIND_CALL(sqlite3_bind_int, SQLITE_ERROR, s, i, v); }
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) {
  VELMARIND_CALL(sqlite3_bind_int64, SQLITE_ERROR, s, i, v);
}
int sqlite3_bind_double(sqlite3_stmt* s, int i, double v) {
  VELMARIND_CALL(sqlite3_bind_double, SQLITE_ERROR, s, i, v);
}
int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* text, int bytes, void (*dispose)(void*)) {
  VELMARIND_CALL(sqlite3_bind_text, SQLITE_ERROR, s, i, text, bytes, dispose);
}
int sqlite3_bind_text64(sqlite3_stmt* s, int i, const char* text, sqlite3_uint64 bytes, void (*dispose)(void*),
                        unsigned char encoding) {
  VELMARIND_CALL(sqlite3_bind_text64, SQLITE_ERROR, s, i, text, bytes, dispose, encoding);
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int column) {
  VELMARIND_CALL(sqlite3_column_int64, 0, s, column);
}
double sqlite3_column_double(sqlite3_stmt* s, int column) { VELMARIND_CALL(sqlite3_column_double, 0.0, s, column); }
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int column) {
  VELMARIND_CALL(sqlite3_column_text, nullptr, s, column);
}
int sqlite3_column_bytes(sqlite3_stmt* s, int column) { VELMARIND_CALL(sqlite3_column_bytes, 0, s, column); }

// The options' arguments by their kind: a name, a buffer (lookaside), or
// an int with an int* for the answer (every switch).
int sqlite3_db_config(sqlite3* db, int op, ...) {
  const velmarind::Sqlite* lib = velmarind::Lib();
  if (lib == nullptr) return SQLITE_ERROR;
  va_list args;
  va_start(args, op);
  int result;
  if (op == SQLITE_DBCONFIG_MAINDBNAME) {
    const char* name = va_arg(args, const char*);
    result = lib->sqlite3_db_config(db, op, name);
  } else if (op == SQLITE_DBCONFIG_LOOKASIDE) {
    void* buffer = va_arg(args, void*);
    const int size = va_arg(args, int);
    const int count = va_arg(args, int);
    result = lib->sqlite3_db_config(db, op, buffer, size, count);
  } else {
    const int value = va_arg(args, int);
    int* answer = va_arg(args, int*);
    result = lib->sqlite3_db_config(db, op, value, answer);
  }
  va_end(args);
  return result;
}
