// The statistics window over a history of our own: the figures it shows
// are read back from its labels, tables and charts.
#include "stats/qt/stats_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <map>

#include "app/qt/velmarind_dlg.h"
#include "stats/qt/bar_chart.h"
#include "support/fake_message_box.h"
#include "support/test_support.h"
#include "support/fake_tray_shell.h"
#include "ui/start_dialog.h"

namespace velmarind {
namespace {

// Counted from 1970-01-01: 2027-01-01 is day 20819, so 20822 is January 4. The dates expected
// below are worked out from this value, so changing it changes the labels, tooltips and exported
// dates too.
constexpr LearningDay kToday = 20822;  // 2027-01-04

// Feeds the dialog from plain containers that a test fills through Master, Review and Due. The log
// rows and cards go out through ReadHistory, while level counts and word lists come from
// `mastered`, so a missing store leaves the levels intact. Levels are addressed by their index in
// `levels`.
class FakeStatsSource : public IStatsSource {
 public:
  bool reviewsOn = true;
  bool storeMissing = false;
  std::vector<ReviewLogRow> rows;
  std::vector<std::pair<CardKey, CardState>> cards;
  std::vector<LevelCount> levels = {{"N5.txt", u"日语N5", 840, 0}, {"N4.txt", u"日语N4", 678, 0}};
  std::map<size_t, std::vector<MasteredEntry>> mastered;
  // Each call to Unmaster is recorded here as level index and entry numbers, so a test can check
  // what the window asked for and not just what it shows afterwards.
  std::vector<std::pair<size_t, std::vector<uint32_t>>> unmastered;

  bool ReviewsOn() const override { return reviewsOn; }
  LearningDay Today() const override { return kToday; }
  bool ReadHistory(std::vector<ReviewLogRow>& outRows, std::vector<std::pair<CardKey, CardState>>& outCards,
                   Text& why) override {
    // On failure the output vectors are left untouched and `why` carries the text that the notice
    // label is expected to show.
    if (storeMissing) {
      why = u"复习记录打不开";
      return false;
    }
    outRows = rows;
    outCards = cards;
    return true;
  }
  std::vector<LevelCount> Levels() override {
    std::vector<LevelCount> out = levels;
    // The zeros in `levels` are placeholders: the count is taken from the list on each call, so it
    // follows Unmaster. operator[] creates an empty list for a level with nothing mastered, which
    // gives 0.
    for (size_t i = 0; i < out.size(); ++i) out[i].mastered = static_cast<int32_t>(mastered[i].size());
    return out;
  }
  std::vector<MasteredEntry> MasteredEntries(size_t level) override { return mastered[level]; }
  bool Unmaster(size_t level, std::span<const uint32_t> entries, Text&) override {
    // The span is only a view of the caller's numbers, so they are copied into a vector that lasts
    // until the test reads them.
    unmastered.emplace_back(level, std::vector<uint32_t>(entries.begin(), entries.end()));
    auto& list = mastered[level];
    // Takes the entries out of the list but leaves their FirstMastered rows in the log. Numbers
    // that are not in the list are ignored.
    std::erase_if(list, [&](const MasteredEntry& e) { return std::find(entries.begin(), entries.end(), e.entry) != entries.end(); });
    return true;
  }

