/*
 * Paints a stacked bar chart from the data last given to SetData. MakeLayout derives all the
 * geometry afresh from the widget's size, font and stored data, so painting, the rectangle
 * getters, hit testing and tooltips agree without a cached layout that could go stale. SetData
 * also settles the value scale, which the axis ticks and the bar heights share. The setters store
 * their value and ask for a repaint.
 */
#include "stats/qt/bar_chart.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace velmarind {

namespace {

// The share of its slot a bar takes; the rest is the gap between bars.
constexpr double kBarShare = 0.6;
constexpr int32_t kMostSteps = 4;

}  // namespace

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
  // Paints its whole area; the tooltip comes by QEvent::ToolTip, so
  // nothing tracks the mouse.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void BarChart::SetTitle(const QString& title) {
  m_title = title;
  update();
}

void BarChart::SetLegendVisible(bool visible) {
  m_legendVisible = visible;
  update();
}

void BarChart::SetData(QStringList categories, std::vector<BarChartSet> sets, QStringList tooltipTitles) {
  m_categories = std::move(categories);
  m_sets = std::move(sets);
  m_tooltipTitles = std::move(tooltipTitles);
  int64_t highest = 0;
  // The scale must hold the tallest stack, not the largest single value: sets of 3 and 5 in one
  // category need room for 8. Values beyond the last category are left out.
  for (int i = 0; i < m_categories.size(); ++i) highest = std::max(highest, Total(i));
  m_scale = RoundScale(highest, kMostSteps);
  update();
}

// A negative value counts as 0, like a missing one, so a stack never shrinks as sets are added.
// `category` may be out of range, but `set` is not checked and must be a valid index.
int32_t BarChart::Value(size_t set, int category) const {
  const std::vector<int32_t>& values = m_sets[set].values;
  return category >= 0 && static_cast<size_t>(category) < values.size()
             ? std::max(values[static_cast<size_t>(category)], 0)
             : 0;
}

// Summed in 64 bits, since several int32_t values together can exceed 32.
int64_t BarChart::Total(int category) const {
  int64_t total = 0;
  for (size_t set = 0; set < m_sets.size(); ++set) total += Value(set, category);
  return total;
}

// Cuts the area from the outside in: title off the top, legend off the bottom, then the axis
// labels and the label row. The order matters, as each step works on what the one before has left.
// Without categories it returns early with `slot` still 0, so nobody may divide by `slot` before
// ruling that case out.
BarChart::Layout BarChart::MakeLayout() const {
  const QFontMetricsF metrics(font());
  const double line = metrics.height();
  const double gap = std::ceil(line / 2);
  Layout layout;
  QRectF area = QRectF(rect()).adjusted(gap, gap / 2, -gap, -gap / 2);
  if (!m_title.isEmpty()) {
    const double height = line;
    layout.titleArea = QRectF(area.left(), area.top(), area.width(), height);
    area.setTop(area.top() + height + gap / 2);
  }
  if (m_legendVisible && !m_sets.empty()) {
    layout.legendRow = QRectF(area.left(), area.bottom() - line, area.width(), line);
    area.setBottom(area.bottom() - line - gap / 2);
  }
  double axisWidth = 0;
  for (const int64_t tick : m_scale.Ticks()) axisWidth = std::max(axisWidth, metrics.horizontalAdvance(QString::number(tick)));
  // Half a line above the plot so that the top tick's label is not cut.
  layout.plot = QRectF(area.left() + axisWidth + gap / 2, area.top() + line / 2, 0, 0);
  // Moves only the right edge, and the next line only the bottom one; in a very small widget the
  // width or height can turn out negative here.
  layout.plot.setRight(area.right());
  layout.plot.setBottom(area.bottom() - line - gap / 4);
  layout.labelRow = QRectF(layout.plot.left(), layout.plot.bottom() + gap / 4, layout.plot.width(), line);
  // An empty plot is the one sign for "no room"; the other methods test for it instead of sizes of
  // their own.
  if (layout.plot.width() < 1 || layout.plot.height() < 1) layout.plot = QRectF();
  const int n = static_cast<int>(m_categories.size());
  if (n == 0 || layout.plot.isEmpty()) return layout;
  layout.slot = layout.plot.width() / n;
  layout.barWidth = layout.slot * kBarShare;
  double widest = 0;
  for (const QString& label : m_categories) widest = std::max(widest, metrics.horizontalAdvance(label));
  widest += metrics.averageCharWidth();
  // A widest label of 45, spare character included, over slots of 20 gives ceil(2.25) = 3, so
  // every third label is written.
  layout.labelEvery = std::max(1, static_cast<int>(std::ceil(widest / layout.slot)));
  return layout;
}

