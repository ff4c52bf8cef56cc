// The row-by-row PNG scaler over arbitrary bytes at a target size taken from
// the first bytes: it gives either nothing (the caller then uses Qt's
// reader) or a picture of exactly the target size, and never reads outside
// the rows it was given.
#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "skins/qt/png_scaled.h"

using namespace velmarind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const QSize target(data[0] % 64, data[1] % 64);
  QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
  QBuffer device(&bytes);
  if (!device.open(QIODevice::ReadOnly)) std::abort();
  const QImage image = ReadPngScaled(device, target);
  if (!image.isNull() && image.size() != target) std::abort();
  return 0;
}