  // Adds the log row and the list entry together, because the charts are checked against the log
  // and the level table against the list. Reading and meaning are the same for every word, so a
  // search can tell entries apart only by the word or number.
  void Master(LearningDay day, size_t level, uint32_t entry, const char16_t* word) {
    rows.push_back(Row(day, level, entry, LogKind::FirstMastered, Rating::Good));
    mastered[level].push_back({entry, word, u"よみ", u"意味"});
  }
  void Review(LearningDay day, size_t level, uint32_t entry, Rating rating) {
    rows.push_back(Row(day, level, entry, LogKind::Review, rating));
  }
  // The log names a level by its key, not its index, so `level` must be a valid index into
  // `levels`; there is no range check.
  ReviewLogRow Row(LearningDay day, size_t level, uint32_t entry, LogKind kind, Rating rating) const {
    ReviewLogRow row;
    row.day = day;
    row.level = levels[level].key;
    row.entry = entry;
    row.kind = kind;
    row.rating = static_cast<int32_t>(rating);
    return row;
  }
  void Due(size_t level, uint32_t entry, LearningDay due) {
    CardState card;
    card.due = due;
    // An arbitrary earlier day, which the tests do not expect to see: entry 11 gets December 31
    // here, yet its last review is expected as January 3, the day of its Review row.
    card.lastReview = due - 3;
    cards.push_back({CardKey{levels[level].key, entry}, card});
  }
};

// Converts the counts to qreal for comparison with QList literals. A set the chart does not have
// gives an empty list, so a size check fails cleanly instead of reading out of range.
QList<qreal> SetValues(const BarChart* chart, size_t set) {
  QList<qreal> values;
  if (set >= chart->Sets().size()) return values;
  for (const int32_t value : chart->Sets()[set].values) values << value;
  return values;
}

QStringList SetNames(const BarChart* chart) {
  QStringList names;
  for (const BarChartSet& set : chart->Sets()) names << set.name;
  return names;
}

QStringList Categories(const BarChart* chart) { return chart->Categories(); }

// The dialog takes the source by reference. Each test creates its dialog as a local, so it is
// destroyed before this fixture's source, and changes the source's switches before creating it.
class StatsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two days ago: three new entries of N5; yesterday: two reviews, one
    // forgotten; today: one new entry of N4 and a review of N5 kept.
    source.Master(kToday - 2, 0, 11, u"学校");
    source.Master(kToday - 2, 0, 12, u"先生");
    source.Master(kToday - 2, 0, 13, u"学生");
    source.Review(kToday - 1, 0, 11, Rating::Good);
    source.Review(kToday - 1, 0, 12, Rating::Again);
    source.Master(kToday, 1, 5, u"機械");
    source.Review(kToday, 0, 12, Rating::Good);
    source.Due(0, 11, kToday - 1);  // overdue
    source.Due(0, 12, kToday + 2);
    source.Due(0, 13, kToday + 2);
    source.Due(1, 5, kToday + 3);
  }
  FakeStatsSource source;
};

