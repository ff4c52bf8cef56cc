// Waiting in window tests for what the event loop does later: the tray
// outline's arrival and its continuation.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "tray/qt/tray_animation.h"

namespace velmarind::testing {

// Runs the event loop until the animator's outline has arrived (at most 5 s).
inline bool WaitForTrayAnimation(const TrayAnimator& animator) {
  QElapsedTimer waited;
  waited.start();
  while (animator.Running() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return !animator.Running();
}

}  // namespace velmarind::testing
