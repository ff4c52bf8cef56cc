// Dialog units to pixels, the way dialog templates are laid out: the
// dialog font's base units bx (average width of A-Z a-z) and by (font
// height) give x * bx / 4 and y * by / 8. Every window built from a template
// places its controls through this.
#pragma once

#include <QFont>
#include <QRect>

namespace velmarind {

// The font the dialogs use: a CJK font installed with the program's
// packages, at the template's point size.
QFont DialogFont(int pointSize);

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int X(int du) const;
  int Y(int du) const;
  QRect Map(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }

 private:
  int m_bx;
  int m_by;
};

}  // namespace velmarind
