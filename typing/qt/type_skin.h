// What the typing window asks of its skin: everything drawn behind its
// controls (the background picture and the right or wrong mark). The window
// calls it from its paint handler; without a skin it draws what was given
// through CTypeDlg::SetBackground and CTypeDlg::SetMarkImages.
#pragma once

#include <QPoint>
#include <QRect>

class QPainter;
class QWidget;

namespace velmarind {

struct TypePaintState {
  QRect client;        // the window's client rectangle
  int nMark = 0;       // 0 none, 1 right, 2 wrong
  bool bFullLayout = true;  // marks are drawn only in the full layout
  QPoint markTopLeft;  // input line's left edge + 5, bottom edge + 5
};

class ITypeSkin {
 public:
  virtual ~ITypeSkin() = default;
  // Draws the background and, when state.bFullLayout and state.nMark ask
  // for it, the mark at state.markTopLeft (black left out).
  virtual void Paint(QPainter& painter, QWidget& window, const TypePaintState& state) = 0;
  // Height of the wrong mark picture, 0 without one: the mark area reaches
  // this + 50 below the input line.
  virtual int WrongMarkHeight() const { return 0; }
};

}  // namespace velmarind
