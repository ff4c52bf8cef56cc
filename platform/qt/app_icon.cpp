#include "platform/qt/app_icon.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

namespace velmarind {

namespace {

// One of the program's own pictures, read by the decoder its name says. Left
// to guess, Qt loads every image plugin there is (GIF, ICO, JPEG and its
// library) only to ask each whether it reads a PNG or a BMP; the pictures
// are read before the first window shows, so that would delay it.
QPixmap OwnPicture(const QString& path, qreal scale) {
  QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
  reader.setAutoDetectImageFormat(false);
  QPixmap picture = QPixmap::fromImage(reader.read());
  picture.setDevicePixelRatio(scale);
  return picture;
}

// The picture and, when there is one, its @2x twin, whatever the scale of
// the screen the program starts on.
void AddWithTwin(QIcon& icon, const QString& path) {
  icon.addPixmap(OwnPicture(path, 1.0));
  const qsizetype dot = path.lastIndexOf(u'.');
  const QString twin = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
  if (QFile::exists(twin)) icon.addPixmap(OwnPicture(twin, 2.0));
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