TEST_F(StatsDialogTest, TheOverviewShowsTodayTheChartTheForecastAndEachLevel) {
  CStatsDlg dlg(source);
  // A child widget's isVisible() is true only while its window is shown, so the visibility checks
  // below need this call first.
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("学习统计"));
  const QString today = dlg.TodayLabel()->text();
  EXPECT_THAT(today.toStdString(), ::testing::HasSubstr("新掌握: 1"));
  EXPECT_THAT(today.toStdString(), ::testing::HasSubstr("记得 1  忘了 0"));
  // Entry 11, overdue since yesterday, is the one card due by today. The streak of 3 below covers
  // January 2, 3 and 4, where a day with only new entries or only reviews counts as well.
  EXPECT_THAT(today.toStdString(), ::testing::HasSubstr("待复习: 1"));
  EXPECT_THAT(today.toStdString(), ::testing::HasSubstr("连续学习: 3 天"));
  EXPECT_FALSE(dlg.NoticeLabel()->isVisible());

  // 30 stacked bars, the last three days as the history says.
  QList<qreal> mastered = SetValues(dlg.ActivityChart(), 0);
  QList<qreal> remembered = SetValues(dlg.ActivityChart(), 1);
  QList<qreal> forgotten = SetValues(dlg.ActivityChart(), 2);
  ASSERT_EQ(mastered.size(), 30);
  // Indexes 27 to 29 are January 2, 3 and 4. The three N5 words fall on the first and the N4 word
  // on the last, so the chart adds up the levels.
  EXPECT_EQ(mastered.mid(27), (QList<qreal>{3, 0, 1}));
  EXPECT_EQ(remembered.mid(27), (QList<qreal>{0, 1, 1}));
  EXPECT_EQ(forgotten.mid(27), (QList<qreal>{0, 1, 0}));
  EXPECT_EQ(Categories(dlg.ActivityChart()).back(), QStringLiteral("4"));  // January the 4th
  // Stacked in this order, from the bottom up, each set in its colour.
  EXPECT_EQ(SetNames(dlg.ActivityChart()), (QStringList{"新掌握", "复习记得", "复习忘了"}));
  EXPECT_EQ(dlg.ActivityChart()->Title(), QStringLiteral("最近30天"));
  EXPECT_TRUE(dlg.ActivityChart()->LegendVisible());
  const BarChart* activity = dlg.ActivityChart();
  // Today has one new entry and one remembered review, so both bars have height and the second
  // must start exactly where the first ends.
  EXPECT_EQ(activity->BarRect(29, 1).bottom(), activity->BarRect(29, 0).top());
  EXPECT_TRUE(activity->BarRect(29, 2).isEmpty());  // nothing forgotten today
  // Yesterday's forgotten bar has a value of 1, so its centre lies on a real bar. The tooltip
  // still lists the whole day, including the set that is zero.
  EXPECT_EQ(activity->ToolTipAt(activity->BarRect(28, 2).center()),
            QStringLiteral("2027-01-03\n新掌握: 0\n复习记得: 1\n复习忘了: 1"));

  // The choice box switches to a week and to a year of months.
  dlg.SpanBox()->setCurrentIndex(CStatsDlg::kLast7Days);
  EXPECT_EQ(SetValues(dlg.ActivityChart(), 0).size(), 7);
  EXPECT_EQ(Categories(dlg.ActivityChart()).back(), QStringLiteral("01-04"));
  EXPECT_EQ(dlg.ActivityChart()->Title(), QStringLiteral("最近7天"));
  dlg.SpanBox()->setCurrentIndex(CStatsDlg::kLastYear);
  const QStringList months = Categories(dlg.ActivityChart());
  ASSERT_FALSE(months.isEmpty());
  EXPECT_EQ(months.back(), QStringLiteral("2027-01"));
  // The span runs from January 2026 to January 2027, so the same month stands at both ends and the
  // labels need the year.
  EXPECT_EQ(months.front(), QStringLiteral("2026-01"));
  EXPECT_EQ(dlg.ActivityChart()->Title(), QStringLiteral("最近一年(每月)"));
  EXPECT_EQ(SetValues(dlg.ActivityChart(), 0).back(), 4);  // January 2027: all four new entries
  EXPECT_EQ(SetValues(dlg.ActivityChart(), 0).at(months.size() - 2), 0);  // December 2026

  // Reviews due on each of the next 14 days: the overdue one today.
  const QList<qreal> forecast = SetValues(dlg.ForecastChart(), 0);
  ASSERT_EQ(forecast.size(), 14);
  // Day 0 takes the overdue entry 11, day 1 has nothing, day 2 has entries 12 and 13, and day 3
  // has the N4 entry.
  EXPECT_EQ(forecast.mid(0, 4), (QList<qreal>{1, 0, 2, 1}));
  EXPECT_EQ(Categories(dlg.ForecastChart()).mid(0, 3), (QStringList{"今天", "5", "6"}));
  EXPECT_EQ(SetNames(dlg.ForecastChart()), (QStringList{"待复习"}));
  EXPECT_EQ(dlg.ForecastChart()->Title(), QStringLiteral("今后14天待复习"));
  EXPECT_FALSE(dlg.ForecastChart()->LegendVisible());
  EXPECT_TRUE(dlg.ForecastChart()->isVisible());

  QTableWidget* levels = dlg.LevelTable();
  ASSERT_EQ(levels->rowCount(), 2);
  EXPECT_EQ(levels->item(0, 0)->text(), QStringLiteral("日语N5"));
  EXPECT_EQ(levels->item(0, 1)->text(), QStringLiteral("3 / 840"));
  // N5 has three Review rows, Good, Again and Good, so 2 of 3 gives 67%. The FirstMastered rows
  // are rated Good too but are not counted; otherwise it would be 5 of 6. N4 has no Review row and
  // shows a dash instead of a percentage.
  EXPECT_EQ(levels->item(0, 3)->text(), QStringLiteral("67% (3次)"));
  EXPECT_EQ(levels->item(1, 1)->text(), QStringLiteral("1 / 678"));
  EXPECT_EQ(levels->item(1, 3)->text(), QStringLiteral("—"));
}

TEST_F(StatsDialogTest, WithReviewsOffTheMasteringsStillShowAndTheWindowSaysSo) {
  source.reviewsOn = false;
  CStatsDlg dlg(source);
  dlg.show();
  EXPECT_TRUE(dlg.NoticeLabel()->isVisible());
  EXPECT_THAT(dlg.NoticeLabel()->text().toStdString(), ::testing::HasSubstr("复习已关闭"));
  EXPECT_THAT(dlg.TodayLabel()->text().toStdString(), ::testing::Not(::testing::HasSubstr("待复习")));
  EXPECT_FALSE(dlg.ForecastChart()->isVisible());
  EXPECT_EQ(SetValues(dlg.ActivityChart(), 0).mid(27), (QList<qreal>{3, 0, 1}));
}

