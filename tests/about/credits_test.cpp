#include "about/credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velmarind {
namespace {

using namespace std::chrono_literals;

// The names of this process's threads, from /proc.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

// How many drawing threads this process has (named "credits").
long CreditThreads() {
  const auto names = ThreadNames();
  return std::count(names.begin(), names.end(), std::string(kCreditsThreadName));
}

// Records what is drawn. Every call arrives with its state's g_mxCredits
// held, and the tests read it holding the same lock.
class FakeSurface final : public ICreditSurface {
 public:
  struct Line {
    int x, y;
    Text text;
  };
  void Clear() override {
    ++clears;
    lines.clear();
  }
  void DrawLine(int x, int y, TextView text) override { lines.push_back({x, y, Text(text)}); }
  void PresentFrame(int y) override {
    presented.push_back(y);
    linesAtLastFrame = lines;
    lines.clear();
  }
  int clears = 0;
  std::vector<Line> lines;
  std::vector<Line> linesAtLastFrame;
  std::vector<int> presented;
};

// Each test starts from a fresh state, as a box just made has.
class CreditsTest : public ::testing::Test {
 protected:
  CreditsState m_credits;

  // Installs a fake as the state's surface, as the first paint would.
  FakeSurface* InstallFake() {
    auto fake = std::make_unique<FakeSurface>();
    FakeSurface* raw = fake.get();
    std::lock_guard lock(m_credits.g_mxCredits);
    m_credits.g_dcCredits = std::move(fake);
    return raw;
  }

  CreditsBox::SurfaceFactory Factory(FakeSurface** made, int* calls) {
    return [made, calls](CreditSize) {
      ++*calls;
      auto fake = std::make_unique<FakeSurface>();
      *made = fake.get();
      return fake;
    };
  }

