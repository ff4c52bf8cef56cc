// Velmarind: one copy per user; the main dialog runs modally and the process
// ends when it closes.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include "app/qt/velmarind_dlg.h"
#include "core/files.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_translation.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Message boxes are captioned with the executable's name.
  const std::filesystem::path exe = velmarind::ExecutablePath();
  QApplication::setApplicationName(QFileInfo(QString::fromStdString(exe.string())).completeBaseName());
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velmarind.png")));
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
  velmarind::CVelmarindDlg dlg(env);
  messageBoxes.SetParent(&dlg);
  dlg.OnInitDialog();
  dlg.exec();
  velmarind::SetMessageBoxes(nullptr);
  return 0;
}
