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
#include <utility>
#include <vector>

#include "app/level_setup.h"
#include "app/profile.h"
#include "core/codec.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/program_folder.h"
#include "import/anki_deck.h"
#include "import/table_reader.h"
#include "tools/word_tool.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_entry.h"
#include "words/word_file.h"
#include "words/word_list.h"

namespace fs = std::filesystem;
using namespace velmarind;

namespace {

// The exit status tells scripts the two failures apart: 1 comes from Fail, for input or output
// that could not be used, and 2 from UsageError or a call without a command.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// The stream is a parameter because --help is an answer and goes to stdout, while a call without
// arguments prints the same text to stderr. The format section takes its numbers from the scramble
// constants, so the arguments at the end must stay in the order of the placeholders: seed, key
// string, fold mask, marker, file key. A literal percent sign added to the text must be doubled.
void PrintHelp(FILE* out) {
  std::fprintf(out,
      "Usage: velmarind-words <command> [options]\n"
      "       velmarind-words --help | --version\n"
      "\n"
      "Commands:\n"
      "  import --input FILE --output FILE [--header] [--delimiter tab|comma|plain]\n"
      "         [--encoding NAME] [--deck NAME] [--number-column N] [--word-column N]\n"
      "         [--reading-column N] [--note-column N] [--pos-column N]\n"
      "      Turns a table (TSV, CSV with RFC 4180 quotes, or plain text) or an Anki\n"
      "      package (.apkg, .colpkg) into a plain word file: UTF-16LE with a\n"
      "      byte-order mark, one entry per line, each line ending with a line feed,\n"
      "      columns separated by TAB:\n"
      "        number, word, reading, note[, part of speech]\n"
      "      The table's encoding is detected: UTF-8 with or without a byte-order\n"
      "      mark, UTF-16LE/BE with one (Excel's \"Unicode text\"), UTF-16 without\n"
      "      one told by its zero bytes, and GBK/GB18030 (Chinese Windows' ANSI);\n"
      "      --encoding NAME (utf-8, utf-16le, utf-16be, gbk, big5, shift_jis or\n"
      "      any name iconv knows) overrides it. The kind: .csv is CSV, .tsv TSV,\n"
      "      any other name by its lines (TABs: TSV; the same commas on most: CSV;\n"
      "      else plain text, whose fields are separated by two or more spaces or\n"
      "      an ideographic space); --delimiter overrides it.\n"
      "      Columns are counted from 1. Defaults: number 0 (none: entries are\n"
      "      numbered 1..N in input order), word 1, reading 2, note 3, pos 4;\n"
      "      0 means no such column. A header row naming its columns (单词, 读音,\n"
      "      释义, 词性, word, reading, meaning ...) is recognised, skipped and\n"
      "      maps the columns unless columns are given; --header skips the first\n"
      "      line in any case. TABs and line breaks inside a field become\n"
      "      spaces. Blank input lines are skipped. Rows end at LF, CR LF or a\n"
      "      lone CR. An output name ending in .dat is written scrambled, as the\n"
      "      program reads such names. Warns about entry numbers that would make\n"
      "      a large progress file or can never be saved.\n"
      "      Anki packages: every note's fields by its note type's field names\n"
      "      (Front/Back, Expression/Reading/Meaning, 单词/读音/释义 ...; else the\n"
      "      first field is the word and the second the meaning), HTML and cloze\n"
      "      markup stripped; all decks into one list, or --deck NAME. Media files\n"
      "      are not imported.\n"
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
      "  add-level --name NAME --input FILE [--folder DIR] [import's options]\n"
      "      Adds a level to the settings (dat/Velmarind.ini) of the program folder\n"
      "      Velmarind uses: DIR when given (a portable folder: the one holding the\n"
      "      executable and its dat/), else the folder this tool's own copy of the\n"
      "      program uses (the per-user folder ~/.local/share/velmarind for an\n"
      "      installed copy, filled from the shipped data first when new). The word\n"
      "      file is copied into its dat/ under the same name and appended to the\n"
      "      [Word] list as the last level. A table or an Anki package is imported\n"
      "      first (as import reads it) and written to dat/ as <its name>.txt.\n"
      "      The level starts with nothing mastered (an old progress file of its\n"
      "      number is renamed to WordK<n>.dat.old). A level name already listed\n"
      "      is refused. No other level changes its number. The\n"
      "      name is shown in the level list and chooses the labels of the display\n"
      "      boxes: a name containing 英语, 法语, 德语 or 韩语 (checked in that\n"
      "      order) gets English, French, German or Korean labels, any other name\n"
      "      the Japanese ones (日文, 假名). Safe while Velmarind runs; it lists the\n"
      "      new level from its next start; its window \"导入词表...\" (the dialog's\n"
      "      context menu) does the same and lists the level at once.\n"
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

// Ends the process, so code after a call is never reached. KindOption and the switches in AddLevel
// depend on that: they have no return or break after it, and a version that returned would fall
// through into the next case.
[[noreturn]] void UsageError(const std::string& msg) {
  std::fprintf(stderr, "velmarind-words: %s\nTry 'velmarind-words --help'.\n", msg.c_str());
  std::exit(kExitUsage);
}

// Only prints and hands back the status. The caller must return it, or the command would go on
// after its own error message.
int Fail(const std::string& msg) {
  std::fprintf(stderr, "velmarind-words: %s\n", msg.c_str());
  return kExitBadInput;
}

// One structure serves all commands; ParseOptions fills only the members whose options the command
// accepts, the rest keep these defaults. An empty string means the option was not given.
struct Options {
  std::string input;
  std::string output;
  std::string progress;
  std::string delimiter;
  std::string name;
  std::string folder;
  std::string encoding;
  std::string deck;
  bool header = false;
  // Set by any column option, even one that repeats a default. The columns of a recognised header
  // are then ignored as a whole, not merged: --pos-column 5 alone gives number 0, word 1, reading
  // 2, note 3, pos 5.
  bool columnsGiven = false;
  int numberColumn = 0;
  int wordColumn = 1;
  int readingColumn = 2;
  int noteColumn = 3;
  int posColumn = 4;
};

// Accepts 0 to 100000; 0 stands for no such column, and MakeWordBytes refuses it later for the
// word column alone.
int ParseColumn(const std::string& name, const std::string& value) {
  char* end = nullptr;
  // strtol reports an out-of-range number through errno but does not clear it on success, so an
  // old value would look like a failure.
  errno = 0;
  long v = std::strtol(value.c_str(), &end, 10);
  // For "3x" strtol stops at the x, so *end is not the terminator and the value is refused. An
  // empty value leaves end on the terminator and would pass as 0, hence the separate test. The
  // upper bound also makes the cast to int lossless.
  if (value.empty() || *end != '\0' || errno != 0 || v < 0 || v > 100000) {
    UsageError(name + " needs a column number (0 or more), not '" + value + "'");
  }
  return static_cast<int>(v);
}

// Parses everything after the command, which is argv[1]. When an option is repeated the last value
// wins. Each error ends the process, so a returned Options has the input, and also the output or
// the level name where the command needs one.
Options ParseOptions(const std::string& command, int argc, char** argv) {
  Options o;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    const size_t eq = a.find('=');
    bool inlineValue = false;
    // The --option=value form is cut at the first equals sign, so the value may hold more of them:
    // --input=a=b.csv gives the option --input and the value a=b.csv.
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inlineValue = true;
    }
    // Called only inside the branch whose option matched, because without an inline value it moves
    // i on to the next argument. That argument is taken as it stands, even when it starts with two
    // dashes.
    auto next = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= argc) UsageError(a + " needs a value");
      return argv[++i];
    };
    // An option is matched together with the commands that know it. One that belongs to another
    // command, such as --deck with check, matches no branch and ends in the unknown option error.
    const bool isImport = command == "import";
    const bool reads = isImport || command == "add-level";
    if (a == "--input") o.input = next();
    else if (a == "--output" && command != "check" && command != "add-level") o.output = next();
    else if (a == "--progress" && command == "check") o.progress = next();
    else if (a == "--header" && reads) o.header = true;
    else if (a == "--delimiter" && reads) o.delimiter = next();
    else if (a == "--encoding" && reads) o.encoding = next();
    else if (a == "--deck" && reads) o.deck = next();
    else if (a == "--number-column" && reads) o.numberColumn = ParseColumn(a, next()), o.columnsGiven = true;
    else if (a == "--word-column" && reads) o.wordColumn = ParseColumn(a, next()), o.columnsGiven = true;
    else if (a == "--reading-column" && reads) o.readingColumn = ParseColumn(a, next()), o.columnsGiven = true;
    else if (a == "--note-column" && reads) o.noteColumn = ParseColumn(a, next()), o.columnsGiven = true;
    else if (a == "--pos-column" && reads) o.posColumn = ParseColumn(a, next()), o.columnsGiven = true;
    else if (a == "--name" && command == "add-level") o.name = next();
    else if (a == "--folder" && command == "add-level") o.folder = next();
    else UsageError("unknown option for " + command + ": " + argv[i]);
  }
  // Required options are tested after the loop, so their order on the command line does not
  // matter. An empty value, as in --input=, counts as missing.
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
  // A file that does not exist yet cannot be the input, and equivalent would report an error for
  // it.
  if (!fs::exists(b, ec)) return false;
  // equivalent compares the files themselves and not the spelling of the paths, so a symbolic or
  // hard link to the input is found too. If the comparison fails, the files count as different.
  return fs::equivalent(a, b, ec) && !ec;
}

