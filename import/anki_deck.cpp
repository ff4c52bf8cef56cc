/*
 * Turns an Anki package into a word file. ReadAnkiPackage opens the zip, picks a collection,
 * unpacks it into memory and copies it to a temporary file, which ReadCollection opens with SQLite
 * to fill an AnkiPackage with note types, decks and notes. BuildAnkiWordFile then walks those
 * notes through ForEachAnkiRow, which picks the fields by the note type's column map and strips
 * their markup with AnkiFieldText. The fields stay raw HTML in the package until that walk.
 * Failures come back as false or an empty optional with a message in error, and sizes and note
 * counts are bounded because the input may be damaged or huge.
 */
#include "import/anki_deck.h"

#include <sqlite3.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "core/codec.h"
#include "core/files.h"
#include "import/zip_library.h"

namespace velmarind::import {

namespace {

// Works byte by byte and keeps the length, so an offset found in the lowered copy also holds in
// the original; AnkiFieldText relies on that.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Rounds down to whole MiB: 1600000 bytes gives "1 MiB".
std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Discarding closes the archive without writing anything back and also closes the descriptor the
// archive took over.
struct ZipCloser {
  const ZipLibrary* lib;
  void operator()(zip_t* z) const { lib->discard(z); }
};
// An entry has to be closed before its archive. ReadEntry keeps the entry in a local while its
// caller holds the zip, which gives that order.
struct ZipFileCloser {
  const ZipLibrary* lib;
  void operator()(zip_file_t* f) const { lib->fclose(f); }
};

// An entry of the zip, read whole, at most kMaxCollectionBytes.
std::optional<std::string> ReadEntry(const ZipLibrary& lib, zip_t* zip, zip_int64_t index, std::string& error) {
  zip_stat_t st;
  lib.stat_init(&st);
  if (lib.stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    error = "its collection cannot be read from the zip";
    return std::nullopt;
  }
  // The size counts only when its valid bit is set. This check refuses a large entry before memory
  // is set aside for it; the loop below holds the bound when the size is absent or wrong.
  if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > kMaxCollectionBytes) {
    error = "its collection is " + MiB(st.size) + " unpacked; the largest read is " + MiB(kMaxCollectionBytes);
    return std::nullopt;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(lib.fopen_index(zip, static_cast<zip_uint64_t>(index), 0),
                                                  ZipFileCloser{&lib});
  if (!file) {
    error = "its collection cannot be unpacked (damaged or encrypted zip)";
    return std::nullopt;
  }
  std::string bytes;
  // Starting from the stated size spares regrowing. With 100000 stated and delivered by the first
  // read, the buffer grows once more to 165536, the next read returns 0, and the result is trimmed
  // back to 100000.
  bytes.resize((st.valid & ZIP_STAT_SIZE) != 0 ? static_cast<size_t>(st.size) : 0);
  size_t done = 0;
  for (;;) {
    // The stated size may lie: never more than the bound is read.
    if (bytes.size() - done < (1 << 16)) {
      if (bytes.size() > kMaxCollectionBytes) {
        error = "its collection unpacks to more than " + MiB(kMaxCollectionBytes) + "; refused";
        return std::nullopt;
      }
      bytes.resize(bytes.size() + (1 << 16));
    }
    // The destination is worked out anew on each pass because the resize above may have moved the
    // buffer.
    const zip_int64_t n = lib.fread(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      error = "its collection cannot be unpacked (damaged zip)";
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

// The zstd frame decompressed, at most kMaxCollectionBytes.
std::optional<std::string> Decompress(std::string_view in, std::string& error) {
  // Three outcomes: an error means the bytes do not begin with a zstd frame header, an unknown
  // size is accepted and left to the loop's bound, and a known size is checked before anything is
  // decompressed.
  const unsigned long long stated = ZSTD_getFrameContentSize(in.data(), in.size());
  if (stated == ZSTD_CONTENTSIZE_ERROR) {
    error = "its collection is not zstd-compressed as Anki writes it";
    return std::nullopt;
  }
  if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated > kMaxCollectionBytes) {
    error = "its collection is " + MiB(stated) + " decompressed; the largest read is " + MiB(kMaxCollectionBytes);
    return std::nullopt;
  }
  std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
  std::string out;
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  size_t done = 0;
  for (;;) {
    if (out.size() - done < (1 << 16)) {
      if (out.size() > kMaxCollectionBytes) {
        error = "its collection decompresses to more than " + MiB(kMaxCollectionBytes) + "; refused";
        return std::nullopt;
      }
      // Grows by 1 MiB or by half, whichever is more: 1, 2, 3, then 4.5 MiB. Growing in proportion
      // keeps the copying low for large collections, and the check above runs before each growth.
      out.resize(out.size() + std::max<size_t>(1 << 20, out.size() / 2));
    }
    ZSTD_outBuffer output{out.data() + done, out.size() - done, 0};
    const size_t r = ZSTD_decompressStream(stream.get(), &output, &input);
    done += output.pos;
    if (ZSTD_isError(r)) {
      error = std::string("its collection cannot be decompressed: ") + ZSTD_getErrorName(r);
      return std::nullopt;
    }
    if (r == 0) break;  // the frame is complete
    // With the input used up and room still left in the output, the decoder has nothing more to
    // hand over, yet the frame has not ended. Without this test a truncated frame would keep the
    // loop turning. A full output buffer is no such sign, as more may be waiting inside the
    // decoder.
    if (input.pos == input.size && output.pos < output.size) {
      error = "its collection is cut short";
      return std::nullopt;
    }
  }
  out.resize(done);
  return out;
}

// A temporary copy of the collection, removed with the object.
class TemporaryFile {
 public:
  // Meant to be called once per object: a second call would overwrite the path, and the first file
  // would no longer be removed. On a failed write the path is kept, so the destructor still
  // removes the partial file.
  bool Write(std::string_view bytes) {
    const char* dir = std::getenv("TMPDIR");
    m_path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/velmarind-deck-XXXXXX";
    // mkstemp replaces the six X in place, so m_path then holds the real name. It creates the file
    // itself, which rules out opening one that already exists.
    const int fd = ::mkstemp(m_path.data());
    if (fd < 0) {
      // An empty path tells the destructor that there is no file to remove.
      m_path.clear();
      return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // The close comes first so that it runs even after a short write, and its result counts
    // because some file systems report a failed write only then.
    return ::close(fd) == 0 && done == bytes.size();
  }
  const std::string& Path() const { return m_path; }
  ~TemporaryFile() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }

 private:
  std::string m_path;
};

// sqlite3_close refuses while statements are still open, so each Statement has to be gone before
// its database. ReadCollection declares the database first, and locals are destroyed in reverse
// order.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// The newer schema declares its names "COLLATE unicase": comparisons the
// queries never make, but SQLite wants the collation known.
int CompareUnicase(void*, int n1, const void* a, int n2, const void* b) {
  // SQLite passes lengths in bytes and does not promise a terminator, so the views are built from
  // n1 and n2.
  const Text x = FromUtf8(std::string_view(static_cast<const char*>(a), static_cast<size_t>(n1)));
  const Text y = FromUtf8(std::string_view(static_cast<const char*>(b), static_cast<size_t>(n2)));
  return Lower(ToUtf8(x)).compare(Lower(ToUtf8(y)));
}

// An empty Statement means the SQL did not compile, which is also how a missing table or column
// shows. Callers test for it before stepping.
Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return Statement();
  return Statement(s);
}

// The text is fetched before its byte count, since fetching may convert the value and change the
// count. NULL becomes an empty string, and the explicit length keeps zero bytes inside the value.
std::string Column(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t),
                                                    static_cast<size_t>(sqlite3_column_bytes(s, i)));
}

bool HasTable(sqlite3* db, const char* name) {
  Statement s = Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  if (!s) return false;
  // SQLITE_STATIC makes SQLite use the caller's characters without copying them, so name has to
  // outlive the statement; the callers pass literals.
  sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
  return sqlite3_step(s.get()) == SQLITE_ROW;
}

// Handles two layouts: separate tables for note types, fields and decks, or JSON held in the col
// table. Both fill out.types and deckNames alike, so the code after it need not know which was
// found.
bool ReadStructure(sqlite3* db, AnkiPackage& out, std::map<int64_t, std::string>& deckNames, std::string& error) {
  // Maps a note type's id to its index in out.types. An index stays right when the vector grows,
  // where a pointer would not. Types are read before fields, because addField drops a field whose
  // type is not yet known.
  std::map<int64_t, size_t> typeAt;
  auto addField = [&](int64_t type, const std::string& name) {
    auto it = typeAt.find(type);
    if (it != typeAt.end()) out.types[it->second].fields.push_back(name);
  };
  if (HasTable(db, "notetypes") && HasTable(db, "fields") && HasTable(db, "decks")) {
    Statement types = Prepare(db, "SELECT id, name FROM notetypes ORDER BY id");
    // Sorting by ord puts the names in the order of the values in a note's flds, so that position
    // i in one means position i in the other.
    Statement fields = Prepare(db, "SELECT ntid, name FROM fields ORDER BY ntid, ord");
    Statement decks = Prepare(db, "SELECT id, name FROM decks");
    if (!types || !fields || !decks) {
      error = "its collection's tables are not as Anki writes them";
      return false;
    }
    while (sqlite3_step(types.get()) == SQLITE_ROW) {
      typeAt[sqlite3_column_int64(types.get(), 0)] = out.types.size();
      out.types.push_back({sqlite3_column_int64(types.get(), 0), Column(types.get(), 1), {}, {}});
    }
    while (sqlite3_step(fields.get()) == SQLITE_ROW) addField(sqlite3_column_int64(fields.get(), 0), Column(fields.get(), 1));
    while (sqlite3_step(decks.get()) == SQLITE_ROW) {
      std::string name = Column(decks.get(), 1);
      // The newer schema separates a deck's parents by 0x1F.
      for (size_t at; (at = name.find('\x1f')) != std::string::npos;) name.replace(at, 1, "::");
      deckNames[sqlite3_column_int64(decks.get(), 0)] = name;
    }
  } else {
    // json_each gives one row per member of the object. The member's key is the id as text, hence
    // the cast to a number that can be compared with notes.mid.
    Statement types = Prepare(db,
        "SELECT CAST(m.key AS INTEGER), json_extract(m.value, '$.name') FROM col, json_each(col.models) AS m "
        "ORDER BY CAST(m.key AS INTEGER)");
    // f.key, the place in the flds array, settles the order where ord is equal or absent.
    Statement fields = Prepare(db,
        "SELECT CAST(m.key AS INTEGER), json_extract(f.value, '$.name') FROM col, json_each(col.models) AS m, "
        "json_each(m.value, '$.flds') AS f ORDER BY CAST(m.key AS INTEGER), json_extract(f.value, '$.ord'), f.key");
    Statement decks = Prepare(db,
        "SELECT CAST(d.key AS INTEGER), json_extract(d.value, '$.name') FROM col, json_each(col.decks) AS d");
    if (!types || !fields || !decks) {
      error = "its collection is not one Anki writes (no note types in col.models)";
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(types.get())) == SQLITE_ROW) {
      typeAt[sqlite3_column_int64(types.get(), 0)] = out.types.size();
      out.types.push_back({sqlite3_column_int64(types.get(), 0), Column(types.get(), 1), {}, {}});
    }
    // Malformed JSON does not stop the statement from compiling; it shows when the rows are
    // stepped. Any end other than SQLITE_DONE is therefore a failure, not an empty list.
    if (rc != SQLITE_DONE) {
      error = "its note types (col.models) are not valid JSON";
      return false;
    }
    while (sqlite3_step(fields.get()) == SQLITE_ROW) addField(sqlite3_column_int64(fields.get(), 0), Column(fields.get(), 1));
    while (sqlite3_step(decks.get()) == SQLITE_ROW) deckNames[sqlite3_column_int64(decks.get(), 0)] = Column(decks.get(), 1);
  }
  // Runs after the field names have been gathered, since the default map is chosen from the full
  // list.
  for (AnkiNoteType& t : out.types) t.map = DefaultAnkiFields(t.fields);
  return true;
}

