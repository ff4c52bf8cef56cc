// The hand-painted bar chart, drawn into pictures of a known size: where
// its bars stand, how high, in which colours, and what it does with no
// data, huge values, one day, little room, a 2x screen and a dark palette.
#include "stats/qt/bar_chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPalette>
#include <QToolTip>
#include <QtTest/QTest>
#include <cmath>


namespace velmarind {
namespace {

const QColor kRed(200, 30, 30);
const QColor kBlue(30, 60, 200);

// The chart at `width` x `height`, drawn at `scale` device pixels to one.
QImage Render(BarChart& chart, int width, int height, qreal scale = 1) {
  chart.resize(width, height);
  QImage image(qRound(width * scale), qRound(height * scale), QImage::Format_ARGB32);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::magenta);
  chart.render(&image);
  return image;
}

// The colour at (x, y) in the chart's own coordinates.
QColor At(const QImage& image, double x, double y) {
  const qreal scale = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)));
}

int Count(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
  }
  return n;
}

// Two stacked sets over three days: red 1, 0, 3 below, blue 2, 0, 1 above.
void FillThreeDays(BarChart& chart) {
  chart.SetData({"1", "2", "3"}, {{"red", kRed, {1, 0, 3}}, {"blue", kBlue, {2, 0, 1}}},
                {"2027-01-01", "2027-01-02", "2027-01-03"});
}

TEST(BarChartTest, BarsStandWhereAndAsHighAsTheirValuesStackedInOrder) {
  for (const qreal scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    BarChart chart;
    chart.SetLegendVisible(false);
    FillThreeDays(chart);
    const QImage image = Render(chart, 300, 200, scale);
    ASSERT_EQ(chart.Scale().top, 4);  // the highest stack, 3 + 1
    const QRectF plot = chart.PlotArea();
    ASSERT_GT(plot.height(), 100);
    const double unit = plot.height() / 4;
    auto centre = [&](int day) { return plot.left() + (day + 0.5) * plot.width() / 3; };

    // Day 1: red up to one unit, blue from one to three, nothing above.
    EXPECT_EQ(At(image, centre(0), plot.bottom() - 0.5 * unit), kRed);
    EXPECT_EQ(At(image, centre(0), plot.bottom() - 1.5 * unit), kBlue);
    EXPECT_EQ(At(image, centre(0), plot.bottom() - 2.5 * unit), kBlue);
    EXPECT_EQ(At(image, centre(0), plot.bottom() - 3.5 * unit), chart.palette().color(QPalette::Base));
    // Day 2 has no bar; day 3 reaches the top of the axis.
    for (double y = plot.top() + 2; y < plot.bottom() - 1; y += unit / 2) {
      EXPECT_NE(At(image, centre(1), y), kRed);
      EXPECT_NE(At(image, centre(1), y), kBlue);
    }
    EXPECT_EQ(At(image, centre(2), plot.bottom() - 2.5 * unit), kRed);
    EXPECT_EQ(At(image, centre(2), plot.top() + 0.5 * unit), kBlue);
    // Between two bars there is a gap.
    EXPECT_NE(At(image, plot.left() + plot.width() / 3, plot.bottom() - 0.5 * unit), kRed);

    // What the chart says of its bars agrees with what it drew.
    EXPECT_NEAR(chart.BarRect(2, 0).height(), 3 * unit, 1);
    EXPECT_EQ(chart.BarRect(2, 0).top(), chart.BarRect(2, 1).bottom());
    EXPECT_TRUE(chart.BarRect(1, 0).isEmpty());
    EXPECT_EQ(chart.Scale().Ticks(), (std::vector<int64_t>{0, 1, 2, 3, 4}));
  }
}

TEST(BarChartTest, AnEmptyChartDrawsNoBar) {
  BarChart chart;
  chart.SetTitle("empty");
  QImage image = Render(chart, 300, 200);  // no data at all
  EXPECT_EQ(Count(image, Qt::magenta), 0);  // the whole area painted
  chart.SetData({}, {{"red", kRed, {}}});
  image = Render(chart, 300, 200);
  EXPECT_EQ(Count(image.copy(chart.PlotArea().toRect()), kRed), 0);
  EXPECT_GT(Count(image, kRed), 0);  // its swatch in the legend
  chart.SetData({"1", "2"}, {{"red", kRed, {0, 0}}, {"blue", kBlue, {0}}});  // zeros and a short list
  image = Render(chart, 300, 200);
  EXPECT_EQ(chart.Scale().top, 1);
  EXPECT_EQ(Count(image.copy(chart.PlotArea().toRect()), kRed), 0);
  EXPECT_EQ(Count(image.copy(chart.PlotArea().toRect()), kBlue), 0);
  EXPECT_TRUE(chart.ToolTipAt(chart.PlotArea().center()).endsWith("blue: 0"));
  // Too small to hold a plot: nothing to draw, nothing breaks.
  image = Render(chart, 8, 8);
  EXPECT_TRUE(chart.PlotArea().isEmpty());
  EXPECT_TRUE(chart.BarRect(0, 0).isEmpty());
  EXPECT_EQ(chart.CategoryAt({4, 4}), -1);
}

