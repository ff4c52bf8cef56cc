/*
 * Answers without showing a box: No to a YesNo box, otherwise Ok.
 */
#include "platform/message_box.h"

namespace velmarind {

MessageAnswer SilentMessageBox::Show(TextView, TextView, MessageIcon, MessageButtons buttons) {
  return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

}  // namespace velmarind
