// Window skins: backgrounds composed once from the picture folders, the
// picture error, and the marks with black left out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/fake_message_box.h"
#include "skins/qt/skin_background.h"
#include "skins/qt/skin_picture.h"
#include "typing/qt/typing_skin.h"
#include "skins/skin_choice.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteBytes;

// A window that paints its skin, like the main dialog does.
class SkinnedWindow : public QWidget {
 public:
  // With a mark folder, the marks are loaded from it as well.
  SkinnedWindow(SkinServices services, const fs::path& folder, const fs::path& markFolder = {})
      : skin(services, folder.native(), !markFolder.empty(), markFolder) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(10, 20, 30));
    setPalette(pal);
    resize(100, 50);
  }
  SkinBackground skin;
  int paints = 0;
  bool lastResult = true;
  QRegion lastRegion;
  bool skinOff = false;  // paints leave the skin alone (waiting for the window to show)
  int skippedPaints = 0;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    if (skinOff) {
      ++skippedPaints;
      return;
    }
    ++paints;
    lastRegion = e->region();
    lastResult = skin.Paint(p, this);
  }
};

// A grey PNG of any size written row by row, so the test never holds it.
void WriteGreyPng(const fs::path& path, uint32_t width, uint32_t height) {
  std::ofstream out(path, std::ios::binary);
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const char* type, const std::string& data) {
    const std::string body = std::string(type, 4) + data;
    out << be32(static_cast<uint32_t>(data.size())) << body
        << be32(static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
  };
  out << std::string("\x89PNG\r\n\x1a\n", 8);
  chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5));  // 8-bit grey
  z_stream z{};
  deflateInit(&z, 9);
  std::string row(width + 1, '\x80');
  row[0] = 0;  // no filter
  std::string buf(1 << 16, '\0');
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      const size_t n = buf.size() - z.avail_out;
      if (n > 0) chunk("IDAT", buf.substr(0, n));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IEND", "");
}

// 30 x 20, each pixel its own colour, so a tile's placement shows.
QImage Pattern() {
  QImage img(30, 20, QImage::Format_RGB32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) img.setPixel(x, y, qRgb(x * 8, y * 12, 200));
  return img;
}

void Save(const QImage& img, const fs::path& path, const char* format) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  ASSERT_TRUE(img.save(QString::fromStdString(path.string()), format));
}

void ProcessEvents() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class SkinWindowTest : public ::testing::Test {
 protected:
  // A path inside the test's folder.
  fs::path In(const fs::path& relative) const { return tmp.path() / relative; }
  // The run's failed pictures and the boxes, as the main dialog hands them
  // to each skin.
  SkinServices Services() { return {failures, boxes}; }
  TempDir tmp;
  PictureFailures failures;
  FakeMessageBox boxes;
};

TEST_F(SkinWindowTest, TiledFromTopLeftCutAtEdgesAndDecodedOnce) {
  Save(Pattern(), In("typepic/pattern.bmp"), "BMP");
  SkinnedWindow w(Services(), In("typepic"));
  QImage shot = w.grab().toImage();
  for (int i = 0; i < 4; ++i) shot = w.grab().toImage();
  EXPECT_EQ(w.paints, 5);
  EXPECT_EQ(w.skin.Decodes(), 1);
  EXPECT_TRUE(w.skin.PicturesLoaded());
  EXPECT_EQ(w.skin.PictureSize(), QSize(30, 20));
  ASSERT_EQ(w.skin.Background().size(), QSize(100, 50));
  const QImage pattern = Pattern();
  // (x, y) of the window shows pattern pixel (x % 30, y % 20), also in the
  // cut tiles of the last column (90..99) and row (40..49).
  for (QPoint pt : {QPoint(0, 0), QPoint(29, 19), QPoint(30, 0), QPoint(65, 27), QPoint(99, 49),
                    QPoint(90, 40)})
    EXPECT_EQ(shot.pixel(pt), pattern.pixel(pt.x() % 30, pt.y() % 20)) << pt.x() << "," << pt.y();
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SkinWindowTest, ComposedAtTheFirstSizeAndKeptAfterAResize) {
  Save(Pattern(), In("bkpic/p.png"), "PNG");
  SkinnedWindow w(Services(), In("bkpic"));
  w.grab();
  w.resize(200, 120);
  QImage shot = w.grab().toImage();
  EXPECT_EQ(w.skin.Decodes(), 1);  // the first paint's, none since
  EXPECT_EQ(w.skin.Background().size(), QSize(100, 50));
  EXPECT_EQ(shot.pixel(150, 100), qRgb(10, 20, 30));  // beyond it: the window's own colour
}

