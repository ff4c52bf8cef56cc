// The typing window's skin: everything drawn behind its controls, a
// background from "typepic" and the right and wrong marks from "kpic"
// (black left out). The window calls Paint from its paint handler with the
// state the drawing depends on.
#pragma once

#include <QPoint>
#include <QRect>
#include <filesystem>

#include "skins/qt/skin_background.h"

class QPainter;
class QWidget;

namespace velmarind {

struct TypePaintState {
  QRect client;        // the window's client rectangle
  int nMark = 0;       // 0 none, 1 right, 2 wrong
  bool bFullLayout = true;  // marks are drawn only in the full layout
  QPoint markTopLeft;  // input line's left edge + 5, bottom edge + 5
};

class CTypeSkin {
 public:
  // The background from typepicFolder, the marks from kpicFolder.
  CTypeSkin(SkinServices services, const std::filesystem::path& typepicFolder,
            const std::filesystem::path& kpicFolder)
      : m_background(services, typepicFolder.string(), true, kpicFolder) {}
  // The background, then (full layout, mark 1 or 2) the mark at
  // state.markTopLeft, unless this paint's choice of a picture failed.
  void Paint(QPainter& painter, QWidget& window, const TypePaintState& state);
  // Height of the wrong mark picture: the mark area reaches this + 50 below
  // the input line. 0 until the first paint has loaded the marks, and
  // without a wrong mark.
  int WrongMarkHeight() const { return m_background.MarkSize(2).height(); }
  const SkinBackground& Background() const { return m_background; }

 private:
  SkinBackground m_background;
};

}  // namespace velmarind
