// How long the statistics window takes to open, fully drawn, over a long
// history: a review database of 100,000 log rows over a year and 20,000
// cards (on disk, in a temporary folder), the mastered list of a level of
// 20,000 entries. Each run reads the whole log and every card from the
// database, builds the report, makes the window, shows it and draws it
// whole (grab), as a user opening it would wait for.
//   stats_window [runs]      (QT_QPA_PLATFORM=offscreen or an X display)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "schedule/review_store.h"
#include "stats/qt/stats_dialog.h"

namespace {

using namespace velmarind;

constexpr LearningDay kToday = 20822;
constexpr uint32_t kCards = 20000;
constexpr uint32_t kRows = 100000;

class GeneratedHistory : public IStatsSource {
 public:
  explicit GeneratedHistory(ReviewStore& store) : m_store(store) {
    uint64_t state = 12345;
    auto next = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<uint32_t>(state >> 33);
    };
    const char* const levels[] = {"EnglishCET4.txt", "EnglishCET6.txt", "Japanese.txt"};
    for (uint32_t i = 0; i < kRows; ++i) {
      ReviewLogRow row;
      row.day = kToday - static_cast<LearningDay>(next() % 365);
      row.level = levels[i % 3];
      row.entry = 1 + next() % kCards;
      row.kind = i < kCards ? LogKind::FirstMastered : LogKind::Review;
      row.rating = next() % 5 == 0 ? 1 : 3;
      m_rows.push_back(row);
    }
    std::sort(m_rows.begin(), m_rows.end(), [](const auto& a, const auto& b) { return a.day < b.day; });
    for (uint32_t i = 1; i <= kCards; ++i) {
      CardState card;
      card.due = kToday + static_cast<LearningDay>(next() % 60) - 10;
      card.lastReview = card.due - 5;
      m_cards.push_back({CardKey{levels[0], i}, card});
      m_entries.push_back({i, u"abandon", u"/əˈbændən/", u"放弃；抛弃；离弃"});
    }
    m_filled = m_store.RecordMany(m_cards, m_rows);
  }
  bool Filled() const { return m_filled; }
  bool ReviewsOn() const override { return true; }
  LearningDay Today() const override { return kToday; }
  bool ReadHistory(std::vector<ReviewLogRow>& rows, std::vector<std::pair<CardKey, CardState>>& cards, Text&) override {
    return m_store.WholeLog(rows) && m_store.AllCards(cards);
  }
  std::vector<LevelCount> Levels() override {
    return {{"EnglishCET4.txt", u"英语四级", 24000, 20000}, {"EnglishCET6.txt", u"英语六级", 2000, 0},
            {"Japanese.txt", u"日语N5", 840, 0}};
  }
  std::vector<MasteredEntry> MasteredEntries(size_t level) override {
    return level == 0 ? m_entries : std::vector<MasteredEntry>{};
  }
  bool Unmaster(size_t, std::span<const uint32_t>, Text&) override { return false; }

 private:
  ReviewStore& m_store;
  bool m_filled = false;
  std::vector<ReviewLogRow> m_rows;
  std::vector<std::pair<CardKey, CardState>> m_cards;
  std::vector<MasteredEntry> m_entries;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  QTemporaryDir folder;
  OpenResult opened = ReviewStore::Open(folder.filePath("reviews.sqlite").toStdString(), 0);
  if (!opened.store) return 1;
  GeneratedHistory history(*opened.store);
  if (!history.Filled()) return 1;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    velmarind::CStatsDlg dlg(history);
    dlg.show();
    const QPixmap drawn = dlg.grab();
    ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (drawn.isNull()) return 1;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("stats window open, fully drawn (%u log rows, %u cards, %d runs): median %.1f ms, worst %.1f ms\n", kRows,
              kCards, runs, ms[ms.size() / 2], ms.back());
  return 0;
}
