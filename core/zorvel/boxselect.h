// The boxes the checks cover, per document kind and customs procedure: the
// rules of the box selection window without the window. The window shows a
// tree of boxes with their fields and check marks; each change of a mark
// stores the marks into the chosen procedure's box list (TRegim::Boxes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
struct TDocInfo;

// The boxes that a kind always checks: they cannot be left out.
bool BoxAlwaysChecked(std::string_view kind, std::string_view boxId);

// The label of a field of a kind's table from Fields.Chk: the section
// "<kind>.<table>.dbf" first, then "<table>.dbf"; the text before the first
// '|' (what the error texts show). Empty when neither section names it.
std::string FieldLabel(TRuntime& rt, std::string_view kind, std::string_view table, std::string_view field);

// One box of the tree: its id, label, field lines and check mark.
struct TBoxItem {
  std::string Id;
  std::string Label;
  std::vector<std::string> Fields;  // "<entry> - <label>", or the entry alone
  bool Checked = false;
};

class TBoxSelection {
 public:
  // The kind's procedures are edited in place.
  TBoxSelection(TRuntime& rt, TDocInfo& info);

  // Builds the tree and shows the checks of procedure 0.
  void LoadBoxTree();
  // "Документ: " + the kind's full name.
  std::string Caption() const;
  // The procedure box is shown only with more than one procedure; the top
  // panel is 49 pixels high with it, 33 without.
  bool ShowRegimes() const;
  int TopPanelHeight() const { return ShowRegimes() ? 49 : 33; }
  std::vector<std::string> RegimNames() const;

  const std::vector<TBoxItem>& Items() const { return items_; }
  int Regim() const { return regim_; }

  // The marks of a procedure: always-checked boxes and those in its list.
  void ShowBoxChecks(int regim);
  // A mark changed by the user; the selection is stored.
  void SetChecked(int box, bool on);
  // "Включить все" / "Отключить все"; the selection is stored.
  void SetAllChecked(bool on);
  // Writes the marks into the procedure's box list. Under the procedure
  // "НЕИЗВЕСТНЫЙ" the user is asked whether every procedure takes them.
  void StoreBoxSelection(int regim);
  // The question asked under the unknown procedure.
  std::string AllRegimesQuestion() const;

 private:
  void StoreInto(int regim);

  TRuntime& rt_;
  TDocInfo& info_;
  std::vector<TBoxItem> items_;
  int regim_ = 0;
};

}  // namespace ferian
