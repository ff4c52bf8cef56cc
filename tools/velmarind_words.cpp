// velmarind-words: makes and checks the word files of Velmarind.
//
//   import     UTF-8 CSV or TSV -> plain word file (UTF-16LE with BOM)
//   scramble   plain word file -> scrambled word file (.dat)
//   unscramble scrambled word file -> plain word file
//   check      reads a word file as the program does and reports problems
//   add-level  copies a word file into a program folder and lists it as a level
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/level_setup.h"
#include "app/profile.h"
#include "core/codec.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/program_folder.h"
#include "tools/word_tool.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_entry.h"
#include "words/word_file.h"
#include "words/word_list.h"

namespace fs = std::filesystem;
using namespace velmarind;
using velmarind::tool::Row;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

void PrintHelp(FILE* out) {
  std::fprintf(out,
      "Usage: velmarind-words <command> [options]\n"
      "       velmarind-words --help | --version\n"
      "\n"
      "Commands:\n"
      "  import --input FILE --output FILE [--header] [--delimiter tab|comma]\n"
      "         [--number-column N] [--word-column N] [--reading-column N]\n"
      "         [--note-column N] [--pos-column N]\n"
      "      Turns a UTF-8 table (TSV, or CSV with RFC 4180 quotes) into a plain\n"
      "      word file: UTF-16LE with a byte-order mark, one entry per line, each\n"
      "      line ending with a line feed, columns separated by TAB:\n"
      "        number, word, reading, note[, part of speech]\n"
      "      Columns are counted from 1. Defaults: number 0 (none: entries are\n"
      "      numbered 1..N in input order), word 1, reading 2, note 3, pos 4;\n"
      "      0 means no such column. --header skips the first input line.\n"
      "      The delimiter is guessed from the extension when not given: .csv is\n"
      "      comma, anything else tab. TABs and line breaks inside a field become\n"
      "      spaces. Blank input lines are skipped. Rows end at LF, CR LF or a\n"
      "      lone CR. An output name ending in .dat is written scrambled, as the\n"
      "      program reads such names. Warns about entry numbers that would make\n"
      "      a large progress file or can never be saved.\n"
      "  scramble --input PLAIN --output FILE.dat\n"
      "      Writes the scrambled form of a plain word file.\n"
      "  unscramble --input FILE.dat --output PLAIN\n"
      "      Writes the plain word file inside a scrambled one.\n"
      "  check --input WORDFILE [--progress WordK<n>.dat]\n"
      "      Reads the file exactly as the program does (scrambled when the name\n"
      "      ends in .dat, any case) and reports the entry count, lines whose\n"
      "      number is 0 or not a number, duplicate numbers, text after the last\n"
      "      line feed (ignored by the program), part-of-speech codes without a\n"
      "      name and, with a progress file, the mastered count and the entries\n"
      "      its flags do not cover.\n"
      "  add-level --name NAME --input WORDFILE [--folder DIR]\n"
      "      Adds a level to the settings (dat/Velmarind.ini) of the program folder\n"
      "      Velmarind uses: DIR when given (a portable folder: the one holding the\n"
      "      executable and its dat/), else the folder this tool's own copy of the\n"
      "      program uses (the per-user folder ~/.local/share/velmarind for an\n"
      "      installed copy, filled from the shipped data first when new). The word\n"
      "      file is copied into its dat/ under the same name and appended to the\n"
      "      [Word] list as the last level; no other level changes its number. The\n"
      "      name is shown in the level list and chooses the labels of the display\n"
      "      boxes: a name containing 英语, 法语, 德语 or 韩语 (checked in that\n"
      "      order) gets English, French, German or Korean labels, any other name\n"
      "      the Japanese ones (日文, 假名). Safe while Velmarind runs; it lists the\n"
      "      new level from its next start.\n"
      "\n"
      "Exit status: 0 success, 1 bad or unreadable input, 2 usage error.\n"
      "An output never replaces an input file.\n"
      "\n"
      "Scrambled word file format (N bytes, body B = N - 8 bytes):\n"
      "  body     the plain file image (FF FE + UTF-16LE text), every 16-bit\n"
      "           little-endian unit XORed with the body mask M\n"
      "  trailer  4 little-endian units: marker unit i XORed with the file key K\n"
      "  seed       0x%04X\n"
      "  key string \"%s\" (8 UTF-16 units)\n"
      "  fold mask  0x%04X\n"
      "  marker     \"%s\" followed by the unit 0x0000\n"
      "  K = seed; for each unit c of the key string: K = K xor (c or fold mask)\n"
      "      (16-bit arithmetic; K = 0x%04X)\n"
      "  M = (B xor K) & 0xFFFF, so the mask changes with the body length\n"
      "  An odd last body byte is XORed with the low byte of M; the program\n"
      "  reads it as no text (it shares its unit with the trailer).\n",
      scramble::kSeed, ToUtf8(scramble::kKeyString).c_str(), scramble::kFoldMask,
      ToUtf8(scramble::kMarker).c_str(), scramble::FileKey());
}