// On failure the message is already printed, rc holds the exit status and the result is empty; on
// success rc is left alone. The default maxBytes asks for the whole file. With a smaller bound
// only the head is read, and fileSize lets the caller learn that the file is longer.
std::optional<std::string> ReadInput(const std::string& path, int& rc, uint64_t maxBytes = UINT64_MAX,
                                     uint64_t* fileSize = nullptr) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);  // a stat: never blocks
  if (fs::is_directory(st)) {
    rc = Fail("'" + path + "' is a folder, not a file");
    return std::nullopt;
  }
  // A missing path passes this test on purpose and gets its message from the failed read below.
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    rc = Fail("'" + path + "' is not a regular file (a FIFO, socket or device); refusing to read it");
    return std::nullopt;
  }
  // A whole file: as long as it was when opened, and within the bound of
  // every file the program reads.
  std::optional<std::string> bytes =
      maxBytes == UINT64_MAX ? ReadWholeFile(path) : ReadFileHead(path, maxBytes, fileSize);
  // errno must be looked at straight after the read, before another call can change it. The shift
  // by 20 turns bytes into MiB for the message, as in 1048576 >> 20 = 1.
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
  // Without a data home there is no per-user folder, so no path can lie in it.
  if (dataHome.empty()) return false;
  std::error_code ec;
  // The test works on the text of the paths, so the folder need not exist yet. Links are not
  // resolved.
  const fs::path full = fs::absolute(p, ec).lexically_normal();
  // With the folder /d/velmarind, the path /d/velmarind/dat gives "dat" and the folder itself
  // gives ".", both inside. /d/velmarind2 gives "../velmarind2" and is outside, which a plain
  // comparison of string beginnings would get wrong. An empty result means that no relative path
  // could be formed.
  const fs::path rel = full.lexically_relative((dataHome / "velmarind").lexically_normal());
  return !ec && !rel.empty() && *rel.begin() != "..";
}

