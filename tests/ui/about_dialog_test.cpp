// The About box: opens black with its caption and size, receives frames
// from its drawing thread, reacts to the mouse and closes with the thread
// joined.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "about/credits.h"
#include "about/qt/about_dialog.h"
#include "platform/qt/dialog_units.h"

namespace velmarind {
namespace {

// Runs the event loop until cond holds (the deadline only keeps a broken
// build from hanging; nothing here measures time).
bool PumpUntil(const std::function<bool()>& cond) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

int GreenPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGreen(img.pixel(x, y)) > 120 && qRed(img.pixel(x, y)) < 60) ++n;
  return n;
}

// How many drawing threads this process has (named "credits"), from /proc.
long CreditThreads() {
  long n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == kCreditsThreadName) ++n;
  }
  return n;
}

// Whether the surface has woken the box and the box has not taken the frame
// yet (waits up to 20 s without running the event loop).
bool FrameWaiting(const QtCreditSurface& surface) {
  pollfd p{surface.WakeDescriptor(), POLLIN, 0};
  return poll(&p, 1, 20000) == 1 && (p.revents & POLLIN) != 0;
}

void Click(QWidget& w, Qt::MouseButton b, QEvent::Type type = QEvent::MouseButtonPress) {
  QMouseEvent e(type, QPointF(20, 20), w.mapToGlobal(QPointF(20, 20)), b, b, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCreditState(); }
  void TearDown() override { ResetCreditState(); }
};

TEST_F(AboutBoxTest, OpensScrollsAndClosesWithTheThreadJoined) {
  EXPECT_EQ(CreditThreads(), 0);
  CAboutDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关于 Velmarind"));
  const DialogUnits du(DialogFont(9));
  EXPECT_EQ(dlg.size(), QSize(du.X(245), du.Y(273)));
  EXPECT_EQ(g_nAboutPaints, 0);
  dlg.show();
  ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
  EXPECT_TRUE(dlg.ThreadRunning());
  EXPECT_EQ(CreditThreads(), 1);
  EXPECT_EQ(g_nAboutPaints, 1);
  ASSERT_NE(QtCreditSurface::Current(), nullptr);
  const int first = dlg.LastFrameY();
  EXPECT_LE(first, dlg.height() - 100);
  EXPECT_GT(first, dlg.height() - 140);
  EXPECT_EQ(dlg.LastFrame().size(), dlg.frameGeometry().size());
  EXPECT_GT(GreenPixels(dlg.LastFrame()), 50);
  // Text colour exactly RGB(0, 255, 125) somewhere in the frame.
  bool exact = false;
  const QImage f = dlg.LastFrame();
  for (int y = 0; y < f.height() && !exact; ++y)
    for (int x = 0; x < f.width() && !exact; ++x) exact = f.pixel(x, y) == qRgb(0, 255, 125);
  EXPECT_TRUE(exact);

  ASSERT_TRUE(PumpUntil([&] { return dlg.LastFrameY() < first - 3; }));
  const QImage shot = dlg.grab().toImage();
  EXPECT_EQ(shot.pixel(dlg.width() - 2, 2), qRgb(0, 0, 0));  // above the text: black
  EXPECT_GT(GreenPixels(shot), 50);
  if (!qEnvironmentVariableIsEmpty("VELMARIND_SCREENSHOT_DIR"))
    shot.save(QDir(qEnvironmentVariable("VELMARIND_SCREENSHOT_DIR")).filePath("about_scroll.png"));

  dlg.reject();
  EXPECT_FALSE(dlg.ThreadRunning());
  EXPECT_EQ(CreditThreads(), 0);  // joined, not let go
  EXPECT_EQ(QtCreditSurface::Current(), nullptr);  // the surface went with the box
  EXPECT_TRUE(dlg.LastFrame().isNull());
  EXPECT_EQ(g_nAboutPaints, 999);
  // No frame reaches the closed box.
  const int frames = dlg.FramesReceived();
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(dlg.FramesReceived(), frames);
}