bool ReadCollection(const std::string& file, AnkiPackage& out, std::string& error) {
  sqlite3* raw = nullptr;
  // Immutable: the copy is ours alone and never changes, so SQLite takes no
  // locks and wants no journal or WAL files beside it, whatever journal mode
  // the collection was left in.
  std::string uri = "file:";
  // In a URI, ? starts the parameters, # a fragment and % an escape, so these three are escaped in
  // the path. A path /tmp/a#b becomes file:/tmp/a%23b?immutable=1.
  for (const char c : file) {
    if (c == '?' || c == '#' || c == '%') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  uri += "?immutable=1";
  const int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  // SQLite usually hands back a handle even when opening fails, and it must be closed too, so it
  // gets its owner before rc is looked at.
  std::unique_ptr<sqlite3, DbCloser> db(raw);
  if (rc != SQLITE_OK) {
    error = "its collection is not an SQLite database";
    return false;
  }
  sqlite3_create_collation(db.get(), "unicase", SQLITE_UTF8, nullptr, CompareUnicase);
  // This is the first query, and SQLite reads the file's content only now. Bytes that are no
  // database make Prepare fail, HasTable then answers false, and they are refused here.
  if (!HasTable(db.get(), "notes") || !HasTable(db.get(), "cards")) {
    error = "its collection has no notes table: not an Anki collection, or damaged";
    return false;
  }
  std::map<int64_t, std::string> deckNames;
  if (!ReadStructure(db.get(), out, deckNames, error)) return false;
  // A note's deck is its first card's.
  Statement notes = Prepare(db.get(),
      "SELECT n.mid, n.flds, (SELECT c.did FROM cards AS c WHERE c.nid = n.id ORDER BY c.ord LIMIT 1) "
      "FROM notes AS n ORDER BY n.id");
  if (!notes) {
    error = "its notes are not as Anki writes them";
    return false;
  }
  std::map<int64_t, size_t> perDeck;
  int step;
  while ((step = sqlite3_step(notes.get())) == SQLITE_ROW) {
    // Checked before adding, so exactly kMaxDeckNotes notes are accepted and one more refuses the
    // whole package.
    if (out.notes.size() >= kMaxDeckNotes) {
      error = "it holds more than " + std::to_string(kMaxDeckNotes) + " notes; refused";
      return false;
    }
    AnkiNote note;
    note.type = sqlite3_column_int64(notes.get(), 0);
    // A note without cards gives NULL here, which SQLite reads as 0.
    note.deck = sqlite3_column_int64(notes.get(), 2);
    const std::string flds = Column(notes.get(), 1);
    // Empty fields are kept, because the column map goes by position: three values with an empty
    // middle one give three fields, and an empty flds gives one empty field.
    for (size_t start = 0;;) {
      const size_t sep = flds.find('\x1f', start);
      note.fields.push_back(flds.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
      if (sep == std::string::npos) break;
      start = sep + 1;
    }
    ++perDeck[note.deck];
    out.notes.push_back(std::move(note));
  }
  // Tells the end of the notes from a read that broke off, so a damaged collection is not taken
  // for a shorter one.
  if (step != SQLITE_DONE) {
    error = std::string("its notes cannot be read: ") + sqlite3_errmsg(db.get());
    return false;
  }
  // Built from the notes counted above, so a deck without notes is left out. A deck whose id has
  // no name is shown by its number, such as "deck 12".
  for (const auto& [id, count] : perDeck) {
    auto name = deckNames.find(id);
    out.decks.push_back({id, name != deckNames.end() ? name->second : "deck " + std::to_string(id), count});
  }
  std::sort(out.decks.begin(), out.decks.end(), [](const AnkiDeck& a, const AnkiDeck& b) { return a.name < b.name; });
  return true;
}

}  // namespace

bool IsAnkiPackageName(const std::filesystem::path& path) {
  const std::string ext = Lower(path.extension().string());
  return ext == ".apkg" || ext == ".colpkg";
}

// On false, out may already be partly filled, so the caller has to go by the result. The
// descriptor belongs to this function until fdopen succeeds and to the archive from then on, which
// is why the two early failures close it by hand.
bool ReadAnkiPackage(const std::filesystem::path& path, AnkiPackage& out, std::string& error) {
  out = AnkiPackage();
  // Opened as a regular file first: a FIFO would make the open wait forever.
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) {
    error = "cannot read it (missing, or not a regular file)";
    return false;
  }
  const ZipLibrary* lib = LoadZipLibrary(error);
  if (lib == nullptr) {
    ::close(fd);
    return false;
  }
  int zerr = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(lib->fdopen(fd, ZIP_RDONLY, &zerr), ZipCloser{lib});
  if (!zip) {
    ::close(fd);  // zip_fdopen keeps the descriptor only when it succeeds
    error = zerr == ZIP_ER_READ ? "cannot read it" : "is not an Anki package (no zip archive)";
    return false;
  }
  // The newest collection first: a current package keeps an old one beside
  // it that only asks the user to update.
  zip_int64_t index = -1;
  for (const char* name : {"collection.anki21b", "collection.anki21", "collection.anki2"}) {
    index = lib->name_locate(zip.get(), name, 0);
    if (index >= 0) {
      out.collection = name;
      break;
    }
  }
  if (index < 0) {
    error = "is a zip without an Anki collection (collection.anki2, .anki21 or .anki21b)";
    return false;
  }
  const zip_int64_t entries = lib->get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    // The name may be null. Names made of digits alone are counted, such as "0" or "17"; "media"
    // or "collection.anki2" are not.
    const char* name = lib->get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
    // Media files are stored under their numbers.
    if (name != nullptr && *name != '\0' &&
        std::all_of(name, name + std::char_traits<char>::length(name), [](char c) { return c >= '0' && c <= '9'; })) {
      ++out.mediaFiles;
    }
  }
  std::optional<std::string> bytes = ReadEntry(*lib, zip.get(), index, error);
  if (!bytes) return false;
  // Of the three collection names, this is the one treated as zstd-compressed; the other two are
  // used as they come out of the zip.
  if (out.collection == "collection.anki21b") {
    bytes = Decompress(*bytes, error);
    if (!bytes) return false;
  }
  // SQLite opens a path, not a buffer, hence the copy on disk. It is removed when this function
  // returns, by which time ReadCollection has closed its database.
  TemporaryFile copy;
  if (!copy.Write(*bytes)) {
    error = "its collection cannot be unpacked: no room for a temporary copy";
    return false;
  }
  // Frees the unpacked collection before the notes are loaded, so that both are not held in memory
  // together.
  bytes.reset();
  return ReadCollection(copy.Path(), out, error);
}

