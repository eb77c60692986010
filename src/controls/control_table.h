// The table of the applet's controls: 100 records packed at the front, in
// an order that means nothing of its own but decides which control an id
// names when several have it (the first one). The rules are the device's:
//
//  - a lookup takes the first entry with the id;
//  - an add tests neither the id nor the window: two controls may share an
//    id, and a control whose window could not be made is entered all the
//    same (every later operation on it does nothing);
//  - a removal moves the last entry into the hole;
//  - a range delete removes every entry with lowest <= id <= highest.
//
// The device wrote a 101st record past the end of its table; here the
// table refuses it (Add returns false) and the caller makes no window.
//
// `Record` is a window record of the UI side: it has an `id` and a
// `window` that tests true when the record holds one. Used on the UI
// thread only.
#pragma once

#include <array>
#include <cstdint>

namespace zx {

inline constexpr int32_t kControlTableCapacity = 100;

template <typename Record>
class ControlTable {
 public:
  static constexpr int32_t kCapacity = kControlTableCapacity;

  int32_t count() const { return count_; }
  bool full() const { return count_ == kCapacity; }
  const Record& at(int32_t i) const { return entries_[i]; }

  // The first entry with this id, or null: the blank record, no window.
  const Record* Find(int32_t id) const {
    for (int32_t i = 0; i < count_; ++i)
      if (entries_[i].id == id) return &entries_[i];
    return nullptr;
  }

  // The id of the first entry that holds `window`, -1 when none does (or
  // `window` is none).
  template <typename Window>
  int32_t IdOf(Window window) const {
    if (!window) return -1;
    for (int32_t i = 0; i < count_; ++i)
      if (entries_[i].window && entries_[i].window == window) return entries_[i].id;
    return -1;
  }

  // False, and nothing changes, when the table is full.
  bool Add(const Record& record) {
    if (full()) return false;
    entries_[count_++] = record;
    return true;
  }

  // The first entry with this id goes; the last entry takes its place.
  void Remove(int32_t id) {
    for (int32_t i = 0; i < count_; ++i)
      if (entries_[i].id == id) {
        RemoveAt(i);
        return;
      }
  }

  // Every entry with lowest <= id <= highest: `destroy(record)` is called
  // for it, then it is removed. Entries outside the range stay, possibly in
  // another order.
  template <typename Destroy>
  void DeleteRange(int32_t lowest, int32_t highest, Destroy destroy) {
    for (int32_t i = 0; i < count_;) {
      if (entries_[i].id < lowest || entries_[i].id > highest) {
        ++i;
        continue;
      }
      destroy(entries_[i]);
      // The entry moved here from the end is looked at in its turn. An
      // earlier entry with this id would have been removed already, so this
      // is the first match that a removal by id takes.
      RemoveAt(i);
    }
  }

 private:
  void RemoveAt(int32_t i) {
    entries_[i] = entries_[count_ - 1];
    entries_[count_ - 1] = Record{};
    --count_;
  }

  std::array<Record, kCapacity> entries_{};
  int32_t count_ = 0;
};

}  // namespace zx
