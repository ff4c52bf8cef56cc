#include "app/dialog_state.h"

namespace velmarind {

bool g_bBossHidden = false;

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

}  // namespace velmarind
