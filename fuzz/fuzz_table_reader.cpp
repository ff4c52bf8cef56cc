// The reader of own lists over arbitrary bytes: the encoding guess and its
// conversion (never a crash, the text always UTF-8, a refusal always with a
// message), the kind, every kind's rows, the header check and the word file
// made from the rows (a byte-order mark, then whole UTF-16 units, one line
// feed per entry); and the Anki field text (UTF-8 in, UTF-8 out, no markup
// bracket it was given as a tag).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codec.h"
#include "import/anki_deck.h"
#include "import/table_reader.h"

using namespace velmarind;
using namespace velmarind::import;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  DecodedText text;
  std::string error;
  // The first byte picks a named encoding now and then.
  const char* const named[] = {"", "", "", "utf-16be", "gbk", "latin1"};
  const std::string_view forced = size > 0 ? named[static_cast<unsigned char>(bytes[0]) % 6] : "";
  if (!DecodeTable(bytes, forced, text, error)) {
    if (error.empty()) std::abort();
  } else {
    if (!IsValidUtf8(text.utf8)) std::abort();
    Table table;
    table.text = std::move(text);
    for (TableKind kind : {TableKind::kTsv, TableKind::kCsv, TableKind::kPlain}) {
      table.kind = kind;
      WordFileBuilder builder(ColumnMap{}, "fuzz");
      size_t rows = 0;
      std::string parseError;
      const bool ok = ForEachTableRow(
          table,
          [&](Row& row, size_t) {
            (void)RecognizeHeader(row);
            builder.Add(row, ++rows);
            return true;
          },
          parseError);
      if (!ok && parseError.empty()) std::abort();
      std::string out;
      if (builder.Finish(out, parseError)) {
        if (out.size() % 2 != 0 || out.compare(0, 2, "\xFF\xFE") != 0) std::abort();
        size_t lineFeeds = 0;
        for (size_t i = 2; i + 1 < out.size(); i += 2) lineFeeds += out[i] == '\n' && out[i + 1] == '\0';
        if (lineFeeds != builder.Entries()) std::abort();
      }
    }
    (void)DetectKind(table.text.utf8, "fuzz.txt");
  }
  if (IsValidUtf8(bytes)) {
    const std::string plain = AnkiFieldText(bytes);
    if (!IsValidUtf8(plain)) std::abort();
  }
  return 0;
}
