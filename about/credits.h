// The About box's credits: the program-wide lines, flags and surface that
// every About box of the run shares with its drawing thread, the text sets,
// the drawing thread itself and the per-box steps (paint, clicks, destroy).
// Plain C++: the window side (about/qt/) supplies the off-screen surface.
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
// made with g_mxCredits held.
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

// Program-wide state shared by every About box and its drawing thread.
extern std::mutex g_mxCredits;
extern Text g_strCreditLines[kCreditTableSize];         // under g_mxCredits
extern int g_nCreditLines;                              // under g_mxCredits
extern bool g_bCreditsShown;                            // under g_mxCredits
extern std::atomic<bool> g_bCreditsPaused;
extern int g_nAboutPaints;                              // user-interface thread only
extern CreditSize g_sizeCredits;                        // set before any thread starts
extern AutoResetEvent g_evStopCredits;
// Made at the first paint of a box that starts the drawing thread, released
// when that box closes (after its thread ended), so no surface outlives the
// windows and nothing of it is left for the end of the program.
extern std::unique_ptr<ICreditSurface> g_dcCredits;     // set and read under g_mxCredits

// The three text sets.
const std::vector<Text>& CreditLinesText();
const std::vector<Text>& PersonalNoteText();
TextView GreetingText();

// Credits up: writes the personal note; otherwise the credits. Clears the
// pause and the surface. Called from both threads.
void SwitchCreditText();
// Right double click: the greeting when the credits are up; always clears
// the pause and the surface.
void ShowCreditGreeting();
// Left click: pauses or resumes the scrolling.
void ToggleCreditsPause();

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
bool DrawCreditsFrame(CreditScroll& s);

// The drawing thread of one box. Started at the box's first paint, stopped by
// its destroy handler.
//
// Stop always joins: the thread never waits for the window's thread (a
// frame takes g_mxCredits and hands its pixels over without waiting, see
// ICreditSurface::PresentFrame), and it looks at its stop flag at least every
// 30 ms, so the join takes at most one frame and one wait. Stop must be
// called without g_mxCredits held.
class CreditsDrawThread {
 public:
  CreditsDrawThread() = default;
  ~CreditsDrawThread();
  CreditsDrawThread(const CreditsDrawThread&) = delete;
  CreditsDrawThread& operator=(const CreditsDrawThread&) = delete;

  void Start(int clientHeight);
  bool Running() const { return m_thread.joinable(); }
  // Raises g_evStopCredits and joins the thread. No thread: nothing, and the
  // event is left alone.
  void Stop();

 private:
  std::atomic<bool> m_stopped{false};
  std::thread m_thread;
};

// The drawing thread's procedure: brings up the credits, then a frame every
// 30 ms until the stop event is raised or `stopped` turns true (the flag
// ends this thread even when another thread took the shared event first).
void CreditsThreadProc(int clientHeight, const std::atomic<bool>& stopped);

// Steps of one About box, driven by its window.
class CreditsBox {
 public:
  using SurfaceFactory = std::function<std::unique_ptr<ICreditSurface>(CreditSize)>;

  // Paint: at the first paint of the first box (counter 0) measures
  // g_sizeCredits = outer, makes g_dcCredits with makeSurface, clears it and
  // starts the thread (counter 1); at the first paint of a later box
  // (counter 999) makes the surface again the same way and starts the
  // thread (counter 1000). True when this paint started the thread.
  bool OnPaint(CreditSize outer, int clientHeight, const SurfaceFactory& makeSurface);
  void OnLButtonDown() { ToggleCreditsPause(); }
  void OnRButtonDown() { SwitchCreditText(); }
  void OnRButtonDblClk() { ShowCreditGreeting(); }
  // Stops and joins the thread, releases g_dcCredits, sets the counter to 999
  // and clears g_bCreditsShown. Only the box whose paint started the thread
  // draws on the surface (a box painted while another's thread runs starts
  // none), so its close is the last use of the surface. A box without a
  // thread leaves the event, the surface and the counter alone, so the next
  // box still sets up and starts its thread.
  void OnDestroy();
  bool ThreadRunning() const { return m_hDrawThread.Running(); }

 private:
  CreditsDrawThread m_hDrawThread;
};

// Back to the state at program start (no box open, no thread running).
void ResetCreditState();

}  // namespace velmarind
