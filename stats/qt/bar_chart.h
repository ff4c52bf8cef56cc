// A small bar chart painted by hand: one bar per category, the sets stacked
// in their order from the bottom up (one set gives plain bars), category
// labels below (every few only, where they do not fit), a value axis with
// round ticks on the left, an optional title above and a legend below. A
// tooltip over a bar gives its category and each set's value. The chart
// paints what it is given and computes nothing of its own.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "stats/chart_scale.h"

namespace velmarind {

struct BarChartSet {
  QString name;
  QColor color;
  std::vector<int32_t> values;  // one a category; missing ones count as 0
};

class BarChart : public QWidget {
  Q_OBJECT

 public:
  explicit BarChart(QWidget* parent = nullptr);

  void SetTitle(const QString& title);
  void SetLegendVisible(bool visible);
  // `tooltipTitles` name each category in its tooltip (a full date under a
  // day's short label); where one is missing the label serves.
  void SetData(QStringList categories, std::vector<BarChartSet> sets, QStringList tooltipTitles = {});

  const QString& Title() const { return m_title; }
  bool LegendVisible() const { return m_legendVisible; }
  const QStringList& Categories() const { return m_categories; }
  const std::vector<BarChartSet>& Sets() const { return m_sets; }
  const ValueScale& Scale() const { return m_scale; }

  // Where things are drawn at the chart's present size, in its own
  // coordinates: the part of category `category`'s bar that set `set`
  // fills (empty where its value is 0), the area the bars stand in, and
  // the categories whose labels are written.
  QRectF BarRect(int category, int set) const;
  QRectF PlotArea() const;
  std::vector<int> LabelledCategories() const;
  // The category under `point` (-1 outside the bars' area) and its tooltip.
  int CategoryAt(QPointF point) const;
  QString ToolTipAt(QPointF point) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Layout {
    QRectF plot;       // the bars' area, the value axis at its left edge
    QRectF titleArea;  // empty without a title
    QRectF labelRow;   // the category labels
    QRectF legendRow;  // empty without a legend
    double slot = 0;   // the width each category has
    double barWidth = 0;
    int labelEvery = 1;  // every n-th label is written, counted back from the last
  };
  Layout MakeLayout() const;
  QRectF BarRectIn(const Layout& layout, int category, int set) const;
  std::vector<int> LabelledIn(const Layout& layout) const;
  int64_t Total(int category) const;
  int32_t Value(size_t set, int category) const;

  QString m_title;
  bool m_legendVisible = true;
  QStringList m_categories;
  QStringList m_tooltipTitles;
  std::vector<BarChartSet> m_sets;
  ValueScale m_scale;
};

}  // namespace velmarind
