/*
 * Shows learning statistics on two pages and lets the user take mastered entries back or export
 * them. Refresh is the centre: it reads history, cards and levels from the source, builds the
 * report and fills both pages, so the widgets must all exist before its first call. The history,
 * cards and levels are kept afterwards, because switching the level builds a new list from them
 * without a full read. The mastered list reaches its view through a sorting and filtering proxy,
 * so a row number of the view has to be mapped back before it can index the model's rows.
 */
#include "stats/qt/stats_dialog.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/files.h"
#include "platform/qt/qt_text.h"
#include "stats/qt/bar_chart.h"

namespace velmarind {

namespace {

// A missing day becomes an empty string, which leaves its table cell blank.
QString DayText(const std::optional<LearningDay>& day) {
  return day ? QString::fromStdString(FormatLearningDay(*day)) : QString();
}

// Under a bar of the chart: "01-04" where a week shows, the day of the
// month alone ("4") where more bars share the width.
QString ShortDay(LearningDay day, bool dayOfMonthOnly) {
  // Both cuts count on the form yyyy-mm-dd: the month starts at position 5 and the day at 8. The
  // conversion to a number drops the leading zero, so "04" becomes "4".
  const std::string date = FormatLearningDay(day);
  if (!dayOfMonthOnly) return QString::fromStdString(date.substr(5));
  return QString::number(std::stoi(date.substr(8)));
}

// The bars' colours: new entries, reviews remembered, reviews forgotten.
const QColor kMasteredColour(0x20, 0x9f, 0xdf);
const QColor kRememberedColour(0x99, 0xca, 0x53);
const QColor kForgottenColour(0xf6, 0xa6, 0x25);

}  // namespace

// The mastered list of one level, as the table shows it.
class MasteredTableModel : public QAbstractTableModel {
 public:
  // The order must match the header texts in headerData; kColumns stays last, as it serves as the
  // number of columns.
  enum Column : int { kNumber, kWord, kReading, kMeaning, kFirst, kLast, kDue, kColumns };
  using QAbstractTableModel::QAbstractTableModel;

  // The reset tells the proxy and the view to start over, so a selection and any index taken
  // before it are lost.
  void SetRows(std::vector<MasteredRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
  }
  const std::vector<MasteredRow>& Rows() const { return m_rows; }

  int rowCount(const QModelIndex& parent) const override {
    // A flat table: no row has children, hence 0 below any valid parent.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
    const MasteredRow& row = m_rows[static_cast<size_t>(index.row())];
    // The proxy sorts by this role. A number puts 9 before 10, where text would put "10" first.
    // The other columns give the same text for sorting as for display; days in the form yyyy-mm-dd
    // sort correctly that way, with blank ones before them.
    if (role == Qt::UserRole && index.column() == kNumber) return static_cast<qulonglong>(row.entry.entry);
    if (role != Qt::DisplayRole && role != Qt::UserRole) return {};
    switch (index.column()) {
      case kNumber: return QString::number(row.entry.entry);
      case kWord: return ToQString(row.entry.word);
      case kReading: return ToQString(row.entry.reading);
      case kMeaning: return ToQString(row.entry.meaning);
      case kFirst: return DayText(row.history.firstMastered);
      case kLast: return DayText(row.history.lastReview);
      case kDue: return DayText(row.nextDue);
      default: return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[kColumns] = {"编号", "单词", "读音", "释义", "首次掌握", "上次复习", "下次复习"};
    return section >= 0 && section < kColumns ? QString::fromUtf8(kHeaders[section]) : QVariant();
  }

 private:
  std::vector<MasteredRow> m_rows;
};

CStatsDlg::CStatsDlg(IStatsSource& source, QWidget* parent) : QDialog(parent), m_source(source) {
  setWindowTitle(QStringLiteral("学习统计"));
  // Closing only hides the window, so the object and the widget pointers it holds stay valid until
  // its owner deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setModal(false);
  m_notice = new QLabel;
  m_notice->setObjectName("notice");
  m_notice->setWordWrap(true);
  m_pages = new QTabWidget(this);
  m_pages->addTab(BuildOverview(), QStringLiteral("概况"));
  m_pages->addTab(BuildMasteredPage(), QStringLiteral("已掌握单词"));
  // The mastered list opens ready for a search.
  connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
    // Page 1 is the mastered list by the order of the addTab calls above.
    if (page == 1) m_search->setFocus();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_notice);
  layout->addWidget(m_pages);
  resize(800, 760);
  // Comes last because it writes into the notice and the widgets of both pages.
  Refresh();
}

CStatsDlg::~CStatsDlg() = default;

QWidget* CStatsDlg::BuildOverview() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  m_today = new QLabel;
  m_today->setObjectName("today");
  layout->addWidget(m_today);

