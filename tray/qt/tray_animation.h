// The main window going into the notification area and coming back out of
// it: a short outline moves between the window's rectangle and the
// notification area, then the window is hidden (and so leaves the taskbar)
// or shown and brought to the front.
//
// The outline is driven by the program's own event loop: the calls start it
// and return at once, and what has to follow the animation is handed over as
// a continuation that runs when the outline has arrived. Nothing here runs a
// nested event loop, so no timer of the program can fire "inside" a call.
#pragma once

#include <QObject>
#include <QRect>
#include <QVariantAnimation>
#include <functional>
#include <memory>

#include "tray/notify_area.h"

class QWidget;

namespace velmarind {

constexpr int kTrayAnimationMs = 220;

// The notification area in Qt screen coordinates (see NotifyAreaRectNow).
QRect NotifyAreaQRect(bool iconWithoutTrayWindow);

class TrayOutline;

// The outline of a window that owns a tray icon, and its continuation. One
// outline plays at a time: starting another first finishes the running one
// at once, its continuation included, so continuations run in the order
// their animations were started. The owner (the main dialog) holds it and
// hands it to AnimateToTray and AnimateFromTray.
class TrayAnimator : public QObject {
 public:
  // notifyArea: where the notification area is now, read at each animation
  // (by default NotifyAreaRectNow for an icon on a tray window).
  explicit TrayAnimator(std::function<Rect()> notifyArea = {});
  // An outline still in flight is deleted with the animator, without its
  // continuation; after the application object has gone it is left alone.
  ~TrayAnimator() override;
  TrayAnimator(const TrayAnimator&) = delete;
  TrayAnimator& operator=(const TrayAnimator&) = delete;

  // Moves an outline from one screen rectangle to another over
  // kTrayAnimationMs milliseconds, then calls done from the event loop.
  void Play(const QRect& from, const QRect& to, std::function<void()> done = {});
  // True while an outline is on its way.
  bool Running() const { return m_running; }
  // Ends the running outline at once and runs its continuation.
  void Finish();
  // The notification area in Qt screen coordinates, read now.
  QRect NotifyArea() const;

 private:
  std::function<Rect()> m_notifyArea;
  QVariantAnimation m_anim;
  std::unique_ptr<TrayOutline> m_outline;
  std::function<void()> m_done;
  bool m_running = false;
};

// Outline from the window to the notification area, then the window is
// hidden and done runs (done is the window's: it runs only if the window
// still lives when the outline arrives or is ended). The window's place is kept for AnimateFromTray.
void AnimateToTray(TrayAnimator& animator, QWidget* window, std::function<void()> done = {});
// Outline from the notification area to the place the window had, then the
// window is shown where it was, no longer minimised, raised, activated and
// painted at once; then done runs.
void AnimateFromTray(TrayAnimator& animator, QWidget* window, std::function<void()> done = {});

}  // namespace velmarind
