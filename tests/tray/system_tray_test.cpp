/*
 * Checks how CSystemTray turns its calls into tray commands and what state it keeps between them.
 * A fake shell logs the commands together with the record as it was sent and answers them from a
 * queue, while a fake target logs what the icon's events make it do. The tests compare these logs
 * with the tray's standing record and its three state bits: deleted, hidden and reinsert due.
 * Create comes first in a normal run, since it fills in the id, message and flags that the later
 * tooltip, delete and insert calls send or put back.
 */
#include "tray/system_tray.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_tray_shell.h"
#include "support/fake_tray_target.h"

namespace velmarind {
namespace {



// The length is in char16_t units, the same unit the field limits count, so Repeat(u'T', 126) plus
// one surrogate pair is 128 units long.
Text Repeat(char16_t c, size_t n) { return Text(n, c); }

// Icon and id are different values, so a swap of the two on their way into the record would make
// CreateAddsIconWithStandingFlags fail.
constexpr uint32_t kIcon = 128;
constexpr uint32_t kId = 129;

// gtest builds a new fixture for each TEST_F, so the command log, the tray's state and the
// target's log start fresh without any clean-up in the tests.
class SystemTrayTest : public ::testing::Test {
 protected:
  // The main dialog's own call.
  int CreateAsDialog() { return tray.Create(WM_ICON_NOTIFY, u"Tobrelun", kIcon, kId, false); }

  // Compares the three state bits together, so a test about one of them also proves that the other
  // two did not move. A mismatch is reported at the line in here, not at the caller's.
  void ExpectState(bool deleted, bool hidden, bool due) const {
    EXPECT_EQ(tray.IconDeleted(), deleted);
    EXPECT_EQ(tray.IconHidden(), hidden);
    EXPECT_EQ(tray.ReinsertDue(), due);
  }

