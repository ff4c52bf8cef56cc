// The bounded reads of a word file that changes while it is read: another
// program appends to it (chunks taken from the input) each time a read has
// decoded part of it. A read gives up after a few attempts; a text it does
// give is the one the file holds once the reading is over. A whole-file
// read refuses a file above its bound and reads one at or below it exactly.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/files.h"
#include "fuzz/scratch_file.h"
#include "words/word_file.h"

using namespace velmarind;

namespace {

const std::filesystem::path& PlainFile();
const std::filesystem::path& ScrambledFile();

void Write(const std::filesystem::path& file, std::string_view bytes, bool append) {
  std::ofstream f(file, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path Beside(const char* suffix) {
  std::filesystem::path file = fuzz::ScratchFile("growing-");
  file += suffix;
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(PlainFile(), ec);
      std::filesystem::remove(ScrambledFile(), ec);
    });
    return true;
  }();
  (void)cleanup;
  return file;
}

class Appender : public WordTextSink {
 public:
  Appender(const std::filesystem::path& file, std::string_view growth, int times)
      : m_file(file), m_growth(growth), m_times(times) {}
  void Decoded(char16_t*, size_t, size_t, size_t) override {
    if (m_grew || m_reads >= m_times || m_growth.empty()) return;
    const size_t n = std::min<size_t>(m_growth.size(), 1 + m_growth.size() / 3);
    Write(m_file, m_growth.substr(0, n), true);
    m_growth.remove_prefix(n);
    m_grew = true;
  }
  void Discard() override {
    ++m_discards;
    if (m_grew) ++m_reads;
    m_grew = false;
  }
  int discards() const { return m_discards; }

 private:
  const std::filesystem::path& m_file;
  std::string_view m_growth;
  int m_times;
  int m_reads = 0;
  int m_discards = 0;
  bool m_grew = false;
};

// The reader goes by the name: one file of each kind, beside the scratch
// file and removed with it.
const std::filesystem::path& PlainFile() {
  static const std::filesystem::path file = Beside(".txt");
  return file;
}
const std::filesystem::path& ScrambledFile() {
  static const std::filesystem::path file = Beside(".dat");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool scrambled = (data[0] & 1) != 0;
  const int times = data[0] >> 1 & 7;
  const uint64_t bound = static_cast<uint64_t>(data[1]) << 8 | data[2];
  const size_t split = std::min<size_t>(data[3], size - 4);
  const std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::string_view growth = rest.substr(0, split);
  const std::string_view initial = rest.substr(split);
  const std::filesystem::path& file = scrambled ? ScrambledFile() : PlainFile();
  Write(file, initial, false);

  Appender sink(file, growth, times);
  WordText text;
  const WordFileRead read = ReadWordText(file, text, &sink);
  // At most three reads, each discarded but the last.
  if (sink.discards() > 3) std::abort();
  const std::optional<std::string> now = ReadWholeFile(file);
  if (!now) std::abort();
  if (read == WordFileRead::kOk) {
    Text expected;
    bool refused = false;
    const bool ok = scrambled ? DecodeScrambledWordBytes(*now, expected, &refused) : DecodePlainWordBytes(*now, expected);
    if (!ok || text.view() != TextView(expected)) std::abort();
  }

  const std::optional<std::string> whole = ReadWholeFile(file, bound);
  if (now->size() <= bound ? whole != now : whole.has_value() || errno != EFBIG) std::abort();
  uint64_t length = 0;
  const std::optional<std::string> head = ReadFileHead(file, bound, &length);
  if (!head || length != now->size() || *head != now->substr(0, static_cast<size_t>(bound))) std::abort();
  return 0;
}