namespace {

// The character an HTML entity names, at s[i] == '&'; length gets its length.
std::optional<std::string> Entity(std::string_view s, size_t i, size_t& length) {
  const size_t semi = s.find(';', i);
  // Limits the name to nine characters, so a lone & with a semicolon far behind it stays text. The
  // numeric form of an emoji, &#128512; with seven characters after the &, still fits.
  if (semi == std::string_view::npos || semi - i > 10) return std::nullopt;
  const std::string_view name = s.substr(i + 1, semi - i - 1);
  length = semi - i + 1;
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"nbsp", " "}, {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  for (const auto& [n, v] : kNamed) {
    if (name == n) return std::string(v);
  }
  if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits(name.substr(hex ? 2 : 1));
    // strtoul would take signs and leading blanks and stop quietly at a wrong character, so the
    // digits are checked first. For &#x41; the digits are "41", read in base 16 as 65, which gives
    // "A". The length limit above leaves at most eight digits, too few to overflow.
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
      return std::nullopt;
    }
    const unsigned long v = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    // Zero, values past the last Unicode code point and lone surrogates name no character, so the
    // entity stays in the text as written.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    Text t;
    AppendUtf16(t, static_cast<char32_t>(v));
    return ToUtf8(t);
  }
  return std::nullopt;
}

