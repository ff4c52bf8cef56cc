// The program's pictures at 100 % and 200 % scale: the size drawn for the
// scale is used, never a scaled copy of another size.
#include "platform/qt/app_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace velmarind {
namespace {

// Pixmaps keep their pixels premultiplied: compare in that form.
QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

TEST(AppIconTest, ButtonFacesComeInBothScales) {
  for (int number : {130, 131, 132, 133, 134}) {
    const QIcon icon = ButtonPicture(number);
    const QImage normal(QStringLiteral(":/bitmaps/%1.bmp").arg(number));
    const QImage twice(QStringLiteral(":/bitmaps/%1@2x.bmp").arg(number));
    ASSERT_EQ(normal.size(), QSize(75, 28)) << number;
    ASSERT_EQ(twice.size(), QSize(150, 56)) << number;
    EXPECT_EQ(Rgb(icon.pixmap(QSize(75, 28), 1.0).toImage()), Rgb(normal)) << number;
    const QPixmap sharp = icon.pixmap(QSize(75, 28), 2.0);
    EXPECT_EQ(sharp.size(), QSize(150, 56)) << number;
    EXPECT_EQ(Rgb(sharp.toImage()), Rgb(twice)) << number;
  }
}

TEST(AppIconTest, TheTraySizesGetTheirOwnPictures) {
  const QIcon icon = AppIcon();
  // 16 and 22 px: the pictures drawn at that size, not the 32 px one shrunk.
  for (int size : {16, 22}) {
    const QImage own(QStringLiteral(":/icons/velmarind%1.png").arg(size));
    ASSERT_EQ(own.size(), QSize(size, size));
    EXPECT_EQ(Rgb(icon.pixmap(QSize(size, size), 1.0).toImage()), Rgb(own)) << size;
    EXPECT_EQ(Rgb(icon.pixmap(QSize(size, size), 2.0).toImage()),
              Rgb(QImage(QStringLiteral(":/icons/velmarind%1@2x.png").arg(size))))
        << size;
  }
  // 16 px at 200 %: a 32 px picture drawn for that size.
  const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
  EXPECT_EQ(sharp.size(), QSize(32, 32));
  EXPECT_EQ(Rgb(sharp.toImage()), Rgb(QImage(QStringLiteral(":/icons/velmarind16@2x.png"))));
  // 32 px at 200 %: the 64 px picture.
  EXPECT_EQ(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
  EXPECT_EQ(Rgb(icon.pixmap(QSize(32, 32), 2.0).toImage()), Rgb(QImage(QStringLiteral(":/icons/velmarind@2x.png"))));
}

}  // namespace
}  // namespace velmarind