  static std::vector<Text> Table(CreditsState& c) {
    std::lock_guard lock(c.g_mxCredits);
    return {c.g_strCreditLines, c.g_strCreditLines + c.g_nCreditLines};
  }
  static bool Shown(CreditsState& c) {
    std::lock_guard lock(c.g_mxCredits);
    return c.g_bCreditsShown;
  }
  std::vector<Text> Table() { return Table(m_credits); }
  bool Shown() { return Shown(m_credits); }
  // Waits until the surface has presented more than `count` frames (a
  // condition, not a timing: the deadline only keeps a broken build from hanging).
  static bool WaitForFrames(CreditsState& c, FakeSurface* s, std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(c.g_mxCredits);
        if (s->presented.size() > count) return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  static std::size_t Frames(CreditsState& c, FakeSurface* s) {
    std::lock_guard lock(c.g_mxCredits);
    return s->presented.size();
  }
  bool WaitForFrames(FakeSurface* s, std::size_t count) { return WaitForFrames(m_credits, s, count); }
  std::size_t Frames(FakeSurface* s) { return Frames(m_credits, s); }
};

TEST(CreditTexts, SetsHaveTheirLengthsAndFixedLines) {
  const auto& credits = CreditLinesText();
  ASSERT_EQ(credits.size(), 15u);
  EXPECT_EQ(credits[0], u"名称：Tobrelun(Velmarind)");
  EXPECT_EQ(credits[1], u"版本：1.3 版");
  EXPECT_EQ(credits[2].substr(0, 3), u"作者：");
  EXPECT_EQ(credits[3], u"时间：2007年10月");
  EXPECT_EQ(credits[4], u"用途：让你轻松背日语及英语单词!");
  EXPECT_EQ(credits[5], u"声明：");
  EXPECT_EQ(credits[7], u"希望本软件能方便你的工作和学习");
  EXPECT_EQ(credits[8], u"别忘了发封邮件与我分享一下哦!");
  EXPECT_EQ(credits[9].substr(0, 7), u"也可到论坛: ");
  EXPECT_EQ(credits[10], u"发表一下你的建议");
  EXPECT_EQ(credits[11].substr(0, 6), u"联系方式: ");
  EXPECT_EQ(credits[12].substr(0, 6), u"更新网页: ");
  EXPECT_EQ(credits[14], u" ( ^ 0 ^ )");
  const auto& note = PersonalNoteText();
  ASSERT_EQ(note.size(), 5u);
  EXPECT_EQ(note[0], u"哈哈!  ");
  EXPECT_EQ(note[1], u"为了上班空闲时学习日语. ");
  EXPECT_EQ(note[2], u"编写了这个小工具");
  EXPECT_EQ(GreetingText(), u"祝天下程序员心想事成!");
}

TEST(AutoResetEventTest, ATakenEventIsReset) {
  AutoResetEvent ev;
  EXPECT_FALSE(ev.Wait(0ms));
  ev.Set();
  EXPECT_TRUE(ev.Wait(0ms));
  EXPECT_FALSE(ev.Wait(1ms));
  ev.Set();
  ev.Reset();
  EXPECT_FALSE(ev.Wait(0ms));
}

TEST(AutoResetEventTest, WakesAWaitingThread) {
  AutoResetEvent ev;
  bool woke = false;
  std::thread t([&] { woke = ev.Wait(60s); });
  ev.Set();
  t.join();
  EXPECT_TRUE(woke);
}

// Text sets: what is up, then a right press ('R') or a right double click,
// which arrives as a right press followed by the double click ('D').
enum class Up { Credits, Note, Greeting };

struct SetCase {
  Up from;
  char action;
  Up to;
};

class CreditTextSets : public CreditsTest, public ::testing::WithParamInterface<SetCase> {
 protected:
  void BringUp(Up which) {
    SwitchCreditText(m_credits);  // credits
    if (which == Up::Note) SwitchCreditText(m_credits);
    if (which == Up::Greeting) ShowCreditGreeting(m_credits);
  }
  void Expect(Up which) {
    auto table = Table();
    switch (which) {
      case Up::Credits:
        EXPECT_EQ(table, CreditLinesText());
        EXPECT_TRUE(Shown());
        break;
      case Up::Note:
        EXPECT_EQ(table, PersonalNoteText());
        EXPECT_FALSE(Shown());
        break;
      case Up::Greeting:
        EXPECT_EQ(table, std::vector<Text>{Text(GreetingText())});
        EXPECT_FALSE(Shown());
        break;
    }
  }
};

TEST_P(CreditTextSets, Transition) {
  FakeSurface* fake = InstallFake();
  BringUp(GetParam().from);
  m_credits.g_bCreditsPaused = true;  // a click while paused lets the text go on
  int clearsBefore = fake->clears;
  SwitchCreditText(m_credits);
  if (GetParam().action == 'D') ShowCreditGreeting(m_credits);
  Expect(GetParam().to);
  EXPECT_FALSE(m_credits.g_bCreditsPaused);
  EXPECT_EQ(fake->clears, clearsBefore + (GetParam().action == 'D' ? 2 : 1));
}

std::string SetCaseText(const SetCase& c) {
  static const char* kNames[] = {"Credits", "Note", "Greeting"};
  return std::string(kNames[static_cast<int>(c.from)]) + (c.action == 'D' ? "_DoubleClick_" : "_RightClick_") +
         kNames[static_cast<int>(c.to)];
}
std::string SetCaseName(const ::testing::TestParamInfo<SetCase>& info) { return SetCaseText(info.param); }
void PrintTo(const SetCase& c, std::ostream* os) { *os << SetCaseText(c); }

INSTANTIATE_TEST_SUITE_P(Table, CreditTextSets,
                         ::testing::Values(SetCase{Up::Credits, 'R', Up::Note},
                                           SetCase{Up::Note, 'R', Up::Credits},
                                           SetCase{Up::Greeting, 'R', Up::Credits},
                                           SetCase{Up::Credits, 'D', Up::Note},
                                           SetCase{Up::Note, 'D', Up::Greeting},
                                           SetCase{Up::Greeting, 'D', Up::Greeting}),
                         SetCaseName);

TEST_F(CreditsTest, DoubleClickAloneChangesOnlyCreditsAndAlwaysClears) {
  FakeSurface* fake = InstallFake();
  SwitchCreditText(m_credits);  // credits
  SwitchCreditText(m_credits);  // note
  int clears = fake->clears;
  ShowCreditGreeting(m_credits);
  EXPECT_EQ(Table(), PersonalNoteText());
  EXPECT_EQ(fake->clears, clears + 1);
  SwitchCreditText(m_credits);  // credits
  ShowCreditGreeting(m_credits);
  EXPECT_EQ(Table(), std::vector<Text>{Text(GreetingText())});
  // The rest of the table keeps its old text but is not drawn.
  std::lock_guard lock(m_credits.g_mxCredits);
  EXPECT_EQ(m_credits.g_nCreditLines, 1);
  EXPECT_EQ(m_credits.g_strCreditLines[1], CreditLinesText()[1]);
}

TEST_F(CreditsTest, LeftClickTogglesPause) {
  EXPECT_FALSE(m_credits.g_bCreditsPaused);
  ToggleCreditsPause(m_credits);
  EXPECT_TRUE(m_credits.g_bCreditsPaused);
  ToggleCreditsPause(m_credits);
  EXPECT_FALSE(m_credits.g_bCreditsPaused);
}

TEST_F(CreditsTest, FrameDrawsTheLinesThirtyApartAndPresentsTheRow) {
  FakeSurface* fake = InstallFake();
  SwitchCreditText(m_credits);
  CreditScroll s = StartCreditScroll(400);
  EXPECT_EQ(s.y, 300);
  ASSERT_TRUE(DrawCreditsFrame(m_credits, s));
  std::lock_guard lock(m_credits.g_mxCredits);
  ASSERT_EQ(fake->linesAtLastFrame.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(fake->linesAtLastFrame[i].x, 0);
    EXPECT_EQ(fake->linesAtLastFrame[i].y, 30 * static_cast<int>(i));
    EXPECT_EQ(fake->linesAtLastFrame[i].text, CreditLinesText()[i]);
  }
  EXPECT_EQ(fake->presented, std::vector<int>{300});
  EXPECT_EQ(s.y, 299);
}

TEST_F(CreditsTest, CreditsWrapBelowMinus450ToFiftyAboveTheBottom) {
  FakeSurface* fake = InstallFake();
  SwitchCreditText(m_credits);
  CreditScroll s = StartCreditScroll(500);
  const std::size_t firstPass = 400 - (-450) + 1;  // rows 400 down to -450
  for (std::size_t i = 0; i < firstPass + 2; ++i) ASSERT_TRUE(DrawCreditsFrame(m_credits, s));
  std::lock_guard lock(m_credits.g_mxCredits);
  const auto& p = fake->presented;
  EXPECT_EQ(p.front(), 400);
  EXPECT_EQ(p[firstPass - 1], -450);
  EXPECT_EQ(p[firstPass], 450);  // the next pass starts 50 above the bottom
  EXPECT_EQ(p[firstPass + 1], 449);
  for (std::size_t i = 1; i < firstPass; ++i) ASSERT_EQ(p[i], p[i - 1] - 1);
}

TEST_F(CreditsTest, PersonalNoteKeepsThePositionAndWrapsAtMinus150) {
  FakeSurface* fake = InstallFake();
  SwitchCreditText(m_credits);
  CreditScroll s = StartCreditScroll(300);  // starts at 200
  for (int i = 0; i < 250; ++i) DrawCreditsFrame(m_credits, s);
  EXPECT_EQ(s.y, -50);
  SwitchCreditText(m_credits);  // personal note, same position
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(DrawCreditsFrame(m_credits, s));  // -50 down to -150
  EXPECT_EQ(s.y, 250);
  std::lock_guard lock(m_credits.g_mxCredits);
  EXPECT_EQ(fake->presented[250], -50);
  EXPECT_EQ(fake->presented.back(), -150);
  EXPECT_EQ(fake->linesAtLastFrame.size(), 5u);
}

TEST_F(CreditsTest, PausedFrameDrawsNothingAndResumesWhereItStopped) {
  FakeSurface* fake = InstallFake();
  SwitchCreditText(m_credits);
  CreditScroll s = StartCreditScroll(300);
  DrawCreditsFrame(m_credits, s);
  ToggleCreditsPause(m_credits);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(DrawCreditsFrame(m_credits, s));
  EXPECT_EQ(s.y, 199);
  ToggleCreditsPause(m_credits);
  EXPECT_TRUE(DrawCreditsFrame(m_credits, s));
  std::lock_guard lock(m_credits.g_mxCredits);
  EXPECT_EQ(fake->presented, (std::vector<int>{200, 199}));
}

TEST_F(CreditsTest, NoSurfaceNoFrame) {
  SwitchCreditText(m_credits);
  CreditScroll s = StartCreditScroll(300);
  EXPECT_FALSE(DrawCreditsFrame(m_credits, s));
  EXPECT_EQ(s.y, 200);
}

// Paint counter of one state that five boxes are given in turn:
// 0 -> 1 -> 999 -> 1000 -> 999. The surface is made by the paint that starts
// a thread and released by that box's close.
TEST_F(CreditsTest, PaintCounterTable) {
  FakeSurface* made = nullptr;
  int factoryCalls = 0;
  auto factory = Factory(&made, &factoryCalls);
  struct Step {
    int box;       // which box acts
    char action;   // 'P' paint, 'X' destroy
    int counter;   // g_nAboutPaints afterwards
    bool started;  // the paint started a thread
    bool surface;  // g_dcCredits is there afterwards
    int made;      // surfaces made so far
  };
  const Step steps[] = {
      {0, 'P', 1, true, true, 1},      {0, 'P', 1, false, true, 1},     {0, 'X', 999, false, false, 1},
      {1, 'P', 1000, true, true, 2},   {1, 'P', 1000, false, true, 2},  {1, 'X', 999, false, false, 2},
      {2, 'X', 999, false, false, 2},  // closed before its first paint
      {3, 'P', 1000, true, true, 3},
      {4, 'P', 1000, false, true, 3},  // painted while box 3 draws: no thread of its own
      {4, 'X', 1000, false, true, 3},  // its close leaves box 3's thread and surface alone
      {3, 'X', 999, false, false, 3},
  };
  CreditsBox boxes[5] = {CreditsBox(m_credits), CreditsBox(m_credits), CreditsBox(m_credits),
                         CreditsBox(m_credits), CreditsBox(m_credits)};
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(1, st.action) + " by box " + std::to_string(st.box));
    const long threadsBefore = CreditThreads();
    if (st.action == 'P') {
      EXPECT_EQ(boxes[st.box].OnPaint({300, 400}, 350, factory), st.started);
      EXPECT_EQ(boxes[st.box].ThreadRunning(), st.box != 4);
      EXPECT_EQ(CreditThreads(), threadsBefore + (st.started ? 1 : 0));
    } else {
      const bool hadThread = boxes[st.box].ThreadRunning();
      boxes[st.box].OnDestroy();
      EXPECT_FALSE(boxes[st.box].ThreadRunning());
      EXPECT_FALSE(Shown());
      // Joined: the thread is gone when the close returns.
      EXPECT_EQ(CreditThreads(), threadsBefore - (hadThread ? 1 : 0));
    }
    EXPECT_EQ(m_credits.g_nAboutPaints, st.counter);
    EXPECT_EQ(factoryCalls, st.made);
    std::lock_guard lock(m_credits.g_mxCredits);
    EXPECT_EQ(m_credits.g_dcCredits != nullptr, st.surface);
    if (st.surface) {
      EXPECT_EQ(m_credits.g_dcCredits.get(), made);
    }
  }
  EXPECT_EQ(CreditThreads(), 0);
  EXPECT_EQ(m_credits.g_sizeCredits.cx, 300);
  EXPECT_EQ(m_credits.g_sizeCredits.cy, 400);
}

