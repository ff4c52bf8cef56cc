// Velmarind: one copy per user. The main dialog shows, and the program runs
// in the application's event loop until the dialog ends (Exit, or the end of
// the session); nothing runs after that. The command line is read first:
// help, the version and requests to the running copy touch no file and no
// display.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <system_error>

#include "app/command_line.h"
#include "app/level_setup.h"
#include "app/qt/start_up.h"
#include "app/qt/velmarind_dlg.h"
#include "core/codec.h"
#include "core/files.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/log.h"
#include "platform/qt/qt_desktop.h"
#include "platform/program_folder.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_translation.h"
#include "platform/signal_pipe.h"

namespace {

constexpr char kLockName[] = "Velmarind1";

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

// Answers what the command line asks for without starting the program:
// the exit status, or nothing when the program is to start.
std::optional<int> AnswerCommandLine(const velmarind::CommandLine& line) {
  using velmarind::CommandAction;
  using velmarind::InstanceLock;
  switch (line.action) {
    case CommandAction::Help:
      std::fputs(velmarind::UsageText().c_str(), stdout);
      return 0;
    case CommandAction::Version:
      std::fputs(velmarind::VersionText().c_str(), stdout);
      return 0;
    case CommandAction::UsageError:
      std::fprintf(stderr, "velmarind: %s\n\n%s", line.error.c_str(), velmarind::UsageText().c_str());
      return 2;
    case CommandAction::Toggle:
    case CommandAction::Show:
      switch (InstanceLock::SendRequest(kLockName, velmarind::RequestFor(line.action))) {
        case InstanceLock::RequestOutcome::Done: return 0;
        case InstanceLock::RequestOutcome::Refused:
          std::fputs("velmarind: the running copy did not answer\n", stderr);
          return 1;
        case InstanceLock::RequestOutcome::NoCopy:
          if (line.action == CommandAction::Show) return std::nullopt;  // starts, and so shows
          std::fputs("velmarind: no running copy to toggle; start velmarind first\n", stderr);
          return 1;
      }
      return 1;
    case CommandAction::Run:
      return std::nullopt;
  }
  return std::nullopt;
}

// Chooses the window system before Qt does, so that a session without a
// display gets one line and an exit status instead of Qt's abort. False
// when there is none to run on.
bool ChooseWindowSystem(const velmarind::CommandLine& line) {
  const velmarind::DisplayChoice choice = velmarind::ChooseDisplay(Env, line.platform);
  if (!choice.error.empty()) {
    std::fprintf(stderr, "%s\n", choice.error.c_str());
    return false;
  }
  if (!choice.platform.empty()) ::setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
  if (choice.probeX11 && !velmarind::CanOpenX11Display()) {
    std::fprintf(stderr, "%s\n", velmarind::X11DisplayError(Env("DISPLAY").value_or("")).c_str());
    return false;
  }
  return true;
}

// The application's names, icon and translation, and the log of failed
// writes; the executable's path.
std::filesystem::path SetUpApplication() {
  // Every failed write of a file is logged (velmarind.files).
  velmarind::LogFileFailures();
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
  return exe;
}

// The program folder: beside the executable when its dat/ is writable, else
// the user's own folder, filled from the shipped data at the first start and
// brought newer shipped word lists and levels at later ones (update gets
// what came). A failure here leaves the program running on whatever the
// folder holds.
velmarind::ProgramFolder PrepareFolder(const std::filesystem::path& exe, velmarind::IMessageBox& boxes,
                                       velmarind::ShippedUpdate& update) {
  velmarind::ProgramFolder folder = velmarind::ChooseProgramFolder(exe);
  std::error_code ec;
  const bool firstStart = folder.PerUser() && !std::filesystem::exists(folder.DatFile("Velmarind.ini"), ec);
  if (!velmarind::UpdateFromShipped(folder, &update)) {
    qCWarning(lcFiles).noquote() << "the program folder" << velmarind::LogPath(folder.root)
                                 << "was not fully prepared from the shipped data";
  }
  // A portable copy that cannot keep its progress beside it says once, at
  // the start that fills the user's own folder, where the progress goes.
  if (firstStart && velmarind::ReplacesReadOnlyPortable(folder, exe)) {
    boxes.Show(velmarind::MovedProgressNotice(folder), u"", velmarind::MessageIcon::Information,
               velmarind::MessageButtons::Ok);
  }
  return folder;
}

// The end of the session: a termination signal (read from signalFd), the
// session manager; and the program ends with the dialog. The notifier of
// the signals, which must live as long as the event loop runs.
std::unique_ptr<QSocketNotifier> EndWithTheSession(QApplication& app, velmarind::CVelmarindDlg& dlg, int signalFd) {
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
  QObject::connect(&dlg, &QDialog::finished, &app, [] { QCoreApplication::exit(0); });
  return signalNotifier;
}

// The requests of later starts (velmarind --toggle and --show), answered
// while the event loop runs; the notifier that reads them.
std::unique_ptr<QSocketNotifier> AnswerLaterStarts(velmarind::InstanceLock& lock, velmarind::CVelmarindDlg& dlg) {
  // Served as they arrive, never waited for: a peer that says nothing
  // cannot hold the window up.
  if (lock.RequestFd() < 0) return nullptr;
  auto requestNotifier = std::make_unique<QSocketNotifier>(lock.RequestFd(), QSocketNotifier::Read);
  QObject::connect(requestNotifier.get(), &QSocketNotifier::activated, &dlg, [&dlg, &lock] {
    lock.AnswerRequest([&dlg](std::string_view request) {
      if (request == velmarind::RequestFor(velmarind::CommandAction::Toggle)) {
        dlg.OnHotKey();
      } else if (request == velmarind::RequestFor(velmarind::CommandAction::Show)) {
        dlg.OnShowRequest();
      } else {
        return false;
      }
      return true;
    });
  });
  return requestNotifier;
}

// What this start updated, said once, over the dialog, and on stderr.
void TellShippedUpdate(const velmarind::ShippedUpdate& update, velmarind::CVelmarindDlg& dlg,
                       velmarind::IMessageBox& boxes) {
  const velmarind::Text notice = velmarind::ShippedUpdateNotice(update);
  if (notice.empty()) return;
  std::fprintf(stderr, "velmarind: %s\n", velmarind::ToUtf8(notice).c_str());
  QTimer::singleShot(0, &dlg, [&boxes, notice] {
    boxes.Show(notice, u"词表更新", velmarind::MessageIcon::Information, velmarind::MessageButtons::Ok);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const velmarind::CommandLine commandLine =
      velmarind::ParseCommandLine(std::span<const char* const>(argv, static_cast<size_t>(argc)));
  if (const std::optional<int> status = AnswerCommandLine(commandLine)) return *status;
  if (!ChooseWindowSystem(commandLine)) return 1;

  // Log-out, Ctrl+C and a closed terminal are read by the event loop, which
  // stores the settings before the program ends.
  const int signalFd = velmarind::SignalPipe::Install({SIGTERM, SIGINT, SIGHUP});

  QApplication app(argc, argv);
  const std::filesystem::path exe = SetUpApplication();
  velmarind::QtMessageBox messageBoxes;

  // The lock is held until the process ends, however it ends.
  velmarind::InstanceLock lock;
  if (!lock.Acquire(kLockName)) {
    messageBoxes.Show(u"Tobrelun(Velmarind)已经运行啦!\n\t--Quenmarl", u"", velmarind::MessageIcon::Warning,
                      velmarind::MessageButtons::Ok);
    return 0;
  }
  if (!lock.Held()) {
    qCWarning(lcFiles) << "no private folder of this user could be trusted to hold the single-instance lock;"
                          " running without it";
  }

  velmarind::AppEnvironment env;
  env.executable = exe;
  env.messageBoxes = &messageBoxes;
  velmarind::ShippedUpdate update;
  env.folder = PrepareFolder(exe, messageBoxes, update);
  velmarind::CVelmarindDlg dlg(env);
  messageBoxes.SetParent(&dlg);
  const std::unique_ptr<QSocketNotifier> signalNotifier = EndWithTheSession(app, dlg, signalFd);
  const std::unique_ptr<QSocketNotifier> requestNotifier = AnswerLaterStarts(lock, dlg);

  // What the dialog shows is read before it shows; the rest of the
  // start-up (the tray icon and its questions on the session bus, the boss
  // key, run at log-on) waits until the dialog is on the screen and painted.
  velmarind::StartUp(dlg);
  TellShippedUpdate(update, dlg, messageBoxes);
  app.exec();
  return 0;
}