  // Declared before the tray, which is built from it: members are constructed in this order and
  // destroyed in reverse, so the shell is there for the tray's whole life.
  FakeTrayShell shell;
  CSystemTray tray{shell};
  FakeTrayTarget target;
};

// --- Create -------------------------------------------------------------

TEST_F(SystemTrayTest, ConstructedIconIsDeletedAndHidden) {
  // Before Create there is no icon in the area, which counts as deleted and hidden at once.
  // Nothing is due, because no add has been refused yet.
  ExpectState(true, true, false);
  EXPECT_EQ(tray.Record().cbSize, 936u);
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(SystemTrayTest, CreateAddsIconWithStandingFlags) {
  ASSERT_EQ(CreateAsDialog(), 1);
  ASSERT_EQ(shell.calls.size(), 1u);
  const auto& call = shell.Last();
  EXPECT_EQ(call.command, TrayCommand::Add);
  EXPECT_EQ(call.data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  EXPECT_EQ(call.data.uID, kId);
  EXPECT_EQ(call.data.hIcon, kIcon);
  EXPECT_EQ(call.data.uCallbackMessage, WM_ICON_NOTIFY);
  EXPECT_EQ(FieldView(call.data.szTip), u"Tobrelun");
  EXPECT_EQ(FieldView(call.data.szInfo), u"");
  // The word sent by the Add also stays in the record. This is the standing word: Modify and
  // Delete go out with a word of their own and must leave this one behind for the next Add.
  EXPECT_EQ(tray.Record().uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  ExpectState(false, false, false);
}

TEST_F(SystemTrayTest, CreateWithoutCallbackMessageUsesTheDefaultOne) {
  ASSERT_EQ(tray.Create(0, u"", kIcon, kId, false), 1);
  EXPECT_EQ(shell.Last().data.uCallbackMessage, kDefaultTrayNotifyMessage);
  // An empty tooltip leaves the tooltip flag out of the standing word.
  EXPECT_EQ(shell.Last().data.uFlags, NIF_MESSAGE | NIF_ICON);
}

TEST_F(SystemTrayTest, FailedCreateMarksIconDeletedHiddenAndReinsertDue) {
  // The queue holds one answer per command, so this refuses the Add of Create. Once the queue is
  // used up the fake says yes, which is why tests that expect success can leave it alone.
  shell.answers = {false};
  EXPECT_EQ(CreateAsDialog(), 0);
  // A refused Add is remembered as due, so that the next OnTaskbarCreated tries it again; the
  // StateTable rows that start from DeletedHiddenDue follow that retry.
  ExpectState(true, true, true);
}

TEST_F(SystemTrayTest, CreateWithBalloonShowsItOnceThenClearsItsText) {
  // Kind 2 and 15 seconds are both within what Create takes. The seconds reach the record as
  // milliseconds: 15 * 1000 = 15000.
  ASSERT_EQ(tray.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, false, u"hello", u"title", 2, 15), 1);
  const auto& add = shell.Last().data;
  EXPECT_EQ(add.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO);
  EXPECT_EQ(FieldView(add.szInfo), u"hello");
  EXPECT_EQ(FieldView(add.szInfoTitle), u"title");
  EXPECT_EQ(add.uTimeout, 15000u);
  EXPECT_EQ(add.dwInfoFlags, 2u);
  // The balloon flag stays in the standing word, but without text no later
  // add shows a balloon.
  EXPECT_EQ(FieldView(tray.Record().szInfo), u"");
  EXPECT_EQ(tray.Record().uFlags & NIF_INFO, NIF_INFO);
  ASSERT_EQ(tray.DeleteIcon(), 1);
  ASSERT_EQ(tray.InsertIcon(), 1);
  EXPECT_EQ(FieldView(shell.Last().data.szInfo), u"");
}

TEST_F(SystemTrayTest, CreateRefusesBadBalloonKindOrTimeout) {
  // Both ends of each range are tried from inside and outside: kinds 0 and 3 pass and 4 fails, 10
  // and 30 seconds pass and 9 and 31 fail. The kind 0xFFFFFFFF guards the comparison itself: read
  // as a signed number it is -1 and would pass a plain "not above 3".
  struct Case {
    uint32_t kind, seconds;
    bool accepted;
  } cases[] = {{0, 10, true}, {3, 30, true}, {4, 15, false}, {1, 9, false}, {1, 31, false}, {0xFFFFFFFF, 20, false}};
  for (const Case& c : cases) {
    // A tray of its own for each case, because an accepted Create leaves an icon present and the
    // next case has to start from the deleted state.
    FakeTrayShell sh;
    CSystemTray t(sh);
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " seconds " << c.seconds);
    EXPECT_EQ(t.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, false, u"b", nullptr, c.kind, c.seconds),
              c.accepted ? 1 : 0);
    EXPECT_EQ(sh.calls.size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(t.IconDeleted(), !c.accepted);
    // Refused arguments are not a refused Add. Nothing was sent, so there is nothing to send again
    // when the taskbar comes back, and the due bit stays off.
    EXPECT_FALSE(t.ReinsertDue());
  }
}

TEST_F(SystemTrayTest, BalloonBoundsAreNotCheckedWithoutBalloonText) {
  // Kind 9 and 99 seconds would both be refused beside a balloon text. With a null text they are
  // not looked at, and NIF_INFO stays out of the word.
  EXPECT_EQ(tray.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, false, nullptr, nullptr, 9, 99), 1);
  EXPECT_EQ(shell.Last().data.uFlags & NIF_INFO, 0u);
}

TEST_F(SystemTrayTest, CreateHiddenAddsIconInHiddenState) {
  ASSERT_EQ(tray.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, true), 1);
  const auto& add = shell.Last().data;
  EXPECT_EQ(add.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE);
  // The mask names the bits of dwState that count, so NIS_HIDDEN has to be in both; with an empty
  // mask the state would be ignored and the icon would show.
  EXPECT_EQ(add.dwState, NIS_HIDDEN);
  EXPECT_EQ(add.dwStateMask, NIS_HIDDEN);
  // Here the first two bits part: the icon is in the area, so it is not deleted, and yet it is
  // hidden. The hidden bit alone is enough to hold back the tooltip and the add on a taskbar
  // restart.
  ExpectState(false, true, false);
  // Present but hidden: the tooltip waits, the tray host coming back adds nothing.
  EXPECT_EQ(tray.SetTooltip(u"x"), 1);
  tray.OnTaskbarCreated();
  EXPECT_EQ(shell.calls.size(), 1u);
}

// With false as second argument the tray treats its shell as one without balloons. It then does
// not use NIF_STATE either, so an icon cannot be added in the hidden state; Create leaves it out
// of the area, reports success all the same, and a later InsertIcon adds it.
TEST(SystemTrayNoBalloonShell, HiddenStartSendsNothingAndBalloonsFail) {
  FakeTrayShell shell;
  CSystemTray tray(shell, false);
  EXPECT_FALSE(tray.BalloonShell());
  EXPECT_EQ(tray.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, true), 1);
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_TRUE(tray.IconDeleted());
  EXPECT_TRUE(tray.IconHidden());
  // The 0 comes from the tray itself. The shell is not asked, as the call list that stays empty
  // shows.
  EXPECT_EQ(tray.ShowBalloonTip(u"word", nullptr, 0, 20), 0);
  EXPECT_TRUE(shell.calls.empty());
  // The icon itself still works.
  EXPECT_EQ(tray.InsertIcon(), 1);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.Last().data.uFlags & (NIF_STATE | NIF_INFO), 0u);
}

