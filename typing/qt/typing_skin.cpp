/*
 * Paints the typing window's background first, so the mark lies over it.
 */
#include "typing/qt/typing_skin.h"

namespace velmarind {

void CTypeSkin::Paint(QPainter& painter, QWidget& window, const TypePaintState& state) {
  if (!m_background.Paint(painter, &window)) return;
  // In the compact strip even a current mark stays undrawn.
  if (state.bFullLayout && (state.nMark == 1 || state.nMark == 2))
    m_background.PaintMark(painter, state.markTopLeft, state.nMark);
}

}  // namespace velmarind
