// The floor of the start-up benchmark (benchmarks/startup.sh): a bare Qt
// dialog of the main dialog's size with a few controls and a tray icon,
// shown at once, and nothing else. What the program takes beyond this is
// its own start-up.
//   bare_dialog [--shown <resources folder>] [width height]
// With --shown it also shows what the program's first frame must show: the
// dialog's Chinese font and texts, the five button pictures (with their @2x
// versions) and the application's icon on the window and in the tray, read
// from the source tree's resources folder. The difference between the two
// floors is the price of that content; what the program takes beyond the
// second is the price of its own work.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

namespace {

// Read the cheapest way, by the decoder the name says (Qt would otherwise
// load each image plugin to ask whether it reads the file).
QPixmap Picture(const QString& path, const char* format, qreal scale) {
  QImageReader reader(path, format);
  reader.setAutoDetectImageFormat(false);
  QPixmap picture = QPixmap::fromImage(reader.read());
  picture.setDevicePixelRatio(scale);
  return picture;
}

QIcon PictureWithDouble(const QString& path) {
  QIcon icon;
  icon.addPixmap(Picture(path + QStringLiteral(".bmp"), "bmp", 1.0));
  icon.addPixmap(Picture(path + QStringLiteral("@2x.bmp"), "bmp", 2.0));
  return icon;
}

QIcon AppIconFrom(const QString& icons) {
  QIcon icon;
  for (const char* size : {"16", "22", "32"}) {
    const QString name = icons + QStringLiteral("/velmarind") + QLatin1String(size);
    icon.addPixmap(Picture(name + QStringLiteral(".png"), "png", 1.0));
    icon.addPixmap(Picture(name + QStringLiteral("@2x.png"), "png", 2.0));
  }
  return icon;
}

void AddShownContent(QDialog& dialog, QVBoxLayout& layout, const QString& resources, QSystemTrayIcon& tray) {
  QFont font(QStringLiteral("WenQuanYi Micro Hei"), 9);
  font.setStyleHint(QFont::SansSerif);
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Noto Sans CJK JP")});
  dialog.setFont(font);
  auto* level = new QComboBox;
  level->addItem(QStringLiteral("N5 初级"));
  layout.addWidget(level);
  layout.addWidget(new QLabel(QStringLiteral("加油哇!只要每天抽点时间,很快就会把单词背完!!")));
  layout.addWidget(new QLabel(QStringLiteral("按下老板键Shift+~ (Esc下面那个键)隐藏\n再按下,显示界面")));
  const struct {
    const char16_t* text;
    const char* picture;
  } buttons[] = {{u"开始", "start"}, {u"打字", "type"}, {u"关于", "about"}, {u"退出", "exit"}, {u"重背掌握单词", "relearn"}};
  for (const auto& b : buttons) {
    auto* button = new QPushButton(QString::fromUtf16(b.text));
    button->setIcon(PictureWithDouble(resources + QStringLiteral("/bitmaps/") + QLatin1String(b.picture)));
    layout.addWidget(button);
  }
  const QIcon app = AppIconFrom(resources + QStringLiteral("/icons"));
  dialog.setWindowIcon(app);
  tray.setIcon(app);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int arg = 1;
  QString shown;
  if (argc > 2 && std::strcmp(argv[1], "--shown") == 0) {
    shown = QString::fromLocal8Bit(argv[2]);
    arg = 3;
  }
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("bare_dialog"));
  const int width = argc > arg + 1 ? std::atoi(argv[arg]) : 356;
  const int height = argc > arg + 1 ? std::atoi(argv[arg + 1]) : 353;
  dialog.setFixedSize(width, height);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLineEdit(QStringLiteral("5")));
  layout->addWidget(new QCheckBox(QStringLiteral("Two parts")));
  layout->addWidget(new QCheckBox(QStringLiteral("Run at log-on")));
  QSystemTrayIcon icon;
  if (shown.isEmpty()) {
    layout->addWidget(new QPushButton(QStringLiteral("Start")));
    layout->addWidget(new QPushButton(QStringLiteral("Exit")));
    QPixmap picture(22, 22);
    picture.fill(QColor(0x5b, 0x2b, 0xb0));
    icon.setIcon(QIcon(picture));
  } else {
    AddShownContent(dialog, *layout, shown, icon);
  }
  icon.show();
  dialog.show();
  return app.exec();
}
