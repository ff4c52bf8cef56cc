/*
 * Holds the program-wide message box pointer, which is never null: until a service is installed,
 * and again after SetMessageBoxes(nullptr), it points at a box that shows nothing.
 */
#include "platform/message_box.h"

namespace velmarind {
namespace {
class SilentMessageBox final : public IMessageBox {
 public:
  MessageAnswer Show(TextView, TextView, MessageIcon, MessageButtons buttons) override {
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  }
};
SilentMessageBox g_silent;
IMessageBox* g_service = &g_silent;
}  // namespace

IMessageBox& MessageBoxes() { return *g_service; }
void SetMessageBoxes(IMessageBox* service) { g_service = service ? service : &g_silent; }

}  // namespace velmarind
