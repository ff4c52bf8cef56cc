#include "skins/qt/skin_picture.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/files.h"
#include "skins/qt/png_scaled.h"

namespace velmarind {

namespace {
std::atomic<int> g_nDecodes{0};
}

int CSkinPicture::DecodeCount() { return g_nDecodes.load(); }

namespace {
QSize CoveringSize(QSize picture, QSize cover) {
  if (!cover.isValid() || cover.isEmpty() || !picture.isValid() || picture.isEmpty()) return picture;
  if (picture.width() <= cover.width() && picture.height() <= cover.height()) return picture;
  const double scale = std::max(static_cast<double>(cover.width()) / picture.width(),
                                static_cast<double>(cover.height()) / picture.height());
  if (scale >= 1.0) return picture;
  return QSize(std::max(1, static_cast<int>(std::ceil(picture.width() * scale))),
               std::max(1, static_cast<int>(std::ceil(picture.height() * scale))));
}
}  // namespace

bool CSkinPicture::Load(const std::filesystem::path& path, QSize cover) {
  Free();
  // Only a regular file, opened without waiting on a FIFO.
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) return false;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  const QSize full = reader.size();
  const QSize wanted = CoveringSize(full, cover);
  ++g_nDecodes;
  QImage image;
  if (wanted != full && reader.format() == "png") {
    // Qt decodes a PNG whole before scaling it: read it row by row instead.
    if (file.seek(0)) image = ReadPngScaled(file, wanted);
    if (image.isNull()) {
      file.seek(0);
      reader.setDevice(&file);
    }
  }
  if (image.isNull()) {
    // The JPEG decoder scales while it decodes, so Qt's limit on the full
    // size does not apply to it; every other decoder keeps that limit.
    const int limit = QImageReader::allocationLimit();
    const bool scaledDecode = wanted != full && reader.format() == "jpeg";
    if (wanted != full) reader.setScaledSize(wanted);
    if (scaledDecode) QImageReader::setAllocationLimit(0);
    image = reader.read();
    if (scaledDecode) QImageReader::setAllocationLimit(limit);
  }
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
