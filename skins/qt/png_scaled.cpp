/*
 * Shrinks a PNG by averaging blocks of pixels while libpng delivers it one row at a time.
 * ReadPngScaled assigns every source pixel to one target pixel, adds its channels to running sums,
 * and writes a target row once the last source row belonging to it is in. Only one source row and
 * one row of sums are held beside the result. Failures in libpng or in the read callback return
 * through the setjmp point and give a null image.
 */
#include "skins/qt/png_scaled.h"

#include <QIODevice>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace velmarind {

namespace {

void ReadFromDevice(png_structp png, png_bytep data, png_size_t length) {
  auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
  const qint64 n = device->read(reinterpret_cast<char*>(data), static_cast<qint64>(length));
  // png_error does not return: it jumps to the setjmp in ReadPngScaled.
  if (n != static_cast<qint64>(length)) png_error(png, "short read");
}

void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

QImage ReadPngScaled(QIODevice& device, QSize target) {
  // Everything with a destructor lives before setjmp: libpng's error path
  // jumps back here and must not skip one.
  QImage out;
  std::vector<uint8_t> row;
  std::vector<uint32_t> sums;     // per target pixel of the current target row: R, G, B, A
  std::vector<uint32_t> counts;   // source pixels summed per target pixel
  std::vector<uint32_t> column;   // target column of every source column

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {};
  }
  // Entered only after a png_error; rows already finished are dropped with out.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &device, ReadFromDevice);
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const int tw = target.width();
  const int th = target.height();
  // One side may keep its size: 800x600 to 800x300 is scaled, 800x600 to 800x600 is refused.
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || tw <= 0 || th <= 0 ||
      static_cast<uint32_t>(tw) > width || static_cast<uint32_t>(th) > height ||
      (static_cast<uint32_t>(tw) == width && static_cast<uint32_t>(th) == height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  // Every kind of PNG becomes 8-bit RGBA rows.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Has to follow the transformations above, so that the row size checked next is the converted
  // one; the 4 * x indexing below relies on it.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row layout");

  out = QImage(tw, th, QImage::Format_RGBA8888);
  if (out.isNull()) png_error(png, "no memory");
  row.resize(static_cast<size_t>(width) * 4);
  sums.assign(static_cast<size_t>(tw) * 4, 0);
  counts.assign(static_cast<size_t>(tw), 0);
  column.resize(width);
  // Width 5 to tw 2 gives columns 0, 0, 0, 1, 1. The 64-bit product cannot overflow.
  for (uint32_t x = 0; x < width; ++x) column[x] = static_cast<uint32_t>(uint64_t{x} * static_cast<uint64_t>(tw) / width);

  int currentRow = 0;
  for (uint32_t y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    const int ty = static_cast<int>(uint64_t{y} * static_cast<uint64_t>(th) / height);
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t* s = &sums[4 * column[x]];
      const uint8_t* p = &row[4 * x];
      s[0] += p[0];
      s[1] += p[1];
      s[2] += p[2];
      s[3] += p[3];
      ++counts[column[x]];
    }
    // Height 5 to th 2: at y = 2 the next row maps to 1 instead of 0, so target row 0 is written.
    const bool rowEnds = y + 1 == height || static_cast<int>(uint64_t{y + 1} * static_cast<uint64_t>(th) / height) != ty;
    if (!rowEnds) continue;
    uint8_t* line = out.scanLine(ty);
    for (int tx = 0; tx < tw; ++tx) {
      const uint32_t n = counts[static_cast<size_t>(tx)] ? counts[static_cast<size_t>(tx)] : 1;
      const size_t at = 4 * static_cast<size_t>(tx);
      // The division rounds down: 255 and 254 average to 254.
      for (size_t c = 0; c < 4; ++c) line[at + c] = static_cast<uint8_t>(sums[at + c] / n);
    }
    std::fill(sums.begin(), sums.end(), 0u);
    std::fill(counts.begin(), counts.end(), 0u);
    currentRow = ty + 1;
  }
  (void)currentRow;
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

}  // namespace velmarind