TEST_F(CreditsTest, BoxClosedBeforeItsFirstPaintLeavesTheNextBoxWorking) {
  FakeSurface* made = nullptr;
  int factoryCalls = 0;
  {
    CreditsBox never(m_credits);
    never.OnDestroy();
  }
  EXPECT_EQ(m_credits.g_nAboutPaints, 0);
  CreditsBox box(m_credits);
  EXPECT_TRUE(box.OnPaint({300, 400}, 350, Factory(&made, &factoryCalls)));
  ASSERT_EQ(factoryCalls, 1);
  // The stop event was not left raised: the thread draws frames.
  EXPECT_TRUE(WaitForFrames(made, 2));
  box.OnDestroy();
  EXPECT_FALSE(box.ThreadRunning());
}

TEST_F(CreditsTest, OpenShowsCreditsFromTheStartAfterCloseWhilePausedOnTheNote) {
  FakeSurface* made = nullptr;
  int factoryCalls = 0;
  {
    CreditsBox first(m_credits);
    first.OnPaint({300, 400}, 350, Factory(&made, &factoryCalls));
    ASSERT_TRUE(WaitForFrames(made, 0));
    first.OnRButtonDown();  // personal note
    first.OnLButtonDown();  // paused
    first.OnDestroy();      // a close during a pause ends the thread
    EXPECT_FALSE(first.ThreadRunning());
  }
  EXPECT_FALSE(Shown());
  CreditsBox second(m_credits);
  second.OnPaint({300, 400}, 350, Factory(&made, &factoryCalls));
  EXPECT_EQ(factoryCalls, 2);  // a fresh surface
  ASSERT_TRUE(WaitForFrames(made, 0));
  EXPECT_FALSE(m_credits.g_bCreditsPaused);
  EXPECT_EQ(Table(), CreditLinesText());
  {
    std::lock_guard lock(m_credits.g_mxCredits);
    EXPECT_EQ(made->presented[0], 250);  // client height 350 - 100
    // Only the new thread's frames are on it, from a cleared surface.
    EXPECT_EQ(made->clears, 2);  // the paint's clear, then the switch to the credits
  }
  second.OnDestroy();
}