TEST_F(SkinWindowTest, OnlySystemFilesAndAFolderLeavePlainBackgroundWithoutMessage) {
  WriteBytes(In("bkpic/Thumbs.db"), "x");
  WriteBytes(In("bkpic/desktop.ini"), "[x]");
  fs::create_directories(In("bkpic/more"));
  SkinnedWindow w(Services(), In("bkpic"));
  QImage shot = w.grab().toImage();
  ProcessEvents();
  EXPECT_TRUE(w.lastResult);
  EXPECT_TRUE(w.skin.PicturesLoaded());
  EXPECT_TRUE(w.skin.Background().isNull());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(shot.pixel(50, 25), qRgb(10, 20, 30));
}

TEST_F(SkinWindowTest, NotAPictureShowsTheMessageOnceAfterThePaintAndIsLeftOut) {
  WriteBytes(In("bkpic/words.txt"), "this is not a picture");
  SkinnedWindow w(Services(), In("bkpic"));
  w.grab();
  EXPECT_FALSE(w.lastResult);
  EXPECT_FALSE(w.skin.PicturesLoaded());
  EXPECT_TRUE(boxes.shown.empty());  // not from inside the paint
  w.grab();                          // paints before the box: no second choice
  ProcessEvents();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Text(u"读图片出错!\n---Quenmarl"));
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::Ok);

  // After OK the bad file is no candidate any more: the plain background,
  // and no message after every OK.
  for (int i = 0; i < 3; ++i) {
    const QImage shot = w.grab().toImage();
    ProcessEvents();
    EXPECT_TRUE(w.lastResult);
    EXPECT_EQ(shot.pixel(50, 25), qRgb(10, 20, 30));
  }
  EXPECT_TRUE(w.skin.PicturesLoaded());
  EXPECT_EQ(boxes.shown.size(), 1u);

  // A window made later in the run (the next drill) leaves it out as well
  // and finds the good picture added meanwhile.
  Save(Pattern(), In("bkpic/good.gif"), "PNG");  // named .gif, read by its content
  SkinnedWindow again(Services(), In("bkpic"));
  QImage shot = again.grab().toImage();
  ProcessEvents();
  EXPECT_TRUE(again.lastResult);
  EXPECT_EQ(again.skin.PicturePath(), In("bkpic") / "good.gif");
  EXPECT_EQ(shot.pixel(31, 1), Pattern().pixel(1, 1));
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(SkinWindowTest, BadOrSpecialFilesNeverLockTheWindow) {
  // folder contents -> messages shown, and whether a picture ends up shown
  struct Case {
    const char* name;
    std::function<void()> make;
    size_t messages;  // at most: once per bad file
    bool picture;
  } cases[] = {
      {"zero-byte file", [this] { WriteBytes(In("bkpic/empty.jpg"), ""); }, 1, false},
      {"text named .jpg", [this] { WriteBytes(In("bkpic/notes.jpg"), "plain text"); }, 1, false},
      {"half-downloaded PNG",
       [this] { WriteBytes(In("bkpic/half.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)); }, 1, false},
      {"FIFO", [this] { ASSERT_EQ(::mkfifo(In("bkpic/pipe.jpg").c_str(), 0644), 0); }, 0, false},
      {"two bad, one good",
       [this] {
         WriteBytes(In("bkpic/a.jpg"), "");
         WriteBytes(In("bkpic/b.bmp"), "BM junk");
         Save(Pattern(), In("bkpic/c.png"), "PNG");
       },
       2, true},
      {"a name in GBK bytes",
       [this] { Save(Pattern(), In("bkpic") / std::string("\xB1\xB3\xBE\xB0.png"), "PNG"); }, 0, true},
  };
  ::alarm(120);  // a FIFO opened for reading would hang here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureFailures caseFailures;  // each case a run of its own
    fs::remove_all(In("bkpic"));
    fs::create_directories(In("bkpic"));
    c.make();
    boxes.shown.clear();
    SkinnedWindow w({caseFailures, boxes}, In("bkpic"));
    // Paint and let the boxes show, as often as it takes; every bad file
    // is reported at most once.
    for (int i = 0; i < 10 && !w.skin.PicturesLoaded(); ++i) {
      w.grab();
      ProcessEvents();
    }
    EXPECT_TRUE(w.skin.PicturesLoaded());
    // Where a good picture may be chosen first, fewer bad ones are tried.
    if (c.picture) {
      EXPECT_LE(boxes.shown.size(), c.messages);
    } else {
      EXPECT_EQ(boxes.shown.size(), c.messages);
    }
    EXPECT_EQ(!w.skin.Background().isNull(), c.picture);
    if (c.picture) {
      EXPECT_EQ(w.grab().toImage().pixel(31, 1), Pattern().pixel(1, 1));
    }
  }
  ::alarm(0);
}

TEST_F(SkinWindowTest, TheWholeWindowIsRepaintedOnceABackgroundIsComposed) {
  WriteBytes(In("bkpic/bad.jpg"), "");
  SkinnedWindow w(Services(), In("bkpic"));
  w.skinOff = true;
  w.show();
  for (int i = 0; i < 100 && w.skippedPaints == 0; ++i) ProcessEvents();
  ASSERT_GT(w.skippedPaints, 0);
  w.skinOff = false;
  w.repaint(QRect(0, 0, 10, 10));  // only a corner, at once: the bad choice
  ASSERT_EQ(w.paints, 1);
  ASSERT_FALSE(w.skin.PicturesLoaded());
  // A good picture turns up while the box is still to come; after OK the
  // window chooses again and repaints all of itself, not only what happens
  // to be covered by the box.
  fs::remove(In("bkpic/bad.jpg"));
  Save(Pattern(), In("bkpic/good.png"), "PNG");
  for (int i = 0; i < 50 && !w.skin.PicturesLoaded(); ++i) ProcessEvents();
  ASSERT_EQ(boxes.shown.size(), 1u);
  ASSERT_TRUE(w.skin.PicturesLoaded());
  EXPECT_EQ(w.skin.PicturePath(), In("bkpic") / "good.png");
  ProcessEvents();
  EXPECT_EQ(w.lastRegion, QRegion(w.rect()));
  EXPECT_EQ(w.grab().toImage().pixel(31, 1), Pattern().pixel(1, 1));
}

TEST_F(SkinWindowTest, APartialFirstPaintThatComposesAsksForTheRest) {
  Save(Pattern(), In("bkpic/good.png"), "PNG");
  SkinnedWindow w(Services(), In("bkpic"));
  w.skinOff = true;
  w.show();
  for (int i = 0; i < 100 && w.skippedPaints == 0; ++i) ProcessEvents();
  ASSERT_GT(w.skippedPaints, 0);
  ProcessEvents();
  w.skinOff = false;
  w.repaint(QRect(0, 0, 10, 10));
  ASSERT_EQ(w.paints, 1);
  ASSERT_TRUE(w.skin.PicturesLoaded());
  EXPECT_EQ(w.lastRegion, QRegion(0, 0, 10, 10));
  for (int i = 0; i < 100 && w.paints == 1; ++i) ProcessEvents();
  EXPECT_EQ(w.paints, 2);
  EXPECT_EQ(w.lastRegion, QRegion(w.rect()));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SkinWindowTest, HugePicturesAreDecodedOnlyAtTheSizeTheWindowNeeds) {
  // picture size -> the size it is decoded at for a 100 x 50 window
  struct Case {
    const char* name;
    QSize picture;
    QSize decoded;
  } cases[] = {
      {"8000 x 8000, refused by Qt's default limit when decoded whole", {8000, 8000}, {100, 100}},
      {"wide panorama", {6000, 400}, {750, 50}},
      {"smaller than the window: tiled at its own size", {30, 20}, {30, 20}},
      {"one side larger", {300, 20}, {300, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureFailures caseFailures;  // each case a run of its own
    fs::remove_all(In("bkpic"));
    fs::create_directories(In("bkpic"));
    WriteGreyPng(In("bkpic/p.png"), static_cast<uint32_t>(c.picture.width()),
                 static_cast<uint32_t>(c.picture.height()));
    SkinnedWindow w({caseFailures, boxes}, In("bkpic"));
    const QImage shot = w.grab().toImage();
    ProcessEvents();
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_TRUE(w.skin.PicturesLoaded());
    EXPECT_EQ(w.skin.PictureSize(), c.decoded);
    EXPECT_EQ(w.skin.Background().size(), QSize(100, 50));
    EXPECT_EQ(qGray(shot.pixel(99, 49)), 0x80);  // covered up to the corner
  }
}

// The first bytes of a picture whose header claims a size its data never
// fills: what a reader allocates or loops over comes from the header alone.
std::string PngClaiming(uint32_t width, uint32_t height, bool interlaced) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string out("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    const std::string body = std::string(type, 4) + data;
    out += be32(static_cast<uint32_t>(data.size())) + body +
           be32(static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                              static_cast<uInt>(body.size()))));
  };
  chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x00\x00\x00", 4) + std::string(1, interlaced ? 1 : 0));
  const std::string zeros(4096, '\0');
  std::string packed(compressBound(static_cast<uLong>(zeros.size())), '\0');
  uLongf n = static_cast<uLongf>(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(zeros.data()),
           static_cast<uLong>(zeros.size()));
  chunk("IDAT", packed.substr(0, n));
  chunk("IEND", "");
  return out;
}

// A real JPEG of Qt's with its frame header made to claim width x height.
std::string JpegClaiming(uint16_t width, uint16_t height) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(qRgb(90, 90, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "JPEG");
  std::string out(bytes.constData(), static_cast<size_t>(bytes.size()));
  const size_t sof = out.find("\xFF\xC0");
  if (sof == std::string::npos || sof + 9 > out.size()) return {};
  out[sof + 5] = static_cast<char>(height >> 8);
  out[sof + 6] = static_cast<char>(height & 0xFF);
  out[sof + 7] = static_cast<char>(width >> 8);
  out[sof + 8] = static_cast<char>(width & 0xFF);
  return out;
}

// A BMP header for width x height 24-bit pixels with only the first rows there.
std::string BmpClaiming(int32_t width, int32_t height) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  const uint32_t data = rowBytes * static_cast<uint32_t>(height);
  std::string out = "BM" + le(54 + data, 4) + le(0, 4) + le(54, 4);
  out += le(40, 4) + le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) + le(1, 2) + le(24, 2) +
         le(0, 4) + le(data, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
  out += std::string(static_cast<size_t>(rowBytes) * 64, '\x40');
  return out;
}

TEST_F(SkinWindowTest, PicturesBeyondThePixelBoundAreRefusedBeforeAnyDecode) {
  // Each claims more than a window could need; read, each would hold
  // hundreds of megabytes or keep the window's thread busy for seconds.
  struct Case {
    const char* name;
    std::string bytes;
    QSize cover;
    int decodes;  // tried before the refusal: an interlaced PNG's header is read by the row reader
  } cases[] = {
      {"JPEG claiming 65000 x 65000, scaled while decoded", JpegClaiming(65000, 65000), {100, 50}, 0},
      {"JPEG claiming 9000 x 9000, decoded at 1/8", JpegClaiming(9000, 9000), {100, 50}, 0},
      {"JPEG claiming 4000 x 4000 at its own size", JpegClaiming(4000, 4000), {}, 0},
      {"PNG claiming 30000 x 30000, read row by row", PngClaiming(30000, 30000, false), {100, 50}, 0},
      {"interlaced PNG claiming 6000 x 6000, read whole", PngClaiming(6000, 6000, true), {100, 50}, 1},
      {"BMP claiming 6000 x 4000, read whole", BmpClaiming(6000, 4000), {100, 50}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    WriteBytes(In("pics/claims"), c.bytes);
    CSkinPicture pic;
    EXPECT_FALSE(pic.Load(In("pics/claims"), c.cover));
    EXPECT_TRUE(pic.IsEmpty());
    EXPECT_EQ(pic.Decoded() ? 1 : 0, c.decodes);  // refused from the header
  }

  // A GIF whose frame lies far outside the screen its header declares: the
  // reader grows the picture to hold the frame, past what the header said,
  // so the bound holds for what was decoded too.
  {
    const char bytes[] =
        "\x47\x49\x46\x38\x39\x61\x42\x00\x00\xff\x00\x00\x00\x2c\x00\x51\x00\x00\x40\x00\x2c\x00\x82\x00\x00\x01"
        "\x00\x01\x00\x44\x00\x00\x00\x00\x51\x00\x00\x40\x00\x2c\x00\x82\x00\x00\x01\x00\x01\x00\x44\x01\x00\x3b";
    WriteBytes(In("pics/frame.gif"), std::string(bytes, sizeof bytes - 1));
    CSkinPicture gif;
    if (gif.Load(In("pics/frame.gif"), QSize(64, 48))) {
      const QSize got = gif.GetImageSize();
      EXPECT_LE(int64_t{got.width()} * got.height(), kMaxPicturePixels);
    }
  }

  // Within the bounds the same kinds still load: a camera-sized JPEG scaled
  // while decoded, and a picture at its own size up to the bound.
  WriteBytes(In("pics/photo.jpg"), JpegClaiming(6000, 4000));
  CSkinPicture photo;
  EXPECT_TRUE(photo.Load(In("pics/photo.jpg"), QSize(100, 50)));
  EXPECT_EQ(photo.GetImageSize(), QSize(100, 67));
  Save(QImage(2048, 2048, QImage::Format_RGB32), In("pics/bound.bmp"), "BMP");
  CSkinPicture bound;
  EXPECT_TRUE(bound.Load(In("pics/bound.bmp")));

  // In a window the refusal is the bad picture's message, once.
  WriteBytes(In("bkpic/huge.jpg"), JpegClaiming(65000, 65000));
  SkinnedWindow w(Services(), In("bkpic"));
  w.grab();
  ProcessEvents();
  w.grab();
  ProcessEvents();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Text(u"读图片出错!\n---Quenmarl"));
}

TEST_F(SkinWindowTest, ReadsTheCommonFormats) {
  fs::create_directories(In("pics"));
  for (const char* fmt : {"BMP", "JPEG", "PNG", "ICO"}) {
    SCOPED_TRACE(fmt);
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    fs::path path = In("pics") / (std::string("p.") + fmt);
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), fmt));
    CSkinPicture pic;
    ASSERT_TRUE(pic.Load(QString::fromStdString(path.string())));
    EXPECT_EQ(pic.GetImageSize(), QSize(16, 12));
  }
  {
    // Qt writes no GIF: a 1 x 1 GIF by hand.
    static const unsigned char kGif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    WriteBytes(In("pics/p.gif"), std::string(reinterpret_cast<const char*>(kGif), sizeof kGif));
    CSkinPicture pic;
    ASSERT_TRUE(pic.Load(In("pics/p.gif")));
    EXPECT_EQ(pic.GetImageSize(), QSize(1, 1));
  }
  CSkinPicture pic;
  EXPECT_FALSE(pic.Load(In("pics/missing.bmp")));
  EXPECT_EQ(pic.GetImageSize(), QSize(0, 0));
  WriteBytes(In("pics/empty.bmp"), "");
  EXPECT_FALSE(pic.Load(In("pics/empty.bmp")));
}