TEST_F(AboutBoxTest, MouseButtonsPauseSwitchAndGreet) {
  CAboutDlg dlg;
  dlg.show();
  ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
  ASSERT_TRUE(PumpUntil([] {
    std::lock_guard lock(g_mxCredits);
    return g_bCreditsShown;
  }));
  Click(dlg, Qt::LeftButton);
  EXPECT_TRUE(g_bCreditsPaused);
  Click(dlg, Qt::LeftButton, QEvent::MouseButtonDblClick);  // second press of a double click
  EXPECT_TRUE(g_bCreditsPaused);
  Click(dlg, Qt::LeftButton);
  EXPECT_FALSE(g_bCreditsPaused);

  Click(dlg, Qt::RightButton);  // personal note
  {
    std::lock_guard lock(g_mxCredits);
    EXPECT_EQ(g_nCreditLines, 5);
    EXPECT_FALSE(g_bCreditsShown);
  }
  Click(dlg, Qt::RightButton);  // credits
  // A double click on the credits: its press brings up the note, the double
  // click then leaves the note.
  Click(dlg, Qt::RightButton);
  Click(dlg, Qt::RightButton, QEvent::MouseButtonDblClick);
  {
    std::lock_guard lock(g_mxCredits);
    EXPECT_EQ(g_nCreditLines, 5);
  }
  // On the note: the press brings up the credits, the double click the greeting.
  Click(dlg, Qt::RightButton);
  Click(dlg, Qt::RightButton, QEvent::MouseButtonDblClick);
  {
    std::lock_guard lock(g_mxCredits);
    EXPECT_EQ(g_nCreditLines, 1);
    EXPECT_EQ(g_strCreditLines[0], GreetingText());
  }
  Click(dlg, Qt::LeftButton);  // paused at close
  dlg.accept();
  EXPECT_EQ(CreditThreads(), 0);
}

TEST_F(AboutBoxTest, SecondBoxMakesTheSurfaceAgainAndStartsFromTheCredits) {
  QSize firstOuter;
  {
    CAboutDlg first;
    first.show();
    ASSERT_TRUE(PumpUntil([&] { return first.FramesReceived() > 0; }));
    firstOuter = first.frameGeometry().size();
    ASSERT_NE(QtCreditSurface::Current(), nullptr);
    Click(first, Qt::RightButton);
    Click(first, Qt::LeftButton);
    first.reject();
    EXPECT_EQ(QtCreditSurface::Current(), nullptr);
  }
  {
    CAboutDlg never;  // closed before its first paint
  }
  EXPECT_EQ(g_nAboutPaints, 999);
  EXPECT_EQ(QtCreditSurface::Current(), nullptr);
  CAboutDlg second;
  second.show();
  ASSERT_TRUE(PumpUntil([&] { return second.FramesReceived() > 0; }));
  EXPECT_EQ(g_nAboutPaints, 1000);
  ASSERT_NE(QtCreditSurface::Current(), nullptr);
  EXPECT_EQ(g_sizeCredits.cx, firstOuter.width());
  EXPECT_FALSE(g_bCreditsPaused);
  {
    std::lock_guard lock(g_mxCredits);
    EXPECT_EQ(g_nCreditLines, 15);
    EXPECT_TRUE(g_bCreditsShown);
  }
  // The new surface shows the credits from the start, in green.
  ASSERT_TRUE(PumpUntil([&] { return GreenPixels(second.LastFrame()) > 50; }));
  second.reject();
  EXPECT_EQ(CreditThreads(), 0);
  EXPECT_EQ(QtCreditSurface::Current(), nullptr);
}

// A box shown again after its close gets a new thread and a new surface.
TEST_F(AboutBoxTest, ReopenedBoxScrollsAgain) {
  CAboutDlg dlg;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dlg.show();
    ASSERT_TRUE(PumpUntil([&] { return dlg.ThreadRunning() && QtCreditSurface::Current() != nullptr; }));
    const int frames = dlg.FramesReceived();
    ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > frames + 2; }));
    EXPECT_GT(GreenPixels(dlg.LastFrame()), 50);
    dlg.reject();
    EXPECT_EQ(CreditThreads(), 0);
    EXPECT_EQ(QtCreditSurface::Current(), nullptr);
  }
}

