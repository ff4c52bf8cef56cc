// The main window going into the notification area and coming back out of
// it: a short outline moves between the window's rectangle and the
// notification area, then the window is hidden (and so leaves the taskbar)
// or shown and brought to the front. Both calls return once the outline has
// arrived; user input waits meanwhile.
#pragma once

#include <QRect>

class QWidget;

namespace velmarind {

constexpr int kTrayAnimationMs = 220;

// The notification area in Qt screen coordinates (see NotifyAreaRectNow).
QRect NotifyAreaQRect();

// Moves an outline from one screen rectangle to another over
// kTrayAnimationMs milliseconds; returns when it has arrived.
void PlayTrayAnimation(const QRect& from, const QRect& to);

// Outline from the window to the notification area, then the window is
// hidden. Its modal run, if any, goes on: the window is hidden through its
// native window, which does not end QDialog::exec.
void AnimateToTray(QWidget* window);
// Outline from the notification area to the place the window had, then the
// window is shown, raised, activated and painted at once.
void AnimateFromTray(QWidget* window);

}  // namespace velmarind