[[noreturn]] void UsageError(const std::string& msg) {
  std::fprintf(stderr, "velmarind-words: %s\nTry 'velmarind-words --help'.\n", msg.c_str());
  std::exit(kExitUsage);
}

int Fail(const std::string& msg) {
  std::fprintf(stderr, "velmarind-words: %s\n", msg.c_str());
  return kExitBadInput;
}

struct Options {
  std::string input;
  std::string output;
  std::string progress;
  std::string delimiter;
  std::string name;
  std::string folder;
  bool header = false;
  int numberColumn = 0;
  int wordColumn = 1;
  int readingColumn = 2;
  int noteColumn = 3;
  int posColumn = 4;
};

int ParseColumn(const std::string& name, const std::string& value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || errno != 0 || v < 0 || v > 100000) {
    UsageError(name + " needs a column number (0 or more), not '" + value + "'");
  }
  return static_cast<int>(v);
}

Options ParseOptions(const std::string& command, int argc, char** argv) {
  Options o;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    const size_t eq = a.find('=');
    bool inlineValue = false;
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inlineValue = true;
    }
    auto next = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= argc) UsageError(a + " needs a value");
      return argv[++i];
    };
    const bool isImport = command == "import";
    if (a == "--input") o.input = next();
    else if (a == "--output" && command != "check" && command != "add-level") o.output = next();
    else if (a == "--progress" && command == "check") o.progress = next();
    else if (a == "--header" && isImport) o.header = true;
    else if (a == "--delimiter" && isImport) o.delimiter = next();
    else if (a == "--number-column" && isImport) o.numberColumn = ParseColumn(a, next());
    else if (a == "--word-column" && isImport) o.wordColumn = ParseColumn(a, next());
    else if (a == "--reading-column" && isImport) o.readingColumn = ParseColumn(a, next());
    else if (a == "--note-column" && isImport) o.noteColumn = ParseColumn(a, next());
    else if (a == "--pos-column" && isImport) o.posColumn = ParseColumn(a, next());
    else if (a == "--name" && command == "add-level") o.name = next();
    else if (a == "--folder" && command == "add-level") o.folder = next();
    else UsageError("unknown option for " + command + ": " + argv[i]);
  }
  if (o.input.empty()) UsageError(command + " needs --input");
  if (command == "add-level") {
    if (o.name.empty()) UsageError("add-level needs --name");
  } else if (command != "check" && o.output.empty()) {
    UsageError(command + " needs --output");
  }
  return o;
}

// Refuses an output that is the input (or another name of it).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (!fs::exists(b, ec)) return false;
  return fs::equivalent(a, b, ec) && !ec;
}

std::optional<std::string> ReadInput(const std::string& path, int& rc, uint64_t maxBytes = UINT64_MAX,
                                     uint64_t* fileSize = nullptr) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);  // a stat: never blocks
  if (fs::is_directory(st)) {
    rc = Fail("'" + path + "' is a folder, not a file");
    return std::nullopt;
  }
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    rc = Fail("'" + path + "' is not a regular file (a FIFO, socket or device); refusing to read it");
    return std::nullopt;
  }
  // A whole file: as long as it was when opened, and within the bound of
  // every file the program reads.
  std::optional<std::string> bytes =
      maxBytes == UINT64_MAX ? ReadWholeFile(path) : ReadFileHead(path, maxBytes, fileSize);
  if (!bytes && errno == EFBIG) {
    rc = Fail("'" + path + "' is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB; refusing to read it");
  } else if (!bytes) {
    rc = Fail("cannot read '" + path + "'");
  } else if (maxBytes == UINT64_MAX && fileSize != nullptr) {
    *fileSize = bytes->size();
  }
  return bytes;
}

