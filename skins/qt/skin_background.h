// The picture behind a window's controls: chosen at random from the
// window's picture folder ("bkpic" for the main window, "typepic" for the
// typing window) at the first paint, tiled once into a client-sized surface,
// and from then on drawn with a single copy per paint. The typing window's
// skin also holds the right and wrong marks (kpic/right.bmp, kpic/wrong.bmp)
// with black left out.
//
//   SkinBackground m_bk{services, "bkpic"};     // a member of the window
//   void paintEvent(QPaintEvent*) override {
//     QPainter p(this);
//     m_bk.Paint(p, this);
//     ...
//   }
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <filesystem>
#include <memory>
#include <string>

#include "skins/skin_choice.h"

class QPainter;
class QWidget;

namespace velmarind {

class SkinBackground {
 public:
  // services: the run's failed pictures and the box that tells one; they
  // outlive the skin. folder: the picture folder (a relative one resolves
  // against the current directory). withMarks: also load the mark pictures
  // (right.bmp and wrong.bmp of markFolder, the typing window) once the
  // background has been chosen.
  SkinBackground(SkinServices services, std::string folder, bool withMarks = false,
                 std::filesystem::path markFolder = "kpic");
  ~SkinBackground();
  SkinBackground(const SkinBackground&) = delete;
  SkinBackground& operator=(const SkinBackground&) = delete;

  // The window's erase step. On the first use chooses, reads and composes the
  // background (client size of the window, filled with its background colour,
  // the picture tiled from the top-left corner; a picture larger than the
  // window is decoded scaled down to cover it). When the chosen file cannot
  // be read, "读图片出错!" is shown once this paint is over (from the event
  // loop, never inside the paint), once per file and run; the file is left
  // out and the next paint chooses again among the rest. Once a background
  // is composed the whole window is repainted. Draws the composed background
  // when there is one. False when this paint's choice failed or a mark
  // picture could not be read.
  bool Paint(QPainter& painter, QWidget* window);

  // Typing window: draws mark 1 (right) or 2 (wrong) with its top-left
  // corner at topLeft, black left out. Nothing for other numbers or a mark
  // that was not loaded.
  void PaintMark(QPainter& painter, QPoint topLeft, int mark) const;
  // Size of mark 1 or 2; 0 x 0 when not loaded.
  QSize MarkSize(int mark) const;
  // The mark as drawn: ARGB, pure black made transparent; null when not loaded.
  const QImage& MarkImage(int mark) const;

  // The background has been chosen (also when the folder had no candidate).
  bool PicturesLoaded() const { return m_bPicturesLoaded; }
  // The composed surface (the only copy of the picture kept); null when no
  // picture was ever composed.
  const QPixmap& Background() const { return m_bmpBackground; }
  // The picture's size as decoded (scaled down when it was larger than the window).
  QSize PictureSize() const { return m_sizePicture; }
  // How many pictures (background and marks) this skin has decoded.
  int Decodes() const { return m_decodes; }
  // The file the background was read from (empty when none).
  const std::filesystem::path& PicturePath() const { return m_picturePath; }

 private:
  bool LoadBackgroundPicture(const std::filesystem::path& path, QWidget* window);
  void ComposeBackground(QWidget* window, const QPixmap& picture);
  bool LoadMark(int index, const std::filesystem::path& path);

  SkinServices m_services;
  std::string m_folder;
  bool m_bWithMarks;
  std::filesystem::path m_markFolder;
  QPixmap m_bmpBackground;
  QSize m_sizePicture;
  bool m_bPicturesLoaded = false;
  bool m_bErrorPending = false;
  std::filesystem::path m_picturePath;
  QImage m_bmpMark[2];
  std::shared_ptr<bool> m_alive;
  int m_decodes = 0;
};

}  // namespace velmarind