QRectF BarChart::PlotArea() const { return MakeLayout().plot; }

QRectF BarChart::BarRect(int category, int set) const { return BarRectIn(MakeLayout(), category, set); }

QRectF BarChart::BarRectIn(const Layout& layout, int category, int set) const {
  if (category < 0 || category >= m_categories.size() || set < 0 || static_cast<size_t>(set) >= m_sets.size()) return {};
  if (layout.plot.isEmpty() || Value(static_cast<size_t>(set), category) == 0) return {};
  // With a plot 200 high and a scale top of 10, a unit is 20 high; a value of 2 on top of 3 then
  // reaches from 60 to 100 above the base.
  const double perUnit = layout.plot.height() / static_cast<double>(m_scale.top);
  int64_t below = 0;
  for (size_t each = 0; each < static_cast<size_t>(set); ++each) below += Value(each, category);
  const int64_t value = Value(static_cast<size_t>(set), category);
  // Edges rounded to whole device-independent pixels, each segment starting
  // where the one below it ends.
  const double bottom = std::round(layout.plot.bottom() - static_cast<double>(below) * perUnit);
  // Rounded from the running sum, not from the segment's own height, so rounding errors do not add
  // up along the stack.
  const double top = std::round(layout.plot.bottom() - static_cast<double>(below + value) * perUnit);
  const double left = std::round(layout.plot.left() + category * layout.slot + (layout.slot - layout.barWidth) / 2);
  const double right = std::max(left + 1, std::round(left + layout.barWidth));
  // Where both edges round to the same pixel, the segment still gets a height of 1, so a small
  // value does not yield an empty rectangle.
  return QRectF(QPointF(left, std::min(top, bottom - 1)), QPointF(right, bottom));
}

std::vector<int> BarChart::LabelledCategories() const { return LabelledIn(MakeLayout()); }

std::vector<int> BarChart::LabelledIn(const Layout& layout) const {
  std::vector<int> shown;
  if (layout.plot.isEmpty()) return shown;
  const int n = static_cast<int>(m_categories.size());
  // Counted back from the last, so that the newest day always has its label.
  for (int i = 0; i < n; ++i) {
    // With 30 categories and every 4th labelled, these are 1, 5, 9 and so on up to 29, in
    // ascending order.
    if ((n - 1 - i) % layout.labelEvery == 0) shown.push_back(i);
  }
  return shown;
}

int BarChart::CategoryAt(QPointF point) const {
  const Layout layout = MakeLayout();
  // The test for categories also keeps a `slot` of 0 out of the division below.
  if (layout.plot.isEmpty() || m_categories.isEmpty() || !layout.plot.contains(point)) return -1;
  const int category = static_cast<int>((point.x() - layout.plot.left()) / layout.slot);
  // QRectF::contains accepts the right edge itself, where the division gives the number of
  // categories: 7 for a week, clamped to 6.
  return std::clamp(category, 0, static_cast<int>(m_categories.size()) - 1);
}

QString BarChart::ToolTipAt(QPointF point) const {
  const int category = CategoryAt(point);
  if (category < 0) return {};
  QString text = category < m_tooltipTitles.size() && !m_tooltipTitles[category].isEmpty() ? m_tooltipTitles[category]
                                                                                            : m_categories[category];
  for (size_t set = 0; set < m_sets.size(); ++set) {
    text += QStringLiteral("\n%1: %2").arg(m_sets[set].name).arg(Value(set, category));
  }
  return text;
}