// Whether a path lies in the per-user program folder (or is it).
bool InUsersProgramFolder(const fs::path& p) {
  const fs::path dataHome = UserDataHome();
  if (dataHome.empty()) return false;
  std::error_code ec;
  const fs::path full = fs::absolute(p, ec).lexically_normal();
  const fs::path rel = full.lexically_relative((dataHome / "velmarind").lexically_normal());
  return !ec && !rel.empty() && *rel.begin() != "..";
}

int WriteOutput(const std::string& path, const std::string& bytes) {
  const fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  // The program's per-user folder is the user's alone, whoever makes it.
  if (!parent.empty() && InUsersProgramFolder(parent)) {
    // Without the folder the write below fails and says so.
    (void)MakePrivateFolders(fs::absolute(parent, ec).lexically_normal());
  } else if (!parent.empty()) {
    fs::create_directories(parent, ec);
  }
  if (!WriteFileAtomically(path, bytes)) return Fail("cannot write '" + path + "'");
  return kExitOk;
}


// ---- import ---------------------------------------------------------------


// Field text for a word file: no TAB or line break may survive in it.
Text CleanField(const Row& row, int column) {
  if (column <= 0 || static_cast<size_t>(column) > row.size()) return Text();
  Text t = FromUtf8(row[static_cast<size_t>(column) - 1]);
  for (char16_t& c : t) {
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  }
  return Trim(t);
}

bool BlankRow(const Row& row) {
  for (const std::string& f : row) {
    if (!TrimView(FromUtf8(f)).empty()) return false;
  }
  return true;
}

// Whether the input's fields are separated by commas (else by TABs): as
// --delimiter says, or by the input's extension.
bool CommaSeparated(const Options& o) {
  if (o.delimiter.empty()) {
    std::string ext = fs::path(o.input).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".csv";
  }
  if (o.delimiter == "comma" || o.delimiter == ",") return true;
  if (o.delimiter == "tab" || o.delimiter == "\\t" || o.delimiter == "\t") return false;
  UsageError("--delimiter must be tab or comma, not '" + o.delimiter + "'");
}

// The rows of the UTF-8 input and the line each starts on.
int ReadRows(const Options& o, bool comma, std::vector<Row>& rows, std::vector<size_t>& lines) {
  int rc = kExitOk;
  std::optional<std::string> bytes = ReadInput(o.input, rc);
  if (!bytes) return rc;
  std::string_view s = *bytes;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  if (s.substr(0, 2) == "\xFF\xFE" || s.substr(0, 2) == "\xFE\xFF") {
    return Fail("'" + o.input + "' looks like UTF-16; import reads UTF-8 (use check on word files)");
  }
  if (!IsValidUtf8(s)) return Fail("'" + o.input + "' is not valid UTF-8");
  if (comma) {
    std::string error;
    if (!tool::ParseCsv(s, rows, lines, error)) return Fail(o.input + ": " + error);
  } else {
    tool::ParseTsv(s, rows, lines);
  }
  return kExitOk;
}

// The number of the count-th entry, from row (on line of the input): its
// number column, or count when there is none. Warns about numbers the
// program cannot use well.
Text EntryNumber(const Options& o, const Row& row, size_t line, size_t count) {
  if (o.numberColumn > 0) {
    Text number = CleanField(row, o.numberColumn);
    const int32_t value = ParseDecimalInt(number);
    if (value <= 0) {
      std::fprintf(stderr, "velmarind-words: warning: %s line %zu: number '%s' is not a positive number; "
                   "the entry can never be mastered\n",
                   o.input.c_str(), line, ToUtf8(number).c_str());
    } else if (const std::string w = tool::EntryNumberWarning(value); !w.empty()) {
      std::fprintf(stderr, "velmarind-words: warning: %s line %zu: %s\n", o.input.c_str(), line, w.c_str());
    }
    return number;
  }
  const std::string n = std::to_string(count);
  // Numbered in order: only the row that crosses a bound is worth a word.
  if (count == static_cast<size_t>(kLargeEntryNumber) + 1 || count == static_cast<size_t>(kMaxFlagCount) + 1) {
    std::fprintf(stderr, "velmarind-words: warning: %s line %zu: %s\n", o.input.c_str(), line,
                 tool::EntryNumberWarning(static_cast<int32_t>(count)).c_str());
  }
  return Text(n.begin(), n.end());
}