TEST_F(SkinWindowTest, RenderScalesIntoTheRectangleOrDrawsAtOwnSize) {
  Save(Pattern(), In("p.bmp"), "BMP");
  CSkinPicture pic;
  ASSERT_TRUE(pic.Load(In("p.bmp")));
  QImage canvas(90, 60, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    pic.Render(p);
    pic.Render(p, QRect(30, 20, 60, 40));
  }
  EXPECT_EQ(canvas.pixel(29, 19), Pattern().pixel(29, 19));
  EXPECT_EQ(canvas.pixel(30, 20), Pattern().pixel(0, 0));
  EXPECT_EQ(canvas.pixel(88, 58), Pattern().pixel(29, 19));
  pic.Free();
  EXPECT_TRUE(pic.IsEmpty());
}

// Marks: right is a BMP on black, wrong a PNG whose corner is transparent.
void SaveMarks(const fs::path& kpic, bool withRight) {
  QImage right(8, 6, QImage::Format_RGB32);
  right.fill(Qt::black);
  right.setPixel(2, 2, qRgb(0, 200, 0));
  right.setPixel(3, 2, qRgb(1, 0, 0));  // nearly black: stays
  if (withRight) Save(right, kpic / "right.bmp", "BMP");
  QImage wrong(10, 7, QImage::Format_ARGB32);
  wrong.fill(Qt::black);
  wrong.setPixel(0, 0, qRgba(0, 0, 0, 0));
  wrong.setPixel(1, 0, qRgba(255, 255, 255, 0));  // transparent white
  wrong.setPixel(4, 4, qRgb(220, 0, 0));
  Save(wrong, kpic / "wrong.png", "PNG");
  fs::rename(kpic / "wrong.png", kpic / "wrong.bmp");  // the name the window asks for
}