// The folder an output goes to, made when missing.
void PrepareOutputFolder(const std::string& path) {
  // A bare name such as words.txt has an empty parent: it goes to the current folder and nothing
  // has to be made.
  const fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  // The program's per-user folder is the user's alone, whoever makes it.
  if (!parent.empty() && InUsersProgramFolder(parent)) {
    // Without the folder the write below fails and says so.
    (void)MakePrivateFolders(fs::absolute(parent, ec).lexically_normal());
  } else if (!parent.empty()) {
    // The error code only keeps this call from throwing. A folder that could not be made shows up
    // when the caller fails to write.
    fs::create_directories(parent, ec);
  }
}

// For outputs that are complete in memory; the plain import writes in pieces instead.
// PrepareOutputFolder reports nothing, so a missing folder and a failed write both end in this one
// message.
int WriteOutput(const std::string& path, const std::string& bytes) {
  PrepareOutputFolder(path);
  if (!WriteFileAtomically(path, bytes)) return Fail("cannot write '" + path + "'");
  return kExitOk;
}


// ---- import ---------------------------------------------------------------

// The kind --delimiter names, or none (detected).
std::optional<import::TableKind> KindOption(const Options& o) {
  // No value leaves the choice to OpenTable, which gets the empty optional as it is.
  if (o.delimiter.empty()) return std::nullopt;
  if (o.delimiter == "comma" || o.delimiter == ",") return import::TableKind::kCsv;
  // Takes a real TAB character as well as the two characters backslash and t, which is what a
  // shell passes on for a quoted \t.
  if (o.delimiter == "tab" || o.delimiter == "\\t" || o.delimiter == "\t") return import::TableKind::kTsv;
  if (o.delimiter == "plain" || o.delimiter == "none") return import::TableKind::kPlain;
  UsageError("--delimiter must be tab, comma or plain, not '" + o.delimiter + "'");
}

