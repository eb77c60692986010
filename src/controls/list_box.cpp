/*
 * Holds the list box's items, selection and first visible row, and changes them together. Message
 * routes each request to the method that carries it out. Changes to the items also adjust the
 * selected index, while scrolling goes through SetTop, which keeps the first row in range.
 */
#include "controls/list_box.h"

#include <algorithm>

#include "controls/controls.h"
#include "vm/unicode_case.h"

namespace zx {
namespace {

// -1, 0, 1 as a is before, equal to or after b, without regard to case.
int Compare(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = ListBoxModel::Fold(a[i]);
    char16_t y = ListBoxModel::Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal common parts the shorter text comes first, so "ab" sorts before "ABC".
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && Compare(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

char16_t ListBoxModel::Fold(char16_t c) {
  return LowerUnit(c);
}

int32_t ListBoxModel::Message(uint32_t message, int32_t wParam, std::u16string_view text) {
  switch (message) {
    case LB_ADDSTRING:
      return AddString(text);
    case LB_INSERTSTRING:
      return InsertString(wParam, text);
    case LB_DELETESTRING:
      return DeleteString(wParam);
    case LB_RESETCONTENT:
      ResetContent();
      return 0;
    case LB_SETCURSEL:
      return SetCurSel(wParam);
    case LB_GETCURSEL:
      return selection_;
    case LB_GETTEXTLEN:
      return TextLength(wParam);
    case LB_GETCOUNT:
      return count();
    case LB_FINDSTRING:
      return FindString(wParam, text);
    default:
      return 0;
  }
}

int32_t ListBoxModel::AddString(std::u16string_view text) {
  // Before the first item that is not before it: after those that are.
  auto place = std::find_if(items_.begin(), items_.end(),
                            [&](const std::u16string& item) { return Compare(item, text) >= 0; });
  // Going through InsertString gives sorted additions the same capacity limit and selection shift.
  return InsertString(static_cast<int32_t>(place - items_.begin()), text);
}

int32_t ListBoxModel::InsertString(int32_t index, std::u16string_view text) {
  if (index == -1) index = count();
  // An index equal to the count is valid and appends. This test precedes the capacity test, so a
  // bad index gives LB_ERR even when the list is full.
  if (index < 0 || index > count()) return LB_ERR;
  if (count() >= kListBoxItemsMax) return LB_ERRSPACE;
  items_.insert(items_.begin() + index, std::u16string(text));
  // The selection stays with its item.
  if (selection_ >= index) ++selection_;
  return index;
}

int32_t ListBoxModel::DeleteString(int32_t index) {
  if (index < 0 || index >= count()) return LB_ERR;
  items_.erase(items_.begin() + index);
  if (selection_ == index)
    selection_ = -1;
  else if (selection_ > index)
    --selection_;
  // One item fewer can leave top_ too far down: with 4 rows, 10 items and top 6, a deletion lowers
  // the top to 5.
  SetTop(top_);
  return count();
}

void ListBoxModel::ResetContent() {
  items_.clear();
  selection_ = -1;
  top_ = 0;
}

int32_t ListBoxModel::SetCurSel(int32_t index) {
  if (index == -1) {
    selection_ = -1;
    return LB_ERR;  // what the list box answers for -1, though nothing failed
  }
  return Pick(index) ? index : LB_ERR;
}

bool ListBoxModel::Pick(int32_t index) {
  if (index < 0 || index >= count()) return false;
  selection_ = index;
  EnsureVisible(index);
  return true;
}

int32_t ListBoxModel::FindString(int32_t start, std::u16string_view prefix) const {
  int32_t n = count();
  if (n == 0) return LB_ERR;
  // From the item after `start` to the end, then from the top round to
  // `start` itself; a start outside the list searches the whole list.
  int32_t first = start >= 0 && start < n ? start + 1 : 0;
  for (int32_t k = 0; k < n; ++k) {
    // The modulo wraps the search: with 4 items and start 2 the order is 3, 0, 1, 2. A start on
    // the last item makes `first` equal n, which wraps to 0.
    int32_t i = (first + k) % n;
    if (StartsWith(items_[i], prefix)) return i;
  }
  return LB_ERR;
}

int32_t ListBoxModel::TextLength(int32_t index) const {
  if (index < 0 || index >= count()) return LB_ERR;
  return static_cast<int32_t>(items_[index].size());
}

// The view points into items_, so it must not be kept across a change to the list.
std::u16string_view ListBoxModel::Text(int32_t index) const {
  if (index < 0 || index >= count()) return {};
  return items_[index];
}

int32_t ListBoxModel::VisibleRows() const {
  // A height of 100 gives 98 / 16 = 6 rows.
  return std::max(1, (height_ - 2 * kBorder) / kRowHeight);
}

int32_t ListBoxModel::ItemAt(int32_t y) const {
  // Division truncates toward zero, so without this test y = -5 would hit the top row.
  if (y < 0) return -1;
  int64_t index = int64_t{top_} + y / kRowHeight;
  return index < count() ? static_cast<int32_t>(index) : -1;
}

// With 4 rows and top 0, index 6 sets the top to 3, showing items 3 to 6.
void ListBoxModel::EnsureVisible(int32_t index) {
  int32_t rows = VisibleRows();
  if (index < top_)
    SetTop(index);
  else if (index >= top_ + rows)
    SetTop(index - rows + 1);
}

void ListBoxModel::SetTop(int32_t top) {
  // The inner max keeps the upper bound from going negative when the items fit, since std::clamp
  // needs ordered bounds.
  top_ = std::clamp(top, 0, std::max(0, count() - VisibleRows()));
}

}  // namespace zx
