// A picture read from a file, for the window skins. Reads whatever
// QImageReader reads, decided by the file's content: at least BMP, JPEG, GIF
// (first frame), ICO and PNG. Windows metafiles (WMF, EMF) are not read.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <filesystem>

class QPainter;

namespace velmarind {

// The most pixels a picture may hold in memory once read: 16 MB, far above
// what a window shows. A picture read whole (no covering size, or a format
// that is not scaled while it is read) must not be larger.
inline constexpr int64_t kMaxPicturePixels = int64_t{2048} * 2048;
// The most pixels a picture may declare at all, read scaled or not: a PNG is
// scaled row by row and a JPEG while it is decoded, but each pixel still
// costs time on the window's thread.
inline constexpr int64_t kMaxDeclaredPixels = int64_t{8192} * 8192;

class CSkinPicture {
 public:
  // Releases any picture held, then reads the file. False when it cannot be
  // opened, is not a regular file, is not a picture the reader knows, or is
  // larger than the bounds above allow. The
  // path goes to the file system byte for byte (names need not be UTF-8).
  // With a valid `cover` size, a picture larger than it in either direction
  // is decoded scaled down (aspect kept) to the smallest size that still
  // covers it, so a camera photo costs about the window's size, never its own.
  bool Load(const std::filesystem::path& path, QSize cover = QSize());
  bool Load(const QString& path) { return Load(std::filesystem::path(path.toStdString())); }
  // Width and height in pixels; 0 x 0 while empty.
  QSize GetImageSize() const;
  // Draws the whole picture scaled into rc; an all-zero rc means at (0, 0)
  // at the picture's own size. True (nothing drawn while empty).
  bool Render(QPainter& painter, const QRect& rc = QRect()) const;
  void Free() { m_pPicture = QImage(); }
  bool IsEmpty() const { return m_pPicture.isNull(); }

  // The last Load went as far as decoding the file (rather than refusing
  // it from its header or failing to open it).
  bool Decoded() const { return m_decoded; }

 private:
  QImage m_pPicture;
  bool m_decoded = false;
};

}  // namespace velmarind
