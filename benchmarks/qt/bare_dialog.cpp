// The floor of the start-up benchmark (benchmarks/startup.sh): a bare Qt
// dialog of the main dialog's size with a few controls and a tray icon,
// shown at once, and nothing else. What the program takes beyond this is
// its own start-up.
//   bare_dialog [width height]
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("bare_dialog"));
  const int width = argc > 2 ? std::atoi(argv[1]) : 356;
  const int height = argc > 2 ? std::atoi(argv[2]) : 353;
  dialog.setFixedSize(width, height);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLineEdit(QStringLiteral("5")));
  layout->addWidget(new QCheckBox(QStringLiteral("Two parts")));
  layout->addWidget(new QCheckBox(QStringLiteral("Run at log-on")));
  layout->addWidget(new QPushButton(QStringLiteral("Start")));
  layout->addWidget(new QPushButton(QStringLiteral("Exit")));
  QPixmap picture(22, 22);
  picture.fill(QColor(0x5b, 0x2b, 0xb0));
  QSystemTrayIcon icon{QIcon(picture)};
  icon.show();
  dialog.show();
  return app.exec();
}
