// The display check boxes of the main dialog as stored in Flag1 and Flag2.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/text.h"
#include "review/bubble_cycle.h"

namespace velmarind {

struct DisplayBoxes {
  bool twoParts = false;  // 1011
  PartBoxes part1;        // 1001 word, 1003 reading, 1002 note, 1004 pos
  PartBoxes part2;        // 1006, 1008, 1007, 1009
  bool operator==(const DisplayBoxes&) const = default;
};

// What the main dialog keeps while it runs, beside its settings.
struct DialogState {
  // True while the boss key has taken the tray icon away.
  bool g_bBossHidden = false;
};

// Flag1: bit 0 two parts, 1 word, 2 note, 3 reading, 4 part of speech.
// Flag2: the same bits 1 to 4 for part 2; bit 0 is always written 0 and
// ignored when read. Higher bits are neither written nor read.
DisplayBoxes UnpackFlags(int32_t flag1, int32_t flag2);
void PackFlags(const DisplayBoxes& boxes, int32_t& flag1, int32_t& flag2);

// The message of the exit when mastered flags or settings could not be
// saved, naming the cause: error is the errno of the first failed write
// (WriteFailures::First; 0 when none was noted).
Text SaveFailedMessage(int error);

// The message when unticking "开机运行" leaves an entry behind: entry is
// the one that stays and error why it could not be removed. hiddenForUser:
// it is a machine-wide entry that no longer starts this user's session.
Text AutostartStaysMessage(bool hiddenForUser, const std::filesystem::path& entry, int error);

}  // namespace velmarind
