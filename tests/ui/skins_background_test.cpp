// Window skins: backgrounds composed once from the picture folders, the
// picture error, and the marks with black left out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <filesystem>

#include "platform/fake_message_box.h"
#include "skins/qt/skin_background.h"
#include "skins/qt/skin_picture.h"
#include "skins/qt/typing_skin.h"
#include "support/test_support.h"

namespace velmarind {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteBytes;

// A window that paints its skin, like the main dialog does.
class SkinnedWindow : public QWidget {
 public:
  explicit SkinnedWindow(const char* folder, bool marks = false) : skin(folder, marks) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(10, 20, 30));
    setPalette(pal);
    resize(100, 50);
  }
  SkinBackground skin;
  int paints = 0;
  bool lastResult = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ++paints;
    lastResult = skin.Paint(p, this);
  }
};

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
  TempDir tmp;
  FakeMessageBox boxes;
};

TEST_F(SkinWindowTest, TiledFromTopLeftCutAtEdgesAndDecodedOnce) {
  Save(Pattern(), "typepic/pattern.bmp", "BMP");
  SkinnedWindow w("typepic");
  const int decodes = CSkinPicture::DecodeCount();
  QImage shot = w.grab().toImage();
  for (int i = 0; i < 4; ++i) shot = w.grab().toImage();
  EXPECT_EQ(w.paints, 5);
  EXPECT_EQ(CSkinPicture::DecodeCount() - decodes, 1);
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
  Save(Pattern(), "bkpic/p.png", "PNG");
  SkinnedWindow w("bkpic");
  w.grab();
  const int decodes = CSkinPicture::DecodeCount();
  w.resize(200, 120);
  QImage shot = w.grab().toImage();
  EXPECT_EQ(CSkinPicture::DecodeCount(), decodes);
  EXPECT_EQ(w.skin.Background().size(), QSize(100, 50));
  EXPECT_EQ(shot.pixel(150, 100), qRgb(10, 20, 30));  // beyond it: the window's own colour
}

TEST_F(SkinWindowTest, OnlySystemFilesAndAFolderLeavePlainBackgroundWithoutMessage) {
  WriteBytes("bkpic/Thumbs.db", "x");
  WriteBytes("bkpic/desktop.ini", "[x]");
  fs::create_directories("bkpic/more");
  SkinnedWindow w("bkpic");
  QImage shot = w.grab().toImage();
  ProcessEvents();
  EXPECT_TRUE(w.lastResult);
  EXPECT_TRUE(w.skin.PicturesLoaded());
  EXPECT_TRUE(w.skin.Background().isNull());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(shot.pixel(50, 25), qRgb(10, 20, 30));
}

TEST_F(SkinWindowTest, NotAPictureShowsTheMessageAfterThePaintAndChoosesAgain) {
  WriteBytes("bkpic/words.txt", "this is not a picture");
  SkinnedWindow w("bkpic");
  w.grab();
  EXPECT_FALSE(w.lastResult);
  EXPECT_FALSE(w.skin.PicturesLoaded());
  EXPECT_TRUE(boxes.shown.empty());  // not from inside the paint
  w.grab();                          // paints before the box: no second choice
  ProcessEvents();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Text(u"读图片出错!\n---Quenmarl"));
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::Ok);

  w.grab();  // chooses again, fails again
  ProcessEvents();
  EXPECT_EQ(boxes.shown.size(), 2u);

  fs::remove("bkpic/words.txt");
  Save(Pattern(), "bkpic/good.gif", "PNG");  // named .gif, read by its content
  QImage shot = w.grab().toImage();
  ProcessEvents();
  EXPECT_TRUE(w.lastResult);
  EXPECT_TRUE(w.skin.PicturesLoaded());
  EXPECT_EQ(w.skin.PicturePath(), fs::path("bkpic") / "good.gif");
  EXPECT_EQ(shot.pixel(31, 1), Pattern().pixel(1, 1));
  EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(SkinWindowTest, ReadsTheCommonFormats) {
  fs::create_directories("pics");
  for (const char* fmt : {"BMP", "JPEG", "PNG", "ICO"}) {
    SCOPED_TRACE(fmt);
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    fs::path path = fs::path("pics") / (std::string("p.") + fmt);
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
    WriteBytes("pics/p.gif", std::string(reinterpret_cast<const char*>(kGif), sizeof kGif));
    CSkinPicture pic;
    ASSERT_TRUE(pic.Load(QStringLiteral("pics/p.gif")));
    EXPECT_EQ(pic.GetImageSize(), QSize(1, 1));
  }
  CSkinPicture pic;
  EXPECT_FALSE(pic.Load(QStringLiteral("pics/missing.bmp")));
  EXPECT_EQ(pic.GetImageSize(), QSize(0, 0));
  WriteBytes("pics/empty.bmp", "");
  EXPECT_FALSE(pic.Load(QStringLiteral("pics/empty.bmp")));
}

