// Starting the main dialog in a window test as the program starts it: the
// first half, the show, and the second half from the event loop after the
// first expose.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/qt/start_up.h"
#include "app/qt/velmarind_dlg.h"

namespace velmarind::testing {

// Starts dlg and runs the event loop until its start-up is complete (at
// most 5 s); whether the tray icon was added. False also when the start-up
// did not complete.
inline bool StartDialog(CVelmarindDlg& dlg) {
  StartUp(dlg);
  QElapsedTimer waited;
  waited.start();
  while (!dlg.StartUpComplete() && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return dlg.StartUpComplete() && dlg.IconAddedAtStartUp();
}

}  // namespace velmarind::testing
