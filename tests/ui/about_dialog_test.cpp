// The About box: opens black with its caption and size, receives frames
// from its drawing thread, reacts to the mouse and closes with the thread
// joined.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <fcntl.h>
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

TEST(AboutBoxTest, OpensScrollsAndClosesWithTheThreadJoined) {
  EXPECT_EQ(CreditThreads(), 0);
  CAboutDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关于 Velmarind"));
  const DialogUnits du(DialogFont(9));
  EXPECT_EQ(dlg.size(), QSize(du.X(245), du.Y(273)));
  EXPECT_EQ(dlg.Credits().g_nAboutPaints, 0);
  EXPECT_EQ(dlg.Surface(), nullptr);
  dlg.show();
  ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
  EXPECT_TRUE(dlg.ThreadRunning());
  EXPECT_EQ(CreditThreads(), 1);
  EXPECT_EQ(dlg.Credits().g_nAboutPaints, 1);
  ASSERT_NE(dlg.Surface(), nullptr);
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
  EXPECT_EQ(dlg.Surface(), nullptr);  // the surface went with the box
  EXPECT_TRUE(dlg.LastFrame().isNull());
  EXPECT_EQ(dlg.Credits().g_nAboutPaints, 999);
  // No frame reaches the closed box.
  const int frames = dlg.FramesReceived();
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(dlg.FramesReceived(), frames);
}

TEST(AboutBoxTest, MouseButtonsPauseSwitchAndGreet) {
  CAboutDlg dlg;
  CreditsState& credits = dlg.Credits();
  dlg.show();
  ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard lock(credits.g_mxCredits);
    return credits.g_bCreditsShown;
  }));
  Click(dlg, Qt::LeftButton);
  EXPECT_TRUE(credits.g_bCreditsPaused);
  Click(dlg, Qt::LeftButton, QEvent::MouseButtonDblClick);  // second press of a double click
  EXPECT_TRUE(credits.g_bCreditsPaused);
  Click(dlg, Qt::LeftButton);
  EXPECT_FALSE(credits.g_bCreditsPaused);

  Click(dlg, Qt::RightButton);  // personal note
  {
    std::lock_guard lock(credits.g_mxCredits);
    EXPECT_EQ(credits.g_nCreditLines, 5);
    EXPECT_FALSE(credits.g_bCreditsShown);
  }
  Click(dlg, Qt::RightButton);  // credits
  // A double click on the credits: its press brings up the note, the double
  // click then leaves the note.
  Click(dlg, Qt::RightButton);
  Click(dlg, Qt::RightButton, QEvent::MouseButtonDblClick);
  {
    std::lock_guard lock(credits.g_mxCredits);
    EXPECT_EQ(credits.g_nCreditLines, 5);
  }
  // On the note: the press brings up the credits, the double click the greeting.
  Click(dlg, Qt::RightButton);
  Click(dlg, Qt::RightButton, QEvent::MouseButtonDblClick);
  {
    std::lock_guard lock(credits.g_mxCredits);
    EXPECT_EQ(credits.g_nCreditLines, 1);
    EXPECT_EQ(credits.g_strCreditLines[0], GreetingText());
  }
  Click(dlg, Qt::LeftButton);  // paused at close
  dlg.accept();
  EXPECT_EQ(CreditThreads(), 0);
}

