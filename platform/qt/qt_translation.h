// Qt's own texts (the standard buttons, the edits' context menu) in the
// program's language, Simplified Chinese, from the translations installed
// with Qt.
#pragma once

class QCoreApplication;

namespace velmarind {

// Installs Qt's Chinese translation into the application once; true when it
// was found and installed (now or before). Without it Qt's texts stay
// English and nothing else changes.
bool InstallQtTranslation();

}  // namespace velmarind