  auto* spanRow = new QHBoxLayout;
  spanRow->addWidget(new QLabel(QStringLiteral("每天学习:")));
  m_span = new QComboBox;
  // The index of an item is cast straight to ChartSpan, so the order here and in the enum must
  // change together.
  m_span->addItems({QStringLiteral("最近30天"), QStringLiteral("最近7天"), QStringLiteral("最近一年")});
  spanRow->addWidget(m_span);
  spanRow->addStretch();
  layout->addLayout(spanRow);
  // Connected only after the items are in: adding the first one makes it current and emits the
  // signal, which would fill the activity chart before it exists.
  connect(m_span, &QComboBox::currentIndexChanged, this, [this](int index) { SetChartSpan(static_cast<ChartSpan>(index)); });

  m_activityChart = new BarChart;
  m_activityChart->setObjectName("activity");
  m_activityChart->setMinimumHeight(220);
  layout->addWidget(m_activityChart, 2);

  m_forecastChart = new BarChart;
  m_forecastChart->setObjectName("forecast");
  m_forecastChart->SetTitle(QStringLiteral("今后14天待复习"));
  m_forecastChart->SetLegendVisible(false);
  m_forecastChart->setMinimumHeight(200);
  layout->addWidget(m_forecastChart, 1);

  m_levelTable = new QTableWidget(0, 4);
  m_levelTable->setHorizontalHeaderLabels(
      {QStringLiteral("级别"), QStringLiteral("已掌握"), QStringLiteral("进度"), QStringLiteral("近30天记得")});
  m_levelTable->verticalHeader()->hide();
  m_levelTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_levelTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  layout->addWidget(m_levelTable, 1);
  return page;
}

