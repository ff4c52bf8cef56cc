/*
 * Defines the logging categories and turns paths, errno values and reported file failures into
 * text for them.
 */
#include "platform/qt/log.h"

#include <cstring>

#include "core/files.h"

Q_LOGGING_CATEGORY(lcAutostart, "velmarind.autostart", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBubbles, "velmarind.bubbles", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "velmarind.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcKeys, "velmarind.keys", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSkins, "velmarind.skins", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSpeech, "velmarind.speech", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTray, "velmarind.tray", QtWarningMsg)

namespace velmarind {

QString LogPath(const std::filesystem::path& path) { return QString::fromStdString(path.native()); }

// strerror's text comes in the locale's encoding, hence fromLocal8Bit.
QString LogError(int error) {
  return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}

void LogFileFailures() {
  // The lambda captures nothing, so it depends on no object that could be gone when a failure is
  // reported. Any action other than kWrite is logged as a removal.
  SetFileFailureLog([](FileAction action, const std::filesystem::path& path, int error) {
    const char* what = action == FileAction::kWrite ? "cannot write" : "cannot remove";
    qCWarning(lcFiles).noquote() << what << LogPath(path) << "-" << LogError(error);
  });
}

}  // namespace velmarind
