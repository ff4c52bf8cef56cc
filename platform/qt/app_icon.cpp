#include "platform/qt/app_icon.h"

namespace velmarind {

QIcon AppIcon() {
  QIcon icon;
  // addFile also picks up the @2x picture beside each one on a HiDPI screen.
  icon.addFile(QStringLiteral(":/icons/velmarind16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/icons/velmarind.png"), QSize(32, 32));
  return icon;
}

}  // namespace velmarind