// Appends the word-file line of row (the count-th entry, on line of the
// input) to text; counts a part of speech the program cuts in longPos.
void AppendEntry(const Options& o, const Row& row, size_t line, size_t count, Text& text, size_t& longPos) {
  const Text number = EntryNumber(o, row, line, count);
  const Text word = CleanField(row, o.wordColumn);
  if (word.empty()) {
    std::fprintf(stderr, "velmarind-words: warning: %s line %zu: empty word\n", o.input.c_str(), line);
  }
  text += number;
  text += u'\t';
  text += word;
  text += u'\t';
  text += CleanField(row, o.readingColumn);
  text += u'\t';
  text += CleanField(row, o.noteColumn);
  if (o.posColumn > 0) {
    const Text pos = CleanField(row, o.posColumn);
    if (pos.size() > kPosUnits) ++longPos;
    text += u'\t';
    text += pos;
  }
  text += u'\n';
}

int Import(const Options& o) {
  if (o.wordColumn == 0) UsageError("--word-column must be 1 or more");
  const bool comma = CommaSeparated(o);
  if (SameFile(o.input, o.output)) return Fail("output '" + o.output + "' is the input file; refusing to overwrite it");
  std::vector<Row> rows;
  std::vector<size_t> lines;
  if (const int rc = ReadRows(o, comma, rows, lines); rc != kExitOk) return rc;

  Text text;
  size_t count = 0;
  size_t longPos = 0;
  for (size_t r = o.header ? 1 : 0; r < rows.size(); ++r) {
    if (BlankRow(rows[r])) continue;
    AppendEntry(o, rows[r], lines[r], ++count, text, longPos);
  }
  if (text.find(char16_t(0)) != Text::npos) {
    return Fail("'" + o.input + "' holds a NUL character, which would end the word file early");
  }
  if (longPos > 0) {
    std::fprintf(stderr, "velmarind-words: warning: %zu part-of-speech fields are longer than %zu characters; "
                 "the program shows their first %zu\n", longPos, kPosUnits, kPosUnits);
  }
  // The program reads a name ending in .dat as a scrambled file.
  const bool scrambled = IsScrambledWordFileName(o.output);
  const std::string plain = ToUtf16Bytes(text, ByteOrder::kLittleEndian, true);
  const int rc = WriteOutput(o.output, scrambled ? ScrambleWordBytes(plain) : plain);
  if (rc == kExitOk) std::printf("%s: %zu entries%s\n", o.output.c_str(), count, scrambled ? " (scrambled)" : "");
  return rc;
}

// ---- scramble / unscramble ---------------------------------------------------

int Scramble(const Options& o) {
  if (SameFile(o.input, o.output)) return Fail("output '" + o.output + "' is the input file; refusing to overwrite it");
  int rc = kExitOk;
  std::optional<std::string> bytes = ReadInput(o.input, rc);
  if (!bytes) return rc;
  Text text;
  if (!DecodePlainWordBytes(*bytes, text)) {
    return Fail("'" + o.input + "' is not a plain word file (it must start with the UTF-16LE byte-order mark FF FE)");
  }
  if (bytes->size() % 2 != 0) {
    std::fprintf(stderr, "velmarind-words: warning: '%s' has an odd length; its last byte is kept but the "
                 "program does not read it as text in the scrambled form\n", o.input.c_str());
  }
  if (!IsScrambledWordFileName(o.output)) {
    std::fprintf(stderr, "velmarind-words: warning: '%s' does not end in .dat; the program reads it as a plain file\n",
                 o.output.c_str());
  }
  return WriteOutput(o.output, ScrambleWordBytes(*bytes));
}

int Unscramble(const Options& o) {
  if (SameFile(o.input, o.output)) return Fail("output '" + o.output + "' is the input file; refusing to overwrite it");
  int rc = kExitOk;
  std::optional<std::string> bytes = ReadInput(o.input, rc);
  if (!bytes) return rc;
  Text text;
  bool refused = false;
  if (!DecodeScrambledWordBytes(*bytes, text, &refused)) {
    if (refused) return Fail("'" + o.input + "' has no valid trailer: not a scrambled word file, truncated, or made with other constants");
    return Fail("'" + o.input + "': the body does not start with the byte-order mark (bytes added or removed before the trailer?)");
  }
  // The exact body, odd last byte included: the inverse of scramble.
  const std::optional<std::string> plain = UnscrambleWordBytes(*bytes);
  if (!plain) return Fail("'" + o.input + "' has no valid trailer");
  return WriteOutput(o.output, *plain);
}

