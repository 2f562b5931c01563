/*
 * Checks, through the Qt signals sent, which channels a status icon redraws and how a list keeps
 * its selection.
 */
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tarnvik {
namespace {

TEST(PanelModel, AStatusIconRedrawsItsChannelAndEveryLaterOne) {
  Panel panel;
  QSignalSpy redrawn(&panel, &Panel::iconRedrawn);
  panel.SetChannelStatusIcon(2, STATUS_FILE);
  EXPECT_EQ(panel.StatusIcon(2), STATUS_FILE);
  // Of sixteen channels counted from 0, those from 2 to 15 redraw: 16 - 2 = 14.
  ASSERT_EQ(redrawn.count(), 14);
  for (int i = 0; i < redrawn.count(); ++i) EXPECT_EQ(redrawn.at(i).at(0).toInt(), 2 + i);
  EXPECT_EQ(panel.StatusIcon(1), STATUS_OFF);
}

TEST(PanelModel, ListsKeepTheirSelectionAndADropDownShowsIt) {
  ListControl list;
  QSignalSpy changed(&list, &Control::changed);
  list.AddString("a");
  list.AddString("b");
  list.AddString("c");
  list.SetCurSel(2);
  EXPECT_EQ(list.Text(), "c");
  EXPECT_EQ(changed.count(), 1);
  // The selection stays with "c" as it moves to 3. Deleting it returns the 3 entries left.
  list.InsertString(0, "z");
  EXPECT_EQ(list.CurSel(), 3);
  EXPECT_EQ(list.DeleteString(3), 3);
  EXPECT_EQ(list.CurSel(), -1);
  EXPECT_EQ(list.DeleteString(7), -1);
  list.SetText("c");  // already the text: no change signal
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace tarnvik
