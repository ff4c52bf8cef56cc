/*
 * Maps check boxes to bits of two stored integers and back, with one helper pair serving both
 * parts, and words an errno as a message.
 */
#include "app/dialog_state.h"

#include <cerrno>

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
  // Word and reading alone give 2 + 8 = 10, which UnpackPart turns back into the same two boxes.
  return (p.word ? 2 : 0) | (p.note ? 4 : 0) | (p.reading ? 8 : 0) | (p.pos ? 16 : 0);
}
}  // namespace

DisplayBoxes UnpackFlags(int32_t flag1, int32_t flag2) {
  DisplayBoxes b;
  b.twoParts = (flag1 & 1) != 0;
  b.part1 = UnpackPart(flag1);
  b.part2 = UnpackPart(flag2);
  return b;
}

void PackFlags(const DisplayBoxes& boxes, int32_t& flag1, int32_t& flag2) {
  // PackPart never sets bit 0, so the two-part bit cannot collide with it.
  flag1 = (boxes.twoParts ? 1 : 0) | PackPart(boxes.part1);
  flag2 = PackPart(boxes.part2);
}

Text SaveFailedMessage(int error) {
  // Stands for 0 and for errors not listed below.
  const char16_t* cause = u"写入出错";
  switch (error) {
    case ENOSPC:
    case EDQUOT: cause = u"磁盘已满"; break;
    case EROFS: cause = u"磁盘只读"; break;
    case EACCES:
    case EPERM: cause = u"文件只读或没有写入权限"; break;
    case EISDIR: cause = u"同名的文件夹占用了文件名"; break;
    case EINVAL:
    case ELOOP: cause = u"文件名被特殊文件或链接占用"; break;
    case EOVERFLOW: cause = u"单词编号超出可保存的范围"; break;
    default: break;
  }
  return Text(u"保存出错!\n已掌握的单词或设置未能写入磁盘(") + cause + u")。";
}

}  // namespace velmarind
