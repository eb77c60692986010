/*
 * Turns the text of an answer into a box result and back, and fetches the next such text.
 * BoxResultFor normalises the text and accepts a word only if the style shows that button, with
 * ClosedBoxResult as the fallback. AnswerSource::Next hands the text over unnormalised and keeps
 * no position of its own.
 */
#include "ui/answers.h"

#include "vm/run_host.h"
#include "vm/value.h"

namespace zx {
namespace {

std::u16string Normalised(std::u16string_view answer) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!answer.empty() && blank(answer.front())) answer.remove_prefix(1);
  while (!answer.empty() && blank(answer.back())) answer.remove_suffix(1);
  std::u16string out(answer);
  // Folding A to Z is enough, since the four words compared against are ASCII.
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

}  // namespace

int ClosedBoxResult(uint32_t style) {
  switch (style & kMbButtonMask) {
    case kMbOkCancel:
    case kMbYesNoCancel:
      return kIdCancel;
    case kMbYesNo:
      return kIdNo;
    default:
      return kIdOk;
  }
}

int BoxResultFor(uint32_t style, std::u16string_view answer) {
  std::u16string a = Normalised(answer);
  uint32_t buttons = style & kMbButtonMask;
  bool hasOk = buttons == kMbOk || buttons == kMbOkCancel;
  bool hasCancel = buttons == kMbOkCancel || buttons == kMbYesNoCancel;
  bool hasYesNo = buttons == kMbYesNo || buttons == kMbYesNoCancel;
  if (a == u"ok" && hasOk) return kIdOk;
  if (a == u"cancel" && hasCancel) return kIdCancel;
  if (a == u"yes" && hasYesNo) return kIdYes;
  if (a == u"no" && hasYesNo) return kIdNo;
  // A word for a button the box lacks ends here too: "cancel" to a kMbYesNo box gives kIdNo, as an
  // empty line does.
  return ClosedBoxResult(style);
}

std::u16string AnswerFor(int result) {
  switch (result) {
    case kIdCancel:
      return u"cancel";
    case kIdYes:
      return u"yes";
    case kIdNo:
      return u"no";
    default:
      return u"ok";
  }
}

std::u16string CutInputLine(std::u16string_view line) {
  return std::u16string(line.substr(0, kInputLineMax));
}

AnswerSource::Result AnswerSource::Next(std::u16string* answer, int stopFd) {
  // A script shuts out the reader: once it has no line left the result is End, even if lines_
  // still has input.
  if (script_) {
    std::optional<std::string> line = script_();
    if (!line) return Result::End;
    *answer = FromUtf8(*line);
    return Result::Answer;
  }
  if (!lines_) return Result::End;
  std::string line;
  switch (lines_->ReadLine(&line, stopFd)) {
    case LineReader::Result::Line:
      *answer = FromUtf8(line);
      return Result::Answer;
    case LineReader::Result::End:
      return Result::End;
    case LineReader::Result::Cancelled:
      break;
  }
  return Result::Cancelled;
}

}  // namespace zx
