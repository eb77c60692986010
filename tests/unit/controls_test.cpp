// The controls' parts on their own: the table's rules, the list box as its
// messages see it, and the builtins over the window-less controls (with the
// main window's procedure recording what the controls report).
#include "controls/controls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "controls/control_table.h"
#include "controls/list_box.h"
#include "ui/messages.h"

namespace zx {
namespace {

// ---------------------------------------------------------------- the table

struct TestRecord {
  // The names id and window are the ones the tests read back through Find and at(), and IdOf looks
  // a window up by the same pointer type.
  int32_t id = 0;
  const char* window = nullptr;  // a name, or none
};

// Writes each record as its id with the name right after it, in table order, so three records read
// "1x 9y 5b". Every window must be non-null here, since a null const char* cannot be appended to a
// std::string.
std::string Ids(const ControlTable<TestRecord>& table) {
  std::string ids;
  for (int32_t i = 0; i < table.count(); ++i)
    ids += (i ? " " : "") + std::to_string(table.at(i).id) + table.at(i).window;
  return ids;
}

// Ids need not be unique. Find(5) gives "a", the record added first, and the record 7 without a
// window hides the later "c" under the same id.
TEST(ControlTable, LookupTakesTheFirstAndAddTestsNothing) {
  ControlTable<TestRecord> table;
  EXPECT_EQ(table.Find(5), nullptr);
  EXPECT_TRUE(table.Add({5, "a"}));
  EXPECT_TRUE(table.Add({5, "b"}));
  EXPECT_TRUE(table.Add({7, nullptr}));  // a window that could not be made
  EXPECT_TRUE(table.Add({7, "c"}));
  EXPECT_STREQ(table.Find(5)->window, "a");
  EXPECT_EQ(table.Find(7)->window, nullptr);
  // This is the second record with id 5, the one Find(5) never reaches; IdOf still leads from its
  // window back to 5.
  const char* b = table.at(1).window;
  EXPECT_EQ(table.IdOf(b), 5);
  // Record 7 does hold a null window, yet looking up null must give -1 and not 7.
  EXPECT_EQ(table.IdOf(static_cast<const char*>(nullptr)), -1);  // no window is nobody's
  EXPECT_EQ(table.IdOf("elsewhere"), -1);
}

// Order is not kept on removal. From "1x 5a 5b 9y", Remove(5) takes only the first 5, at index 1,
// and 9y drops into its place. An id that is not there, such as 42, changes nothing.
TEST(ControlTable, RemovalMovesTheLastIntoTheHole) {
  ControlTable<TestRecord> table;
  for (auto [id, name] : {std::pair{1, "x"}, {5, "a"}, {5, "b"}, {9, "y"}}) table.Add({id, name});
  table.Remove(5);
  EXPECT_EQ(Ids(table), "1x 9y 5b");
  table.Remove(1);
  EXPECT_EQ(Ids(table), "5b 9y");
  EXPECT_STREQ(table.Find(5)->window, "b");
  table.Remove(42);
  EXPECT_EQ(Ids(table), "5b 9y");
}

// The record moved into a hole must be tested at the same index before going on. For 1..10, 1a
// goes and 11d takes index 0 and stays; then 5b goes, 10c takes index 1 and must go too. Stepping
// on after each deletion would leave 10c behind.
TEST(ControlTable, RangeDeletesEveryOneInItIncludingTheMovedOnes) {
  struct Case {
    int32_t lowest, highest;
    const char* left;
    const char* destroyed;
  };
  // The order of destruction shows the moves: over the full range 1a goes first, then 11d, which
  // took its place, then 10c, then 5b. A range with its bounds reversed, 10..1, deletes nothing.
  // The lowest int is written as a difference because 2147483648 does not fit an int.
  for (Case c : {Case{1, 10, "11d", "1a 5b 10c"},
                 {10, 1, "1a 5b 10c 11d", ""},
                 {5, 5, "1a 11d 10c", "5b"},
                 {-2147483647 - 1, 0, "1a 5b 10c 11d", ""},
                 {-2147483647 - 1, 2147483647, "", "1a 11d 10c 5b"},
                 {11, 11, "1a 5b 10c", "11d"}}) {
    ControlTable<TestRecord> table;
    for (auto [id, name] : {std::pair{1, "a"}, {5, "b"}, {10, "c"}, {11, "d"}})
      table.Add({id, name});
    std::string destroyed;
    // The callback sees each deleted record with its id and window still readable, so an owner can
    // release the window there.
    table.DeleteRange(c.lowest, c.highest, [&](TestRecord& r) {
      destroyed += (destroyed.empty() ? "" : " ") + std::to_string(r.id) + r.window;
    });
    EXPECT_EQ(Ids(table), c.left) << c.lowest << ".." << c.highest;
    EXPECT_EQ(destroyed, c.destroyed) << c.lowest << ".." << c.highest;
  }
}

// The hundredth record fits and the next is refused without a trace. Removing id 0 moves the last
// record, 99, to index 0 and makes room for one more.
TEST(ControlTable, HoldsAHundred) {
  ControlTable<TestRecord> table;
  for (int32_t id = 0; id < 100; ++id) EXPECT_TRUE(table.Add({id, "w"}));
  EXPECT_TRUE(table.full());
  EXPECT_FALSE(table.Add({100, "w"}));
  EXPECT_EQ(table.count(), 100);
  EXPECT_EQ(table.Find(100), nullptr);
  table.Remove(0);
  EXPECT_EQ(table.at(0).id, 99);
  EXPECT_TRUE(table.Add({100, "w"}));
}

// ---------------------------------------------------------------- list boxes

std::string Items(const ListBoxModel& list) {
  // An empty item adds no letters but keeps its separator, so a list that starts with one gives a
  // string with a leading space.
  std::string items;
  for (int32_t i = 0; i < list.count(); ++i)
    items += (i ? " " : "") + ToUtf8(std::u16string(list.Text(i)));
  return items;
}

// AddString returns the index where the item landed. With "a b c" in the list, "B" gets 1: it
// equals "b" once folded and goes before it, not after.
TEST(ListBoxModel, SortedWithoutRegardToCaseAndBeforeItsEquals) {
  ListBoxModel list;
  EXPECT_EQ(list.AddString(u"b"), 0);
  EXPECT_EQ(list.AddString(u"c"), 1);
  EXPECT_EQ(list.AddString(u"a"), 0);
  EXPECT_EQ(list.AddString(u"B"), 1);
  EXPECT_EQ(list.AddString(u"ab"), 1);
  EXPECT_EQ(list.AddString(u""), 0);
  EXPECT_EQ(Items(list), " a ab B b c");
  EXPECT_EQ(list.AddString(u"\u00C9"), 6);  // by the folded units: é after c
  EXPECT_EQ(list.FindString(-1, u"\u00E9"), 6);
  // Folding maps one unit to one unit, so this capital becomes a plain i with no combining dot
  // after it. Half of a surrogate pair has no case and comes back unchanged.
  EXPECT_EQ(ListBoxModel::Fold(u'\u0130'), u'i');
  EXPECT_EQ(ListBoxModel::Fold(u'\xD800'), u'\xD800');
}

// The selection follows its item, not its index: b is at 1, then 2 after an insertion above it,
// then 1 again after a deletion above it. Deleting b itself leaves no selection.
TEST(ListBoxModel, InsertDeleteAndTheSelection) {
  ListBoxModel list;
  for (const char16_t* t : {u"a", u"b", u"c"}) list.InsertString(-1, t);
  EXPECT_EQ(list.SetCurSel(1), 1);
  EXPECT_EQ(list.InsertString(0, u"z"), 0);
  EXPECT_EQ(list.selection(), 2);  // b moved down
  // With four items the highest index accepted is 4, which appends. Of the negative ones only -1
  // is accepted, and it appends as well.
  EXPECT_EQ(list.InsertString(5, u"x"), LB_ERR);
  EXPECT_EQ(list.InsertString(-2, u"x"), LB_ERR);
  EXPECT_EQ(list.InsertString(4, u"y"), 4);
  EXPECT_EQ(Items(list), "z a b c y");
  // DeleteString returns how many items are left, here four of five, and not the index deleted.
  EXPECT_EQ(list.DeleteString(0), 4);
  EXPECT_EQ(list.selection(), 1);
  EXPECT_EQ(list.DeleteString(3), 3);
  EXPECT_EQ(list.selection(), 1);
  EXPECT_EQ(list.DeleteString(1), 2);  // the selected one
  EXPECT_EQ(list.selection(), -1);
  EXPECT_EQ(list.DeleteString(2), LB_ERR);
  EXPECT_EQ(list.DeleteString(-1), LB_ERR);
  EXPECT_EQ(list.SetCurSel(9), LB_ERR);
  EXPECT_EQ(list.selection(), -1);
  EXPECT_EQ(list.SetCurSel(0), 0);
  // Here LB_ERR does not mean that nothing happened: -1 clears the selection and still returns it.
  EXPECT_EQ(list.SetCurSel(-1), LB_ERR);
  EXPECT_EQ(list.selection(), -1);
  EXPECT_EQ(list.TextLength(1), 1);
  EXPECT_EQ(list.TextLength(2), LB_ERR);
  EXPECT_EQ(list.Text(2), u"");
  list.ResetContent();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.FindString(-1, u""), LB_ERR);
}

// The search begins at the item after start, wraps past the end and tries start itself last, which
// is how start 3 still finds "beet" at 3. A start outside the list, such as -5 or 99, searches
// from the top. An empty prefix matches whatever comes next, so start 0 gives 1.
TEST(ListBoxModel, FindFromAfterTheStartRound) {
  ListBoxModel list;
  for (const char16_t* t : {u"apple", u"Bean", u"avocado", u"beet"}) list.InsertString(-1, t);
  struct Case {
    int32_t start;
    const char16_t* prefix;
    int32_t found;
  };
  for (Case c : {Case{-1, u"a", 0},
                 {0, u"a", 2},
                 {2, u"A", 0},
                 {-1, u"BE", 1},
                 {1, u"be", 3},
                 {3, u"be", 1},
                 {3, u"beet", 3},
                 {-5, u"beet", 3},
                 {4, u"apple", 0},
                 {99, u"b", 1},
                 {-1, u"beets", LB_ERR},
                 {0, u"", 1}})
    EXPECT_EQ(list.FindString(c.start, c.prefix), c.found) << c.start << " " << ToUtf8(c.prefix);
}

TEST(ListBoxModel, RowsAndScrolling) {
  // The border counts at top and bottom: 66 - 2 = 64, and 64 / 16 = 4. A box too low for one row,
  // such as 10, still counts one.
  ListBoxModel list(66);  // a border of 1 and four rows of 16
  EXPECT_EQ(list.VisibleRows(), 4);
  EXPECT_EQ(ListBoxModel(10).VisibleRows(), 1);
  for (int i = 0; i < 10; ++i) list.InsertString(-1, u"x");
  EXPECT_TRUE(list.ScrollBarShown());
  EXPECT_EQ(list.ItemAt(0), 0);
  EXPECT_EQ(list.ItemAt(63), 3);
  EXPECT_EQ(list.ItemAt(-1), -1);
  EXPECT_EQ(list.SetCurSel(7), 7);
  // Row 7 becomes the last of four visible rows, so top is 7 - 4 + 1 = 4. Item 5 is then already
  // in view and moves nothing, while item 1 lies above and becomes the top itself.
  EXPECT_EQ(list.top(), 4);  // scrolled as little as it takes
  EXPECT_EQ(list.ItemAt(0), 4);
  // The point need not lie within the four visible rows: 80 / 16 = 5 rows below top 4 is item 9.
  // One row further would be item 10, which does not exist.
  EXPECT_EQ(list.ItemAt(16 * 5), 9);
  EXPECT_EQ(list.ItemAt(16 * 6), -1);
  list.SetCurSel(5);
  EXPECT_EQ(list.top(), 4);
  list.SetCurSel(1);
  EXPECT_EQ(list.top(), 1);
  list.SetTop(100);
  // The limit is 10 items - 4 rows = 6. Deleting six items lowers it to 0 and pulls top back with
  // it.
  EXPECT_EQ(list.top(), 6);  // no empty row while an item could fill it
  for (int i = 0; i < 6; ++i) list.DeleteString(0);
  EXPECT_EQ(list.top(), 0);
  EXPECT_FALSE(list.ScrollBarShown());
}

TEST(ListBoxModel, RefusesItemsBeyondItsRoom) {
  ListBoxModel list;
  for (int32_t i = 0; i < kListBoxItemsMax; ++i) ASSERT_EQ(list.InsertString(-1, u"i"), i);
  EXPECT_EQ(list.AddString(u"more"), LB_ERRSPACE);
  EXPECT_EQ(list.InsertString(0, u"more"), LB_ERRSPACE);
  EXPECT_EQ(list.InsertString(-7, u"more"), LB_ERR);  // a bad index says so first
  EXPECT_EQ(list.count(), kListBoxItemsMax);
}

// ---------------------------------------------------------------- the builtins

class ControlBuiltins : public libtest::BuiltinFixture {
 protected:
  // Pushes the caption only if one is given. Run checks the stack depth after the call, so a
  // caption passed to a row that does not declare one fails the test.
  void Add(const char* builtin, int32_t id, std::optional<std::u16string> caption = {}) {
    std::vector<libtest::Arg> args{libtest::I(10), libtest::I(20), libtest::I(60), libtest::I(66),
                                   libtest::I(id)};
    if (caption) args.push_back(*caption);
    Call(builtin, args);
  }
  int32_t Int(std::string_view builtin, const std::vector<libtest::Arg>& args) {
    return Call(builtin, args).AsInt();
  }
  std::vector<uint32_t>& commands() { return run.procedure.commands; }
};

TEST_F(ControlBuiltins, NotificationsAsTheDeviceSentThem) {
  using libtest::I;
  Add("addbutton", 65541, u"Go");
  Add("addeditbox", 9);
  Add("addlistbox", 20);
  Add("addcheckbox", 7, u"Check");
  Call("guifocus", {I(65541)});
  Call("guisetfocus", {I(9)});
  Call("guifocus", {I(7)});
  Call("guifocus", {I(20)});
  Call("guifocus", {I(20)});  // no change, no report
  // No control has this id, so the focus leaves the list box, which reports LBN_KILLFOCUS, and
  // goes to nobody: guigetfocus then gives -1.
  Call("guifocus", {I(12345)});
  Call("editset", {I(9), u"text"});
  Call("editset", {I(65541), u"caption"});  // a button reports no new caption
  Call("cbxset", {I(7), I(1)});             // nor a new state
  Call("lbaddstr", {I(20), u"item"});
  Call("lbsetcur", {I(20), I(0)});  // the applet's own pick: no report
  // The code sits in the high 16 bits and leaves 16 for the id, so button 65541 (65536 + 5)
  // reports as 5. No entry names check box 7, because it reports no change of focus.
  auto param = [](uint32_t code, uint32_t id) { return (code << 16) | id; };
  EXPECT_EQ(commands(), (std::vector<uint32_t>{param(BN_SETFOCUS, 5), param(BN_KILLFOCUS, 5),
                                               param(EN_SETFOCUS, 9), param(EN_KILLFOCUS, 9),
                                               param(LBN_SETFOCUS, 20), param(LBN_KILLFOCUS, 20),
                                               param(EN_CHANGE, 9)}));
  EXPECT_EQ(Int("guigetfocus", {}), -1);
  Call("guifocus", {I(65541)});
  EXPECT_EQ(Int("guigetfocus", {}), 65541);  // the focus knows the whole id
}

TEST_F(ControlBuiltins, CheckStatesByKind) {
  using libtest::I;
  Add("addbutton", 5, u"Go");
  Add("addcheckbox", 7, u"Check");
  Add("addradio", 8, u"Radio");
  Add("addeditbox", 9);
  struct Case {
    int32_t set, check, radio;
  };
  // The same controls serve every case, so each value must replace the one before. A check box
  // keeps -1 as a third state where a radio button turns it into 1; any other value but 0 becomes
  // 1. The button, the edit box and the unknown id 99 ignore the call and read 0.
  for (Case c : {Case{1, 1, 1}, {-1, -1, 1}, {0, 0, 0}, {7, 1, 1}, {-2, 1, 1}, {2, 1, 1}}) {
    for (int32_t id : {5, 7, 8, 9, 99}) Call("cbxset", {I(id), I(c.set)});
    EXPECT_EQ(Int("cbxget", {I(7)}), c.check) << c.set;
    EXPECT_EQ(Int("cbxget", {I(8)}), c.radio) << c.set;
    EXPECT_EQ(Int("cbxget", {I(5)}), 0) << c.set;
    EXPECT_EQ(Int("cbxget", {I(9)}), 0) << c.set;
    EXPECT_EQ(Int("cbxget", {I(99)}), 0) << c.set;
  }
}

TEST_F(ControlBuiltins, TextsAreCutAndCopied) {
  using libtest::I;
  // Longer than the 255 units a caption keeps, and passed as a whole string so that the null
  // inside it reaches the builtin.
  std::u16string caption(300, u'c');
  caption[2] = u'\0';  // the caption ends there, as the device's did
  Add("addbutton", 5, caption);
  EXPECT_EQ(Take(Call("editget", {I(5)})), u"cc");
  Add("addbutton", 6, std::u16string(300, u'd'));
  EXPECT_EQ(Take(Call("editget", {I(6)})), std::u16string(255, u'd'));
  Add("addeditbox", 9);
  Call("editset", {I(9), std::u16string(40000, u'e')});
  EXPECT_EQ(Take(Call("editget", {I(9)})), std::u16string(1023, u'e'));
  Add("addlistbox", 20);
  EXPECT_EQ(Int("lbaddstr", {I(20), std::u16string(300, u'f')}), 0);
  // One unit over the limit is cut to 255 just as 300 are.
  EXPECT_EQ(Int("lbinsstr", {I(20), I(-1), std::u16string(256, u'g')}), 1);
  EXPECT_EQ(Take(Call("lbgettxt", {I(20), I(0)})), std::u16string(255, u'f'));
  EXPECT_EQ(Take(Call("lbgettxt", {I(20), I(1)})), std::u16string(255, u'g'));
  // Index 2 is one past the last item. Each bad index gives an empty string, still of type String,
  // as Take checks, and not an error value.
  for (int32_t index : {2, -1, -2147483647 - 1})
    EXPECT_EQ(Take(Call("lbgettxt", {I(20), I(index)})), u"") << index;
  EXPECT_EQ(Take(Call("lbgettxt", {I(99), I(0)})), u"");
  EXPECT_EQ(Take(Call("lbgettxt", {I(9), I(0)})), u"");  // an edit box has no items
}

TEST_F(ControlBuiltins, ReadBufferThatCannotBeHadEndsTheShell) {
  using libtest::I;
  Add("addlistbox", 20);
  Call("lbaddstr", {I(20), u"item"});
  // Set only once the list box and its item exist, so that the failures meet lbgettxt and not the
  // setup.
  vm.heaps.InjectFailures(2);
  Value result = Call("lbgettxt", {I(20), I(0)});
  // Even as the run ends, the builtin leaves its one value, here a Void, so the stack depth that
  // Run checks still holds.
  EXPECT_EQ(result.type, ValueType::Void);
  EXPECT_EQ(run.console.boxes,
            (std::vector<std::string>{"ALERT: Failed to Allocate Memory",
                                      "ALERT: Fail to Allocate memory for Read Buffer"}));
  EXPECT_EQ(run.quitCode, 0);
  EXPECT_FALSE(vm.running());
}

TEST_F(ControlBuiltins, ShellCommandIdsRunTheirCommands) {
  using libtest::I;
  Add("addbutton", 40003, u"Console");
  // The id is 105537, whose low 16 bits are 40001. The report therefore carries 40001, while
  // editset must still be given the whole id to find the box.
  Add("addeditbox", 65536 + 40001);
  Call("guifocus", {I(40003)});
  Call("editset", {I(65536 + 40001), u"x"});
  EXPECT_EQ(commands(),
            (std::vector<uint32_t>{(BN_SETFOCUS << 16) | 40003, (EN_CHANGE << 16) | 40001}));
}

}  // namespace
}  // namespace zx