TEST_F(CreditsTest, CloseDuringPauseJoinsTheThread) {
  FakeSurface* made = nullptr;
  int factoryCalls = 0;
  const long threadsBefore = CreditThreads();
  CreditsBox box(m_credits);
  box.OnPaint({200, 200}, 150, Factory(&made, &factoryCalls));
  ASSERT_TRUE(WaitForFrames(made, 0));
  box.OnLButtonDown();
  ASSERT_TRUE(m_credits.g_bCreditsPaused);
  std::size_t frames = Frames(made);
  std::this_thread::sleep_for(100ms);  // several waits go by while paused
  EXPECT_EQ(Frames(made), frames);
  box.OnDestroy();
  EXPECT_FALSE(box.ThreadRunning());
  EXPECT_EQ(CreditThreads(), threadsBefore);
  EXPECT_EQ(m_credits.g_nAboutPaints, 999);
}

// A surface whose frame waits at a gate the test opens, so that the close
// comes while a frame is being drawn and presented.
class GatedSurface final : public ICreditSurface {
 public:
  explicit GatedSurface(std::atomic<bool>* destroyed) : m_destroyed(destroyed) {}
  ~GatedSurface() override { *m_destroyed = true; }
  void Clear() override {}
  void DrawLine(int, int, TextView) override {}
  void PresentFrame(int) override {
    std::unique_lock lock(mx);
    inFrame = true;
    cv.notify_all();
    cv.wait(lock, [this] { return open; });
    inFrame = false;
    ++frames;
  }
  std::mutex mx;
  std::condition_variable cv;
  bool inFrame = false;
  bool open = false;
  int frames = 0;

