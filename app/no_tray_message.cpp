/*
 * Builds the text for a desktop without a system tray, fitting the ways back to the window to what
 * ways reports.
 */
#include "app/no_tray_message.h"

namespace velmarind {

Text NoTrayMessage(const NoTrayWays& ways) {
  Text text =
      u"没有找到系统托盘,窗口隐藏后不会有托盘图标。\n"
      u"单词泡泡照样以桌面通知出现,点一下通知就算掌握了这个单词。\n\n"
      u"要让窗口回来:";
  if (ways.bossKeyWorks) text += u"连按两次老板键Shift+~ (Esc下面那个键),或";
  text += u"在终端运行 velmarind --show";
  if (ways.menuEntry) text += u",或从应用程序菜单再打开 Velmarind";
  text += u"。";
  // Offers a desktop shortcut in place of the key.
  if (!ways.bossKeyWorks) {
    text += u"\n这个桌面上老板键不起作用:可以在桌面的键盘设置里为命令 velmarind --toggle 设一个快捷键。";
  }
  return text;
}

}  // namespace velmarind
