// Hiding a dialog without ending its modal run: QWidget::hide on a dialog
// ends its exec(). The native window is hidden instead; for a window without
// a modal run this is a plain hide.
#pragma once

class QWidget;

namespace velmarind {

void HideKeepingModalRun(QWidget* window);
// Shows a window hidden that way again.
void ShowAfterHide(QWidget* window);

}  // namespace velmarind
