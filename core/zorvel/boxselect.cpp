/*
 * Turns the boxes of one document kind into a list with check marks and writes the marks back as
 * comma lists into the kind's procedures. LoadBoxTree comes first: it fills items_ and shows
 * procedure 0. SetChecked and SetAllChecked then change marks and store them at once into
 * procedure regim_, the one last shown. The TDocInfo is held by reference, so a store changes the
 * caller's record in memory; no file is written here.
 */
#include "core/zorvel/boxselect.h"

#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"

namespace ferian {

namespace {

// The boxes without which a document of the kind cannot be told apart.
struct TAlwaysChecked {
  const char* kinds;
  const char* boxes;
};
// For kind "DS2" the second row applies, so its box "NGTD" stays marked whatever the procedure's
// list says. A kind in no row has no forced boxes.
constexpr TAlwaysChecked kAlwaysChecked[] = {
    {"GTD", "1, 7, 33"},
    {"DS1,DS2", "NGTD"},
    {"KTS", "7"},
    {"OPN,KUT", "HOMEP, NGTD"},  // HOMEP in Latin letters, as the declaration program names the field
};

}  // namespace

bool BoxAlwaysChecked(std::string_view kind, std::string_view boxId) {
  static const TCharSet commas(" ,");
  for (const TAlwaysChecked& row : kAlwaysChecked)
    if (ListMatch(kind, row.kinds, commas, TMatchItems::Any, TMatchMasks::Exact) &&
        ListMatch(boxId, row.boxes, BlankCommaSemicolon()))
      return true;
  return false;
}

std::string FieldLabel(TRuntime& rt, std::string_view kind, std::string_view table, std::string_view field) {
  const std::string labelsFile = FieldsChkPath(rt);
  const std::string tableFile = std::string(table) + ".dbf";
  std::string value;
  TFieldLabels& labels = rt.ErrorStrings.FieldLabels;
  if (!labels.Find(labelsFile, std::string(kind) + "." + tableFile, tableFile, field, value)) return {};
  // Without a '|' find gives npos, and substr then keeps the whole value.
  return value.substr(0, value.find('|'));
}

TBoxSelection::TBoxSelection(TRuntime& rt, TDocInfo& info) : rt_(rt), info_(info) {}

std::string TBoxSelection::Caption() const { return "Документ: "_w + info_.FullName; }

bool TBoxSelection::ShowRegimes() const { return info_.Regimes.size() > 1; }

std::vector<std::string> TBoxSelection::RegimNames() const {
  std::vector<std::string> names;
  for (const TRegim& r : info_.Regimes) names.push_back(r.Name);
  return names;
}

void TBoxSelection::LoadBoxTree() {
  items_.clear();
  std::vector<std::string> entries;
  for (const TDocGr& box : info_.Boxes) {
    TBoxItem item{box.Id, box.Label, {}, false};
    SplitCommaList(box.Fields, entries);
    for (const std::string& entry : entries) {
      // The first dot splits table from field. An entry without a dot has no table, so no label is
      // looked up and the entry is shown as it stands.
      const std::size_t dot = entry.find('.');
      const std::string table = dot == std::string::npos ? std::string() : entry.substr(0, dot);
      const std::string field = dot == std::string::npos ? entry : entry.substr(dot + 1);
      const std::string label = table.empty() ? std::string() : FieldLabel(rt_, info_.Code, table, field);
      item.Fields.push_back(label.empty() ? entry : entry + " - " + label);
    }
    items_.push_back(std::move(item));
  }
  ShowBoxChecks(0);
}

// With a number outside the procedures just the forced boxes are marked, and later stores do
// nothing, because StoreBoxSelection rejects that number.
void TBoxSelection::ShowBoxChecks(int regim) {
  regim_ = regim;
  const bool known = regim >= 0 && static_cast<std::size_t>(regim) < info_.Regimes.size();
  for (TBoxItem& item : items_)
    item.Checked = BoxAlwaysChecked(info_.Code, item.Id) ||
                   (known && ListMatch(item.Id, info_.Regimes[static_cast<std::size_t>(regim)].Boxes,
                                       BlankCommaSemicolon()));
}

void TBoxSelection::SetChecked(int box, bool on) {
  if (box < 0 || static_cast<std::size_t>(box) >= items_.size()) return;
  items_[static_cast<std::size_t>(box)].Checked = on;
  StoreBoxSelection(regim_);
}

void TBoxSelection::SetAllChecked(bool on) {
  for (TBoxItem& item : items_) item.Checked = on;
  StoreBoxSelection(regim_);
}

std::string TBoxSelection::AllRegimesQuestion() const {
  return "Выбран \"Неизвестный\" режим "_w + info_.ShortName + ". Применить изменнения для ВСЕХ режимов?"_w;
}

void TBoxSelection::StoreBoxSelection(int regim) {
  if (regim < 0 || static_cast<std::size_t>(regim) >= info_.Regimes.size()) return;
  // The name must match, byte for byte, the one ReadKindRegimes gives the first GTD procedure, or
  // the question is never asked. An answer other than Yes stores into this procedure alone.
  const bool unknown = info_.Regimes[static_cast<std::size_t>(regim)].Name == "НЕИЗВЕСТНЫЙ"_w;
  if (unknown && ShowMessageBox(rt_, AllRegimesQuestion(), TMsgKind::YesNo) == TMsgResult::Yes) {
    for (std::size_t r = 0; r < info_.Regimes.size(); ++r) StoreInto(static_cast<int>(r));
    return;
  }
  StoreInto(regim);
}

void TBoxSelection::StoreInto(int regim) {
  std::string& boxes = info_.Regimes[static_cast<std::size_t>(regim)].Boxes;
  boxes.clear();
  for (TBoxItem& item : items_) {
    // A forced box that the user cleared gets its mark back here, so items_ and the stored list
    // agree.
    if (BoxAlwaysChecked(info_.Code, item.Id)) item.Checked = true;
    if (item.Checked) boxes += item.Id + ",";
  }
  // Drops the last comma: boxes 1 and 7 give "1,7," and then "1,7".
  if (boxes.size() > 1) boxes.pop_back();
}

}  // namespace ferian
