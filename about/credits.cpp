/*
 * Fills a table of credit lines, scrolls it upwards from a separate thread, and ties that thread's
 * life to the paints and the close of a box. A starting paint makes the surface and launches the
 * thread, which puts up the credits and then tries a frame after each timed-out wait on the stop
 * event. Clicks rewrite the table or toggle the pause from the window's side. Both sides meet in
 * CreditsState, and the surface may be released only after the thread has been joined.
 */
#include "about/credits.h"

#include <pthread.h>

namespace velmarind {

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(m_mx);
    m_bSet = true;
  }
  // Notified after the lock is released, so the woken thread does not run into a held mutex. A Set
  // with nobody waiting is kept in m_bSet until a Wait or Reset clears it.
  m_cv.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard lock(m_mx);
  m_bSet = false;
}

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mx);
  // The predicate is tested before sleeping and after each wake-up, so a spurious wake does not
  // count as a Set and an event raised earlier returns at once.
  if (!m_cv.wait_for(lock, timeout, [this] { return m_bSet; })) return false;
  m_bSet = false;
  return true;
}

const std::vector<Text>& CreditLinesText() {
  static const std::vector<Text> lines{
      u"名称：Tobrelun(Velmarind)",
      u"版本：1.3 版",
      u"作者：Velmarind 开发组",
      u"时间：2007年10月",
      u"用途：让你轻松背日语及英语单词!",
      u"声明：",
      u"",
      u"希望本软件能方便你的工作和学习",
      u"别忘了发封邮件与我分享一下哦!",
      u"也可到论坛: (暂无)",
      u"发表一下你的建议",
      u"联系方式: 见随程序附带的说明文件",
      u"更新网页: (暂无)",
      u"版权所有 (C) Velmarind 开发组",
      u" ( ^ 0 ^ )",
  };
  return lines;
}

const std::vector<Text>& PersonalNoteText() {
  static const std::vector<Text> lines{
      u"哈哈!  ",
      u"为了上班空闲时学习日语. ",
      u"编写了这个小工具",
      u"也送给一起学外语的家人",
      u"愿每一位用它背单词的朋友学有所成!",
  };
  return lines;
}

TextView GreetingText() { return u"祝天下程序员心想事成!"; }

namespace {

// With credits.g_mxCredits held.
void WriteLines(CreditsState& credits, const std::vector<Text>& lines) {
  int n = 0;
  for (const Text& line : lines) {
    // Lines past the table's 50 entries are dropped. Entries beyond the new count keep their old
    // text; g_nCreditLines alone limits what is drawn.
    if (n == kCreditTableSize) break;
    credits.g_strCreditLines[n++] = line;
  }
  credits.g_nCreditLines = n;
}

void ClearSurface(CreditsState& credits) {
  if (credits.g_dcCredits) credits.g_dcCredits->Clear();
}

}  // namespace

void SwitchCreditText(CreditsState& credits) {
  std::lock_guard lock(credits.g_mxCredits);
  // Raised so that a frame turns back at its unlocked check instead of queueing for the mutex.
  // Lowering it below also ends a pause the user had set.
  credits.g_bCreditsPaused = true;
  if (credits.g_bCreditsShown) {
    WriteLines(credits, PersonalNoteText());
    credits.g_bCreditsShown = false;
  } else {
    WriteLines(credits, CreditLinesText());
    credits.g_bCreditsShown = true;
  }
  credits.g_bCreditsPaused = false;
  ClearSurface(credits);
}

void ShowCreditGreeting(CreditsState& credits) {
  std::lock_guard lock(credits.g_mxCredits);
  credits.g_bCreditsPaused = true;
  // The first press of a right double click has already run SwitchCreditText. From the note, that
  // press brings up the credits and the greeting replaces them here; from the credits, it leaves
  // the note up, and the note stays.
  if (credits.g_bCreditsShown) {
    credits.g_strCreditLines[0] = Text(GreetingText());
    credits.g_nCreditLines = 1;
    credits.g_bCreditsShown = false;
  }
  credits.g_bCreditsPaused = false;
  ClearSurface(credits);
}

void ToggleCreditsPause(CreditsState& credits) {
  std::lock_guard lock(credits.g_mxCredits);
  credits.g_bCreditsPaused = !credits.g_bCreditsPaused;
}

