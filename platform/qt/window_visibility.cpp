/*
 * Hides and shows top-level windows through their native window where one exists.
 */
#include "platform/qt/window_visibility.h"

#include <QWidget>
#include <QWindow>

namespace velmarind {

void HideKeepingModalRun(QWidget* window) {
  if (!window) return;
  if (QWindow* handle = window->windowHandle(); handle && window->isWindow())
    handle->hide();
  else
    window->hide();
}

void ShowAfterHide(QWidget* window) {
  if (!window) return;
  if (QWindow* handle = window->windowHandle(); handle && window->isWindow() && !handle->isVisible())
    handle->show();
  // Covers a window hidden as a widget; after a native hide the widget still counts as visible.
  window->show();
}

}  // namespace velmarind
