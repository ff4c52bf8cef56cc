#include "skins/qt/skin_picture.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <atomic>

namespace velmarind {

namespace {
std::atomic<int> g_nDecodes{0};
}

int CSkinPicture::DecodeCount() { return g_nDecodes.load(); }

bool CSkinPicture::Load(const QString& path) {
  Free();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  ++g_nDecodes;
  QImage image = reader.read();
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return false;
  m_pPicture = std::move(image);
  return true;
}

QSize CSkinPicture::GetImageSize() const { return IsEmpty() ? QSize(0, 0) : m_pPicture.size(); }

bool CSkinPicture::Render(QPainter& painter, const QRect& rc) const {
  if (IsEmpty()) return true;
  QRect target = rc;
  if (target.x() == 0 && target.y() == 0 && target.width() == 0 && target.height() == 0)
    target = QRect(QPoint(0, 0), GetImageSize());
  painter.drawImage(target, m_pPicture);
  return true;
}

}  // namespace velmarind
