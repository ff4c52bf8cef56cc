// The one bridge between the program's text (UTF-16, core/text.h) and
// QString for the windows. Both are UTF-16, so the code units pass through
// unchanged, a lone surrogate included.
#pragma once

#include <QString>

#include "core/text.h"

namespace velmarind {

inline QString ToQString(TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text FromQString(const QString& text) { return text.toStdU16String(); }

}  // namespace velmarind
