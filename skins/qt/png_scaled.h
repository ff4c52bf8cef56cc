// Reading a large PNG picture straight at a smaller size: row by row, each
// source row averaged into the target, so the picture is never held at its
// full size (Qt's own PNG reader decodes the whole picture first).
#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

namespace velmarind {

// The PNG on device (from its current position) scaled down to target by
// averaging. A null image when the data is no PNG, the target is not smaller
// than the picture, or the picture is interlaced (its rows come in passes):
// the caller then uses Qt's reader.
QImage ReadPngScaled(QIODevice& device, QSize target);

}  // namespace velmarind
