/*
 * Converts the display check boxes to and from two stored integers, and words the warnings for
 * failed saves and leftover autostart entries. Packing and unpacking each use one helper for both
 * parts, so the masks in the two helpers must stay identical.
 */
#include "app/dialog_state.h"

#include <cerrno>

#include "core/codec.h"

namespace velmarind {

namespace {
PartBoxes UnpackPart(int32_t f) {
  PartBoxes p;
  p.word = (f & 2) != 0;
  p.note = (f & 4) != 0;
  p.reading = (f & 8) != 0;
  p.pos = (f & 16) != 0;
  return p;
}
int32_t PackPart(const PartBoxes& p) {
  return (p.word ? 2 : 0) | (p.note ? 4 : 0) | (p.reading ? 8 : 0) | (p.pos ? 16 : 0);
}
}  // namespace

// For example, flag1 = 11 (1 + 2 + 8) gives two parts, with word and reading ticked in part 1.
// Part 2 is decoded even when twoParts is false.
DisplayBoxes UnpackFlags(int32_t flag1, int32_t flag2) {
  DisplayBoxes b;
  b.twoParts = (flag1 & 1) != 0;
  b.part1 = UnpackPart(flag1);
  b.part2 = UnpackPart(flag2);
  return b;
}

void PackFlags(const DisplayBoxes& boxes, int32_t& flag1, int32_t& flag2) {
  flag1 = (boxes.twoParts ? 1 : 0) | PackPart(boxes.part1);
  flag2 = PackPart(boxes.part2);
}

namespace {

// Why a file could not be written or removed, in the user's words.
const char16_t* FileErrorCause(int error) {
  // Unlisted codes, including 0 when no error was noted, fall to the general write error.
  switch (error) {
    case ENOSPC:
    case EDQUOT: return u"磁盘已满";
    case EROFS: return u"磁盘只读";
    case EACCES:
    case EPERM: return u"文件只读或没有写入权限";
    case EISDIR: return u"同名的文件夹占用了文件名";
    case EINVAL:
    case ELOOP: return u"文件名被特殊文件或链接占用";
    case EOVERFLOW: return u"单词编号超出可保存的范围";
    default: return u"写入出错";
  }
}

}  // namespace

Text SaveFailedMessage(int error) {
  return Text(u"保存出错!\n已掌握的单词或设置未能写入磁盘(") + FileErrorCause(error) + u")。";
}

Text AutostartStaysMessage(bool hiddenForUser, const std::filesystem::path& entry, int error) {
  const Text where = u"开机运行项 " + FromUtf8(entry.native());
  // This case ignores error.
  if (hiddenForUser) return where + u" 属于本机所有用户, 只有管理员能删除。\n已为你关闭: 你登录时不再启动本程序。";
  return where + u" 未能删除(" + FileErrorCause(error) + u"), 登录时仍会启动本程序。";
}

}  // namespace velmarind