 private:
  std::atomic<bool>* m_destroyed;
};

TEST_F(CreditsTest, CloseWhileAFrameIsPresentedWaitsForItThenReleasesTheSurface) {
  std::atomic<bool> destroyed{false};
  GatedSurface* gated = nullptr;
  const long threadsBefore = CreditThreads();
  CreditsBox box(m_credits);
  ASSERT_TRUE(box.OnPaint({200, 200}, 150, [&](CreditSize) {
    auto s = std::make_unique<GatedSurface>(&destroyed);
    gated = s.get();
    return s;
  }));
  {
    std::unique_lock lock(gated->mx);
    ASSERT_TRUE(gated->cv.wait_for(lock, 20s, [&] { return gated->inFrame; }));
  }
  // The close runs on a thread of its own, as the window's thread would,
  // while the frame is stuck at the gate.
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    box.OnDestroy();
    closed = true;
  });
  EXPECT_FALSE(closed);
  EXPECT_FALSE(destroyed);
  {
    std::lock_guard lock(gated->mx);
    EXPECT_TRUE(gated->inFrame);
    gated->open = true;
    // Under the lock: once it is let go the surface may be gone.
    gated->cv.notify_all();
  }
  closer.join();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(destroyed);  // released once the frame was done and the thread joined
  EXPECT_EQ(CreditThreads(), threadsBefore);
  EXPECT_EQ(m_credits.g_nAboutPaints, 999);
  std::lock_guard lock(m_credits.g_mxCredits);
  EXPECT_EQ(m_credits.g_dcCredits, nullptr);
}