TEST(SystemTrayNoBalloonShell, BalloonArgumentsOfCreateAreIgnored) {
  FakeTrayShell shell;
  CSystemTray tray(shell, false);
  // Kind 7 and 3 seconds would be out of range on a shell with balloons. Here they are dropped
  // together with the text, so Create goes through as a plain one.
  EXPECT_EQ(tray.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, false, u"b", u"t", 7, 3), 1);
  EXPECT_EQ(shell.Last().data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  EXPECT_EQ(FieldView(shell.Last().data.szInfo), u"");
}

// --- Text limits --------------------------------------------------------

TEST_F(SystemTrayTest, TextsAreCutToTheirFields) {
  // The tooltip field has 128 units and the last one is the closing zero, so 200 units are cut to
  // 127.
  ASSERT_EQ(tray.Create(WM_ICON_NOTIFY, Repeat(u'T', 200), kIcon, kId, false), 1);
  EXPECT_EQ(FieldView(shell.Last().data.szTip), Repeat(u'T', 127));
  EXPECT_EQ(shell.Last().data.szTip[127], 0);

  const Text title = Repeat(u'H', 100);
  // The balloon's fields follow the same rule: 256 units leave 255 for the text, 64 leave 63 for
  // the title.
  ASSERT_EQ(tray.ShowBalloonTip(Repeat(u'w', 300), title.c_str(), 0, 20), 1);
  const auto& rec = shell.Last().data;
  EXPECT_EQ(FieldView(rec.szInfo), Repeat(u'w', 255));
  EXPECT_EQ(rec.szInfo[255], 0);
  EXPECT_EQ(FieldView(rec.szInfoTitle), Repeat(u'H', 63));
  EXPECT_EQ(rec.szInfoTitle[63], 0);

  // Exactly the size of the field is already one too long, because the closing zero needs a unit:
  // 128 become 127.
  ASSERT_EQ(tray.SetTooltip(Repeat(u'z', 128)), 1);
  EXPECT_EQ(FieldView(shell.Last().data.szTip), Repeat(u'z', 127));
}

TEST_F(SystemTrayTest, CutsFallBeforeASurrogatePair) {
  // A pair (U+1F600) straddling the last unit of each field.
  const Text face = u"\U0001F600";
  // 126 units and the two of the pair make 128. A plain cut at 127 would keep the first half of
  // the pair alone, which is no valid character, so the cut steps back to 126.
  ASSERT_EQ(tray.Create(WM_ICON_NOTIFY, Repeat(u'T', 126) + face, kIcon, kId, false), 1);
  EXPECT_EQ(FieldView(shell.Last().data.szTip), Repeat(u'T', 126));

  const Text title = Repeat(u'H', 62) + face;
  // The text has 254 + 2 + 1 = 257 units for 255 places, and place 255 would hold half a pair, so
  // 254 remain. The title has 62 + 2 = 64 for 63 places and ends at 62 for the same reason.
  ASSERT_EQ(tray.ShowBalloonTip(Repeat(u'w', 254) + face + u"x", title.c_str(), 0, 20), 1);
  EXPECT_EQ(FieldView(shell.Last().data.szInfo), Repeat(u'w', 254));
  EXPECT_EQ(FieldView(shell.Last().data.szInfoTitle), Repeat(u'H', 62));

  // A pair that fits whole is kept.
  ASSERT_EQ(tray.SetTooltip(Repeat(u'z', 125) + face + u"y"), 1);
  // 125 + 2 = 127 fills the field to its last usable unit, so only the y is dropped. The step back
  // depends on where the pair lies, not on there being one.
  EXPECT_EQ(FieldView(shell.Last().data.szTip), Repeat(u'z', 125) + face);
}

TEST_F(SystemTrayTest, ShorterTextReplacesAllOfALongerOne) {
  ASSERT_EQ(CreateAsDialog(), 1);
  ASSERT_EQ(tray.SetTooltip(u"0123456789"), 1);
  // Two units over ten: if the new text were copied without its closing zero, the field would read
  // ab23456789.
  ASSERT_EQ(tray.SetTooltip(u"ab"), 1);
  EXPECT_EQ(FieldView(shell.Last().data.szTip), u"ab");
  ASSERT_EQ(tray.ShowBalloonTip(u"long balloon", u"long title", 0, 10), 1);
  // A null title has to empty the title field too, or "long title" would stand above the new text.
  ASSERT_EQ(tray.ShowBalloonTip(u"b", nullptr, 0, 10), 1);
  EXPECT_EQ(FieldView(shell.Last().data.szInfo), u"b");
  EXPECT_EQ(FieldView(shell.Last().data.szInfoTitle), u"");
}

