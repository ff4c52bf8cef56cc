/*
 * Measures a font once and scales template coordinates by the result, with halves rounded away
 * from zero.
 */
#include "platform/qt/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace velmarind {

QFont DialogFont(int pointSize) {
  QFont f(QStringLiteral("WenQuanYi Micro Hei"), pointSize);
  f.setStyleHint(QFont::SansSerif);
  f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                 QStringLiteral("Noto Sans CJK JP")});
  return f;
}

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics fm(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Average of the 52 letters, rounded the way the classic dialog manager does.
  m_bx = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
  m_by = fm.height();
  // A font that reports no size would otherwise put every control at 0 with no extent.
  if (m_bx <= 0) m_bx = 1;
  if (m_by <= 0) m_by = 1;
}

// Adds half the divisor before dividing: with bx 7, 50 units give (350 + 2) / 4 = 88, where plain
// division gives 87.
static int MulDiv(int a, int b, int c) { return (a * b + (a * b >= 0 ? c / 2 : -c / 2)) / c; }

int DialogUnits::X(int du) const { return MulDiv(du, m_bx, 4); }
int DialogUnits::Y(int du) const { return MulDiv(du, m_by, 8); }

}  // namespace velmarind