// ---- check --------------------------------------------------------------------

// Decodes the word file o.input as the program reads it into text and
// says which kind it is.
int DecodeForCheck(const Options& o, const std::string& bytes, Text& text) {
  const bool scrambled = IsScrambledWordFileName(o.input);
  if (scrambled) {
    bool refused = false;
    if (!DecodeScrambledWordBytes(bytes, text, &refused)) {
      if (refused) return Fail(o.input + ": refused: the trailer does not decode to the marker (the program shows \"缺少文件!\")");
      return Fail(o.input + ": the body does not start with the byte-order mark; the program reads no entries");
    }
  } else if (!DecodePlainWordBytes(bytes, text)) {
    return Fail(o.input + ": no byte-order mark FF FE at the start; the program reads no entries");
  }
  std::printf("%s: %s word file\n", o.input.c_str(), scrambled ? "scrambled" : "plain");
  const size_t rawUnits = scrambled ? (bytes.size() - scramble::kTrailerBytes) / 2 : (bytes.size() + 1) / 2;
  if (rawUnits > 1 && text.size() < rawUnits - 1) {
    std::printf("warning: a NUL character ends the text after %zu characters; the rest of the file is ignored\n",
                text.size());
  }
  return kExitOk;
}

constexpr size_t kShow = 20;

// "what: n (line a, b, ...)", at most kShow lines named; nothing when v is empty.
void PrintLines(const char* what, const std::vector<size_t>& v) {
  if (v.empty()) return;
  std::printf("%s: %zu (line", what, v.size());
  for (size_t k = 0; k < v.size() && k < kShow; ++k) std::printf("%s %zu", k ? "," : "", v[k]);
  std::printf("%s)\n", v.size() > kShow ? ", ..." : "");
}

// The lines (numbered from 1) of the entries the program cannot use well.
struct EntryProblems {
  std::vector<size_t> zero;
  std::vector<size_t> notNumber;
  std::map<int32_t, std::vector<size_t>> byNumber;
  std::vector<size_t> unnamedPos;
  std::vector<size_t> neverSaved;
  std::vector<size_t> largeNumber;
  int32_t largest = 0;
};

// The problems of the entries of list, cut from text.
EntryProblems FindEntryProblems(const WordList& list, const Text& text) {
  EntryProblems p;
  const std::vector<TextView> lines = tool::WordFileLines(text);
  for (size_t i = 0; i < list.size() && i < lines.size(); ++i) {
    const WordEntry& e = list[i];
    const TextView line = lines[i];
    const size_t lineNo = i + 1;
    if (e.nNumber > kMaxFlagCount) {
      p.neverSaved.push_back(lineNo);
    } else if (e.nNumber > kLargeEntryNumber) {
      p.largeNumber.push_back(lineNo);
      p.largest = std::max(p.largest, e.nNumber);
    }
    // The first column as written: digits with an optional sign, nothing else.
    TextView first = TrimView(line.substr(0, line.find(u'\t')));
    TextView digits = first;
    if (!digits.empty() && (digits[0] == u'+' || digits[0] == u'-')) digits.remove_prefix(1);
    const bool numeric = !digits.empty() && digits.find_first_not_of(u"0123456789") == TextView::npos;
    if (e.nNumber == 0) {
      p.zero.push_back(lineNo);
    } else {
      // "12a" or "-3" still parse to a number, but not one the program can use well.
      if (!numeric || e.nNumber < 0) p.notNumber.push_back(lineNo);
      p.byNumber[e.nNumber].push_back(lineNo);
    }
    const TextView pos = e.PosView();
    if (!pos.empty() && ParseDecimalInt(pos) > static_cast<int32_t>(g_PosNames.size()) - 1) p.unnamedPos.push_back(lineNo);
  }
  return p;
}