// Warnings go to stderr, so stdout holds only the result lines.
void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) std::fprintf(stderr, "velmarind-words: warning: %s\n", w.c_str());
}

// The word file's bytes made from o.input, a table or an Anki package; what
// it was read as goes to stderr.
// With a sink the bytes go there in pieces as they are made, and bytes stays
// empty.
int MakeWordBytes(const Options& o, std::string& bytes, size_t& entries, const PieceWriter& sink = nullptr) {
  // ParseColumn lets 0 through because it is meaningful for the other columns. An entry cannot do
  // without its word, so the rule for this column is applied here, for import and add-level alike.
  if (o.wordColumn == 0) UsageError("--word-column must be 1 or more");
  // Evaluated before the input is looked at, so a wrong --delimiter is a usage error for an Anki
  // package too, although only tables use the value.
  const std::optional<import::TableKind> kind = KindOption(o);
  {
    // A stat first: a FIFO or a folder is refused before any open.
    std::error_code ec;
    // The importers below open the path themselves and do not go through ReadInput, so its tests
    // are repeated here. For import this is the first look at the input.
    const fs::file_status st = fs::status(o.input, ec);
    if (fs::is_directory(st)) return Fail("'" + o.input + "' is a folder, not a file");
    if (fs::exists(st) && !fs::is_regular_file(st)) {
      return Fail("'" + o.input + "' is not a regular file (a FIFO, socket or device); refusing to read it");
    }
    if (!fs::exists(st)) return Fail("cannot read '" + o.input + "'");
  }
  std::string error;
  if (import::IsAnkiPackageName(o.input)) {
    import::AnkiPackage deck;
    if (!import::ReadAnkiPackage(o.input, deck, error)) return Fail("'" + o.input + "' " + error);
    // 0 stands for no deck chosen, which means all of them. With --deck given, a value still 0
    // after the loop means that no name matched, and the error lists the decks there are. Names
    // must match exactly.
    int64_t chosen = 0;
    for (const import::AnkiDeck& d : deck.decks) {
      if (!o.deck.empty() && d.name == o.deck) chosen = d.id;
    }
    if (!o.deck.empty() && chosen == 0) {
      std::string names;
      for (const import::AnkiDeck& d : deck.decks) names += "\n  " + d.name;
      return Fail("'" + o.input + "' has no deck named '" + o.deck + "'; its decks:" + names);
    }
    std::fprintf(stderr, "velmarind-words: %s: Anki package (%s), %zu notes in %zu decks\n", o.input.c_str(),
                 deck.collection.c_str(), deck.notes.size(), deck.decks.size());
    if (o.deck.empty() && deck.decks.size() > 1) {
      std::fprintf(stderr, "velmarind-words: all decks go into one list; --deck NAME takes one of them\n");
    }
    if (deck.mediaFiles > 0) {
      std::fprintf(stderr, "velmarind-words: %zu media files (pictures, sounds) are not imported\n", deck.mediaFiles);
    }
    std::vector<std::string> warnings;
    const bool built = import::BuildAnkiWordFile(deck, chosen, o.input, bytes, entries, warnings, error);
    // Printed before the result is tested, so warnings collected up to a failure are still seen.
    PrintWarnings(warnings);
    if (!built) return Fail("'" + o.input + "' " + error);
    // A package is built in full and handed to the sink as one piece. The exchange leaves bytes
    // empty, as promised to callers that pass a sink. A sink that returns false could not take the
    // piece, and the command fails.
    if (sink && !sink(std::exchange(bytes, std::string()))) return Fail("cannot write '" + o.output + "'");
    return kExitOk;
  }
  import::Table table;
  // An empty encoding and an empty kind leave both to detection; table then tells what was found,
  // including a recognised header row.
  if (!import::OpenTable(o.input, o.encoding, kind, 1, table, error)) return Fail("'" + o.input + "' " + error);
  // The header row is mentioned only when it was found without --header, since the user who gave
  // that option already knows that the first line is skipped.
  std::fprintf(stderr, "velmarind-words: %s: %s, %s%s\n", o.input.c_str(), table.text.Description().c_str(),
               import::KindName(table.kind), table.header && !o.header ? ", header row recognised" : "");
  // Unreadable bytes do not stop the import. The count and the first line are reported so that a
  // wrongly detected encoding can be noticed and overridden with --encoding.
  if (table.text.replaced > 0) {
    std::fprintf(stderr, "velmarind-words: warning: %zu bytes could not be read as %s (first on line %zu); "
                 "each became U+FFFD\n", table.text.replaced, table.text.encoding.c_str(), table.text.firstBadLine);
  }
  import::ColumnMap map{o.numberColumn, o.wordColumn, o.readingColumn, o.noteColumn, o.posColumn};
  // Column options beat the header's own mapping, but the header row is still skipped below. A
  // table headed word, meaning and read with --word-column 2 takes its words from the second
  // column and does not turn the heading into an entry.
  if (table.header && !o.columnsGiven) map = *table.header;
  const bool skipFirst = o.header || table.header.has_value();
  std::vector<std::string> warnings;
  // With a sink the pieces go out during this call and bytes stays empty; without one the whole
  // file ends up in bytes. entries is set in both cases.
  const bool built = import::BuildTableWordFile(table, map, skipFirst, o.input, bytes, entries, warnings, error, sink);
  PrintWarnings(warnings);
  if (!built) {
    // A quote error names its line after the file's name, as before.
    return Fail(error.rfind("line ", 0) == 0 ? o.input + ": " + error : "'" + o.input + "' " + error);
  }
  return kExitOk;
}