CreditScroll StartCreditScroll(int clientHeight) { return {clientHeight, clientHeight - 100}; }

bool DrawCreditsFrame(CreditsState& credits, CreditScroll& s) {
  if (credits.g_bCreditsPaused) return false;
  std::lock_guard lock(credits.g_mxCredits);
  // Paused while we waited for the lock.
  if (credits.g_bCreditsPaused || !credits.g_dcCredits) return false;
  ICreditSurface& surface = *credits.g_dcCredits;
  const int n = credits.g_nCreditLines;
  for (int i = 0; i < n; ++i) surface.DrawLine(0, kCreditLineHeight * i, credits.g_strCreditLines[i]);
  surface.PresentFrame(s.y);
  --s.y;
  // With 15 lines the limit is -450: the frame at -450 is still presented, then y becomes -451 and
  // jumps to the client height - 50.
  if (s.y < -kCreditLineHeight * n) s.y = s.clientHeight - 50;
  return true;
}

void CreditsThreadProc(CreditsState& credits, int clientHeight, const std::atomic<bool>& stopped) {
  CreditScroll scroll = StartCreditScroll(clientHeight);
  if (stopped) return;
  credits.g_bCreditsPaused = false;
  SwitchCreditText(credits);
  credits.g_bCreditsPaused = false;
  for (;;) {
    if (credits.g_evStopCredits.Wait(kCreditFrameWait) || stopped) return;
    if (!credits.g_bCreditsPaused) DrawCreditsFrame(credits, scroll);
  }
}

CreditsDrawThread::~CreditsDrawThread() { Stop(); }

void CreditsDrawThread::Start(int clientHeight) {
  if (m_thread.joinable()) return;
  // A stop left raised for a thread that had already ended must not end
  // this one.
  m_credits.g_evStopCredits.Reset();
  m_stopped = false;
  m_thread = std::thread([this, clientHeight] { CreditsThreadProc(m_credits, clientHeight, m_stopped); });
  // Named, so that it shows as "credits" in ps, top and debuggers; named
  // here rather than by the thread itself, so the name is there once Start
  // returns.
  pthread_setname_np(m_thread.native_handle(), kCreditsThreadName);
}

void CreditsDrawThread::Stop() {
  if (!m_thread.joinable()) return;
  m_stopped = true;
  m_credits.g_evStopCredits.Set();
  m_thread.join();
}

bool CreditsBox::OnPaint(CreditSize outer, int clientHeight, const SurfaceFactory& makeSurface) {
  if (m_hDrawThread.Running()) return false;
  CreditsState& c = m_credits;
  if (c.g_nAboutPaints == 0 || !c.g_dcCredits) {
    c.g_sizeCredits = outer;
    std::unique_ptr<ICreditSurface> surface = makeSurface(outer);
    {
      std::lock_guard lock(c.g_mxCredits);
      c.g_dcCredits = std::move(surface);
      ClearSurface(c);
    }
    m_hDrawThread.Start(clientHeight);
    c.g_nAboutPaints = c.g_nAboutPaints == 999 ? 1000 : 1;
    return true;
  }
  if (c.g_nAboutPaints == 999) {
    m_hDrawThread.Start(clientHeight);
    c.g_nAboutPaints = 1000;
    return true;
  }
  return false;
}

void CreditsBox::OnDestroy() {
  std::unique_ptr<ICreditSurface> surface;
  if (m_hDrawThread.Running()) {
    // Joined before the mutex is taken: the thread may need it to finish a frame and could not end
    // while it was held here.
    m_hDrawThread.Stop();
    m_credits.g_nAboutPaints = 999;
    std::lock_guard lock(m_credits.g_mxCredits);
    surface = std::move(m_credits.g_dcCredits);
  }
  // The lock in the block above has already ended with that block, as one thread may not lock a
  // std::mutex twice. Clearing the flag makes the next thread's first SwitchCreditText bring up
  // the credits, not the note.
  std::lock_guard lock(m_credits.g_mxCredits);
  m_credits.g_bCreditsShown = false;
  // The surface is destroyed after the lock is let go (locals end in
  // reverse order); its thread has ended, nothing draws on it any more.
}

}  // namespace velmarind