void PrintEntryProblems(const EntryProblems& p) {
  PrintLines("lines with number 0 (never mastered)", p.zero);
  PrintLines("lines whose number is negative or has other text", p.notNumber);
  size_t dupCount = 0;
  for (const auto& [n, v] : p.byNumber) {
    if (v.size() < 2) continue;
    if (dupCount < kShow) {
      std::printf("duplicate number %d: lines", n);
      for (size_t k = 0; k < v.size() && k < kShow; ++k) std::printf("%s %zu", k ? "," : "", v[k]);
      std::printf("\n");
    }
    ++dupCount;
  }
  if (dupCount > 0) std::printf("duplicate numbers: %zu\n", dupCount);
  PrintLines("part-of-speech codes without a name", p.unnamedPos);
  if (!p.neverSaved.empty()) {
    std::printf("warning: numbers above %d can never be saved as mastered (a click on them changes nothing)\n",
                kMaxFlagCount);
    PrintLines("lines whose number can never be saved", p.neverSaved);
  }
  if (!p.largeNumber.empty()) {
    std::printf("warning: %s\n", tool::EntryNumberWarning(p.largest).c_str());
    PrintLines("lines whose number makes a large progress file", p.largeNumber);
  }
}

// The progress file o.progress against the entries of data.g_listWords.
int CheckProgress(WordData& data, const Options& o) {
  int rc = kExitOk;
  uint64_t size = 0;
  // Read as the program reads it: no more than the bound.
  std::optional<std::string> flags = ReadInput(o.progress, rc, kMaxProgressBytes, &size);
  if (!flags) return rc;
  if (size > kMaxProgressBytes) {
    std::printf("warning: progress file %s is %llu bytes, more than the %llu the program reads (flags of numbers "
                "up to %d); the program updates only those bytes and never makes the file smaller\n",
                o.progress.c_str(), static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(kMaxProgressBytes), kMaxFlagCount);
  }
  LoadProgressBytes(data, *flags, 0);
  data.g_nCurLevel = 0;
  const int32_t c = data.g_nFlagCount[0];
  std::printf("progress %s: %d flags%s\n", o.progress.c_str(), c < 0 ? 0 : c,
              size <= kMaxProgressBytes && flags->size() % 4 != 0 ? " (extra bytes at the end are dropped at the next save)" : "");
  std::printf("mastered: %d of %zu\n", CountMastered(data), data.g_listWords.size());
  std::vector<size_t> beyond;
  for (size_t i = 0; i < data.g_listWords.size(); ++i) {
    if (data.g_listWords[i].nNumber > c) beyond.push_back(i + 1);
  }
  PrintLines("entries beyond the progress file's flags", beyond);
  return kExitOk;
}

int Check(const Options& o) {
  int rc = kExitOk;
  std::optional<std::string> bytes = ReadInput(o.input, rc);
  if (!bytes) return rc;
  Text text;
  if (const int decoded = DecodeForCheck(o, *bytes, text); decoded != kExitOk) return decoded;

  WordData data;
  SplitWordText(data.g_listWords, text);
  std::printf("entries: %zu\n", data.g_listWords.size());

  const size_t lastLf = text.rfind(u'\n');
  const TextView tail = lastLf == Text::npos ? TextView(text) : TextView(text).substr(lastLf + 1);
  if (!tail.empty()) {
    std::printf("warning: %zu characters after the last line feed are ignored: \"%s\"\n", tail.size(),
                ToUtf8(tail.substr(0, 60)).c_str());
  }
  PrintEntryProblems(FindEntryProblems(data.g_listWords, text));
  return o.progress.empty() ? kExitOk : CheckProgress(data, o);
}

// ---- add-level ----------------------------------------------------------------

