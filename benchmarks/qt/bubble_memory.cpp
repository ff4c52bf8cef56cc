// Memory that bubbles and tray animations leave behind: the main dialog
// with the desktop's real tray icon (QSystemTrayIcon, run on an X display
// with a tray host, see bubble_memory.sh) shows bubbles tick after tick
// through the program's own path (CVelmarindDlg::OnTimer: the bubble cycle,
// CSystemTray, QtTrayShell and the desktop's balloon), and plays the
// outline animation into the tray and back. The timer itself is left out,
// as the program never ticks faster than once a second: the ticks come one
// after another instead, with the event loop run between them, so that each
// balloon is shown and the one before it taken away.
//
// Prints the resident memory (VmRSS) and the heap in use (mallinfo2) after
// a warm-up (the font's glyphs and the style's pictures are cached by then)
// and after the measured bubbles and animations, and what each costs.
//   bubble_memory [--warmup N] [--bubbles N] [--animations N]
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/qt/start_up.h"
#include "app/qt/velmarind_dlg.h"
#include "core/codec.h"
#include "platform/message_box.h"
#include "tray/qt/tray_animation.h"
#include "tray/tray_shell.h"

namespace {

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
  }
  return -1;
}

struct Sample {
  long rssKb;
  long heapKb;
};

Sample Measure() {
  // Whatever the event loop still has to do (balloons closed, windows
  // destroyed later) is done before the look.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  malloc_trim(0);
  return {StatusKb("VmRSS:"), static_cast<long>(mallinfo2().uordblks / 1024)};
}

void RunEvents(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  } while (t.elapsed() < ms);
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A level of n entries as the program reads it (UTF-16LE with a BOM).
std::string WordFile(int n) {
  std::u16string text;
  for (int i = 1; i <= n; ++i) {
    const std::string line = std::to_string(i) + "\tword" + std::to_string(i) + "\t/wɜːd/\t词语" +
                             std::to_string(i) + "\tn.\n";
    text += velmarind::FromUtf8(line);
  }
  std::string bytes("\xff\xfe");
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

class QuietBoxes final : public velmarind::IMessageBox {
 public:
  velmarind::MessageAnswer Show(velmarind::TextView, velmarind::TextView, velmarind::MessageIcon,
                                velmarind::MessageButtons) override {
    return velmarind::MessageAnswer::Ok;
  }
};

void Print(const char* what, const Sample& before, const Sample& after, long count) {
  const long rss = after.rssKb - before.rssKb, heap = after.heapKb - before.heapKb;
  std::printf("%-11s %7ld: RSS %+7ld kB (%+.1f B each), heap %+7ld kB (%+.1f B each)\n", what, count, rss,
              count ? static_cast<double>(rss) * 1024.0 / static_cast<double>(count) : 0.0, heap,
              count ? static_cast<double>(heap) * 1024.0 / static_cast<double>(count) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  long warmup = 300, bubbles = 10000, animations = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const long v = std::stol(argv[i + 1]);
    if (opt == "--warmup") warmup = v;
    else if (opt == "--bubbles") bubbles = v;
    else if (opt == "--animations") animations = v;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QuietBoxes boxes;

  char tmpl[] = "/tmp/velmarind-bubble-memory.XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  WriteFile(dir / "dat/Velmarind.ini",
            "[Setting]\nTime1=1\nTime2=1\nMaxWord=100\nAutoRun=0\nFlag1=31\nFlag2=30\nCurWord=1\n"
            "[Word]\nCount=1\nWA1=英语\nWB1=w.txt\n");
  WriteFile(dir / "dat/w.txt", WordFile(500));

  int rc = 0;
  {
    velmarind::AppEnvironment env;
    env.executable = dir / "velmarind";
    env.folder.root = dir;
    env.enableBossKey = false;
    env.messageBoxes = &boxes;
    velmarind::CVelmarindDlg dlg(env);
    // Started as the program starts it: the second half after the first
    // expose.
    velmarind::StartUp(dlg);
    QElapsedTimer waited;
    waited.start();
    while (!dlg.StartUpComplete() && waited.elapsed() < 5000) RunEvents(20);
    if (!dlg.IconAddedAtStartUp()) {
      std::fprintf(stderr, "no tray icon: is a tray host running?\n");
      rc = 1;
    } else {
      RunEvents(300);
      // Into the tray, as Start does; the timer is stopped, the ticks come
      // from here.
      dlg.OnOK();
      RunEvents(500);
      dlg.StopTimer1();
      auto tick = [&] {
        dlg.OnTimer();
        dlg.StopTimer1();  // the cycle re-arms it when the two times differ
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      };
      const QRect from(300, 200, 400, 300), to(980, 740, 40, 20);
      auto animate = [&] {
        dlg.Animator().Play(from, to);
        RunEvents(20);  // a few of its frames
        dlg.Animator().Finish();
      };
      for (long i = 0; i < warmup; ++i) tick();
      for (long i = 0; i < warmup / 10; ++i) animate();
      const Sample start = Measure();
      for (long i = 0; i < bubbles; ++i) tick();
      const Sample afterBubbles = Measure();
      for (long i = 0; i < animations; ++i) animate();
      const Sample afterAnimations = Measure();
      std::printf("after warm-up: RSS %ld kB, heap %ld kB (platform %s)\n", start.rssKb, start.heapKb,
                  qPrintable(QGuiApplication::platformName()));
      Print("bubbles", start, afterBubbles, bubbles);
      Print("animations", afterBubbles, afterAnimations, animations);
    }
    dlg.OnDestroy();
  }
  std::filesystem::remove_all(dir);
  return rc;
}