TEST_F(SkinWindowTest, RenderScalesIntoTheRectangleOrDrawsAtOwnSize) {
  Save(Pattern(), "p.bmp", "BMP");
  CSkinPicture pic;
  ASSERT_TRUE(pic.Load(QStringLiteral("p.bmp")));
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
void SaveMarks(bool withRight) {
  QImage right(8, 6, QImage::Format_RGB32);
  right.fill(Qt::black);
  right.setPixel(2, 2, qRgb(0, 200, 0));
  right.setPixel(3, 2, qRgb(1, 0, 0));  // nearly black: stays
  if (withRight) Save(right, "kpic/right.bmp", "BMP");
  QImage wrong(10, 7, QImage::Format_ARGB32);
  wrong.fill(Qt::black);
  wrong.setPixel(0, 0, qRgba(0, 0, 0, 0));
  wrong.setPixel(1, 0, qRgba(255, 255, 255, 0));  // transparent white
  wrong.setPixel(4, 4, qRgb(220, 0, 0));
  Save(wrong, "kpic/wrong.png", "PNG");
  fs::rename("kpic/wrong.png", "kpic/wrong.bmp");  // the name the window asks for
}

TEST_F(SkinWindowTest, MarksLeaveBlackAndTransparentPartsOut) {
  Save(Pattern(), "typepic/p.bmp", "BMP");
  SaveMarks(true);
  SkinnedWindow w("typepic", true);
  const int decodes = CSkinPicture::DecodeCount();
  w.grab();
  w.grab();
  EXPECT_TRUE(w.lastResult);
  EXPECT_EQ(CSkinPicture::DecodeCount() - decodes, 3);  // background and two marks, once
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
  Save(Pattern(), "typepic/p.bmp", "BMP");
  SaveMarks(false);
  SkinnedWindow w("typepic", true);
  const int decodes = CSkinPicture::DecodeCount();
  w.grab();
  EXPECT_FALSE(w.lastResult);
  EXPECT_EQ(CSkinPicture::DecodeCount() - decodes, 1);  // the wrong mark is not tried
  EXPECT_TRUE(w.skin.MarkImage(1).isNull());
  EXPECT_TRUE(w.skin.MarkImage(2).isNull());
  QImage shot = w.grab().toImage();  // not tried again; the background shows
  EXPECT_TRUE(w.lastResult);
  EXPECT_EQ(CSkinPicture::DecodeCount() - decodes, 1);
  EXPECT_EQ(shot.pixel(1, 1), Pattern().pixel(1, 1));
  ProcessEvents();
  EXPECT_TRUE(boxes.shown.empty());
}

class TypeSkinWindow : public QWidget {
 public:
  explicit TypeSkinWindow(const fs::path& typepic = "typepic", const fs::path& kpic = "kpic") : skin(typepic, kpic) {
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
  SaveMarks(true);
  const fs::path shipped = tmp.path() / "share";
  fs::create_directories(shipped);
  fs::rename("kpic", shipped / "kpic");
  Save(Pattern(), shipped / "typepic" / "p.bmp", "BMP");
  TypeSkinWindow w(shipped / "typepic", shipped / "kpic");
  w.grab();
  EXPECT_EQ(w.skin.WrongMarkHeight(), 7);
  EXPECT_EQ(w.skin.Background().PictureSize(), Pattern().size());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SkinWindowTest, TypeSkinDrawsTheMarkOnlyInTheFullLayout) {
  SaveMarks(true);  // no typepic folder: plain background
  TypeSkinWindow w;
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
