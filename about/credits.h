// The About box's credits: the state one box shares with its drawing thread
// (the lines, the flags and the surface), the text sets, the drawing thread
// itself and the per-box steps (paint, clicks, destroy). Plain C++: the
// window side (about/qt/) supplies the off-screen surface.
//
// Exclusion: g_mxCredits is held for a whole frame and for a whole rewrite
// of the lines (switching the text set, the greeting, clearing the surface,
// toggling the pause). g_bCreditsPaused also keeps a frame from beginning.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text.h"

namespace velmarind {

inline constexpr int kCreditTableSize = 50;
inline constexpr int kCreditLineHeight = 30;  // pixels between two lines
inline constexpr auto kCreditFrameWait = std::chrono::milliseconds(30);
inline constexpr char kCreditsThreadName[] = "credits";  // the drawing thread's name

struct CreditSize {
  int cx = 0;
  int cy = 0;
};

// An event that resets itself when a wait takes it.
class AutoResetEvent {
 public:
  void Set();
  void Reset();
  // True when the event was raised (and is now taken), false on timeout.
  bool Wait(std::chrono::milliseconds timeout);

 private:
  std::mutex m_mx;
  std::condition_variable m_cv;
  bool m_bSet = false;
};

// The off-screen surface the credit lines are drawn on: width x (height + 30)
// pixels of g_sizeCredits, black, text in RGB(0, 255, 125). Every call is
// made with its state's g_mxCredits held.
class ICreditSurface {
 public:
  virtual ~ICreditSurface() = default;
  // Fills (0, 0) to (width, height) with black.
  virtual void Clear() = 0;
  // Draws one line with its top-left corner at (x, y), transparent background.
  virtual void DrawLine(int x, int y, TextView text) = 0;
  // Hands the block of width x height from the surface's top left over to
  // the window, to be shown at (0, y) of its client area. Must not wait for
  // the window's thread.
  virtual void PresentFrame(int y) = 0;
};

// The credits' state: held by the About box (one per box), shared by
// reference with the box's drawing thread. Nothing of it is program-wide, so
// any number of boxes may be alive at once, each with its own lines, pause,
// surface and stop event.
struct CreditsState {
  std::mutex g_mxCredits;
  Text g_strCreditLines[kCreditTableSize];              // under g_mxCredits
  int g_nCreditLines = 0;                               // under g_mxCredits
  bool g_bCreditsShown = false;                         // under g_mxCredits
  std::atomic<bool> g_bCreditsPaused{false};
  int g_nAboutPaints = 0;                               // user-interface thread only
  CreditSize g_sizeCredits;                             // set before any thread starts
  AutoResetEvent g_evStopCredits;
  // Made at the first paint that starts a drawing thread, released when
  // that box closes (after its thread ended), so no surface outlives its
  // window and nothing of it is left for the end of the program.
  std::unique_ptr<ICreditSurface> g_dcCredits;          // set and read under g_mxCredits
};

// The three text sets.
const std::vector<Text>& CreditLinesText();
const std::vector<Text>& PersonalNoteText();
TextView GreetingText();

// Credits up: writes the personal note; otherwise the credits. Clears the
// pause and the surface. Called from both threads.
void SwitchCreditText(CreditsState& credits);
// Right double click: the greeting when the credits are up; always clears
// the pause and the surface.
void ShowCreditGreeting(CreditsState& credits);
// Left click: pauses or resumes the scrolling.
void ToggleCreditsPause(CreditsState& credits);

// Scroll position of a drawing thread.
struct CreditScroll {
  int clientHeight = 0;
  int y = 0;  // where the next frame goes
};
// First row of a new drawing thread: 100 pixels above the bottom.
CreditScroll StartCreditScroll(int clientHeight);
// One frame: unless paused, draws the lines, presents the block at s.y and
// moves s.y up by one, wrapping to the client height - 50 once the row is
// below -30 x the lines drawn. True when a frame was drawn.
bool DrawCreditsFrame(CreditsState& credits, CreditScroll& s);

// The drawing thread of one box, on the box's state. Started at the box's
// first paint, stopped by its destroy handler.
//
// Stop always joins: the thread never waits for the window's thread (a
// frame takes g_mxCredits and hands its pixels over without waiting, see
// ICreditSurface::PresentFrame), and it looks at its stop flag at least every
// 30 ms, so the join takes at most one frame and one wait. Stop must be
// called without g_mxCredits held.
class CreditsDrawThread {
 public:
  explicit CreditsDrawThread(CreditsState& credits) : m_credits(credits) {}
  ~CreditsDrawThread();
  CreditsDrawThread(const CreditsDrawThread&) = delete;
  CreditsDrawThread& operator=(const CreditsDrawThread&) = delete;

  void Start(int clientHeight);
  bool Running() const { return m_thread.joinable(); }
  // Raises g_evStopCredits and joins the thread. No thread: nothing, and the
  // event is left alone.
  void Stop();

 private:
  CreditsState& m_credits;
  std::atomic<bool> m_stopped{false};
  std::thread m_thread;
};

// The drawing thread's procedure: brings up the credits, then a frame every
// 30 ms until the stop event is raised or `stopped` turns true (the flag
// ends this thread even when another thread took the shared event first).
void CreditsThreadProc(CreditsState& credits, int clientHeight, const std::atomic<bool>& stopped);

// Steps of one About box, driven by its window, on the state it is given
// (the window's own; boxes given the same state share it as below).
class CreditsBox {
 public:
  using SurfaceFactory = std::function<std::unique_ptr<ICreditSurface>(CreditSize)>;

  explicit CreditsBox(CreditsState& credits) : m_credits(credits), m_hDrawThread(credits) {}

  // Paint: at the first paint on a fresh state (counter 0) measures
  // g_sizeCredits = outer, makes g_dcCredits with makeSurface, clears it and
  // starts the thread (counter 1); at the first paint after a close on the
  // same state (counter 999: the window shown again, or a later box given
  // that state) makes the surface again the same way and starts the thread
  // (counter 1000). True when this paint started the thread.
  bool OnPaint(CreditSize outer, int clientHeight, const SurfaceFactory& makeSurface);
  void OnLButtonDown() { ToggleCreditsPause(m_credits); }
  void OnRButtonDown() { SwitchCreditText(m_credits); }
  void OnRButtonDblClk() { ShowCreditGreeting(m_credits); }
  // Stops and joins the thread, releases g_dcCredits, sets the counter to 999
  // and clears g_bCreditsShown. Only the box whose paint started the thread
  // draws on the surface (a box painted while another's thread runs starts
  // none), so its close is the last use of the surface. A box without a
  // thread leaves the event, the surface and the counter alone, so the next
  // box still sets up and starts its thread.
  void OnDestroy();
  bool ThreadRunning() const { return m_hDrawThread.Running(); }

 private:
  CreditsState& m_credits;
  CreditsDrawThread m_hDrawThread;
};

}  // namespace velmarind