int Import(const Options& o) {
  // Tested before anything is opened for writing, since the finished output takes the place of
  // whatever has its name.
  if (SameFile(o.input, o.output)) return Fail("output '" + o.output + "' is the input file; refusing to overwrite it");
  std::string plain;
  size_t count = 0;
  // The program reads a name ending in .dat as a scrambled file.
  const bool scrambled = IsScrambledWordFileName(o.output);
  int rc = kExitOk;
  if (scrambled) {
    // The scrambling depends on the whole length: made in memory.
    if (rc = MakeWordBytes(o, plain, count); rc != kExitOk) return rc;
    // The body mask is derived from the body length, so the first unit cannot be scrambled before
    // the last one is known. That rules out writing in pieces here.
    rc = WriteOutput(o.output, ScrambleWordBytes(plain));
  } else {
    // A plain file is written as it is made: a large list is never all in
    // memory twice.
    PrepareOutputFolder(o.output);
    // The callback can only return true or false, so the exit status of MakeWordBytes is kept
    // outside it.
    int made = kExitOk;
    const bool written = WriteFileAtomicallyInPieces(o.output, [&](const PieceWriter& write) {
      made = MakeWordBytes(o, plain, count, write);
      return made == kExitOk;
    });
    // Must come before the test of written. A failed import also makes the write fail, but its
    // message is already printed and a second one about writing would mislead.
    if (made != kExitOk) return made;
    if (!written) rc = Fail("cannot write '" + o.output + "'");
  }
  // count was filled through the reference in either branch. The line appears only after the
  // output has been written.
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
  // The decoded text is not used further; decoding only proves that the file starts with the
  // byte-order mark. The bytes as read are what gets scrambled, so nothing is lost by converting
  // back and forth.
  if (!DecodePlainWordBytes(*bytes, text)) {
    return Fail("'" + o.input + "' is not a plain word file (it must start with the UTF-16LE byte-order mark FF FE)");
  }
  // A body of 7 bytes makes a file of 15: three whole units, then a byte at offset 6 that shares
  // its unit with the first trailer byte. The byte survives unscramble but never becomes text.
  if (bytes->size() % 2 != 0) {
    std::fprintf(stderr, "velmarind-words: warning: '%s' has an odd length; its last byte is kept but the "
                 "program does not read it as text in the scrambled form\n", o.input.c_str());
  }
  // Only a warning, because the bytes are right either way. The name alone decides how the file
  // will be read.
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
  // Tells the two failures apart: set when the trailer does not decode, clear when the trailer is
  // good but the body lacks its byte-order mark. Each gets its own message.
  bool refused = false;
  if (!DecodeScrambledWordBytes(*bytes, text, &refused)) {
    if (refused) return Fail("'" + o.input + "' has no valid trailer: not a scrambled word file, truncated, or made with other constants");
    return Fail("'" + o.input + "': the body does not start with the byte-order mark (bytes added or removed before the trailer?)");
  }
  // The exact body, odd last byte included: the inverse of scramble.
  const std::optional<std::string> plain = UnscrambleWordBytes(*bytes);
  // Decoding above has already accepted the trailer, so this only guards the access to the
  // optional.
  if (!plain) return Fail("'" + o.input + "' has no valid trailer");
  return WriteOutput(o.output, *plain);
}

// ---- check --------------------------------------------------------------------