TEST_F(StatsDialogTest, AMissingStoreIsToldAndTheWindowStillOpens) {
  source.storeMissing = true;
  CStatsDlg dlg(source);
  dlg.show();
  EXPECT_THAT(dlg.NoticeLabel()->text().toStdString(), ::testing::HasSubstr("复习记录打不开"));
  // With no history the chart keeps its 30 days, and the level table keeps its rows because they
  // come from Levels(), which does not depend on the store.
  EXPECT_EQ(SetValues(dlg.ActivityChart(), 0).size(), 30);
  EXPECT_EQ(dlg.LevelTable()->rowCount(), 2);
}

TEST_F(StatsDialogTest, TheMasteredListSearchesSortsTakesBackAndExports) {
  testing::TempDir dir;
  CStatsDlg dlg(source);
  dlg.show();
  QTableView* view = dlg.MasteredView();
  ASSERT_EQ(view->model()->rowCount(), 3);
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("学校"));
  // Columns 4 to 6 are first mastered, last review and next review, in the order of the export's
  // header, which puts the level name in front. For entry 11 the last two are both January 3: it
  // was reviewed yesterday and was due again that same day.
  EXPECT_EQ(view->model()->index(0, 4).data().toString(), QStringLiteral("2027-01-02"));
  EXPECT_EQ(view->model()->index(0, 5).data().toString(), QStringLiteral("2027-01-03"));
  EXPECT_EQ(view->model()->index(0, 6).data().toString(), QStringLiteral("2027-01-03"));

  // Sorting by the word column; then the search keeps only the matches.
  view->sortByColumn(1, Qt::DescendingOrder);
  // The expected order is by character code: 学 (U+5B66) is above 先 (U+5148), and 生 (U+751F) is
  // above 校 (U+6821), so 学生 comes first when descending.
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("学生"));
  dlg.SearchBox()->insert(QStringLiteral("先"));
  ASSERT_EQ(view->model()->rowCount(), 1);
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("先生"));

  // The export writes what is shown.
  const std::filesystem::path csv = dir.path() / "n5.csv";
  ASSERT_TRUE(dlg.ExportTo(QString::fromStdString(csv.string())));
  // The search is still active, so one entry is written. The file starts with the UTF-8 byte-order
  // mark and ends its lines with CRLF, which is why it is compared as raw bytes.
  EXPECT_EQ(testing::ReadBytes(csv),
            "\xEF\xBB\xBF级别,编号,单词,读音,释义,首次掌握,上次复习,下次复习\r\n"
            "日语N5,12,先生,よみ,意味,2027-01-02,2027-01-04,2027-01-06\r\n");

  // 取消掌握 on the selected row.
  dlg.SearchBox()->clear();
  // Sorting by number makes row 1 entry 12. Under the descending word sort left from above, row 1
  // would be entry 11 and the check on the recorded call would fail.
  view->sortByColumn(0, Qt::AscendingOrder);
  view->selectRow(1);
  QTest::mouseClick(dlg.UnmasterButton(), Qt::LeftButton);
  ASSERT_EQ(source.unmastered.size(), 1u);
  EXPECT_EQ(source.unmastered[0].first, 0u);
  EXPECT_EQ(source.unmastered[0].second, std::vector<uint32_t>{12});
  EXPECT_EQ(view->model()->rowCount(), 2);
  EXPECT_EQ(dlg.LevelTable()->item(0, 1)->text(), QStringLiteral("2 / 840"));

  // Another level from the choice box.
  dlg.LevelBox()->setCurrentIndex(1);
  ASSERT_EQ(view->model()->rowCount(), 1);
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("機械"));
}

TEST_F(StatsDialogTest, TheExportButtonAsksForAFileAndWritesIt) {
  testing::TempDir dir;
  const std::filesystem::path csv = dir.path() / "list.csv";
  CStatsDlg dlg(source);
  dlg.show();
  bool asked = false;
  // Queued before the click, because the file dialog runs its own event loop inside the click
  // handler and mouseClick does not return until it closes. The timer fires in that inner loop,
  // while the captured locals are still alive.
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* files = qobject_cast<QFileDialog*>(widget); files && files->isVisible()) {
        asked = true;
        files->selectFile(QString::fromStdString(csv.string()));
        // QFileDialog declares accept() protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(files, "accept");
      }
    }
  });
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  EXPECT_TRUE(asked);
  const std::string bytes = testing::ReadBytes(csv);
  // Every line, the last included, ends with a newline: one for the header and one each for
  // entries 11, 12 and 13.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4);  // the header and three entries
}

}  // namespace
}  // namespace velmarind

