// The controls of a window by their template number: found typed, tagged
// with their number, and a number missing, given twice or of another kind
// stops the program.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>

#include "platform/qt/dialog_controls.h"

namespace velmarind {
namespace {

// Checks a DialogControls registry for template 77 that holds three real Qt widgets under 1000 to
// 1002. SetUp fills it before every test; the plain test reads it back, and the parameterised one
// inherits it and hands it to a lambda that must end the process. The fault rows rely on these
// numbers: 1001 is taken, 1003 and 1004 are free.
class DialogControlsTest : public ::testing::Test {
 protected:
  // The threadsafe style runs the test program afresh for each death test, so the child builds its
  // own widgets through this SetUp.
  void SetUp() override {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    m_controls.Add(1000, m_edit);
    m_controls.Add(1001, m_box);
    m_controls.Add(1002, m_label);
  }
  // Must stay first: members are built in this order, and the three controls take the window as
  // their parent, which also deletes them.
  QWidget m_window;
  QLineEdit* m_edit = new QLineEdit(&m_window);
  QCheckBox* m_box = new QCheckBox(&m_window);
  QLabel* m_label = new QLabel(&m_window);
  DialogControls m_controls{77};
};

TEST_F(DialogControlsTest, EachControlIsFoundTypedByItsNumberAndTaggedWithIt) {
  EXPECT_EQ(m_controls.Get<QLineEdit>(1000), m_edit);
  EXPECT_EQ(m_controls.Get<QCheckBox>(1001), m_box);
  EXPECT_EQ(m_controls.Get<QLabel>(1002), m_label);
  EXPECT_EQ(m_controls.Get<QWidget>(1002), m_label);  // a base class serves too
  EXPECT_EQ(m_controls.Find(1001), m_box);
  // Find answers a free number with nullptr, where Get on the same 1003 ends the program.
  EXPECT_EQ(m_controls.Find(1003), nullptr);
  EXPECT_EQ(m_box->property("ctrlId").toInt(), 1001);
  EXPECT_EQ(m_box->objectName(), QStringLiteral("ctl1001"));
}

struct FaultCase {
  const char* name;
  std::function<void(DialogControls&, QWidget&)> act;
  const char* message;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class DialogControlsFaultTest : public DialogControlsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DialogControlsFaultTest, StopsTheProgram) {
  const FaultCase& c = GetParam();
  // The message is a regular expression searched for in the child's stderr, so a row may give only
  // part of the text.
  EXPECT_DEATH(c.act(m_controls, m_window), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DialogControlsFaultTest,
    ::testing::Values(
        FaultCase{"Missing", [](DialogControls& d, QWidget&) { d.Get<QLabel>(1003); },
                  "dialog template 77 has no control 1003 of the kind the dialog uses"},
        FaultCase{"AnotherKind", [](DialogControls& d, QWidget&) { d.Get<QLabel>(1000); },
                  "dialog template 77 has no control 1000 "},
        FaultCase{"ACheckBoxIsNoLineEdit", [](DialogControls& d, QWidget&) { d.Get<QLineEdit>(1001); },
                  "no control 1001 "},
        FaultCase{"OneNumberTwice", [](DialogControls& d, QWidget& w) { d.Add(1001, new QLabel(&w)); },
                  "dialog template 77 has two controls 1001"},
        FaultCase{"NoNumber", [](DialogControls& d, QWidget& w) { d.Add(0, new QLabel(&w)); },
                  "control 0 noted without a number"},
        FaultCase{"NoWidget", [](DialogControls& d, QWidget&) { d.Add(1004, nullptr); },
                  "control 1004 noted without a number or a widget"}),
    [](const ::testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velmarind