// Decodes the word file o.input as the program reads it into text and
// says which kind it is.
int DecodeForCheck(const Options& o, const std::string& bytes, Text& text) {
  // The kind follows from the name and not from the content, so a scrambled file without the .dat
  // ending is checked, and reported, as a plain one.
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
  // Counts the units the file has room for, the byte-order mark included, so a full text has one
  // less. A plain file of 10 bytes has 5 units and should give 4 characters; if only 2 come out, a
  // NUL ended the text early. The trailer is left out for scrambled files. The test above 1 skips
  // a file that holds nothing but the mark.
  const size_t rawUnits = scrambled ? (bytes.size() - scramble::kTrailerBytes) / 2 : (bytes.size() + 1) / 2;
  if (rawUnits > 1 && text.size() < rawUnits - 1) {
    std::printf("warning: a NUL character ends the text after %zu characters; the rest of the file is ignored\n",
                text.size());
  }
  return kExitOk;
}

// Limits the line numbers shown for each problem and also the duplicate numbers shown, so a badly
// broken file does not flood the terminal. The counts stay complete.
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
  // Lines whose number reads as 0. They appear in neither notNumber nor byNumber, so several of
  // them are not also called duplicates.
  std::vector<size_t> zero;
  std::vector<size_t> notNumber;
  // Holds the lines of every number other than 0, not just of repeated ones; PrintEntryProblems
  // picks those with two or more. The map is ordered, so duplicates are printed by rising number.
  std::map<int32_t, std::vector<size_t>> byNumber;
  std::vector<size_t> unnamedPos;
  // A line is in neverSaved or in largeNumber, never in both.
  std::vector<size_t> neverSaved;
  std::vector<size_t> largeNumber;
  // The largest number among the lines in largeNumber only. Numbers that can never be saved do not
  // count, so it stays within kMaxFlagCount.
  int32_t largest = 0;
};

// The problems of the entries of list, cut from text.
EntryProblems FindEntryProblems(const WordList& list, const Text& text) {
  EntryProblems p;
  // Entry i is matched with line i, so WordFileLines must cut the text just as SplitWordText did;
  // otherwise the reported lines would be those of other entries. The loop stops at the shorter of
  // the two.
  const std::vector<TextView> lines = tool::WordFileLines(text);
  for (size_t i = 0; i < list.size() && i < lines.size(); ++i) {
    const WordEntry& e = list[i];
    const TextView line = lines[i];
    const size_t lineNo = i + 1;
    // The higher limit has to be tested first, since a number above it is above the lower one as
    // well.
    if (e.nNumber > kMaxFlagCount) {
      p.neverSaved.push_back(lineNo);
    } else if (e.nNumber > kLargeEntryNumber) {
      p.largeNumber.push_back(lineNo);
      p.largest = std::max(p.largest, e.nNumber);
    }
    // The first column as written: digits with an optional sign, nothing else.
    TextView first = TrimView(line.substr(0, line.find(u'\t')));
    TextView digits = first;
    // Removes one sign at most, so "+5" counts as a number while "+-5" and a lone "+" do not.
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
    // Codes are indexes into g_PosNames: with 10 names, 9 is the last one that has a name and 10
    // is reported. The size is cast to a signed type so that the comparison is between signed
    // numbers.
    if (!pos.empty() && ParseDecimalInt(pos) > static_cast<int32_t>(g_PosNames.size()) - 1) p.unnamedPos.push_back(lineNo);
  }
  return p;
}

void PrintEntryProblems(const EntryProblems& p) {
  PrintLines("lines with number 0 (never mastered)", p.zero);
  PrintLines("lines whose number is negative or has other text", p.notNumber);
  // Keeps counting after kShow groups have been printed, so the total below covers the hidden ones
  // too.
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
    // One warning is enough for all these lines: it is worded for the largest number, and the
    // lines follow it.
    std::printf("warning: %s\n", import::EntryNumberWarning(p.largest).c_str());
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
  // size is the length of the file, while flags holds no more than the bound, so only size can
  // show that the file is too long.
  if (size > kMaxProgressBytes) {
    std::printf("warning: progress file %s is %llu bytes, more than the %llu the program reads (flags of numbers "
                "up to %d); the program updates only those bytes and never makes the file smaller\n",
                o.progress.c_str(), static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(kMaxProgressBytes), kMaxFlagCount);
  }
  // The flags are loaded into level slot 0, and slot 0 is then made the current level, because
  // CountMastered is handed no level of its own. Both steps must come before the count.
  LoadProgressBytes(data, *flags, 0);
  data.g_nCurLevel = 0;
  const int32_t c = data.g_nFlagCount[0];
  // A flag takes four bytes, so a file of 10 bytes holds 2 flags and 2 extra bytes. The remark
  // about extra bytes is left out for a file over the bound, which has its own warning above.
  std::printf("progress %s: %d flags%s\n", o.progress.c_str(), c < 0 ? 0 : c,
              size <= kMaxProgressBytes && flags->size() % 4 != 0 ? " (extra bytes at the end are dropped at the next save)" : "");
  std::printf("mastered: %d of %zu\n", CountMastered(data), data.g_listWords.size());
  std::vector<size_t> beyond;
  for (size_t i = 0; i < data.g_listWords.size(); ++i) {
    // The flags cover the numbers up to c: with 100 flags entry number 100 is covered and 101 is
    // listed. What is stored is the line, i + 1, not the entry's number.
    if (data.g_listWords[i].nNumber > c) beyond.push_back(i + 1);
  }
  PrintLines("entries beyond the progress file's flags", beyond);
  return kExitOk;
}

