// Any bytes as the review database file: opening never crashes; a file
// that is not a sound store of ours is set aside byte for byte (damaged) or
// left byte for byte (newer, another program's); a store that opens can be
// read whole and written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "fuzz/scratch_file.h"
#include "schedule/review_store.h"

using namespace velmarind;
namespace fs = std::filesystem;

namespace {

const fs::path& File() { return fuzz::ScratchFile("review-store-", ".sqlite"); }

void RemoveWithJournal(const fs::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix, ec);
}

void Put(std::string_view bytes) {
  std::ofstream f(File(), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool HoldsExactly(const fs::path& file, std::string_view bytes) {
  const std::optional<std::string> now = ReadWholeFile(file);
  return now && *now == bytes;
}

void Exercise(ReviewStore& store) {
  std::vector<std::pair<CardKey, CardState>> cards;
  if (store.AllCards(cards) && !cards.empty()) {
    std::vector<std::pair<uint32_t, CardState>> level;
    store.LoadCards(cards.front().first.level, level);
    (void)store.Card(cards.back().first);
  }
  std::vector<ReviewLogRow> rows;
  store.LogBetween(INT32_MIN, INT32_MAX, rows);
  store.LastLogRows(5, rows);
  std::vector<int32_t> perDay;
  if (store.DueCounts(-50, 50, perDay) && perDay.size() != 101) std::abort();
  ReviewLogRow row;
  row.level = "a.txt";
  row.entry = 1;
  CardState card;
  card.due = 3;
  if (store.Record({"a.txt", 1}, card, row)) {
    const std::optional<CardState> back = store.Card({"a.txt", 1});
    if (!back || !(*back == card)) std::abort();
    // The card follows its entry to a new key, as it was.
    size_t moved = 0;
    if (store.MoveCards({{{"a.txt", 1}, {"b.txt", 7}}}, row, &moved)) {
      const std::optional<CardState> there = store.Card({"b.txt", 7});
      if (moved != 1 || store.Card({"a.txt", 1}) || !there || there->lastReview < card.lastReview) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RemoveWithJournal(File());
  Put(bytes);

  OpenResult r = ReviewStore::Open(File(), 1'799'000'000);
  switch (r.status) {
    case StoreStatus::Ok:
      if (!r.store) std::abort();
      Exercise(*r.store);
      break;
    case StoreStatus::Corrupt:
      // Moved aside untouched; a fresh store in its place.
      if (r.setAside.empty() || !HoldsExactly(r.setAside, bytes)) std::abort();
      if (r.store) Exercise(*r.store);
      r.store.reset();
      RemoveWithJournal(r.setAside);
      break;
    case StoreStatus::NewerSchema:
    case StoreStatus::CannotOpen:
      if (r.store || !HoldsExactly(File(), bytes)) std::abort();
      break;
    case StoreStatus::ReadOnly:
      std::abort();  // the scratch file is always ours to write
  }
  r.store.reset();
  RemoveWithJournal(File());
  return 0;
}
