// A picture read from a file, for the window skins. Reads whatever
// QImageReader reads, decided by the file's content: at least BMP, JPEG, GIF
// (first frame), ICO and PNG. Windows metafiles (WMF, EMF) are not read.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <filesystem>

class QPainter;

namespace velmarind {

class CSkinPicture {
 public:
  // Releases any picture held, then reads the file. False when it cannot be
  // opened, is not a regular file or is not a picture the reader knows. The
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

  // How many files every CSkinPicture of the program has decoded so far.
  static int DecodeCount();

 private:
  QImage m_pPicture;
};

}  // namespace velmarind
