#include "checklib/numbers/numbercheck.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "checklib/numbers/chartests.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

// One of the digits 0..9 (IsDigitChar, inline for the loops below).
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The box's name trimmed: a name that neither begins nor ends with a blank
// or a control byte (as the boxes are named) is its own trimmed view.
inline std::string_view TrimmedBoxName(std::string_view box) {
  if (!box.empty() && static_cast<unsigned char>(box.front()) > ' ' && static_cast<unsigned char>(box.back()) > ' ')
    return box;
  return TrimmedView(box);
}

}  // namespace

TNumberView::TNumberView(TRuntime& rt, bool report, std::string_view box)
    : rt_(rt), report_(report) {
  // The box's value as GetFieldValue reads it (the table under check's field,
  // upper case, else the model's value), without its copies: the box is
  // looked up by the caller's own text, which the table answers at once for
  // the address it saw before.
  // The argument is the number itself without a document, and where the
  // table under check has no such field or no current record; a document
  // model reads a path that leads nowhere as empty.
  const std::string_view boxId = TrimmedBoxName(box);
  std::string_view value;
  if (!rt.CheckState.CurrentDoc) {
    value_ = box;
    return;
  }
  if (TDBFFile* table = rt.CheckState.CurrentTable) {
    const TFieldRec* field = table->FindFieldRec(boxId);
    if (!field || !table->HasCurrentRecord()) {
      value_ = box;
      return;
    }
    if (field->Type == 'C') {
      // A text field upper-cased is the field read as it is, upper-cased
      // (a Windows text then stays a view over the record's bytes, read in
      // one pass): upper-cased here, in the room, when that can change it.
      value = GetFieldView(rt, *table, *field, false, room_);
      if (!IsPlainText(value, true)) {
        if (value.data() != room_.data() || value.size() != room_.size()) room_.assign(value.data(), value.size());
        AnsiUpperCaseInPlace(room_);
        value = room_;
      }
    } else {
      value = GetFieldView(rt, *table, *field, true, room_);
    }
  } else {
    value = GetFieldValueView(rt, boxId, room_);
  }
  value_ = value;
  boxId_ = boxId;
}

void TNumberView::AddNumberError(std::string_view objectText, int code, std::string_view required,
                                 TOrderPtr link, std::uint8_t level) const {
  if (!Reporting()) return;
  AddNumberErrorOn(rt_, boxId_, objectText, code, required, std::move(link), level);
}

std::string TNumberView::TakeValue() {
  if (value_.data() == room_.data() && value_.size() == room_.size()) return std::move(room_);
  return std::string(value_);
}

TNumberCheck::TNumberCheck(TRuntime& rt, bool report, std::string_view box) : rt_(rt), report_(report) {
  TNumberView read(rt, report, box);
  boxId_.assign(read.BoxId());
  value_ = read.TakeValue();
}

void TNumberCheck::AddNumberError(int code, std::string_view required, TOrderPtr link,
                                  std::uint8_t level) const {
  if (!Reporting()) return;
  AddNumberErrorOn(rt_, boxId_, objectText_, code, required, std::move(link), level);
}

void AddNumberErrorOn(TRuntime& rt, std::string_view boxId, std::string_view objectText, int code,
                      std::string_view required, TOrderPtr link, std::uint8_t level) {
  rt.CheckState.ObjectText = objectText;
  AddError(rt, boxId, code, required, std::move(link), level);
}

void LogNumberCheck(TRuntime& rt, std::string_view documentName) {
  if (!rt.log.IsOn()) return;
  const TDateTime now = rt.clock.Now();
  rt.WriteLog(LogDateText(now) + " " + LogTimeText(now) + " Проверка номера "_w + std::string(documentName));
}

bool IsFloatGroup(std::string_view group) { return !group.empty() && IsFloatText(group, TFraction::Allowed); }

int DigitValue(char c) { return IsDigit(c) ? c - '0' : -1; }

TOrderPtr MakeActLink(std::string_view code, std::string_view title) {
  return std::make_unique<TOrder>(TOrder{std::string(code), std::string(), std::string(title)});
}

}  // namespace ferian
