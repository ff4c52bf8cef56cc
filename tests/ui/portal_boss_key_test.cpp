// The boss key through a global-shortcuts portal on a private bus: the
// tests' stand-in portal (tests/e2e/global_shortcuts_portal.py, version 1,
// which lists what it bound in this run only; it binds, or answers as KDE
// Plasma 5.27's backend does, or as a user who says no) and what earlier
// binds came to, as the settings file would keep it.
#include "platform/qt/portal_boss_key.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>

#include "support/test_support.h"

namespace velmarind {
namespace {

// A private bus with the stand-in portal on it, for one test case.
class PortalBus {
 public:
  // binds: how the portal answers BindShortcuts (bind, empty, refuse).
  explicit PortalBus(const char* binds) {
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) return;
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_portal.setProcessEnvironment(env);
    m_portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's own Python, which has the dbus module.
    m_portal.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(VELMARIND_SOURCE_DIR "/tests/e2e/global_shortcuts_portal.py"), LogPath(),
                    QString::fromLatin1(binds)});
    static int connections = 0;
    m_name = QStringLiteral("portal-test-%1").arg(++connections);
    QDBusConnection bus = Connection();
    QElapsedTimer waited;
    waited.start();
    while (bus.isConnected() && waited.elapsed() < 10000 &&
           !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    m_ready = bus.isConnected() &&
              bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  ~PortalBus() {
    if (!m_name.isEmpty()) QDBusConnection::disconnectFromBus(m_name);
    for (QProcess* p : {&m_portal, &m_bus}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(3000);
    }
  }
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;

  bool Ready() const { return m_ready; }
  QDBusConnection Connection() const { return QDBusConnection::connectToBus(m_address, m_name); }
  // The portal's calls in order, from its log: "CreateSession ListShortcuts ...".
  std::string Calls() const {
    QFile log(LogPath());
    std::string calls;
    if (!log.open(QIODevice::ReadOnly)) return calls;
    const QString marker = QStringLiteral("\"call\": \"");
    while (!log.atEnd()) {
      const QString line = QString::fromUtf8(log.readLine());
      const qsizetype at = line.indexOf(marker);
      if (at < 0) continue;
      const qsizetype from = at + marker.size();
      if (!calls.empty()) calls += ' ';
      calls += line.mid(from, line.indexOf(QLatin1Char('"'), from) - from).toStdString();
    }
    return calls;
  }

 private:
  QString LogPath() const { return m_dir.filePath(QStringLiteral("portal.jsonl")); }

  QTemporaryDir m_dir;
  QProcess m_bus;
  QProcess m_portal;
  QString m_address;
  QString m_name;
  bool m_ready = false;
};

TEST(PortalBossKeyTest, BindsUnlessABindOnThisDesktopCameToNothingBefore) {
  if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) GTEST_SKIP() << "no dbus-daemon";
  testing::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "TestDesk");
  struct Case {
    const char* what;
    const char* portal;      // how the portal answers a bind
    std::string remembered;  // what the settings file holds
    bool binds;              // BindShortcuts is called
    bool bound;              // the key counts as bound
    std::string kept;        // what the settings file holds afterwards
  };
  const Case cases[] = {
      {"first start", "bind", "", true, true, "TestDesk/1/bound"},
      {"first start, an empty answer", "empty", "", true, false, "TestDesk/1/empty"},
      {"first start, the user says no", "refuse", "", true, false, "TestDesk/1/empty"},
      {"an empty bind here before", "empty", "sway/1/bound;TestDesk/1/empty", false, false,
       "sway/1/bound;TestDesk/1/empty"},
      {"an empty bind here before, a portal that binds", "bind", "TestDesk/1/empty", false, false,
       "TestDesk/1/empty"},
      {"bound here before, now not listed", "bind", "TestDesk/1/bound", true, true, "TestDesk/1/bound"},
      {"bound here before, now an empty answer", "empty", "TestDesk/1/bound", true, false, "TestDesk/1/empty"},
      {"an empty bind on another desktop", "bind", "Other/1/empty", true, true, "Other/1/empty;TestDesk/1/bound"},
      {"an empty bind under another portal version", "bind", "TestDesk/0/empty", true, true, "TestDesk/1/bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PortalBus bus(c.portal);
    ASSERT_TRUE(bus.Ready()) << "the stand-in portal did not start";
    std::string stored = c.remembered;
    PortalBindMemory memory{[&stored] { return stored; },
                            [&stored](const std::string& line) {
                              stored = line;
                              return true;
                            },
                            "remove it"};
    int bound = 0;
    int notBound = 0;
    {
      PortalBossKey key([] {}, [&bound] { ++bound; }, [&notBound] { ++notBound; }, memory, bus.Connection());
      key.Start();
      QElapsedTimer waited;
      waited.start();
      while (bound + notBound == 0 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      }
      // Room for a call that must not come.
      waited.restart();
      while (waited.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      EXPECT_EQ(key.Bound(), c.bound);
    }
    EXPECT_EQ(bound, c.bound ? 1 : 0);
    EXPECT_EQ(notBound, c.bound ? 0 : 1);
    EXPECT_EQ(bus.Calls(),
              c.binds ? "CreateSession ListShortcuts BindShortcuts Close" : "CreateSession ListShortcuts Close");
    EXPECT_EQ(stored, c.kept);
  }
}

}  // namespace
}  // namespace velmarind