// --- Tooltip and balloons: the flags word ---------------------------------

TEST_F(SystemTrayTest, SetTooltipModifiesOnlyTheTipAndAddsItToTheStandingWord) {
  ASSERT_EQ(tray.Create(WM_ICON_NOTIFY, u"", kIcon, kId, false), 1);
  // Meant for the Modify of SetTooltip; the Add of Create has already been answered with the
  // default yes.
  shell.answers = {false};
  EXPECT_EQ(tray.SetTooltip(u"3/10"), 0);  // the shell's answer
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.Last().command, TrayCommand::Modify);
  // NIF_TIP alone tells the shell to change the tooltip and to leave the icon and its message as
  // they are.
  EXPECT_EQ(shell.Last().data.uFlags, NIF_TIP);
  EXPECT_EQ(FieldView(shell.Last().data.szTip), u"3/10");
  // The standing word gains NIF_TIP although this Modify was refused. The text is in the record by
  // now, and the next Add has to carry it.
  EXPECT_EQ(tray.Record().uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  // A refused Modify is not taken as a sign that the icon is gone, so none of the three bits
  // moves.
  ExpectState(false, false, false);
}

TEST_F(SystemTrayTest, ShowBalloonTipSendsOnlyTheBalloonAndLeavesNoneBehind) {
  ASSERT_EQ(CreateAsDialog(), 1);
  const uint32_t standing = tray.Record().uFlags;
  ASSERT_EQ(tray.ShowBalloonTip(u"犬\tいぬ", nullptr, 1, 7), 1);
  const auto& mod = shell.Last();
  EXPECT_EQ(mod.command, TrayCommand::Modify);
  EXPECT_EQ(mod.data.uFlags, NIF_INFO);
  EXPECT_EQ(FieldView(mod.data.szInfo), u"犬\tいぬ");
  EXPECT_EQ(FieldView(mod.data.szInfoTitle), u"");
  EXPECT_EQ(mod.data.uTimeout, 7000u);  // not limited to 10..30 here
  EXPECT_EQ(mod.data.dwInfoFlags, 1u);
  // The fake logged the record as it was sent; the tray's own copy has been emptied since. Text
  // left here would show again on a later Add whenever NIF_INFO is in the standing word, as it is
  // after a Create with a balloon.
  EXPECT_EQ(FieldView(tray.Record().szInfo), u"");
  EXPECT_EQ(tray.Record().uFlags, standing);

  // Neither a re-insert nor the tray host coming back shows it again.
  ASSERT_EQ(tray.InsertIcon(), 1);
  tray.OnTaskbarCreated();
  // Calls 0 and 1 are the Add of Create and the balloon's Modify. From 2 on come the Delete and
  // Add of InsertIcon and the Add of OnTaskbarCreated.
  for (size_t i = 2; i < shell.calls.size(); ++i) {
    EXPECT_EQ(shell.calls[i].data.uFlags & NIF_INFO, 0u);
    EXPECT_EQ(FieldView(shell.calls[i].data.szInfo), u"");
  }
  ExpectState(false, false, false);
}

TEST_F(SystemTrayTest, ShowBalloonTipReturnsShellAnswerAndIsSentEvenWhenHidden) {
  ASSERT_EQ(CreateAsDialog(), 1);
  ASSERT_EQ(tray.DeleteIcon(), 1);
  shell.answers = {false};
  // SetTooltip would hold its text back while the icon is hidden, but a balloon is not kept for
  // later: it goes to the shell at once, and the shell's refusal is the result. The record is
  // emptied after a refusal as well.
  EXPECT_EQ(tray.ShowBalloonTip(u"x", u"t", 0, 20), 0);
  EXPECT_EQ(shell.Last().command, TrayCommand::Modify);
  EXPECT_EQ(FieldView(tray.Record().szInfo), u"");
  ExpectState(true, true, false);
}

TEST_F(SystemTrayTest, SetTooltipWhileHiddenWaitsForTheNextInsert) {
  ASSERT_EQ(CreateAsDialog(), 1);
  ASSERT_EQ(tray.DeleteIcon(), 1);
  shell.Clear();
  // The 1 means that the text was taken, not that the shell has seen it. It waits in the record
  // until InsertIcon sends the whole record.
  EXPECT_EQ(tray.SetTooltip(u"5/20"), 1);
  EXPECT_TRUE(shell.calls.empty());
  ASSERT_EQ(tray.InsertIcon(), 1);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.Last().command, TrayCommand::Add);
  EXPECT_EQ(FieldView(shell.Last().data.szTip), u"5/20");
  EXPECT_EQ(shell.Last().data.uFlags & NIF_TIP, NIF_TIP);
}

