// A list box as its messages see it: the items, kept in the order of
// LBS_SORT when added with LB_ADDSTRING, the one selected item, and which
// item shows at the top. Both presentations keep their list boxes in this
// model (the window's widget shows it), so the results of every message are
// the same in a window and in console mode.
//
// Items are compared without regard to case (the simple lower-case mapping
// of each UTF-16 unit), for sorting and for LB_FINDSTRING alike; a new item
// goes before the items that compare equal to it.
//
// The geometry is the device's, in device pixels: a one-pixel border, rows
// of kRowHeight, and a scroll bar kScrollBarWidth wide at the right while
// more items are there than rows show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

class ListBoxModel {
 public:
  static constexpr int32_t kBorder = 1;
  static constexpr int32_t kRowHeight = 16;
  static constexpr int32_t kScrollBarWidth = 13;

  // A list box `height` device pixels high (border included): how many
  // rows show decides how LB_SETCURSEL and a pick scroll.
  explicit ListBoxModel(int32_t height = 0) : height_(height) {}

  // A button or list box message, with its result (LB_ERR and LB_ERRSPACE
  // as the list box gave them); `text` is the item of LB_ADDSTRING,
  // LB_INSERTSTRING and LB_FINDSTRING, already cut by the caller. A
  // message that list boxes do not answer gives 0. LB_GETTEXT is Text().
  int32_t Message(uint32_t message, int32_t wParam, std::u16string_view text);

  int32_t AddString(std::u16string_view text);
  int32_t InsertString(int32_t index, std::u16string_view text);
  int32_t DeleteString(int32_t index);
  void ResetContent();
  int32_t SetCurSel(int32_t index);
  int32_t FindString(int32_t start, std::u16string_view prefix) const;
  int32_t TextLength(int32_t index) const;
  // The item's text; empty for an index outside the list.
  std::u16string_view Text(int32_t index) const;

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  int32_t selection() const { return selection_; }
  int32_t top() const { return top_; }

  // ---- a person's input ----
  // The item picked by the pen or the keys: selected, scrolled into view.
  // False for an index outside the list (nothing changes).
  bool Pick(int32_t index);

  // ---- geometry ----
  // The rows that show whole (at least one).
  int32_t VisibleRows() const;
  // Whether the scroll bar shows.
  bool ScrollBarShown() const { return count() > VisibleRows(); }
  // The item at y of the client area (inside the border), or -1 where
  // there is none.
  int32_t ItemAt(int32_t y) const;
  // Scrolls so that `index` shows whole, as little as it takes.
  void EnsureVisible(int32_t index);
  // The first item to show, kept so that no row is left empty that an item
  // could fill.
  void SetTop(int32_t top);

  // Characters compared without regard to case.
  static char16_t Fold(char16_t c);

 private:
  int32_t height_;
  std::vector<std::u16string> items_;
  int32_t selection_ = -1;
  int32_t top_ = 0;
};

}  // namespace zx
