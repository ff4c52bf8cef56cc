// A picture read from a file, for the window skins. Reads whatever
// QImageReader reads, decided by the file's content: at least BMP, JPEG, GIF
// (first frame), ICO and PNG. Windows metafiles (WMF, EMF) are not read.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace velmarind {

class CSkinPicture {
 public:
  // Releases any picture held, then reads the file. False when it cannot be
  // opened or is not a picture the reader knows.
  bool Load(const QString& path);
  // Width and height in pixels; 0 x 0 while empty.
  QSize GetImageSize() const;
  // Draws the whole picture scaled into rc; an all-zero rc means at (0, 0)
  // at the picture's own size. True (nothing drawn while empty).
  bool Render(QPainter& painter, const QRect& rc = QRect()) const;
  void Free() { m_pPicture = QImage(); }
  bool IsEmpty() const { return m_pPicture.isNull(); }
  const QImage& Image() const { return m_pPicture; }

  // How many files every CSkinPicture of the program has decoded so far.
  static int DecodeCount();

 private:
  QImage m_pPicture;
};

}  // namespace velmarind