// Tags whose content is no text.
bool SkipsContent(std::string_view tag) { return tag == "style" || tag == "script"; }

}  // namespace

// Works in three passes: tags, entities and sound marks first, then clozes, then blanks. Decoded
// characters go to the output and are not scanned again as markup, so &lt;b&gt; ends up as the
// visible text of a tag. Clozes are sought after the tags are gone, so a tag inside their braces
// does not hide them.
std::string AnkiFieldText(std::string_view html) {
  std::string text;
  for (size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<') {
      const size_t close = html.find('>', i);
      if (close == std::string_view::npos) break;  // a cut tag: the rest is markup
      std::string_view tag = html.substr(i + 1, close - i - 1);
      const bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.remove_prefix(1);
      // The name ends at a blank or a slash, so "br/" and "div class=x" give "br" and "div".
      // Without either, find_first_of returns npos and min takes the whole tag.
      const size_t nameEnd = std::min(tag.find_first_of(" \t\r\n/"), tag.size());
      const std::string name = Lower(std::string(tag.substr(0, nameEnd)));
      i = close + 1;
      if (!closing && SkipsContent(name)) {
        // Stops at the closing tag, not behind it. The next turn reads that tag as an ordinary
        // one, and as it is closing it does not start another skip. Without a closing tag the rest
        // of the field is dropped.
        const size_t end = Lower(std::string(html.substr(i))).find("</" + name);
        i = end == std::string::npos ? html.size() : i + end;
        continue;
      }
      // These tags separate text on screen, so a blank keeps the words on both sides apart.
      // Closing tags add one too; the last pass folds the extra blanks.
      if (name == "br" || name == "div" || name == "p" || name == "li" || name == "tr" || name == "td") text += ' ';
      continue;
    }
    // An entity that is not recognised falls through, and its & is copied like any other
    // character.
    if (c == '&') {
      size_t length = 0;
      if (std::optional<std::string> e = Entity(html, i, length)) {
        text += *e;
        i += length;
        continue;
      }
    }
    if (c == '[' && html.substr(i, 7) == "[sound:") {
      const size_t end = html.find(']', i);
      if (end != std::string_view::npos) {
        i = end + 1;
        continue;
      }
    }
    text += c;
    ++i;
  }
  // Clozes, after the markup: {{c1::answer}} and {{c2::answer::hint}}.
  std::string plain;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "{{c") == 0) {
      size_t k = i + 3;
      while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
      const size_t end = text.find("}}", k);
      // Needs at least one digit, the "::" and a closing "}}"; otherwise the braces stay as text.
      // For {{c1::answer::hint}}, k stands behind the 1, inner is "answer::hint" and the part
      // before its "::" is kept. Without a hint, find returns npos and the whole of inner is kept.
      if (k > i + 3 && text.compare(k, 2, "::") == 0 && end != std::string::npos) {
        const std::string_view inner = std::string_view(text).substr(k + 2, end - k - 2);
        plain += inner.substr(0, inner.find("::"));
        i = end + 2;
        continue;
      }
    }
    plain += text[i++];
  }
  // Blanks run together, none at the ends.
  std::string out;
  for (char c : plain) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank) {
      // A blank is written only after a character that is not one, which drops leading blanks and
      // folds runs. One may remain at the end and is removed after the loop.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Columns count from 1, and 0 means none. Recognised names are placed first, and the gaps for word
// and note are then filled by position. Two fields with unrecognised names give word 1 and note 2;
// a single one gives word 1 and no note.
ColumnMap DefaultAnkiFields(const std::vector<std::string>& fields) {
  ColumnMap map{0, 0, 0, 0, 0};
  for (size_t i = 0; i < fields.size(); ++i) {
    int ColumnMap::*column = ColumnOfName(fields[i]);
    // Fields recognised as a number are passed over here, but the loops below may still take them
    // for the word or the note.
    if (column == nullptr || column == &ColumnMap::number) continue;
    // The first field with a recognised name keeps the column; later ones of the same meaning are
    // left to the loops below.
    if (map.*column == 0) map.*column = static_cast<int>(i + 1);
  }
  if (map.word == 0 && !fields.empty()) {
    // The first field not taken is the word.
    for (size_t i = 0; i < fields.size() && map.word == 0; ++i) {
      const int n = static_cast<int>(i + 1);
      if (n != map.reading && n != map.note && n != map.pos) map.word = n;
    }
  }
  if (map.note == 0) {
    for (size_t i = 0; i < fields.size() && map.note == 0; ++i) {
      const int n = static_cast<int>(i + 1);
      if (n != map.word && n != map.reading && n != map.pos) map.note = n;
    }
  }
  return map;
}

// A deck of 0 takes the notes of every deck. The row is reused between calls, so the callback has
// to copy what it wants to keep, and it ends the walk by returning false.
void ForEachAnkiRow(const AnkiPackage& package, int64_t deck, const RowFn& each) {
  std::map<int64_t, const AnkiNoteType*> types;
  for (const AnkiNoteType& t : package.types) types[t.id] = &t;
  Row row(4);
  size_t place = 0;
  for (const AnkiNote& note : package.notes) {
    // Counted before the deck is checked, so a note has the same number whichever deck is chosen:
    // the place in the whole package, from 1.
    ++place;
    if (deck != 0 && note.deck != deck) continue;
    const auto t = types.find(note.type);
    // A note whose type is not in the package gets a map made for as many unnamed fields as it
    // has, so it is still offered as a row.
    const ColumnMap map = t != types.end() ? t->second->map : DefaultAnkiFields(std::vector<std::string>(note.fields.size()));
    auto field = [&](int column) {
      // A note may hold fewer fields than its type names; a column past its end, like column 0,
      // gives an empty string.
      return column > 0 && static_cast<size_t>(column) <= note.fields.size()
                 ? AnkiFieldText(note.fields[static_cast<size_t>(column) - 1])
                 : std::string();
    };
    // This order is what kAnkiRowColumns describes to the builder in BuildAnkiWordFile; the two
    // have to change together. All four cells are set afresh, so nothing a callback did to the
    // last row carries over.
    row.assign({field(map.word), field(map.reading), field(map.note), field(map.pos)});
    if (!each(row, place)) return;
  }
}

// Returning true for each note takes in the whole deck; whether the result is a usable word file
// is decided by Finish, which also fills the warnings and the error.
bool BuildAnkiWordFile(const AnkiPackage& package, int64_t deck, const std::string& source, std::string& bytes,
                       size_t& entries, std::vector<std::string>& warnings, std::string& error) {
  WordFileBuilder builder(kAnkiRowColumns, source);
  ForEachAnkiRow(package, deck, [&](Row& row, size_t note) {
    builder.Add(row, note);
    return true;
  });
  return builder.Finish(bytes, entries, warnings, error, "notes");
}

}  // namespace velmarind::import
