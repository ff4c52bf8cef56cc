/*
 * Reads and writes desktop settings by running the gsettings tool to its end; both methods go
 * through RunGsettings and block their caller meanwhile.
 */
#include "platform/qt/gsettings_store.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/qt/log.h"

namespace velmarind {
namespace {

constexpr int kGsettingsTimeoutMs = 5000;

// Runs gsettings; its standard output, or nothing when it failed.
std::optional<QByteArray> RunGsettings(const QStringList& args) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
  // Without the tool each call fails unlogged: Get gives nothing, Set false.
  if (tool.isEmpty()) return std::nullopt;
  QProcess process;
  process.start(tool, args);
  // False also when the tool could not be started, not only when the time is up.
  if (!process.waitForFinished(kGsettingsTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    qCWarning(lcKeys).noquote() << "gsettings did not answer:" << args.join(QLatin1Char(' '));
    return std::nullopt;
  }
  // A crash is checked apart, as the exit code means something only after a normal exit.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    qCWarning(lcKeys).noquote() << "gsettings" << args.value(0) << args.value(1) << args.value(2) << "failed:"
                                << QString::fromUtf8(process.readAllStandardError()).trimmed();
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

}  // namespace

std::optional<std::string> GsettingsStore::Get(const std::string& schema, const std::string& key) {
  const auto out =
      RunGsettings({QStringLiteral("get"), QString::fromStdString(schema), QString::fromStdString(key)});
  if (!out) return std::nullopt;
  // Only the line end goes: a string value keeps its quotes, 'abc' and not abc.
  return out->trimmed().toStdString();
}

bool GsettingsStore::Set(const std::string& schema, const std::string& key, const std::string& value) {
  return RunGsettings({QStringLiteral("set"), QString::fromStdString(schema), QString::fromStdString(key),
                       QString::fromStdString(value)})
      .has_value();
}

}  // namespace velmarind
