// The program's pictures for every screen scale: each picture also comes in
// a twice-as-large <name>@2x version, used on HiDPI screens (200 % scale)
// instead of a blown-up copy.
#pragma once

#include <QIcon>

namespace velmarind {

// The window and tray icon: the 16, 22 and 32 px pictures and their @2x
// twins, so that the tray, which asks for 16 or 22 px, gets the picture
// drawn for that size rather than a shrunken 32 px one. The pictures are
// read at the first call; later calls share them.
QIcon AppIcon();

// The face of a button: resource number 130..134 (":/bitmaps/<n>.bmp",
// 75 x 28) with its 150 x 56 twin.
QIcon ButtonPicture(int number);

}  // namespace velmarind