TEST_F(CreditsTest, TheDrawingThreadIsNamedCredits) {
  EXPECT_EQ(std::string(kCreditsThreadName), "credits");
  const long before = CreditThreads();
  FakeSurface* made = nullptr;
  int factoryCalls = 0;
  CreditsBox box(m_credits);
  ASSERT_TRUE(box.OnPaint({200, 200}, 150, Factory(&made, &factoryCalls)));
  ASSERT_TRUE(WaitForFrames(made, 1));
  EXPECT_EQ(CreditThreads(), before + 1);
  box.OnDestroy();
  EXPECT_EQ(CreditThreads(), before);
}

// Opens, clicks and closes from this thread while the drawing thread runs;
// meant for ThreadSanitizer, and checks the state stays whole.
TEST_F(CreditsTest, StressOpenCloseAndClicksWhileDrawing) {
  FakeSurface* made = nullptr;
  int factoryCalls = 0;
  auto factory = Factory(&made, &factoryCalls);
  std::mt19937 rng(7);
  for (int round = 0; round < 25; ++round) {
    CreditsBox box(m_credits);
    ASSERT_TRUE(box.OnPaint({240, 320}, 300, factory));
    for (int i = 0; i < 40; ++i) {
      switch (rng() % 4) {
        case 0: box.OnLButtonDown(); break;
        case 1: box.OnRButtonDown(); break;
        case 2: box.OnRButtonDown(), box.OnRButtonDblClk(); break;
        case 3: std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 5)); break;
      }
      std::lock_guard lock(m_credits.g_mxCredits);
      // Before the thread's first switch the table is still empty.
      ASSERT_TRUE(m_credits.g_nCreditLines == 15 || m_credits.g_nCreditLines == 5 || m_credits.g_nCreditLines == 1 ||
                  (round == 0 && m_credits.g_nCreditLines == 0));
      // A frame never sees a half-written table: what it drew is one whole set.
      std::vector<Text> drawn;
      for (const auto& line : made->linesAtLastFrame) drawn.push_back(line.text);
      ASSERT_TRUE(drawn.empty() || drawn == CreditLinesText() || drawn == PersonalNoteText() ||
                  drawn == std::vector<Text>{Text(GreetingText())});
    }
    if (round % 3 == 0) box.OnLButtonDown();
    box.OnDestroy();
    ASSERT_FALSE(box.ThreadRunning()) << "round " << round;
    ASSERT_EQ(m_credits.g_nAboutPaints, 999);
  }
  EXPECT_EQ(factoryCalls, 25);  // one surface per open, each released at its close
  EXPECT_EQ(CreditThreads(), 0);
}