// --- DeleteIcon / InsertIcon / ReinsertIcon --------------------------------

TEST_F(SystemTrayTest, DeleteIconSendsEmptyFlagsOnceAndRestoresTheStandingWord) {
  ASSERT_EQ(CreateAsDialog(), 1);
  const uint32_t standing = tray.Record().uFlags;
  EXPECT_EQ(tray.DeleteIcon(), 1);
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.Last().command, TrayCommand::Delete);
  // The empty word is there for this one command. If it stayed in the record, a reinsert, which
  // sends the record unchanged, would add an icon without message, image or tooltip.
  EXPECT_EQ(shell.Last().data.uFlags, 0u);
  EXPECT_EQ(shell.Last().data.uID, kId);
  EXPECT_EQ(tray.Record().uFlags, standing);
  ExpectState(true, true, false);

  EXPECT_EQ(tray.DeleteIcon(), 1);  // already deleted: nothing sent
  EXPECT_EQ(shell.calls.size(), 2u);
}

TEST_F(SystemTrayTest, FailedDeleteLeavesIconPresent) {
  ASSERT_EQ(CreateAsDialog(), 1);
  shell.answers = {false};
  EXPECT_EQ(tray.DeleteIcon(), 0);
  // The shell said no, so the icon is taken to be still in the area. If it were marked deleted,
  // the next DeleteIcon would return 1 without sending anything and the icon would stay.
  ExpectState(false, false, false);
}

TEST_F(SystemTrayTest, DeleteIconClearsReinsertDue) {
  shell.answers = {false};
  ASSERT_EQ(CreateAsDialog(), 0);
  ASSERT_TRUE(tray.ReinsertDue());
  // No icon is in the area, so no command goes out, but the call is not without effect: it cancels
  // the pending retry.
  EXPECT_EQ(tray.DeleteIcon(), 1);
  ExpectState(true, true, false);
  EXPECT_EQ(shell.calls.size(), 1u);
  tray.OnTaskbarCreated();  // taken away on purpose: stays away
  EXPECT_EQ(shell.calls.size(), 1u);
}

TEST_F(SystemTrayTest, InsertIconCompletesTheStandingWord) {
  ASSERT_EQ(tray.Create(0, u"", kIcon, kId, false), 1);
  ASSERT_EQ(tray.DeleteIcon(), 1);
  // Create left NIF_TIP out because the tooltip was empty. InsertIcon sets all three flags for
  // good, so from here on even an empty tooltip is sent as one.
  ASSERT_EQ(tray.InsertIcon(), 1);
  EXPECT_EQ(shell.Last().data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  EXPECT_EQ(tray.Record().uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
}

TEST_F(SystemTrayTest, InsertIconOnPresentIconDeletesFirst) {
  ASSERT_EQ(CreateAsDialog(), 1);
  shell.Clear();
  // Two commands for one call: on a present icon InsertIcon takes it out before adding it, while
  // from the deleted state it sends the Add alone.
  EXPECT_EQ(tray.InsertIcon(), 1);
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].command, TrayCommand::Delete);
  EXPECT_EQ(shell.calls[1].command, TrayCommand::Add);
  ExpectState(false, false, false);
}

TEST_F(SystemTrayTest, InsertIconReportsPresenceWhenDeleteAndAddBothFail) {
  ASSERT_EQ(CreateAsDialog(), 1);
  // The first answer is for the Delete, the second for the Add.
  shell.answers = {false, false};
  EXPECT_EQ(tray.InsertIcon(), 1);  // still in the area: the delete failed
  // Present and due at once: the refused Delete keeps the icon, and the refused Add asks for
  // another try at the next taskbar start.
  ExpectState(false, false, true);
}

TEST_F(SystemTrayTest, FailedInsertOfDeletedIconReportsFailureAndRetriesLater) {
  ASSERT_EQ(CreateAsDialog(), 1);
  ASSERT_EQ(tray.DeleteIcon(), 1);
  shell.answers = {false};
  // The result is again whether the icon is present. The earlier Delete went through this time, so
  // the same refused Add gives 0 instead of 1.
  EXPECT_EQ(tray.InsertIcon(), 0);
  ExpectState(true, true, true);
  tray.OnTaskbarCreated();
  EXPECT_EQ(shell.Last().command, TrayCommand::Add);
  ExpectState(false, false, false);
}

