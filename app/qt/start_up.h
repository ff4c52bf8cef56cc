// The main dialog's start-up as the program runs it: what the dialog shows
// is read before it shows, the rest (the tray icon and its questions on the
// session bus, the boss key, run at log-on) waits until the dialog is on
// the screen and painted. main and the window tests start the dialog
// through this one function, so no test starts it in another order.
#pragma once

#include <functional>

class QWidget;

namespace velmarind {

class CVelmarindDlg;

// Runs then() once, from the event loop, after the window's first expose
// (and so after its first paint), or after kFirstExposeWaitMs when no
// expose comes (a window manager that keeps the window unmapped).
inline constexpr int kFirstExposeWaitMs = 2000;
void AfterFirstExpose(QWidget& widget, std::function<void()> then);

// PrepareFirstShow, ShowCentred, then CompleteStartUp after the first
// expose; returns at once (the second half runs from the event loop).
void StartUp(CVelmarindDlg& dlg);

}  // namespace velmarind