// The window reached as a user reaches it: the main dialog's context menu,
// over the program's own session and review store.
namespace velmarind {
namespace {

// Chooses the item named `text` of the context menu that the event opens.
bool ChooseFromContextMenu(QWidget& window, const QString& text) {
  bool chosen = false;
  // The menu is expected to run its event loop inside sendEvent below, so the choice has to be
  // queued first. That nesting also means `chosen` is set before the function returns it.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions()) {
      if (action->text() != text) continue;
      chosen = true;
      menu->setActiveAction(action);
      QTest::keyClick(menu, Qt::Key_Return);
      return;
    }
    // Without a matching item the menu must still be closed, or sendEvent would not return. The
    // caller then gets false.
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), window.mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(&window, &event);
  return chosen;
}

TEST(StatsFromMenuTest, TheContextMenuOpensOneWindowOverTheSessionsLevelsAndLog) {
  testing::TempDir dir;
  AppEnvironment env;
  // The environment keeps plain pointers to these two fakes, so they are declared before the
  // dialog and outlive it.
  FakeTrayShell shell;
  FakeMessageBox messages;
  env.executable = dir.path() / "velmarind";
  env.folder.root = dir.path();
  env.trayShell = &shell;
  env.enableBossKey = false;
  env.messageBoxes = &messages;
  testing::WriteBytes(dir.path() / "dat/Velmarind.ini",
                      "[Setting]\nAutoRun=0\nReview=1\nCurWord=1\n[Word]\nCount=2\nWA1=日语一\nWB1=ja.txt\nWA2=英语四级\nWB2=en.txt\n");
  // Two words here and one in the next file give the totals in "1 / 2" and "0 / 1" below.
  testing::WriteBytes(dir.path() / "dat/ja.txt", testing::Utf16LeWithBom(u"1\t猫\tねこ\tcat\n2\t犬\tいぬ\tdog\n"));
  testing::WriteBytes(dir.path() / "dat/en.txt", testing::Utf16LeWithBom(u"1\tcat\t/kæt/\t猫\tn.\n"));
  // The explicit length is needed because the text contains zero bytes; without it the string
  // would end at the first one and be empty. Only the first level gets a progress file, so the
  // second is expected to show nothing mastered.
  testing::WriteBytes(dir.path() / "dat/WordK1.dat", std::string("\0\0\0\0\0\0\0\0\1\0\0\0", 12));
  CVelmarindDlg dlg(env);
  ASSERT_TRUE(testing::StartDialog(dlg));
  EXPECT_FALSE(dlg.StatisticsWindow());

  ASSERT_TRUE(ChooseFromContextMenu(dlg, QStringLiteral("学习统计")));
  CStatsDlg* stats = dlg.StatisticsWindow();
  ASSERT_TRUE(stats);
  EXPECT_TRUE(stats->isVisible());
  ASSERT_EQ(stats->LevelTable()->rowCount(), 2);
  EXPECT_EQ(stats->LevelTable()->item(0, 0)->text(), QStringLiteral("日语一"));
  EXPECT_EQ(stats->LevelTable()->item(0, 1)->text(), QStringLiteral("1 / 2"));
  EXPECT_EQ(stats->LevelTable()->item(1, 1)->text(), QStringLiteral("0 / 1"));
  ASSERT_EQ(stats->MasteredView()->model()->rowCount(), 1);
  EXPECT_EQ(stats->MasteredView()->model()->index(0, 1).data().toString(), QStringLiteral("犬"));

  // Esc closes it; the menu brings the same window back, read afresh.
  QTest::keyClick(stats, Qt::Key_Escape);
  EXPECT_FALSE(stats->isVisible());
  ASSERT_TRUE(ChooseFromContextMenu(dlg, QStringLiteral("学习统计")));
  // Closing with Esc only hides the window. The dialog keeps it, so the pointer taken earlier
  // stays valid for the rest of the test.
  EXPECT_EQ(dlg.StatisticsWindow(), stats);
  EXPECT_TRUE(stats->isVisible());

  // 取消掌握 reaches the progress file.
  stats->MasteredView()->selectRow(0);
  QTest::mouseClick(stats->UnmasterButton(), Qt::LeftButton);
  EXPECT_EQ(stats->MasteredView()->model()->rowCount(), 0);
  // The four bytes at offset 8 started as 1, 0, 0, 0 and belong to 犬, the second word. All zero
  // shows that the change was written to disk by the time the click returned, not just removed
  // from the list.
  EXPECT_EQ(testing::ReadBytes(dir.path() / "dat/WordK1.dat").substr(8, 4), std::string("\0\0\0\0", 4));
}

}  // namespace
}  // namespace velmarind
