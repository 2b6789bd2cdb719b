// A goods declaration whose header boxes run over a kit-built header: the
// reference folder of the goods loop's fixture with the procedures and the
// declaration features, one goods item, every code's message its object text.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "checks/goods/header/headerboxes.h"
#include "tests/checks/goods/goodsloop_fixture.h"

namespace ferian::testing {

using TFound = std::vector<std::string>;
using TBox = std::function<void(TRuntime&, TGtdUnit&)>;

// The expected findings are written in UTF-8; the program's texts are
// Windows-1251.
inline TFound Win(const TFound& found) {
  TFound converted;
  for (const std::string& line : found) converted.push_back(Utf8ToWin1251(line));
  return converted;
}

// A header of the fields (each C of the width given) with the values given
// (UTF-8), the other fields empty.
inline std::string HeaderOfFields(const std::vector<const char*>& fields,
                                  const std::map<std::string, std::string>& values, int width = 30) {
  std::string text, row = "row ";
  bool first = true;
  for (const char* field : fields) {
    if (!first) row += " | ";
    first = false;
    text += std::string("field ") + field + " C " + std::to_string(width) + "\n";
    if (const auto it = values.find(field); it != values.end()) row += it->second;
  }
  return text + row + "\n";
}

class HeaderBoxesTest : public GoodsLoopFixture {
 protected:
  HeaderBoxesTest() {
    for (int code : {3, 4, 5, 12, 102, 103, 104, 113, 114, 116, 117, 118, 137, 138, 152, 174, 177, 188, 193, 196, 197,
                     386, 396, 567, 613, 621, 673, 757, 761})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.EdGtdTypes = "10,21,23,31,40,51,53,60,70,77,78,90,91,93,94,96,00,80";
    RefTable("Type.dbf", U8(u8"field CODE1 C 2\nfield CODE2 C 2\nfield NAME C 60\n"
                            u8"row ИМ | 40 | a\nrow ИМ | 51 | b\nrow ИМ | 53 | c\nrow ИМ | 10 | d\nrow ИМ | 60 | e\n"
                            u8"row ИМ | 21 | f\nrow ЭК | 10 | g\nrow ЭК | 31 | h\nrow ЭК | 40 | i\nrow ИМ | 45 | j\n"));
    RefTable("Vid_TD.dbf", U8(u8"field VID C 3\nfield NAME C 20\nrow ВДТ | a\nrow НВТ | b\nrow ПТД | c\nrow НТД | d\n"
                              u8"row ДВД | e\nrow ВТД | f\nrow ЗПК | g\nrow ППК | h\nrow ОКТ | i\nrow ПКТ | j\n"
                              u8"row ЗКТ | k\nrow ЗПЗ | l\nrow ПВД | m\n"));
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\n");
  }

  // A fresh declaration with the header (kit description, UTF-8), its boxes
  // run in order; the findings as "field code required [object text]".
  TFound Run(const std::string& headerText, std::initializer_list<TBox> boxes) {
    header = headerText;
    doc.Errors.ClearDocErrors();
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(kGtdBoxes);
    for (const TBox& box : boxes) {
      rt.CheckState.ObjectText.clear();
      box(rt, unit);
    }
    TFound found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      std::string line = e.FieldPath + " " + IntToStr(e.Code);
      if (!e.RequiredValue.empty()) line += " " + e.RequiredValue;
      if (!e.Message.empty()) line += " [" + e.Message + "]";
      found.push_back(line);
    }
    return found;
  }
  std::string LinkOf(int i) const { return Finding(i).Order ? Finding(i).Order->Code + " " + Finding(i).Order->Title : ""; }
};

}  // namespace ferian::testing
