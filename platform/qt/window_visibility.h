// Hiding a dialog without ending its modal run: QWidget::hide on a dialog
// ends its exec(), and for the main dialog that would end the program. The
// native window is hidden instead.
#pragma once

class QWidget;

namespace velmarind {

void HideKeepingModalRun(QWidget* window);
// Shows a window hidden that way again.
void ShowAfterHide(QWidget* window);

}  // namespace velmarind
