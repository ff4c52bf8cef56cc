#include "platform/qt/app_icon.h"

#include <QFile>

namespace velmarind {

namespace {

// The picture and, when there is one, its @2x twin, whatever the scale of
// the screen the program starts on.
void AddWithTwin(QIcon& icon, const QString& path) {
  icon.addFile(path);
  const qsizetype dot = path.lastIndexOf(u'.');
  const QString twin = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
  if (QFile::exists(twin)) icon.addFile(twin);
}

}  // namespace

QIcon AppIcon() {
  // Read once: the application, the dialog and the tray share its pictures.
  // Never destroyed, so that no picture outlives the application's display.
  static const QIcon* const icon = [] {
    auto* made = new QIcon;
    AddWithTwin(*made, QStringLiteral(":/icons/velmarind16.png"));
    AddWithTwin(*made, QStringLiteral(":/icons/velmarind22.png"));
    AddWithTwin(*made, QStringLiteral(":/icons/velmarind.png"));
    return made;
  }();
  return *icon;
}

QIcon ButtonPicture(int number) {
  QIcon icon;
  AddWithTwin(icon, QStringLiteral(":/bitmaps/%1.bmp").arg(number));
  return icon;
}

}  // namespace velmarind
