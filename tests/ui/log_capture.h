// Catches what the program logs while a test runs: a Qt message handler of
// its own for the capture's life, and the log's filter rules set back to
// the defaults afterwards.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <vector>

namespace velmarind::testing {

struct LogLine {
  QString category;
  QtMsgType type;
  QString text;
};

class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    m_previous = qInstallMessageHandler(&Catch);
  }
  ~LogCapture() {
    qInstallMessageHandler(m_previous);
    QLoggingCategory::setFilterRules(QString());
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The texts logged in category (every velmarind.* one when it is
  // "velmarind.*") with this type.
  std::vector<QString> Texts(const QString& category, QtMsgType type) const {
    std::vector<QString> out;
    const bool any = category == QLatin1String("velmarind.*");
    for (const LogLine& line : Lines()) {
      const bool ours = any ? line.category.startsWith(QLatin1String("velmarind.")) : line.category == category;
      if (ours && line.type == type) out.push_back(line.text);
    }
    return out;
  }
  void Clear() { Lines().clear(); }

 private:
  static std::vector<LogLine>& Lines() {
    static std::vector<LogLine> lines;
    return lines;
  }
  static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    Lines().push_back({QString::fromLatin1(context.category ? context.category : ""), type, text});
  }

  QtMessageHandler m_previous = nullptr;
};

}  // namespace velmarind::testing
