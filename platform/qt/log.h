// The program's log: Qt logging categories, one per part of the program.
// Warnings are on and debug messages off by default; QT_LOGGING_RULES
// switches them ("velmarind.*.debug=true", "velmarind.tray.warning=false").
// Every failure the program does not tell the user at that moment is
// logged as a warning in its category: a write that failed, a key grab the
// X server refused, a notification the server did not take, a speech
// service that is not there, a picture that cannot be read. Debug messages
// mark the few moments a maintainer asks about (the boss key's presses, the
// bubbles' road, the tray host found).
#pragma once

#include <QDebug>
#include <QLoggingCategory>
#include <filesystem>

Q_DECLARE_LOGGING_CATEGORY(lcAutostart)  // velmarind.autostart: the log-on entry
Q_DECLARE_LOGGING_CATEGORY(lcBubbles)    // velmarind.bubbles: balloons and desktop notifications
Q_DECLARE_LOGGING_CATEGORY(lcFiles)      // velmarind.files: settings, progress and word files
Q_DECLARE_LOGGING_CATEGORY(lcKeys)       // velmarind.keys: the boss key (X11 grab, portal)
Q_DECLARE_LOGGING_CATEGORY(lcSkins)      // velmarind.skins: pictures
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)     // velmarind.speech: the speech service
Q_DECLARE_LOGGING_CATEGORY(lcTray)       // velmarind.tray: the tray icon and its host

namespace velmarind {

// A file's path for a log line (its bytes as UTF-8, invalid ones replaced).
QString LogPath(const std::filesystem::path& path);
// errno as text ("Permission denied (13)").
QString LogError(int error);

// Sends the file failures of the plain logic (core/files.h's
// SetFileFailureLog) to velmarind.files. Called once at start.
void LogFileFailures();

}  // namespace velmarind