// The close comes while frames are on their way: presented by the drawing
// thread, the box woken but not yet run. The thread is joined, the surface
// released, and nothing reaches the closed box.
TEST_F(AboutBoxTest, ClosesWhileAFrameIsInFlight) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
    QtCreditSurface* surface = QtCreditSurface::Current();
    ASSERT_NE(surface, nullptr);
    if (round % 2 == 1) Click(dlg, Qt::RightButton);  // new lines: the next frame copies pixels
    // No event loop from here to the close: the frame waits for the box.
    ASSERT_TRUE(FrameWaiting(*surface));
    const int frames = dlg.FramesReceived();
    dlg.reject();
    EXPECT_FALSE(dlg.ThreadRunning());
    EXPECT_EQ(CreditThreads(), 0);
    EXPECT_EQ(QtCreditSurface::Current(), nullptr);
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(dlg.FramesReceived(), frames);
  }
}

TEST_F(AboutBoxTest, DestroyedWithoutCloseStillStopsTheThread) {
  auto* dlg = new CAboutDlg;
  dlg->show();
  ASSERT_TRUE(PumpUntil([&] { return dlg->FramesReceived() > 0; }));
  delete dlg;  // frames already on their way are dropped with it
  EXPECT_EQ(g_nAboutPaints, 999);
  EXPECT_EQ(CreditThreads(), 0);
  EXPECT_EQ(QtCreditSurface::Current(), nullptr);
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(AboutBoxTest, OffersNoMinimiseAndComesBackWhenMinimised) {
  CAboutDlg dlg;
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  dlg.show();
  ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
  dlg.setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(PumpUntil([&] { return !dlg.windowState().testFlag(Qt::WindowMinimized); }));
  EXPECT_TRUE(dlg.isVisible());
  dlg.reject();
}

// Frames go through three buffers made once: while the lines stay the same
// nothing is copied, however many frames come, and every frame shown is
// one of the three.
TEST_F(AboutBoxTest, FramesReuseTheirBuffers) {
  CAboutDlg dlg;
  dlg.show();
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard lock(g_mxCredits);
    return g_bCreditsShown && dlg.FramesReceived() > 2;
  }));
  QtCreditSurface* surface = QtCreditSurface::Current();
  ASSERT_NE(surface, nullptr);
  std::set<const uchar*> pixels;
  const int copies = surface->FramesCopied();
  const int frames = dlg.FramesReceived();
  const int firstY = dlg.LastFrameY();
  ASSERT_TRUE(PumpUntil([&] {
    pixels.insert(dlg.LastFrame().constBits());
    return dlg.FramesReceived() >= frames + 10;
  }));
  EXPECT_LT(dlg.LastFrameY(), firstY);  // still scrolling
  EXPECT_EQ(surface->FramesCopied(), copies);
  EXPECT_LE(pixels.size(), 3u);
  // A change of the lines is copied once.
  Click(dlg, Qt::RightButton);  // the personal note
  ASSERT_TRUE(PumpUntil([&] { return surface->FramesCopied() > copies; }));
  dlg.reject();
}

// What the window shows after scrolling (pixels moved on the window, only
// the rows coming into view painted) is exactly a fresh painting of it.
TEST_F(AboutBoxTest, ScrolledWindowMatchesAFreshPainting) {
  CAboutDlg dlg;
  dlg.show();
  ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
  const int y0 = dlg.LastFrameY();
  ASSERT_TRUE(PumpUntil([&] { return dlg.LastFrameY() < y0 - 20; }));
  Click(dlg, Qt::LeftButton);  // pause
  ASSERT_TRUE(g_bCreditsPaused);
  // Let the frames already on their way arrive and be painted.
  for (int i = 0; i < 30; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const QImage onScreen = dlg.screen()->grabWindow(dlg.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage fresh = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(onScreen.size(), fresh.size());
  EXPECT_GT(GreenPixels(fresh), 50);
  int differing = 0;
  for (int y = 0; y < fresh.height(); ++y)
    for (int x = 0; x < fresh.width(); ++x) differing += onScreen.pixel(x, y) != fresh.pixel(x, y);
  EXPECT_EQ(differing, 0);
  dlg.reject();
}

}  // namespace
}  // namespace velmarind
