// Velmarind: one copy per user. The main dialog shows, and the program runs
// in the application's event loop until the dialog ends (Exit, or the end of
// the session); nothing runs after that.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/level_setup.h"
#include "app/qt/velmarind_dlg.h"
#include "core/codec.h"
#include "core/files.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/qt/app_icon.h"
#include "platform/program_folder.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_translation.h"
#include "platform/signal_pipe.h"

int main(int argc, char** argv) {
  // Log-out, Ctrl+C and a closed terminal are read by the event loop, which
  // stores the settings before the program ends.
  const int signalFd = velmarind::SignalPipe::Install({SIGTERM, SIGINT, SIGHUP});

  QApplication app(argc, argv);
  // Message boxes are captioned with the executable's name.
  const std::filesystem::path exe = velmarind::ExecutablePath();
  QApplication::setApplicationName(QFileInfo(QString::fromStdString(exe.string())).completeBaseName());
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(velmarind::AppIcon());
  // The menu entry's name: docks and task bars match the window to it
  // (and to its icon) through this and the WM_CLASS it gives.
  QGuiApplication::setDesktopFileName(QStringLiteral("velmarind"));
  // Qt's own texts (standard buttons, the edits' menu) in Chinese too.
  velmarind::InstallQtTranslation();

  velmarind::QtMessageBox messageBoxes;
  velmarind::SetMessageBoxes(&messageBoxes);

  // The lock is held until the process ends, however it ends.
  velmarind::InstanceLock lock;
  if (!lock.Acquire("Velmarind1")) {
    messageBoxes.Show(u"Tobrelun(Velmarind)已经运行啦!\n\t--Quenmarl", u"", velmarind::MessageIcon::Warning,
                      velmarind::MessageButtons::Ok);
    return 0;
  }

  velmarind::AppEnvironment env;
  env.executable = exe;
  // Beside the executable when its dat/ is writable, else the user's own
  // folder, filled from the shipped data at the first start. A failure here
  // leaves the program running on whatever the folder holds.
  env.folder = velmarind::ChooseProgramFolder(exe);
  std::error_code ec;
  const bool firstStart = env.folder.PerUser() && !std::filesystem::exists(env.folder.DatFile("Velmarind.ini"), ec);
  // Later starts bring newer shipped word lists and levels into it.
  velmarind::ShippedUpdate update;
  velmarind::UpdateFromShipped(env.folder, &update);
  // A portable copy that cannot keep its progress beside it says once, at
  // the start that fills the user's own folder, where the progress goes.
  if (firstStart && velmarind::ReplacesReadOnlyPortable(env.folder, exe)) {
    messageBoxes.Show(velmarind::MovedProgressNotice(env.folder), u"", velmarind::MessageIcon::Information,
                      velmarind::MessageButtons::Ok);
  }
  velmarind::CVelmarindDlg dlg(env);
  messageBoxes.SetParent(&dlg);

  // The end of the session: a termination signal, or the session manager.
  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (signalFd >= 0) {
    signalNotifier = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &dlg, [&dlg] {
      if (velmarind::SignalPipe::Next() != 0) dlg.OnEndSession();
    });
  }
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &dlg,
                   [&dlg](QSessionManager&) { dlg.OnCommitData(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &dlg, [&dlg] { dlg.OnEndSession(); });
  // The program ends with the dialog.
  QObject::connect(&dlg, &QDialog::finished, &app, [] { QCoreApplication::exit(0); });

  dlg.OnInitDialog();
  dlg.ShowCentred();
  // What this start updated, said once, over the dialog.
  if (const velmarind::Text notice = velmarind::ShippedUpdateNotice(update); !notice.empty()) {
    std::fprintf(stderr, "velmarind: %s\n", velmarind::ToUtf8(notice).c_str());
    QTimer::singleShot(0, &dlg, [&messageBoxes, notice] {
      messageBoxes.Show(notice, u"词表更新", velmarind::MessageIcon::Information, velmarind::MessageButtons::Ok);
    });
  }
  app.exec();
  velmarind::SetMessageBoxes(nullptr);
  return 0;
}
