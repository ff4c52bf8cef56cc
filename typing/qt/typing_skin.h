// The typing window's skin: a background from "typepic" and the right and
// wrong marks from "kpic", drawn the way the typing window asks.
//   dlg.SetSkin(std::make_unique<CTypeSkin>());
#pragma once

#include "skins/qt/skin_background.h"
#include "typing/qt/type_skin.h"

namespace velmarind {

class CTypeSkin final : public ITypeSkin {
 public:
  // The background from typepicFolder, the marks from kpicFolder.
  explicit CTypeSkin(const std::filesystem::path& typepicFolder = "typepic",
                     const std::filesystem::path& kpicFolder = "kpic")
      : m_background(typepicFolder.string(), true, kpicFolder) {}
  // The background, then (full layout, mark 1 or 2) the mark, unless this
  // paint's choice of a picture failed.
  void Paint(QPainter& painter, QWidget& window, const TypePaintState& state) override;
  // 0 until the first paint has loaded the marks.
  int WrongMarkHeight() const override { return m_background.MarkSize(2).height(); }
  const SkinBackground& Background() const { return m_background; }

 private:
  SkinBackground m_background;
};

}  // namespace velmarind