// A second box has credits of its own: whatever the first was left at
// (closed paused on the note), it makes its own surface and starts from the
// credits, and the first box's state stays as its close left it.
TEST(AboutBoxTest, SecondBoxMakesTheSurfaceAgainAndStartsFromTheCredits) {
  CAboutDlg first;
  first.show();
  ASSERT_TRUE(PumpUntil([&] { return first.FramesReceived() > 0; }));
  const QSize firstOuter = first.frameGeometry().size();
  ASSERT_NE(first.Surface(), nullptr);
  Click(first, Qt::RightButton);
  Click(first, Qt::LeftButton);
  first.reject();
  EXPECT_EQ(first.Surface(), nullptr);
  EXPECT_EQ(first.Credits().g_nAboutPaints, 999);
  {
    CAboutDlg never;  // closed before its first paint
    EXPECT_EQ(never.Surface(), nullptr);
  }
  CAboutDlg second;
  EXPECT_EQ(second.Credits().g_nAboutPaints, 0);
  second.show();
  ASSERT_TRUE(PumpUntil([&] { return second.FramesReceived() > 0; }));
  CreditsState& credits = second.Credits();
  EXPECT_EQ(credits.g_nAboutPaints, 1);
  ASSERT_NE(second.Surface(), nullptr);
  EXPECT_EQ(credits.g_sizeCredits.cx, firstOuter.width());
  EXPECT_FALSE(credits.g_bCreditsPaused);
  {
    std::lock_guard lock(credits.g_mxCredits);
    EXPECT_EQ(credits.g_nCreditLines, 15);
    EXPECT_TRUE(credits.g_bCreditsShown);
  }
  // The new surface shows the credits from the start, in green.
  ASSERT_TRUE(PumpUntil([&] { return GreenPixels(second.LastFrame()) > 50; }));
  second.reject();
  EXPECT_EQ(CreditThreads(), 0);
  EXPECT_EQ(second.Surface(), nullptr);
  EXPECT_EQ(first.Surface(), nullptr);
  EXPECT_EQ(first.Credits().g_nAboutPaints, 999);
}

// A box shown again after its close gets a new thread and a new surface on
// its own state (paint counter 999, then 1000), and starts from the credits,
// not paused, though it was closed paused on the note.
TEST(AboutBoxTest, ReopenedBoxScrollsAgain) {
  CAboutDlg dlg;
  CreditsState& credits = dlg.Credits();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(credits.g_nAboutPaints, round == 0 ? 0 : 999);
    dlg.show();
    ASSERT_TRUE(PumpUntil([&] { return dlg.ThreadRunning() && dlg.Surface() != nullptr; }));
    const int frames = dlg.FramesReceived();
    ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > frames + 2; }));
    EXPECT_GT(GreenPixels(dlg.LastFrame()), 50);
    EXPECT_EQ(credits.g_nAboutPaints, round == 0 ? 1 : 1000);
    EXPECT_FALSE(credits.g_bCreditsPaused);
    {
      std::lock_guard lock(credits.g_mxCredits);
      EXPECT_EQ(credits.g_nCreditLines, 15);
      EXPECT_TRUE(credits.g_bCreditsShown);
    }
    Click(dlg, Qt::RightButton);  // the note
    Click(dlg, Qt::LeftButton);   // paused
    dlg.reject();
    EXPECT_EQ(CreditThreads(), 0);
    EXPECT_EQ(dlg.Surface(), nullptr);
  }
}