// Findings do not change the exit status. It is 1 only when a file cannot be read or the word file
// cannot be decoded, so a script has to read the output to learn of duplicates or bad numbers.
int Check(const Options& o) {
  int rc = kExitOk;
  std::optional<std::string> bytes = ReadInput(o.input, rc);
  if (!bytes) return rc;
  Text text;
  if (const int decoded = DecodeForCheck(o, *bytes, text); decoded != kExitOk) return decoded;

  WordData data;
  SplitWordText(data.g_listWords, text);
  std::printf("entries: %zu\n", data.g_listWords.size());

  // In the text "1 TAB a LF 2 TAB b" the last line feed is at index 3, so the tail is the 3
  // characters from index 4. Without any line feed the whole text is the tail. A file that ends
  // properly gives an empty tail and no warning.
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

// Whether the input is a plain word file (a byte-order mark FF FE, and each
// line's first field an entry number) rather than a table to import; text
// gets its text.
bool IsWordFile(const Options& o, const std::string& bytes, Text& text) {
  // Any of these options says how to read a table, so it settles the question even if the content
  // looks like a finished word file.
  if (import::IsAnkiPackageName(o.input) || !o.encoding.empty() || !o.delimiter.empty() || o.columnsGiven) {
    return false;
  }
  // A line end with CR is a spreadsheet's (Excel's Unicode text), never ours.
  if (!DecodePlainWordBytes(bytes, text) || text.find(u'\r') != Text::npos) return false;
  for (const TextView line : tool::WordFileLines(text)) {
    const TextView first = TrimView(line.substr(0, line.find(u'\t')));
    // A wholly blank line does not speak against a word file. A line with text but an empty first
    // column does, and is caught by the next test.
    if (first.empty() && TrimView(line).empty()) continue;
    // Stricter than check: no sign is allowed. A line starting with 12 and a TAB passes, one
    // starting with a word sends the whole file to the import.
    if (first.empty() || first.find_first_not_of(u"0123456789") != TextView::npos) return false;
  }
  return true;
}

// Works in a fixed order: find the program folder, get the word file's bytes, test the names,
// bring a per-user folder up to date, and only then write the level. Errors in the input or the
// names thus appear before the program folder is touched.
int AddLevel(const Options& o) {
  const Text name = FromUtf8(o.name);
  if (!IsValidUtf8(o.name)) UsageError("--name is not valid UTF-8");
  ProgramFolder folder;
  if (!o.folder.empty()) {
    std::error_code ec;
    // Made absolute so that the paths built from it, and the messages showing them, do not depend
    // on the current folder.
    folder.root = fs::absolute(o.folder, ec).lexically_normal();
    if (!HasWritableDat(folder.root)) {
      return Fail("'" + o.folder + "' has no dat/ folder that you may write: not a program folder");
    }
  } else {
    folder = ChooseProgramFolder(ExecutablePath());
  }
  int rc = kExitOk;
  std::optional<std::string> bytes = ReadInput(o.input, rc);
  if (!bytes) return rc;
  Text text;
  const bool scrambled = IsScrambledWordFileName(o.input);
  std::string fileName = fs::path(o.input).filename().string();
  size_t entries = 0;
  // text is filled either by IsWordFile here or by the scrambled decoding below, so the entry
  // count always has a decoded text. The scrambled test comes first and keeps a .dat file from
  // ever being taken for a table.
  if (!scrambled && !IsWordFile(o, *bytes, text)) {
    // A table or a deck: imported first, as <name>.txt in dat/.
    std::string plain;
    // No sink is passed: the bytes are needed in memory, because they are written to dat/ only
    // after the remaining checks.
    if (const int made = MakeWordBytes(o, plain, entries); made != kExitOk) return made;
    bytes = std::move(plain);
    // Only the last extension is replaced: n5.csv becomes n5.txt and n5.list.csv becomes
    // n5.list.txt.
    fileName = fs::path(o.input).stem().string() + ".txt";
  } else {
    if (scrambled && !DecodeScrambledWordBytes(*bytes, text, nullptr)) {
      return Fail("'" + o.input + "' is not a scrambled word file; make one with: velmarind-words import");
    }
    WordList list;
    SplitWordText(list, text);
    // A finished word file is copied as it is; it is split into entries only to count them.
    entries = list.size();
  }
  // Both ways meet here, so an empty table is refused just like an empty word file.
  if (entries == 0) return Fail("'" + o.input + "' holds no entries");
  const Text file = FromUtf8(fileName);
  const fs::path ini = folder.DatFile("Velmarind.ini");
  // Why a level cannot be added; every check is made before anything is
  // written, and made again by the write itself.
  auto refused = [&](AddLevelResult r, int number) {
    // There is no default case, so a compiler can warn when a new result is left out. The kBadName
    // case needs no return, since UsageError ends the process.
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
  // The update runs only for a per-user folder; a portable one is left as it is. Without an update
  // the ShippedUpdate keeps its initial state for the notice below.
  if (folder.PerUser() && !UpdateFromShipped(folder, &update)) {
    return Fail("cannot prepare the program folder " + folder.root.string());
  }
  // What the program would have said at its next start.
  if (const Text notice = ShippedUpdateNotice(update); !notice.empty()) std::printf("%s\n", ToUtf8(notice).c_str());
  // Read only now, because the update above may have put a settings file in place. Settings read
  // earlier could miss the shipped levels.
  const CProfile settings(ini);
  // AddLevelWithFile reports a used file name too, but this loop can name the level that has it.
  for (const ListedLevel& level : ListedLevels(settings)) {
    if (level.file == file) {
      return Fail(fileName + " is already level " + std::to_string(level.number) + " (" + ToUtf8(level.name) +
                  ") of " + ini.string());
    }
  }
  // The word file given may already lie in dat/.
  const fs::path to = folder.DatFile(fileName);
  std::error_code ec;
  // When the input is the very file in dat/, the update may have changed it since it was read.
  // Taking its present bytes keeps it from being refused as a file with other content. If it
  // cannot be read now, the earlier bytes stay.
  if (fs::exists(to, ec) && SameFile(o.input, to.string())) {
    if (const std::optional<std::string> there = ReadWholeFile(to)) bytes = *there;
  }
  NewLevel added;
  // Each case but kAdded leaves the function or the process, so the code below runs only for a
  // level that was really added.
  switch (AddLevelWithFile(folder, settings, name, file, *bytes, &added)) {
    case NewLevelResult::kAdded: break;
    case NewLevelResult::kBadName:
      UsageError("--name must be 1 to 255 characters, without line breaks or blanks at its ends");
    case NewLevelResult::kBadFile: return Fail("the word file's name must be 1 to 255 characters");
    case NewLevelResult::kNameUsed: return Fail("a level named '" + o.name + "' is already in " + ini.string());
    case NewLevelResult::kFileUsed: return Fail(fileName + " is already a level of " + ini.string());
    case NewLevelResult::kFileExists:
      return Fail(to.string() + " already exists with other content; give your word file another name");
    case NewLevelResult::kFull: return Fail(ini.string() + " already lists " + std::to_string(kMaxLevels) + " levels");
    case NewLevelResult::kWriteFailed: return Fail("cannot write '" + to.string() + "' or '" + ini.string() + "'");
  }
  number = added.number;
  // Tells the user where earlier progress went: for level 7 the file is now WordK7.dat.old.
  if (added.progressSetAside) {
    std::printf("an old progress file of level %d was renamed to WordK%d.dat.old\n", number, number);
  }
  // The labels follow from the level's name, so they are shown here, where a name that picks the
  // wrong language is noticed at once.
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
  // Looks for --help before the command is even checked, so it works after a misspelt command and
  // beside incomplete options. It matches in the place of an option's value as well.
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      PrintHelp(stdout);
      return kExitOk;
    }
  }
  // Must come before ParseOptions, which uses the command to decide which options are allowed. The
  // last line of main also relies on it: whatever is left there can only be check.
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