TEST_F(SkinWindowTest, MarksLeaveBlackAndTransparentPartsOut) {
  Save(Pattern(), In("typepic/p.bmp"), "BMP");
  SaveMarks(In("kpic"), true);
  SkinnedWindow w(Services(), In("typepic"), In("kpic"));
  w.grab();
  w.grab();
  EXPECT_TRUE(w.lastResult);
  EXPECT_EQ(w.skin.Decodes(), 3);  // background and two marks, once
  EXPECT_EQ(w.skin.MarkSize(1), QSize(8, 6));
  EXPECT_EQ(w.skin.MarkSize(2), QSize(10, 7));
  EXPECT_EQ(w.skin.MarkSize(3), QSize(0, 0));

  QImage canvas(40, 30, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    w.skin.PaintMark(p, QPoint(5, 5), 1);
    w.skin.PaintMark(p, QPoint(20, 10), 2);
    w.skin.PaintMark(p, QPoint(0, 0), 0);
  }
  EXPECT_EQ(canvas.pixel(7, 7), qRgb(0, 200, 0));
  EXPECT_EQ(canvas.pixel(8, 7), qRgb(1, 0, 0));
  EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255));   // black left out
  EXPECT_EQ(canvas.pixel(12, 10), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(24, 14), qRgb(220, 0, 0));
  EXPECT_EQ(canvas.pixel(20, 10), qRgb(255, 255, 255));  // transparent stays out
  EXPECT_EQ(canvas.pixel(21, 10), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(29, 16), qRgb(255, 255, 255));
}

