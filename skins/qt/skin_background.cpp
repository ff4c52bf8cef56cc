#include "skins/qt/skin_background.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "skins/qt/skin_picture.h"
#include "skins/skin_choice.h"

namespace velmarind {

SkinBackground::SkinBackground(SkinServices services, std::string folder, bool withMarks,
                               std::filesystem::path markFolder)
    : m_services(services), m_folder(std::move(folder)), m_bWithMarks(withMarks), m_markFolder(std::move(markFolder)), m_alive(std::make_shared<bool>(true)) {}

SkinBackground::~SkinBackground() = default;

bool SkinBackground::Paint(QPainter& painter, QWidget* window) {
  bool result = true;
  if (!m_bPicturesLoaded && !m_bErrorPending) {
    const SkinChoice choice = ChooseBackground(
        m_folder, m_services.failures, [&](const std::filesystem::path& p) { return LoadBackgroundPicture(p, window); });
    if (choice == SkinChoice::LoadFailed) {
      // A modal box inside a paint would paint this window again from its
      // own loop: show it afterwards, then repaint the whole window, which
      // chooses again among the pictures left.
      m_bErrorPending = true;
      std::weak_ptr<bool> alive = m_alive;
      QTimer::singleShot(0, window, [this, alive, window] {
        ReportPictureError(m_services.boxes);
        if (!alive.lock()) return;
        m_bErrorPending = false;
        window->update();
      });
      return false;
    }
    m_bPicturesLoaded = true;
    // This paint may cover only part of the window (the box's area, a
    // label): the rest gets the new background too.
    if (choice == SkinChoice::Loaded) window->update();
    if (m_bWithMarks) {
      // Right first; a missing right mark means the wrong one is not tried.
      const auto mark = [this](std::string_view path) { return m_markFolder / std::filesystem::path(path).filename(); };
      if (!LoadMark(0, mark(kRightMarkPath)) || !LoadMark(1, mark(kWrongMarkPath))) result = false;
    }
  }
  if (!m_bmpBackground.isNull()) painter.drawPixmap(0, 0, m_bmpBackground);
  return result;
}

bool SkinBackground::LoadBackgroundPicture(const std::filesystem::path& path, QWidget* window) {
  CSkinPicture picture;
  const bool loaded = picture.Load(path, window->size());
  m_decodes += picture.Decoded() ? 1 : 0;
  if (!loaded) return false;
  m_sizePicture = picture.GetImageSize();
  QPixmap tile(m_sizePicture);
  tile.fill(Qt::transparent);
  {
    QPainter p(&tile);
    picture.Render(p);
  }
  m_picturePath = path;
  ComposeBackground(window, tile);
  return true;
}

void SkinBackground::ComposeBackground(QWidget* window, const QPixmap& picture) {
  const QSize client = window->size();
  m_bmpBackground = QPixmap(client);
  if (m_bmpBackground.isNull()) return;
  m_bmpBackground.fill(window->palette().color(window->backgroundRole()));
  QPainter p(&m_bmpBackground);
  for (const TileOrigin& t : SkinTileOrigins(client.width(), client.height(), m_sizePicture.width(),
                                             m_sizePicture.height()))
    p.drawPixmap(t.x, t.y, picture, 0, 0, m_sizePicture.width(), m_sizePicture.height());
}

bool SkinBackground::LoadMark(int index, const std::filesystem::path& path) {
  CSkinPicture picture;
  const bool loaded = picture.Load(path);
  m_decodes += picture.Decoded() ? 1 : 0;
  if (!loaded) return false;
  // On black, as the mark would be drawn on a black surface: a transparent
  // part of the picture becomes black too, and black is then left out.
  QImage mark(picture.GetImageSize(), QImage::Format_ARGB32);
  mark.fill(Qt::black);
  {
    QPainter p(&mark);
    picture.Render(p);
  }
  for (int y = 0; y < mark.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(mark.scanLine(y));
    for (int x = 0; x < mark.width(); ++x)
      if ((line[x] & 0x00FFFFFFu) == 0) line[x] = 0;
  }
  m_bmpMark[index] = std::move(mark);
  return true;
}

void SkinBackground::PaintMark(QPainter& painter, QPoint topLeft, int mark) const {
  if (mark != 1 && mark != 2) return;
  const QImage& image = m_bmpMark[mark - 1];
  if (!image.isNull()) painter.drawImage(topLeft, image);
}

QSize SkinBackground::MarkSize(int mark) const {
  if (mark != 1 && mark != 2) return {0, 0};
  return m_bmpMark[mark - 1].isNull() ? QSize(0, 0) : m_bmpMark[mark - 1].size();
}

const QImage& SkinBackground::MarkImage(int mark) const {
  static const QImage kNone;
  return (mark == 1 || mark == 2) ? m_bmpMark[mark - 1] : kNone;
}

}  // namespace velmarind
