// The builtins of the controls. Each one is a request to the UI thread
// (ControlsUi) made from its arguments, read in place: a text argument is
// a view into the applet's text, which the request copies.
#include <algorithm>
#include <cstring>

#include "controls/controls.h"
#include "ui/messages.h"
#include "vm/builtin_call.h"

namespace zx {
namespace {

ControlsUi& Ui(BuiltinCall& call) {
  return *ControlsOf(call).ui;
}

std::u16string_view Cut(std::u16string_view text, size_t most) {
  return text.substr(0, std::min(text.size(), most));
}

// x, y, width, height, id: the first five arguments of every add builtin.
ControlRecord Placed(BuiltinCall& call) {
  ControlRecord record;
  record.x = call.Int(0);
  record.y = call.Int(1);
  record.width = call.Int(2);
  record.height = call.Int(3);
  record.id = call.Int(4);
  return record;
}

void AddButton(BuiltinCall& call, uint32_t style) {
  ControlRecord record = Placed(call);
  record.text = Cut(call.Text(5), kCaptionMax);
  record.style = style;
  Ui(call).Add(UM_ADDBUTTON, record);
}

int32_t Send(BuiltinCall& call, uint32_t message, int32_t wParam = 0,
             std::u16string_view text = {}) {
  return Ui(call).SendMessage(call.Int(0), message, wParam, text);
}

}  // namespace

void Bi_addbutton(BuiltinCall& call) {
  AddButton(call, kPushButtonStyle);
}

void Bi_addcheckbox(BuiltinCall& call) {
  AddButton(call, kCheckBoxStyle);
}

void Bi_addradio(BuiltinCall& call) {
  AddButton(call, kRadioButtonStyle);
}

// The UI thread gives edit and list boxes their styles.
void Bi_addeditbox(BuiltinCall& call) {
  Ui(call).Add(UM_ADDEDITBOX, Placed(call));
}

void Bi_addlistbox(BuiltinCall& call) {
  Ui(call).Add(UM_ADDLISTBOX, Placed(call));
}

void Bi_addlistboxdemo(BuiltinCall& call) {
  Ui(call).Add(UM_ADDLISTBOXDEMO, Placed(call));
}

void Bi_delgui(BuiltinCall& call) {
  Ui(call).Delete(call.Int(0), call.Int(0));
}

void Bi_delallgui(BuiltinCall& call) {
  Ui(call).Delete(call.Int(0), call.Int(1));
}

void Bi_cbxset(BuiltinCall& call) {
  int32_t state = call.Int(1);
  Send(call, BM_SETCHECK,
       state == 0    ? BST_UNCHECKED
       : state == -1 ? BST_INDETERMINATE
                     : BST_CHECKED);
}

void Bi_cbxget(BuiltinCall& call) {
  int32_t state = Send(call, BM_GETCHECK);
  call.ReturnInt(state == BST_UNCHECKED ? 0 : state == BST_CHECKED ? 1 : -1);
}

void Bi_editset(BuiltinCall& call) {
  Ui(call).SetText(call.Int(0), call.Text(1));
}

void Bi_editget(BuiltinCall& call) {
  call.ReturnText(Ui(call).GetText(call.Int(0)));
}

void Bi_guifocus(BuiltinCall& call) {
  Ui(call).SetFocus(call.Int(0));
}

void Bi_guigetfocus(BuiltinCall& call) {
  call.ReturnInt(Ui(call).GetFocus());
}

void Bi_cursorwait(BuiltinCall& call) {
  Ui(call).CursorWait(call.Int(0) != 0);
}

void Bi_lbaddstr(BuiltinCall& call) {
  call.ReturnInt(Send(call, LB_ADDSTRING, 0, Cut(call.Text(1), kItemMax)));
}

void Bi_lbinsstr(BuiltinCall& call) {
  call.ReturnInt(Send(call, LB_INSERTSTRING, call.Int(1), Cut(call.Text(2), kItemMax)));
}

void Bi_lbdelstr(BuiltinCall& call) {
  call.ReturnInt(Send(call, LB_DELETESTRING, call.Int(1)));
}

void Bi_lbrstcnt(BuiltinCall& call) {
  Send(call, LB_RESETCONTENT);
}

void Bi_lbgetcnt(BuiltinCall& call) {
  call.ReturnInt(Send(call, LB_GETCOUNT));
}

void Bi_lbgetcur(BuiltinCall& call) {
  call.ReturnInt(Send(call, LB_GETCURSEL));
}

void Bi_lbsetcur(BuiltinCall& call) {
  call.ReturnInt(Send(call, LB_SETCURSEL, call.Int(1)));
}

void Bi_lbfndstr(BuiltinCall& call) {
  call.ReturnInt(Send(call, LB_FINDSTRING, call.Int(1), call.Text(2)));
}

// The item's length first, then a buffer of that length on the applet's
// heap, then the text into it. The device also wrote a terminating zero
// after the length the list box gave, which for an index outside the list
// (LB_ERR) fell before the buffer: such an index reads as the empty text.
void Bi_lbgettxt(BuiltinCall& call) {
  int32_t id = call.Int(0);
  int32_t index = call.Int(1);
  int32_t length = std::max(0, Ui(call).SendMessage(id, LB_GETTEXTLEN, index));
  TextHandle buffer = call.texts().Allocate(static_cast<size_t>(length));
  if (buffer == kNullText) {
    call.FatalError(u"Fail to Allocate memory for Read Buffer");
    return;
  }
  if (length > 0) {
    std::u16string item = Ui(call).ItemText(id, index);
    size_t n = std::min(item.size(), static_cast<size_t>(length));
    std::memcpy(call.texts().Mutable(buffer), item.data(), n * sizeof(char16_t));
    // A shorter item (the run stopped meanwhile) ends where it ends.
    if (n < static_cast<size_t>(length)) call.texts().Truncate(buffer, n);
  }
  call.Return(StringValue(buffer));
}

}  // namespace zx