QWidget* CStatsDlg::BuildMasteredPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  m_level = new QComboBox;
  m_search = new QLineEdit;
  m_search->setPlaceholderText(QStringLiteral("搜索"));
  m_search->setClearButtonEnabled(true);
  top->addWidget(m_level);
  top->addWidget(m_search, 1);
  layout->addLayout(top);

  m_model = new MasteredTableModel(this);
  m_proxy = new QSortFilterProxyModel(this);
  m_proxy->setSourceModel(m_model);
  m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
  // Column -1 makes the search look at all columns. It matches the displayed text, since only the
  // sort role is changed below, so typing digits finds entry numbers and dates too.
  m_proxy->setFilterKeyColumn(-1);
  m_proxy->setSortRole(Qt::UserRole);
  m_masteredView = new QTableView;
  m_masteredView->setModel(m_proxy);
  m_masteredView->setSortingEnabled(true);
  m_masteredView->sortByColumn(MasteredTableModel::kNumber, Qt::AscendingOrder);
  m_masteredView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_masteredView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_masteredView->verticalHeader()->hide();
  m_masteredView->setTabKeyNavigation(false);  // Tab goes on to the buttons
  m_masteredView->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(m_masteredView, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_unmaster = new QPushButton(QStringLiteral("取消掌握"));
  m_export = new QPushButton(QStringLiteral("导出"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the search box
  // would then press one of them.
  m_unmaster->setAutoDefault(false);
  m_export->setAutoDefault(false);
  buttons->addWidget(m_unmaster);
  buttons->addWidget(m_export);
  layout->addLayout(buttons);

  // The typed text is matched literally, so characters such as "." or "*" have no special meaning.
  connect(m_search, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
  connect(m_level, &QComboBox::currentIndexChanged, this, [this](int index) {
    // A combo box reports -1 when it has no current item, and the cast would turn that into a huge
    // index.
    if (index >= 0) ShowMasteredLevel(static_cast<size_t>(index));
  });
  connect(m_unmaster, &QPushButton::clicked, this, &CStatsDlg::UnmasterSelected);
  connect(m_export, &QPushButton::clicked, this, &CStatsDlg::OnExport);
  return page;
}

void CStatsDlg::Refresh() {
  m_rows.clear();
  m_cards.clear();
  m_whyNoHistory.clear();
  // After a failed read, whatever had arrived is dropped, so the figures rest on an empty history
  // rather than on part of one. The reason stays in m_whyNoHistory for the notice.
  if (!m_source.ReadHistory(m_rows, m_cards, m_whyNoHistory)) {
    m_rows.clear();
    m_cards.clear();
  }
  m_history = std::make_unique<LearningHistory>(m_rows);
  m_levels = m_source.Levels();
  m_report = BuildStatsReport(*m_history, m_cards, m_levels, m_source.Today(), m_source.ReviewsOn());
  FillOverview();

  // Keeps the level shown across a refresh, or starts with the first. If the list has shrunk from
  // five levels to three, an old index of 4 is cut to 2 below.
  const size_t level = m_masteredLevel.value_or(0);
  {
    // Clearing and refilling change the current index, and each signal would load a list and
    // overwrite the remembered level.
    const QSignalBlocker block(m_level);
    m_level->clear();
    for (const LevelCount& each : m_levels) m_level->addItem(ToQString(each.name));
  }
  if (!m_levels.empty()) {
    const size_t shown = std::min(level, m_levels.size() - 1);
    const QSignalBlocker block(m_level);
    m_level->setCurrentIndex(static_cast<int>(shown));
    // Called directly because the signal is blocked, and because it would not come anyway where
    // the index stays the same, as with level 0 after the refill.
    ShowMasteredLevel(shown);
  } else {
    m_model->SetRows({});
  }
}

void CStatsDlg::FillOverview() {
  const TodayFigures& today = m_report.todayFigures;
  QString text = QStringLiteral("今天  新掌握: %1   复习: 记得 %2  忘了 %3")
                     .arg(today.mastered)
                     .arg(today.remembered)
                     .arg(today.forgotten);
  if (m_report.reviewsOn) text += QStringLiteral("   待复习: %1").arg(today.stillDue);
  text += QStringLiteral("   连续学习: %1 天").arg(today.streak);
  m_today->setText(text);
  // The notice is written anew each time, which removes an earlier message such as a failed
  // export. With both reasons present, each has its own line.
  QString notice;
  if (!m_report.reviewsOn) notice = QStringLiteral("复习已关闭:这里只记下掌握的单词(右键菜单里的“复习已掌握的单词”可以打开复习)。");
  if (!m_whyNoHistory.empty()) {
    if (!notice.isEmpty()) notice += '\n';
    notice += ToQString(m_whyNoHistory);
  }
  m_notice->setText(notice);
  m_notice->setVisible(!notice.isEmpty());
  // Without reviews the forecast chart gives up its place, and its space goes to the rest of the
  // page.
  m_forecastChart->setVisible(m_report.reviewsOn);
  FillActivityChart();
  FillForecastChart();
  FillLevels();
}

// Serves both the combo box and outside callers. For the latter the box is brought into line with
// its signal blocked, as it would otherwise call back here and fill the chart twice.
void CStatsDlg::SetChartSpan(ChartSpan span) {
  m_chartSpan = span;
  if (m_span->currentIndex() != span) {
    const QSignalBlocker block(m_span);
    m_span->setCurrentIndex(span);
  }
  FillActivityChart();
}

void CStatsDlg::FillActivityChart() {
  BarChartSet mastered{QStringLiteral("新掌握"), kMasteredColour, {}};
  BarChartSet remembered{QStringLiteral("复习记得"), kRememberedColour, {}};
  BarChartSet forgotten{QStringLiteral("复习忘了"), kForgottenColour, {}};
  QStringList categories;
  QStringList titles;
  // Appends to all five lists at once, so that one index means the same day or month in the
  // labels, the titles and each set.
  auto add = [&](const QString& label, const QString& title, const DayActivity& day) {
    categories << label;
    titles << title;
    mastered.values.push_back(day.mastered);
    remembered.values.push_back(day.remembered);
    forgotten.values.push_back(day.forgotten);
  };
  if (m_chartSpan == kLastYear) {
    m_activityChart->SetTitle(QStringLiteral("最近一年(每月)"));
    // A year of single days would be too many bars, so they are summed by month; label and tooltip
    // title are then the same.
    for (const MonthActivity& month : ByMonth(m_report.LastDays(kChartDaysLongest))) {
      const QString name = QString::fromStdString(month.month);
      add(name, name, month.total);
    }
  } else {
    const int32_t n = m_chartSpan == kLast7Days ? 7 : 30;
    m_activityChart->SetTitle(n == 7 ? QStringLiteral("最近7天") : QStringLiteral("最近30天"));
    // Seven bars have room for month and day; thirty get the day of the month alone, with the full
    // date in the tooltip.
    for (const DayActivity& day : m_report.LastDays(n)) add(ShortDay(day.day, n > 7), DayText(day.day), day);
  }
  m_activityChart->SetData(std::move(categories), {std::move(mastered), std::move(remembered), std::move(forgotten)},
                           std::move(titles));
}

void CStatsDlg::FillForecastChart() {
  // The legend is hidden on this chart, so the set's name appears only in the tooltip.
  BarChartSet due{QStringLiteral("待复习"), kMasteredColour, {}};
  QStringList categories;
  QStringList titles;
  for (size_t i = 0; i < m_report.forecast.size(); ++i) {
    // Entry 0 of the forecast is today and entry i lies i days ahead. Only the label says "今天";
    // the tooltip has the date there as well.
    const LearningDay day = m_report.today + static_cast<LearningDay>(i);
    categories << (i == 0 ? QStringLiteral("今天") : ShortDay(day, true));
    titles << DayText(day);
    due.values.push_back(m_report.forecast[i]);
  }
  m_forecastChart->SetData(std::move(categories), {std::move(due)}, std::move(titles));
}

void CStatsDlg::FillLevels() {
  // Rows are reused from one refresh to the next: the table owns its items and cell widgets and
  // deletes the old ones when new ones are set.
  m_levelTable->setRowCount(static_cast<int>(m_report.levels.size()));
  int row = 0;
  for (const LevelFigures& level : m_report.levels) {
    m_levelTable->setItem(row, 0, new QTableWidgetItem(ToQString(level.level.name)));
    m_levelTable->setItem(row, 1, new QTableWidgetItem(QStringLiteral("%1 / %2").arg(level.level.mastered).arg(level.level.total)));
    auto* bar = new QProgressBar;
    // A range of 0 to 0 would turn the bar into a busy indicator, so an empty level gets 0 to 1
    // and shows as an empty bar.
    bar->setRange(0, std::max(level.level.total, 1));
    // QProgressBar ignores a value outside its range, so a count of 12 in a level of 10 is cut to
    // 10 and shows as full.
    bar->setValue(std::min(level.level.mastered, std::max(level.level.total, 1)));
    m_levelTable->setCellWidget(row, 2, bar);
    // No share means there is nothing to give a percentage of, and a dash is written. A share of
    // 0.876 over 40 answers reads "88% (40次)".
    const std::optional<double> share = level.lastDays.RememberedShare();
    m_levelTable->setItem(row, 3, new QTableWidgetItem(
        share ? QStringLiteral("%1% (%2次)").arg(qRound(*share * 100)).arg(level.lastDays.answered) : QStringLiteral("—")));
    ++row;
  }
  m_levelTable->resizeColumnToContents(0);
}

void CStatsDlg::ShowMasteredLevel(size_t level) {
  if (level >= m_levels.size()) return;
  // Remembered for Refresh, export and taking back, which all work on the level shown.
  m_masteredLevel = level;
  // The entries are asked for now, while the history and cards they are joined with date from the
  // last Refresh.
  const std::vector<MasteredEntry> entries = m_source.MasteredEntries(level);
  m_model->SetRows(MasteredRows(*m_history, m_cards, m_levels[level].key, entries));
  m_masteredView->resizeColumnsToContents();
}

void CStatsDlg::UnmasterSelected() {
  if (!m_masteredLevel) return;
  std::vector<uint32_t> entries;
  // The entry numbers are collected before anything changes, since Refresh resets the model and
  // the selection goes with it.
  for (const QModelIndex& index : m_masteredView->selectionModel()->selectedRows()) {
    const QModelIndex source = m_proxy->mapToSource(index);
    entries.push_back(m_model->Rows()[static_cast<size_t>(source.row())].entry.entry);
  }
  if (entries.empty()) return;
  // The selection comes in no useful order, depending on clicks and sorting; the source gets the
  // numbers ascending.
  std::sort(entries.begin(), entries.end());
  Text why;
  // The reason counts only on failure. The refresh follows either way, so the window shows what
  // the source now holds.
  if (m_source.Unmaster(*m_masteredLevel, entries, why)) why.clear();
  Refresh();
  if (!why.empty()) {
    // Added after Refresh, which rewrites the notice and would wipe the message, and placed below
    // any text already there.
    m_notice->setText(m_notice->text() + (m_notice->text().isEmpty() ? QString() : QStringLiteral("\n")) + ToQString(why));
    m_notice->setVisible(true);
  }
}

bool CStatsDlg::ExportTo(const QString& path) {
  std::vector<MasteredRow> rows;
  rows.reserve(static_cast<size_t>(m_proxy->rowCount()));
  for (int i = 0; i < m_proxy->rowCount(); ++i) {
    // The proxy's rows carry the filter and the order of the view; mapping each one back gives the
    // full row from the model.
    rows.push_back(m_model->Rows()[static_cast<size_t>(m_proxy->mapToSource(m_proxy->index(i, 0)).row())]);
  }
  const Text level = m_masteredLevel ? m_levels[*m_masteredLevel].name : Text();
  return WriteFileAtomically(path.toStdString(), MasteredListCsv(level, rows));
}

void CStatsDlg::OnExport() {
  const QString level = m_masteredLevel ? ToQString(m_levels[*m_masteredLevel].name) : QString();
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), level + QStringLiteral(".csv"),
                                                    QStringLiteral("CSV (*.csv)"), nullptr,
                                                    QFileDialog::DontUseNativeDialog);
  // An empty path means the dialog was cancelled, so nothing is written and nothing reported.
  if (path.isEmpty()) return;
  // Success is silent; a failure stays in the notice until the next text replaces it.
  if (!ExportTo(path)) {
    m_notice->setText(QStringLiteral("导出失败:%1").arg(path));
    m_notice->setVisible(true);
  }
}

}  // namespace velmarind
