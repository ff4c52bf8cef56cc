#include "skins/qt/skin_picture.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/files.h"
#include "platform/qt/log.h"
#include "skins/picture_format.h"
#include "skins/qt/png_scaled.h"

namespace velmarind {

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

int64_t Pixels(QSize size) { return int64_t{size.width()} * size.height(); }

// The size the JPEG decoder works at for a scaled read: the full size
// divided by the largest of 1, 2, 4 and 8 that still covers the wanted size.
QSize JpegDecodeSize(QSize full, QSize wanted) {
  int denom = 1;
  while (denom < 8 && full.width() / (denom * 2) >= wanted.width() && full.height() / (denom * 2) >= wanted.height())
    denom *= 2;
  return QSize((full.width() + denom - 1) / denom, (full.height() + denom - 1) / denom);
}
}  // namespace

bool CSkinPicture::Load(const std::filesystem::path& path, QSize cover) {
  Free();
  m_decoded = false;
  // Every picture that cannot be read is logged with why: the box the user
  // may see names neither.
  auto fail = [&path](const QString& why) {
    qCWarning(lcSkins).noquote() << "cannot read the picture" << LogPath(path) << "-" << why;
    return false;
  };
  // Only a regular file, opened without waiting on a FIFO.
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) return fail(LogError(errno));
  if (struct stat st {}; ::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    return fail(QStringLiteral("larger than any file read"));
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(file.errorString());
  }
  // A picture whose header names its decoder is read by that one alone;
  // any other is recognised by its content.
  const QByteArray head = file.peek(kPictureHeadBytes);
  const std::string_view known =
      PictureFormatOf({reinterpret_cast<const unsigned char*>(head.constData()), static_cast<size_t>(head.size())});
  QImageReader reader(&file, QByteArray(known.data(), static_cast<qsizetype>(known.size())));
  if (known.empty()) {
    reader.setDecideFormatFromContent(true);
  } else {
    reader.setAutoDetectImageFormat(false);
  }
  reader.setAutoTransform(false);
  const QSize full = reader.size();
  // A header may claim any size: never decode past the bounds.
  if (!full.isValid()) return fail(reader.errorString());
  if (Pixels(full) > kMaxDeclaredPixels) return fail(QStringLiteral("declares too many pixels"));
  const QSize wanted = CoveringSize(full, cover);
  const QByteArray format = reader.format();
  // The JPEG decoder scales while it decodes (by 1/2, 1/4 or 1/8 at most);
  // a PNG is scaled row by row here; every other read holds the whole
  // picture first.
  const bool pngRows = wanted != full && format == "png";
  const bool scaledJpeg = wanted != full && format == "jpeg";
  if (!pngRows && Pixels(scaledJpeg ? JpegDecodeSize(full, wanted) : full) > kMaxPicturePixels)
    return fail(QStringLiteral("too large to read whole"));
  m_decoded = true;
  QImage image;
  if (pngRows) {
    // Qt decodes a PNG whole before scaling it: read it row by row instead.
    if (file.seek(0)) image = ReadPngScaled(file, wanted);
    if (image.isNull()) {
      // Interlaced: only Qt's reader reads it, whole.
      if (Pixels(full) > kMaxPicturePixels) return fail(QStringLiteral("interlaced and too large to read whole"));
      file.seek(0);
      reader.setDevice(&file);
    }
  }
  if (image.isNull()) {
    // Qt's allocation limit is for the full size, which a JPEG decoded
    // scaled never holds: the bound above stands for it there.
    const int limit = QImageReader::allocationLimit();
    if (wanted != full) reader.setScaledSize(wanted);
    if (scaledJpeg) QImageReader::setAllocationLimit(0);
    image = reader.read();
    if (scaledJpeg) QImageReader::setAllocationLimit(limit);
  }
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return fail(reader.errorString());
  // A reader may decode more than its header said (a GIF frame outside its
  // screen grows the picture): the bound holds for what came out too.
  if (Pixels(image.size()) > kMaxPicturePixels) return fail(QStringLiteral("decoded larger than it declared"));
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
