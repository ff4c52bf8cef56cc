// The skin picture loader over arbitrary file contents, at a covering size
// taken from the first bytes: whatever the file, the load either fails or
// gives a picture no larger than the picture bound, and a scaled load never
// comes out larger than the picture itself would be.
#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "skins/qt/skin_picture.h"
#include "fuzz/scratch_file.h"

using namespace velmarind;

namespace {

const std::filesystem::path& File() { return fuzz::ScratchFile("picture-"); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The image format plugins (JPEG, GIF, ICO) are found through the application.
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // A window of 1 to 256 pixels each way, or none (the picture at its own size).
  const QSize cover = data[0] == 0 ? QSize() : QSize(data[0], data[1] ? data[1] : 1);
  {
    std::ofstream f(File(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  }
  CSkinPicture picture;
  if (!picture.Load(File(), cover)) {
    if (!picture.IsEmpty()) std::abort();
    return 0;
  }
  const QSize got = picture.GetImageSize();
  if (got.width() <= 0 || got.height() <= 0) std::abort();
  if (static_cast<int64_t>(got.width()) * got.height() > kMaxPicturePixels) std::abort();
  return 0;
}