// Two boxes open at once, each with credits of its own: each scrolls its own
// lines on its own surface, a click on one leaves the other alone, and the
// close of one leaves the other scrolling.
TEST(AboutBoxTest, TwoBoxesOpenAtOnceScrollTheirOwnCredits) {
  CAboutDlg a, b;
  auto lines = [](CAboutDlg& d) {
    std::lock_guard lock(d.Credits().g_mxCredits);
    return d.Credits().g_nCreditLines;
  };
  a.show();
  b.show();
  ASSERT_TRUE(PumpUntil([&] { return a.FramesReceived() > 0 && b.FramesReceived() > 0; }));
  EXPECT_EQ(CreditThreads(), 2);
  ASSERT_NE(a.Surface(), nullptr);
  ASSERT_NE(b.Surface(), nullptr);
  EXPECT_NE(a.Surface(), b.Surface());
  EXPECT_EQ(lines(a), 15);
  EXPECT_EQ(lines(b), 15);

  Click(a, Qt::RightButton);  // a: the note
  EXPECT_EQ(lines(a), 5);
  EXPECT_EQ(lines(b), 15);
  Click(b, Qt::LeftButton);  // b: paused
  EXPECT_TRUE(b.Credits().g_bCreditsPaused);
  EXPECT_FALSE(a.Credits().g_bCreditsPaused);
  // Frames already on their way to b arrive; from then on b stays where it
  // is while a scrolls on.
  const int a0 = a.LastFrameY();
  ASSERT_TRUE(PumpUntil([&] { return a.LastFrameY() < a0 - 3; }));
  const int bY = b.LastFrameY();
  const int bFrames = b.FramesReceived();
  const int a1 = a.LastFrameY();
  ASSERT_TRUE(PumpUntil([&] { return a.LastFrameY() < a1 - 3; }));
  EXPECT_EQ(b.LastFrameY(), bY);
  EXPECT_EQ(b.FramesReceived(), bFrames);

  a.reject();
  EXPECT_FALSE(a.ThreadRunning());
  EXPECT_EQ(a.Surface(), nullptr);
  EXPECT_TRUE(b.ThreadRunning());
  EXPECT_EQ(CreditThreads(), 1);
  Click(b, Qt::LeftButton);  // b goes on
  ASSERT_TRUE(PumpUntil([&] { return b.LastFrameY() < bY - 3; }));
  EXPECT_EQ(lines(b), 15);
  EXPECT_GT(GreenPixels(b.LastFrame()), 50);
  b.reject();
  EXPECT_EQ(CreditThreads(), 0);
  EXPECT_EQ(b.Surface(), nullptr);
}

// The close comes while frames are on their way: presented by the drawing
// thread, the box woken but not yet run. The thread is joined, the surface
// released, and nothing reaches the closed box.
TEST(AboutBoxTest, ClosesWhileAFrameIsInFlight) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
    QtCreditSurface* surface = dlg.Surface();
    ASSERT_NE(surface, nullptr);
    if (round % 2 == 1) Click(dlg, Qt::RightButton);  // new lines: the next frame copies pixels
    // No event loop from here to the close: the frame waits for the box.
    ASSERT_TRUE(FrameWaiting(*surface));
    const int frames = dlg.FramesReceived();
    dlg.reject();
    EXPECT_FALSE(dlg.ThreadRunning());
    EXPECT_EQ(CreditThreads(), 0);
    EXPECT_EQ(dlg.Surface(), nullptr);
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(dlg.FramesReceived(), frames);
  }
}

TEST(AboutBoxTest, DestroyedWithoutCloseStillStopsTheThread) {
  auto* dlg = new CAboutDlg;
  dlg->show();
  ASSERT_TRUE(PumpUntil([&] { return dlg->FramesReceived() > 0; }));
  QtCreditSurface* surface = dlg->Surface();
  ASSERT_NE(surface, nullptr);
  const int wakeFd = surface->WakeDescriptor();
  ASSERT_GE(wakeFd, 0);
  delete dlg;  // frames already on their way are dropped with it
  // The surface went with the box: its wake descriptor is closed.
  EXPECT_EQ(fcntl(wakeFd, F_GETFD), -1);
  EXPECT_EQ(CreditThreads(), 0);
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(AboutBoxTest, OffersNoMinimiseAndComesBackWhenMinimised) {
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
TEST(AboutBoxTest, FramesReuseTheirBuffers) {
  CAboutDlg dlg;
  dlg.show();
  CreditsState& credits = dlg.Credits();
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard lock(credits.g_mxCredits);
    return credits.g_bCreditsShown && dlg.FramesReceived() > 2;
  }));
  QtCreditSurface* surface = dlg.Surface();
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
TEST(AboutBoxTest, ScrolledWindowMatchesAFreshPainting) {
  CAboutDlg dlg;
  dlg.show();
  ASSERT_TRUE(PumpUntil([&] { return dlg.FramesReceived() > 0; }));
  const int y0 = dlg.LastFrameY();
  ASSERT_TRUE(PumpUntil([&] { return dlg.LastFrameY() < y0 - 20; }));
  Click(dlg, Qt::LeftButton);  // pause
  ASSERT_TRUE(dlg.Credits().g_bCreditsPaused);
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