// Rows of the state table: from a prepared state, one event, the state after
// and the commands sent for the event.
TEST_F(SystemTrayTest, StateTable) {
  // PresentShownDue comes from a refused Create followed by an insert that works, because
  // InsertIcon leaves the due bit as it finds it. DeleteIcon clears that bit, and so does an
  // accepted Add on TaskbarCreated.
  enum class From { PresentShown, DeletedHidden, DeletedHiddenDue, PresentShownDue };
  enum class Event { Delete, Insert, TaskbarCreated };
  struct Row {
    const char* name;
    From from;
    Event event;
    // The shell's answer to the event's command. It plays no part in the last row, where nothing
    // is sent.
    bool answer;
    std::vector<TrayCommand> sent;
    bool deleted, hidden, due;
  };
  using C = TrayCommand;
  // A refused Add on TaskbarCreated leaves the first two bits as they were: a shown icon stays
  // (false, false), a deleted one stays (true, true), and both end up due. The last row is the
  // icon that was taken away on purpose: deleted and not due, so the event sends nothing.
  const Row rows[] = {
      {"shown, delete ok", From::PresentShown, Event::Delete, true, {C::Delete}, true, true, false},
      {"shown, delete fails", From::PresentShown, Event::Delete, false, {C::Delete}, false, false, false},
      {"deleted, insert ok", From::DeletedHidden, Event::Insert, true, {C::Add}, false, false, false},
      {"deleted+due, insert ok keeps due", From::DeletedHiddenDue, Event::Insert, true, {C::Add}, false, false, true},
      {"deleted, insert fails", From::DeletedHidden, Event::Insert, false, {C::Add}, true, true, true},
      {"shown, taskbar ok", From::PresentShown, Event::TaskbarCreated, true, {C::Add}, false, false, false},
      {"shown, taskbar refused", From::PresentShown, Event::TaskbarCreated, false, {C::Add}, false, false, true},
      {"shown+due, taskbar ok", From::PresentShownDue, Event::TaskbarCreated, true, {C::Add}, false, false, false},
      {"due, taskbar ok", From::DeletedHiddenDue, Event::TaskbarCreated, true, {C::Add}, false, false, false},
      {"due, taskbar fails", From::DeletedHiddenDue, Event::TaskbarCreated, false, {C::Add}, true, true, true},
      {"deleted, taskbar", From::DeletedHidden, Event::TaskbarCreated, true, {}, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeTrayShell sh;
    CSystemTray t(sh);
    switch (row.from) {
      case From::PresentShown:
        ASSERT_EQ(t.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, false), 1);
        break;
      case From::DeletedHidden:
        ASSERT_EQ(t.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, false), 1);
        ASSERT_EQ(t.DeleteIcon(), 1);
        break;
      case From::DeletedHiddenDue:
        sh.answers = {false};
        ASSERT_EQ(t.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, false), 0);
        break;
      case From::PresentShownDue:
        // Refuses the Add of Create and accepts the one of InsertIcon.
        sh.answers = {false, true};
        ASSERT_EQ(t.Create(WM_ICON_NOTIFY, u"tip", kIcon, kId, false), 0);
        ASSERT_EQ(t.InsertIcon(), 1);
        break;
    }
    // Drops the commands of the preparation, so that the list compared below holds those of the
    // event alone.
    sh.Clear();
    sh.answers = {row.answer};
    switch (row.event) {
      case Event::Delete: t.DeleteIcon(); break;
      case Event::Insert: t.InsertIcon(); break;
      // The result is 0 whether the Add was accepted, refused or not sent, so the outcome has to
      // be read from the state bits.
      case Event::TaskbarCreated: EXPECT_EQ(t.OnTaskbarCreated(), 0); break;
    }
    std::vector<TrayCommand> sent;
    for (const auto& c : sh.calls) sent.push_back(c.command);
    EXPECT_EQ(sent, row.sent);
    EXPECT_EQ(t.IconDeleted(), row.deleted);
    EXPECT_EQ(t.IconHidden(), row.hidden);
    EXPECT_EQ(t.ReinsertDue(), row.due);
  }
}

TEST_F(SystemTrayTest, ReinsertSendsTheRecordUnchanged) {
  ASSERT_EQ(CreateAsDialog(), 1);
  ASSERT_EQ(tray.SetTooltip(u"7/30"), 1);
  tray.ReinsertIcon();
  const auto& add = shell.Last();
  EXPECT_EQ(add.command, TrayCommand::Add);
  // Compared with the record itself and not with a constant: whatever word is standing goes out as
  // it is, with the tooltip set in between.
  EXPECT_EQ(add.data.uFlags, tray.Record().uFlags);
  EXPECT_EQ(FieldView(add.data.szTip), u"7/30");
}