QSize BarChart::sizeHint() const { return {480, 240}; }

QSize BarChart::minimumSizeHint() const {
  const int line = fontMetrics().height();
  return {12 * line, 8 * line};
}

bool BarChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    // An ignored help event is offered to the parent widget, which may have a tooltip of its own.
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void BarChart::changeEvent(QEvent* event) {
  // Font and colours are read anew at each paint, so a repaint is all that a change needs.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colours = palette();
  // Qt does not erase the background of an opaque widget, so the whole area has to be filled
  // before anything else.
  painter.fillRect(rect(), colours.color(QPalette::Base));
  const Layout layout = MakeLayout();
  const QColor text = colours.color(QPalette::Text);
  QColor grid = text;
  grid.setAlphaF(0.15f);

  if (!layout.titleArea.isEmpty()) {
    painter.setPen(text);
    painter.drawText(layout.titleArea, Qt::AlignCenter, m_title);
  }
  if (layout.plot.isEmpty()) return;

  // The value axis: a label and a grid line at each tick.
  const QFontMetricsF metrics(font());
  const double perUnit = layout.plot.height() / static_cast<double>(m_scale.top);
  for (const int64_t tick : m_scale.Ticks()) {
    // Rounded as the bars' edges are, then moved by half a unit so that the line runs through the
    // middle of a pixel row.
    const double y = std::round(layout.plot.bottom() - static_cast<double>(tick) * perUnit) + 0.5;
    painter.setPen(grid);
    painter.drawLine(QPointF(layout.plot.left(), y), QPointF(layout.plot.right(), y));
    painter.setPen(text);
    const QRectF label(0, y - metrics.height() / 2, layout.plot.left() - metrics.averageCharWidth() / 2, metrics.height());
    painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(tick));
  }

  // Painted after the grid, so that the bars cover its lines.
  for (int category = 0; category < m_categories.size(); ++category) {
    for (size_t set = 0; set < m_sets.size(); ++set) {
      const QRectF bar = BarRectIn(layout, category, static_cast<int>(set));
      if (!bar.isEmpty()) painter.fillRect(bar, m_sets[set].color);
    }
  }
  painter.setPen(text);
  for (const int category : LabelledIn(layout)) {
    const double centre = layout.plot.left() + (category + 0.5) * layout.slot;
    // Written labels stand `labelEvery` slots apart, so each can take that width around its bar
    // without reaching into the next one's.
    const double width = layout.slot * layout.labelEvery;
    painter.drawText(QRectF(centre - width / 2, layout.labelRow.top(), width, layout.labelRow.height()),
                     Qt::AlignHCenter | Qt::AlignTop, m_categories[category]);
  }

  if (layout.legendRow.isEmpty()) return;
  // The legend: a swatch and the name of each set, centred in one row.
  const double swatch = std::round(metrics.height() * 0.7);
  const double spacing = metrics.averageCharWidth();
  double width = 0;
  // The drawing loop below advances by these same amounts; change both together or the row is no
  // longer centred.
  for (const BarChartSet& set : m_sets) width += swatch + spacing / 2 + metrics.horizontalAdvance(set.name) + 2 * spacing;
  // Takes off the gap counted after the last name. There is at least one set here, as the legend
  // row is empty without sets.
  width -= 2 * spacing;
  double x = std::round(layout.legendRow.center().x() - width / 2);
  for (const BarChartSet& set : m_sets) {
    const double top = std::round(layout.legendRow.center().y() - swatch / 2);
    painter.fillRect(QRectF(x, top, swatch, swatch), set.color);
    x += swatch + spacing / 2;
    const double nameWidth = metrics.horizontalAdvance(set.name);
    painter.drawText(QRectF(x, layout.legendRow.top(), nameWidth + 1, layout.legendRow.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, set.name);
    x += nameWidth + 2 * spacing;
  }
}

}  // namespace velmarind