TEST_F(SkinWindowTest, MissingRightMarkMeansNoMarksAndNoMessage) {
  Save(Pattern(), In("typepic/p.bmp"), "BMP");
  SaveMarks(In("kpic"), false);
  SkinnedWindow w(Services(), In("typepic"), In("kpic"));
  w.grab();
  EXPECT_FALSE(w.lastResult);
  EXPECT_EQ(w.skin.Decodes(), 1);  // the wrong mark is not tried
  EXPECT_TRUE(w.skin.MarkImage(1).isNull());
  EXPECT_TRUE(w.skin.MarkImage(2).isNull());
  QImage shot = w.grab().toImage();  // not tried again; the background shows
  EXPECT_TRUE(w.lastResult);
  EXPECT_EQ(w.skin.Decodes(), 1);
  EXPECT_EQ(shot.pixel(1, 1), Pattern().pixel(1, 1));
  ProcessEvents();
  EXPECT_TRUE(boxes.shown.empty());
}

class TypeSkinWindow : public QWidget {
 public:
  TypeSkinWindow(SkinServices services, const fs::path& typepic, const fs::path& kpic)
      : skin(services, typepic, kpic) {
    resize(120, 90);
  }
  CTypeSkin skin;
  TypePaintState state;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    skin.Paint(p, *this, state);
  }
};