TEST_F(SystemTrayTest, BossKeySequence) {
  ASSERT_EQ(CreateAsDialog(), 1);
  // First press: the icon goes away, and a taskbar restart does not bring it back.
  ASSERT_EQ(tray.DeleteIcon(), 1);
  shell.Clear();
  tray.OnTaskbarCreated();
  EXPECT_TRUE(shell.calls.empty());
  ExpectState(true, true, false);
  // Second press: the icon comes back, and after that a taskbar restart adds it.
  ASSERT_EQ(tray.InsertIcon(), 1);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.Last().command, TrayCommand::Add);
  tray.OnTaskbarCreated();
  // One Add from InsertIcon and one from the restart, without a Delete in between although the
  // icon counts as present: a restarted taskbar has lost its icons, so there is nothing to take
  // out.
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.Last().command, TrayCommand::Add);
  ExpectState(false, false, false);
}

// --- Events of the icon ---------------------------------------------------

TEST_F(SystemTrayTest, EventTable) {
  // The event and the log it must leave in the target. An empty log does not mean "not handled":
  // OnIconNotify returns 1 for these events too, since they belong to this icon.
  struct Case {
    uint32_t event;
    std::vector<std::string> log;
  } cases[] = {
      {WM_LBUTTONDOWN, {"animate", "stop1"}},
      {WM_LBUTTONDBLCLK, {"animate", "stop1"}},
      {WM_RBUTTONDOWN, {"send 2009"}},
      {NIN_BALLOONUSERCLICK, {"send 2008"}},
      {0x200, {}},          // mouse move
      {0x202, {}},          // left button up
      {0x205, {}},          // right button up
      {0x207, {}},          // middle button down
      {0x402, {}},          // balloon shown
      {0x403, {}},          // balloon hidden
      {0x404, {}},          // balloon timed out
      {0x10000 | WM_RBUTTONDOWN, {"send 2009"}},  // only the low word counts
  };
  ASSERT_EQ(CreateAsDialog(), 1);
  ASSERT_EQ(tray.SetNotifyTarget(&target), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    target.log.clear();
    EXPECT_EQ(tray.OnIconNotify(kId, c.event), 1);
    EXPECT_EQ(target.log, c.log);
  }
}

TEST_F(SystemTrayTest, EventsForAnotherIconOrWithoutTargetAreNotHandled) {
  ASSERT_EQ(CreateAsDialog(), 1);
  EXPECT_EQ(tray.GetNotifyTarget(), nullptr);
  EXPECT_EQ(tray.OnIconNotify(kId, WM_LBUTTONDOWN), 0);
  ASSERT_EQ(tray.SetNotifyTarget(&target), 1);
  EXPECT_EQ(tray.GetNotifyTarget(), &target);
  // Id 130 instead of 129, and 0 below: an event of another icon is turned away before the target
  // hears of it, just as one that comes while no target is set.
  EXPECT_EQ(tray.OnIconNotify(kId + 1, WM_LBUTTONDOWN), 0);
  EXPECT_EQ(tray.OnIconNotify(0, WM_RBUTTONDOWN), 0);
  EXPECT_TRUE(target.log.empty());
}