int AddLevel(const Options& o) {
  const Text name = FromUtf8(o.name);
  if (!IsValidUtf8(o.name)) UsageError("--name is not valid UTF-8");
  ProgramFolder folder;
  if (!o.folder.empty()) {
    std::error_code ec;
    folder.root = fs::absolute(o.folder, ec).lexically_normal();
    if (!HasWritableDat(folder.root)) {
      return Fail("'" + o.folder + "' has no dat/ folder that you may write: not a program folder");
    }
  } else {
    folder = ChooseProgramFolder(ExecutablePath());
  }
  int rc = kExitOk;
  const std::optional<std::string> bytes = ReadInput(o.input, rc);
  if (!bytes) return rc;
  Text text;
  const bool scrambled = IsScrambledWordFileName(o.input);
  if (!(scrambled ? DecodeScrambledWordBytes(*bytes, text, nullptr) : DecodePlainWordBytes(*bytes, text))) {
    return Fail("'" + o.input + "' is not a " + (scrambled ? "scrambled" : "plain") +
                " word file; make one with: velmarind-words import");
  }
  size_t entries = 0;
  {
    WordList list;
    SplitWordText(list, text);
    entries = list.size();
  }
  if (entries == 0) return Fail("'" + o.input + "' holds no entries");
  const std::string fileName = fs::path(o.input).filename().string();
  const Text file = FromUtf8(fileName);
  const fs::path ini = folder.DatFile("Velmarind.ini");
  // Why a level cannot be added; every check is made before anything is
  // written, and made again by the write itself.
  auto refused = [&](AddLevelResult r, int number) {
    switch (r) {
      case AddLevelResult::kAdded: break;
      case AddLevelResult::kBadName:
        UsageError("--name must be 1 to 255 characters, without line breaks or blanks at its ends");
      case AddLevelResult::kBadFile: return Fail("the word file's name must be 1 to 255 characters");
      case AddLevelResult::kAlreadyListed:
        return Fail(fileName + " is already level " + std::to_string(number) + " of " + ini.string());
      case AddLevelResult::kFull:
        return Fail(ini.string() + " already lists " + std::to_string(kMaxLevels) + " levels");
      case AddLevelResult::kWriteFailed: return Fail("cannot write '" + ini.string() + "'");
    }
    return kExitOk;
  };
  int number = 0;
  // The name and the file name first: no folder is prepared for a level
  // that cannot be.
  if (const AddLevelResult r = CheckNewLevel(CProfile(), name, file, &number); r != AddLevelResult::kAdded) {
    return refused(r, number);
  }

  // An installed copy's folder is filled first, so the level joins the
  // shipped ones instead of making a list of its own.
  ShippedUpdate update;
  if (folder.PerUser() && !UpdateFromShipped(folder, &update)) {
    return Fail("cannot prepare the program folder " + folder.root.string());
  }
  // What the program would have said at its next start.
  if (const Text notice = ShippedUpdateNotice(update); !notice.empty()) std::printf("%s\n", ToUtf8(notice).c_str());
  const CProfile settings(ini);
  for (const ListedLevel& level : ListedLevels(settings)) {
    if (level.file == file) {
      return Fail(fileName + " is already level " + std::to_string(level.number) + " (" + ToUtf8(level.name) +
                  ") of " + ini.string());
    }
  }
  if (const AddLevelResult r = CheckNewLevel(settings, name, file, &number); r != AddLevelResult::kAdded) {
    return refused(r, number);
  }
  const fs::path to = folder.DatFile(fileName);
  std::error_code ec;
  bool copied = false;
  if (fs::exists(to, ec)) {
    const std::optional<std::string> there = ReadWholeFile(to);
    if (!SameFile(o.input, to.string()) && (!there || *there != *bytes)) {
      return Fail(to.string() + " already exists with other content; give your word file another name");
    }
  } else if (!WriteFileAtomically(to, *bytes)) {
    return Fail("cannot write '" + to.string() + "'");
  } else {
    copied = true;
  }
  if (const AddLevelResult r = AppendLevel(settings, name, file, &number); r != AddLevelResult::kAdded) {
    // The copy made for a level that is not listed goes again.
    if (copied) fs::remove(to, ec);
    return refused(r, number);
  }
  const LevelLabels labels = LabelsForLevelName(name);
  std::printf("level %d \"%s\": %s, %zu entries, in %s\n", number, o.name.c_str(), fileName.c_str(), entries,
              folder.root.c_str());
  std::printf("display boxes: %s, %s, %s, %s\n", ToUtf8(labels.word).c_str(), ToUtf8(labels.reading).c_str(),
              ToUtf8(labels.note).c_str(), ToUtf8(labels.pos).c_str());
  std::printf("a running Velmarind lists it from its next start\n");
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    PrintHelp(stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::printf("velmarind-words %s\n", VELMARIND_VERSION);
    return kExitOk;
  }
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      PrintHelp(stdout);
      return kExitOk;
    }
  }
  if (command != "import" && command != "scramble" && command != "unscramble" && command != "check" &&
      command != "add-level") {
    UsageError("unknown command '" + command + "'");
  }
  const Options o = ParseOptions(command, argc, argv);
  if (command == "import") return Import(o);
  if (command == "scramble") return Scramble(o);
  if (command == "unscramble") return Unscramble(o);
  if (command == "add-level") return AddLevel(o);
  return Check(o);
}