// An installed copy hands the skin the shipped folders by their full paths;
// nothing is read from the current directory then.
TEST_F(SkinWindowTest, TypeSkinReadsTheFoldersItIsGiven) {
  const fs::path shipped = tmp.path() / "share";
  SaveMarks(shipped / "kpic", true);
  Save(Pattern(), shipped / "typepic" / "p.bmp", "BMP");
  TypeSkinWindow w(Services(), shipped / "typepic", shipped / "kpic");
  w.grab();
  EXPECT_EQ(w.skin.WrongMarkHeight(), 7);
  EXPECT_EQ(w.skin.Background().PictureSize(), Pattern().size());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SkinWindowTest, TypeSkinDrawsTheMarkOnlyInTheFullLayout) {
  SaveMarks(In("kpic"), true);  // no typepic folder: plain background
  TypeSkinWindow w(Services(), In("typepic"), In("kpic"));
  QPalette pal = w.palette();
  pal.setColor(QPalette::Window, Qt::white);
  w.setPalette(pal);
  w.state.nMark = 1;
  w.state.markTopLeft = QPoint(40, 30);
  EXPECT_EQ(w.skin.WrongMarkHeight(), 0);
  EXPECT_EQ(w.grab().toImage().pixel(42, 32), qRgb(0, 200, 0));
  EXPECT_EQ(w.skin.WrongMarkHeight(), 7);
  w.state.bFullLayout = false;
  EXPECT_EQ(w.grab().toImage().pixel(42, 32), qRgb(255, 255, 255));
  w.state.bFullLayout = true;
  w.state.nMark = 0;
  EXPECT_EQ(w.grab().toImage().pixel(42, 32), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace velmarind