TEST_F(SystemTrayTest, DoubleClickRestoresTwice) {
  ASSERT_EQ(CreateAsDialog(), 1);
  tray.SetNotifyTarget(&target);
  // The shell reports a double click as a button down and then a double click.
  EXPECT_EQ(tray.OnIconNotify(kId, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(tray.OnIconNotify(kId, WM_LBUTTONDBLCLK), 1);
  EXPECT_EQ(target.log, (std::vector<std::string>{"animate", "stop1", "animate", "stop1"}));
  EXPECT_EQ(shell.calls.size(), 1u);  // the icon itself is untouched
}

TEST_F(SystemTrayTest, BalloonClickCountsOnlyOutsideTheNotificationArea) {
  ASSERT_EQ(CreateAsDialog(), 1);
  tray.SetNotifyTarget(&target);
  // Left and top edges belong to the area, right and bottom do not, so it covers x from 900 to 979
  // and y from 740 to 767.
  target.area = Rect{900, 740, 980, 768};
  struct Case {
    Point cursor;
    bool marks;
  } cases[] = {
      {{500, 500}, true},   // on the balloon, above the taskbar
      {{940, 750}, false},  // on the icon
      {{900, 740}, false},  // left-top corner belongs to the area
      {{979, 767}, false},  // last pixel inside
      {{980, 750}, true},   // right edge does not belong
      {{940, 768}, true},   // bottom edge does not belong
      {{899, 750}, true},
      {{940, 739}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursor.x << "," << c.cursor.y);
    target.log.clear();
    target.cursor = c.cursor;
    // The result is 1 for an ignored click as well: the event was handled, only the message to the
    // target is held back.
    EXPECT_EQ(tray.OnIconNotify(kId, NIN_BALLOONUSERCLICK), 1);
    EXPECT_EQ(target.log, c.marks ? std::vector<std::string>{"send 2008"} : std::vector<std::string>{});
  }
}

TEST_F(SystemTrayTest, APressOnTheIconNeverCountsAsABalloonClick) {
  // The tray host was not found (a panel nesting its tray deeper than
  // looked for): the notification area is the screen's corner, far from
  // the icon at the top of the screen. The icon's own rectangle decides.
  ASSERT_EQ(CreateAsDialog(), 1);
  tray.SetNotifyTarget(&target);
  target.area = Rect{984, 748, 1024, 768};
  // A click is dropped when the cursor is on the icon or in the notification area. The icon covers
  // x 900 to 923 and y 2 to 25, so (923, 25) is dropped and (924, 12) counts. An unknown icon
  // rectangle, or one of no width like 900 to 900, holds no point, and the area decides alone.
  struct Case {
    const char* what;
    std::optional<Rect> icon;
    Point cursor;
    bool marks;
  } cases[] = {
      {"on the icon", Rect{900, 2, 924, 26}, {910, 12}, false},
      {"icon's top-left pixel", Rect{900, 2, 924, 26}, {900, 2}, false},
      {"icon's last pixel", Rect{900, 2, 924, 26}, {923, 25}, false},
      {"just right of the icon", Rect{900, 2, 924, 26}, {924, 12}, true},
      {"just below the icon", Rect{900, 2, 924, 26}, {910, 26}, true},
      {"on a balloon below the icon", Rect{900, 2, 924, 26}, {850, 80}, true},
      {"in the notification area", Rect{900, 2, 924, 26}, {1000, 760}, false},
      {"icon place unknown, on the balloon", std::nullopt, {910, 12}, true},
      {"empty icon rectangle", Rect{900, 2, 900, 26}, {900, 12}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The icon's place is asked of the shell, while the area and the cursor come from the target.
    shell.iconRect = c.icon;
    target.log.clear();
    target.cursor = c.cursor;
    EXPECT_EQ(tray.OnIconNotify(kId, NIN_BALLOONUSERCLICK), 1);
    EXPECT_EQ(target.log, c.marks ? std::vector<std::string>{"send 2008"} : std::vector<std::string>{});
  }
}

TEST_F(SystemTrayTest, BalloonClickWithEmptyAreaAlwaysCounts) {
  ASSERT_EQ(CreateAsDialog(), 1);
  tray.SetNotifyTarget(&target);
  // No x can be at least 900 and below 850, so the rectangle holds no point, and even its own
  // corner (900, 740) counts as outside.
  target.area = Rect{900, 740, 850, 768};  // clock left of the area's left edge
  for (Point p : {Point{900, 740}, Point{860, 750}, Point{0, 0}}) {
    target.log.clear();
    target.cursor = p;
    EXPECT_EQ(tray.OnIconNotify(kId, NIN_BALLOONUSERCLICK), 1);
    EXPECT_EQ(target.log, std::vector<std::string>{"send 2008"});
  }
}

TEST_F(SystemTrayTest, ClickOnABubbleApartFromTheIconCountsWhereverTheCursorIs) {
  // Bubbles shown as desktop notifications: the cursor on the icon's
  // corner of the screen is no reason to ignore the click.
  ASSERT_EQ(CreateAsDialog(), 1);
  tray.SetNotifyTarget(&target);
  // With bubbles apart from the icon the cursor's place is not used. (940, 750) and (900, 740) are
  // ignored with this same area in BalloonClickCountsOnlyOutsideTheNotificationArea, and count
  // here.
  shell.balloonsApart = true;
  target.area = Rect{900, 740, 980, 768};
  for (Point p : {Point{940, 750}, Point{900, 740}, Point{500, 500}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    target.log.clear();
    target.cursor = p;
    EXPECT_EQ(tray.OnIconNotify(kId, NIN_BALLOONUSERCLICK), 1);
    EXPECT_EQ(target.log, std::vector<std::string>{"send 2008"});
  }
  // The icon's own clicks are unchanged.
  target.log.clear();
  EXPECT_EQ(tray.OnIconNotify(kId, WM_RBUTTONDOWN), 1);
  EXPECT_EQ(tray.OnIconNotify(kId, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(target.log, (std::vector<std::string>{"send 2009", "animate", "stop1"}));
}

}  // namespace
}  // namespace velmarind
