// Entry point of the window tests: one QApplication for the whole run
// (QT_QPA_PLATFORM=offscreen is set by CTest).
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // No session bus: a desktop's D-Bus tray would change the tray's road.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmarind-tests-bus");
  QApplication app(argc, argv);
  // As the program does: failed writes go to the log.
  velmarind::LogFileFailures();
  return RUN_ALL_TESTS();
}
