// The statistics window "学习统计": today's figures, a chart of the last
// days, the forecast of reviews and each level's progress on its first
// page; the mastered list ("已掌握单词"), with search, sorting, taking
// entries back and export, on its second. Non-modal; Esc closes it. The
// figures come from the plain report (stats/stats_report.h).
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "stats/stats_source.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTableWidget;
class QTabWidget;

namespace velmarind {

class BarChart;
class MasteredTableModel;

class CStatsDlg : public QDialog {
  Q_OBJECT

 public:
  // The chart's spans, in the order of its choice box.
  enum ChartSpan : int { kLast30Days = 0, kLast7Days = 1, kLastYear = 2 };

  explicit CStatsDlg(IStatsSource& source, QWidget* parent = nullptr);
  ~CStatsDlg() override;

  // Reads everything again (after a change the window did not make).
  void Refresh();
  void SetChartSpan(ChartSpan span);
  // Shows the mastered list of level `level` (an index of the source's levels).
  void ShowMasteredLevel(size_t level);
  // Writes the mastered list shown, as it is filtered and sorted, to `path`.
  bool ExportTo(const QString& path);
  // Takes back the entries selected in the mastered list.
  void UnmasterSelected();

  const StatsReport& Report() const { return m_report; }
  BarChart* ActivityChart() const { return m_activityChart; }
  BarChart* ForecastChart() const { return m_forecastChart; }
  QTableWidget* LevelTable() const { return m_levelTable; }
  QTableView* MasteredView() const { return m_masteredView; }
  QLineEdit* SearchBox() const { return m_search; }
  QLabel* TodayLabel() const { return m_today; }
  QLabel* NoticeLabel() const { return m_notice; }
  QTabWidget* Pages() const { return m_pages; }
  QComboBox* SpanBox() const { return m_span; }
  QComboBox* LevelBox() const { return m_level; }
  QPushButton* UnmasterButton() const { return m_unmaster; }
  QPushButton* ExportButton() const { return m_export; }

 private:
  QWidget* BuildOverview();
  QWidget* BuildMasteredPage();
  void FillOverview();
  void FillActivityChart();
  void FillForecastChart();
  void FillLevels();
  void OnExport();

  IStatsSource& m_source;
  std::vector<ReviewLogRow> m_rows;
  std::vector<std::pair<CardKey, CardState>> m_cards;
  std::unique_ptr<LearningHistory> m_history;
  std::vector<LevelCount> m_levels;
  StatsReport m_report;
  Text m_whyNoHistory;
  ChartSpan m_chartSpan = kLast30Days;
  std::optional<size_t> m_masteredLevel;

  QTabWidget* m_pages = nullptr;
  QLabel* m_today = nullptr;
  QLabel* m_notice = nullptr;
  QComboBox* m_span = nullptr;
  BarChart* m_activityChart = nullptr;
  BarChart* m_forecastChart = nullptr;
  QTableWidget* m_levelTable = nullptr;
  QComboBox* m_level = nullptr;
  QLineEdit* m_search = nullptr;
  QTableView* m_masteredView = nullptr;
  MasteredTableModel* m_model = nullptr;
  QSortFilterProxyModel* m_proxy = nullptr;
  QPushButton* m_unmaster = nullptr;
  QPushButton* m_export = nullptr;
};

}  // namespace velmarind