TEST(BarChartTest, HugeValuesFitAndATinyOneStillShows) {
  BarChart chart;
  chart.SetLegendVisible(false);
  // The stack is more than an int32_t can count.
  chart.SetData({"a", "b"}, {{"red", kRed, {2000000000, 1}}, {"blue", kBlue, {2000000000, 0}}});
  const QImage image = Render(chart, 300, 200);
  EXPECT_GE(chart.Scale().top, 4000000000);
  const QRectF plot = chart.PlotArea();
  const double unit = plot.height() / static_cast<double>(chart.Scale().top);
  const double x = plot.left() + plot.width() / 4;
  EXPECT_EQ(At(image, x, plot.bottom() - 1000000000 * unit), kRed);
  EXPECT_EQ(At(image, x, plot.bottom() - 3000000000 * unit), kBlue);
  // One among billions is a line a pixel high, not nothing.
  EXPECT_EQ(At(image, plot.left() + 3 * plot.width() / 4, plot.bottom() - 0.5), kRed);
  EXPECT_GE(chart.BarRect(1, 0).height(), 1);
  EXPECT_TRUE(chart.ToolTipAt({x, plot.bottom() - 1}).contains("blue: 2000000000"));
}

TEST(BarChartTest, ASingleDayHasOneCentredLabelledBar) {
  BarChart chart;
  chart.SetData({"今天"}, {{"待复习", kBlue, {4}}});
  const QImage image = Render(chart, 300, 200);
  const QRectF plot = chart.PlotArea();
  const QRectF bar = chart.BarRect(0, 0);
  EXPECT_NEAR(bar.center().x(), plot.center().x(), 1);
  EXPECT_NEAR(bar.top(), plot.top(), 1);  // 4 is the axis's top
  EXPECT_EQ(At(image, plot.center().x(), plot.center().y()), kBlue);
  EXPECT_EQ(chart.LabelledCategories(), (std::vector<int>{0}));
  EXPECT_EQ(chart.Scale().top, 4);
}

TEST(BarChartTest, LabelsThinOutWhereTheyDoNotFitAndTheLastKeepsItsLabel) {
  BarChart chart;
  QStringList days;
  std::vector<int32_t> values;
  for (int i = 0; i < 30; ++i) {
    days << QStringLiteral("12-%1").arg(i + 1, 2, 10, QChar('0'));
    values.push_back(i);
  }
  chart.SetData(days, {{"red", kRed, values}});
  chart.resize(2400, 200);
  EXPECT_EQ(chart.LabelledCategories().size(), 30u);
  chart.resize(300, 200);
  const std::vector<int> shown = chart.LabelledCategories();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_LT(shown.size(), 30u);
  EXPECT_EQ(shown.back(), 29);
  // Evenly spaced, each label with room for its text.
  const int every = shown[1] - shown[0];
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i] - shown[i - 1], every);
  EXPECT_GE(every * chart.PlotArea().width() / 30, chart.fontMetrics().horizontalAdvance("12-30"));
}

TEST(BarChartTest, TheBackgroundAndTextFollowTheLightAndDarkPalettes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    BarChart chart;
    QPalette colours = chart.palette();
    colours.setColor(QPalette::Base, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    colours.setColor(QPalette::Text, dark ? QColor(240, 240, 240) : QColor(0, 0, 0));
    chart.setPalette(colours);
    chart.SetTitle("title");
    FillThreeDays(chart);
    const QImage image = Render(chart, 300, 200);
    EXPECT_EQ(image.pixelColor(1, 1), colours.color(QPalette::Base));
    // The axis labels left of the plot are written in the text colour.
    const QRectF plot = chart.PlotArea();
    const QImage axis = image.copy(QRect(0, static_cast<int>(plot.top()) - 8, static_cast<int>(plot.left()) - 1,
                                         static_cast<int>(plot.height()) + 16));
    EXPECT_GT(Count(axis, colours.color(QPalette::Text)), 10);
    // The legend below: a swatch of each set's colour.
    const QImage legend = image.copy(QRect(0, static_cast<int>(plot.bottom()) + chart.fontMetrics().height(), 300,
                                           200 - static_cast<int>(plot.bottom()) - chart.fontMetrics().height()));
    EXPECT_GT(Count(legend, kRed), 9);
    EXPECT_GT(Count(legend, kBlue), 9);
  }
}

TEST(BarChartTest, HoveringOverABarShowsItsDayAndValues) {
  BarChart chart;
  FillThreeDays(chart);
  chart.resize(300, 200);
  chart.show();
  const QPointF over = chart.BarRect(2, 0).center();
  EXPECT_EQ(chart.CategoryAt(over), 2);
  EXPECT_EQ(chart.ToolTipAt(over), QStringLiteral("2027-01-03\nred: 3\nblue: 1"));
  EXPECT_EQ(chart.ToolTipAt({1, 1}), QString());  // outside the bars

  QHelpEvent help(QEvent::ToolTip, over.toPoint(), chart.mapToGlobal(over.toPoint()));
  QApplication::sendEvent(&chart, &help);
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
  EXPECT_EQ(QToolTip::text(), QStringLiteral("2027-01-03\nred: 3\nblue: 1"));
  QToolTip::hideText();
}

}  // namespace
}  // namespace velmarind