// Two boxes, each with a state of its own, both open and drawing: the lines,
// the pause, the surface and the close of one leave the other alone.
TEST_F(CreditsTest, TwoBoxesAliveAtOnceEachScrollTheirOwnCredits) {
  const long threadsBefore = CreditThreads();
  CreditsState a, b;
  FakeSurface* surfaceA = nullptr;
  FakeSurface* surfaceB = nullptr;
  int calls = 0;
  CreditsBox boxA(a), boxB(b);
  ASSERT_TRUE(boxA.OnPaint({300, 400}, 350, Factory(&surfaceA, &calls)));
  ASSERT_TRUE(boxB.OnPaint({200, 300}, 250, Factory(&surfaceB, &calls)));
  EXPECT_EQ(calls, 2);
  EXPECT_NE(surfaceA, surfaceB);
  EXPECT_EQ(a.g_nAboutPaints, 1);
  EXPECT_EQ(b.g_nAboutPaints, 1);
  EXPECT_EQ(b.g_sizeCredits.cx, 200);
  EXPECT_EQ(a.g_sizeCredits.cx, 300);
  EXPECT_EQ(CreditThreads(), threadsBefore + 2);
  ASSERT_TRUE(WaitForFrames(a, surfaceA, 1));
  ASSERT_TRUE(WaitForFrames(b, surfaceB, 1));
  {
    std::scoped_lock lock(a.g_mxCredits, b.g_mxCredits);
    EXPECT_EQ(surfaceA->presented.front(), 250);  // each from its own client height
    EXPECT_EQ(surfaceB->presented.front(), 150);
  }

  boxA.OnRButtonDown();  // A: the personal note
  EXPECT_EQ(Table(a), PersonalNoteText());
  EXPECT_EQ(Table(b), CreditLinesText());
  EXPECT_TRUE(Shown(b));

  boxB.OnLButtonDown();  // B paused, A goes on
  EXPECT_TRUE(b.g_bCreditsPaused);
  EXPECT_FALSE(a.g_bCreditsPaused);
  const std::size_t framesB = Frames(b, surfaceB);
  const std::size_t framesA = Frames(a, surfaceA);
  ASSERT_TRUE(WaitForFrames(a, surfaceA, framesA + 3));
  EXPECT_EQ(Frames(b, surfaceB), framesB);
  {
    std::lock_guard lock(a.g_mxCredits);
    EXPECT_EQ(surfaceA->linesAtLastFrame.size(), 5u);  // A draws its own lines
  }

  boxB.OnLButtonDown();  // B resumes; A closes, B goes on drawing
  boxA.OnDestroy();
  EXPECT_FALSE(boxA.ThreadRunning());
  EXPECT_TRUE(boxB.ThreadRunning());
  EXPECT_EQ(CreditThreads(), threadsBefore + 1);
  EXPECT_EQ(a.g_nAboutPaints, 999);
  EXPECT_EQ(b.g_nAboutPaints, 1);
  ASSERT_TRUE(WaitForFrames(b, surfaceB, framesB + 3));
  {
    std::scoped_lock lock(a.g_mxCredits, b.g_mxCredits);
    EXPECT_EQ(a.g_dcCredits, nullptr);
    EXPECT_EQ(b.g_dcCredits.get(), surfaceB);
    EXPECT_TRUE(b.g_bCreditsShown);
    EXPECT_EQ(surfaceB->linesAtLastFrame.size(), 15u);
  }
  boxB.OnDestroy();
  EXPECT_EQ(CreditThreads(), threadsBefore);
}

}  // namespace
}  // namespace velmarind
