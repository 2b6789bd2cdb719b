// A transit declaration under check on kit-built tables: the kind "TD1" with
// its boxes, a reference folder with the tables the header boxes read, a
// header given field by field, the goods and transport tables, and every
// catalogue code with its object text as message.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "checks/transit_value/transit/tdunit.h"
#include "core/findings/errlist.h"
#include "core/startup/userio.h"
#include "core/text/w1251.h"
#include "tests/checks/transit_value/frame_fixture.h"

namespace ferian::testing {

inline constexpr const char* kTransitBoxes =
    "1,2,3,4,5,6,7,8,15,17,18,19,21,22,23,25,26,31,32,33,35,40,41,42,44,50,52,53,54,55";

// The layout of the transport table in the tests.
inline constexpr const char* kTransportLayout =
    "field NGR C 2\nfield NTRANS C 40\nfield NTRANS1 C 40\nfield NTRANS2 C 40\nfield ACTIVEID C 40\n"
    "field MTHTRANS C 1\nfield VIDTRANS C 2\nfield G32 N 3\n";

// Sets the stop flag once a box is under check.
class TStopInBox : public IMessagePump {
 public:
  TStopInBox(TRuntime& rt, std::string box) : rt_(rt), box_(std::move(box)) {}
  void ProcessMessages() override {
    if (rt_.CheckState.BoxLabel == box_) rt_.CheckAborted = true;
  }

 private:
  TRuntime& rt_;
  std::string box_;
};

class TransitFixture : public FrameFixture {
 protected:
  TransitFixture() {
    SetKind({TFrameKind::TD, "TD1", "DBR.DBF", kTransitBoxes});
    rt.RefDir = dir.File("ref/");
    ForceDirectories(rt.RefDir);
    rt.GTDSetup.RoundMethod = 1;
    rt.GTDSetup.RoundG42 = 2;
    rt.GTDSetup.CheckPBlist = true;
    RefTable("Countrs.dbf", U8(u8"field CODE C 3\nfield ALFA2 C 2\nfield KRNAME C 40\nfield DESCR C 40\n"
                               u8"row 156 | CN | КИТАЙ | РАЗВИВ\nrow 643 | RU | РОССИЯ | ТС ЕЭК\n"
                               u8"row 398 | KZ | КАЗАХСТАН | ТС ЕЭК\nrow 276 | DE | ГЕРМАНИЯ | EU\n"
                               u8"row 891 | CS | СЕРБИЯ |\nrow 000 | EU | ЕВРОСОЮЗ | EU\n"));
    RefTable("Currency.Dbf", "field VNM C 3\nfield CODE C 3\nfield DATE D\nfield NUM N 5\nfield M_RATE N 12 4\n"
                             "row RUB | 643 | 20.01.2026 | 1 | 1.0000\n"
                             "row USD | 840 | 20.01.2026 | 1 | 78.3150\n"
                             "row EUR | 978 | 20.01.2026 | 1 | 91.0000\n"
                             "row CNY | 156 | 20.01.2026 | 10 | 110.5000\n"
                             "row JPY | 392 | 01.01.2000 | 0 | 0.0000\n"
                             "row KRW | 410 | 20.01.2026 | 0 | 0.0500\n");
    RefTable("TYPE_DST.Dbf", U8(u8"field CODE C 2\nfield NAME C 40\nrow ИМ | a\nrow ЭК | b\nrow ТР | c\n"
                                u8"row ТС | d\nrow ВТ | e\n"));
    RefTable("TYP_TD2.Dbf", U8(u8"field TYPE C 3\nfield NAME C 40\nrow ТТ | a\nrow МПО | b\n"));
    RefTable("tam.dbf", "field CODE C 8\nfield NAME C 40\nrow 10702020 | a\nrow 10130010 | b\n");
    RefTable("transp.dbf", "field CODE C 2\nfield NAME C 40\nrow 20 | a\nrow 30 | b\nrow 31 | c\nrow 32 | d\n"
                           "row 40 | e\nrow 71 | f\nrow 72 | g\n");
    RefTable("GAR_DKD.DBF", "field CODE C 2\nfield NAME C 40\nrow 10 | a\nrow 61 | b\n");
    RefTable("NO_PAY.DBF", "field CODE C 2\nfield NAME C 40\nrow 05 | a\n");
    rt.ErrorStrings.Codes.clear();
    rt.ErrorStrings.Templates.clear();
    rt.ErrorStrings.Levels.clear();
    rt.ErrorStrings.Enabled.clear();
    for (int code : {1,   2,   4,   5,   8,   9,   12,  14,  27,  98,  101, 109, 115, 116, 118, 119, 123, 124,
                     126, 137, 138, 140, 141, 148, 157, 201, 203, 335, 338, 340, 394, 516, 567, 581, 673, 685,
                     686, 694, 715, 17, 181, 211, 225, 901, 902, 903, 905, 906, 907, 910, 911, 912,
                     42,  150, 171, 254, 334, 339, 341, 452, 499, 502, 509, 510, 511, 564, 566, 719, 720,
                     739, 760, 764, 908, 422, 534, 535})
      AddCatalogue(code, "[%S]%TXT");
    rt.ErrorStrings.ReindexCodes();
    headerFields = {{"G072", "20.01.2026"}};
  }

  void RefTable(const std::string& name, std::string_view description) { Table("ref/" + name, description); }
  // A reference table whose rows are Windows-1251 texts.
  void RefTable1251(const std::string& name, std::string_view description) {
    Table("ref/" + name, Win1251ToUtf8(description));
  }

  // Only these boxes are selected by the user for the procedure.
  void Select(std::string boxes) { kind.Regimes.front().Boxes = std::move(boxes); }

  void Set(std::initializer_list<std::pair<const char*, std::string>> fields) {
    for (const auto& [field, value] : fields) headerFields[field] = value;
  }

  // Goods items with G31_2, G33 and G42 per item ("places | code | invoice").
  void Goods(std::initializer_list<std::string> rows) {
    std::string text = "field G32 N 3\nfield G31_2 N 6\nfield G33 C 10\nfield G42 N 15 4\nfield G45 N 15 2\n";
    int n = 0;
    for (const std::string& row : rows) text += "row " + IntToStr(++n) + " | " + row + "\n";
    SubTable("DBRTOVAR.DBF", text);
  }

  // Transport records "NGR | NTRANS | NTRANS1 | NTRANS2 | ACTIVEID | MTHTRANS | VIDTRANS".
  void Transport(std::initializer_list<std::string> rows) {
    std::string text = kTransportLayout;
    for (const std::string& row : rows) text += "row " + row + "\n";
    SubTable("DBRTRANS.DBF", text);
  }

  // Writes the header (every field a text of 120) and runs the entry. The
  // values and the sub-tables' rows are Windows-1251 texts; the kit's
  // descriptions are UTF-8.
  void Run() {
    std::string text;
    std::string row = "row ";
    bool first = true;
    for (const auto& [field, value] : headerFields) {
      text += "field " + field + " C 120\n";
      row += (first ? "" : " | ") + value;
      first = false;
    }
    header = Win1251ToUtf8(text + row + "\n");
    for (auto& [name, description] : subTables) description = Win1251ToUtf8(description);
    Open();
    MarkLog();
    CheckTDDocument(rt, doc);
  }

  const TTDInfo& Info() { return *TDInfoOf(doc); }

  // The box of a finding: its field, or for a box that is no field of the
  // table the box id that the message names ("[%S]"); and the message
  // without it.
  static std::string IdOf(const TDocError& e) {
    if (!e.FieldPath.empty()) return e.FieldPath;
    const std::size_t end = e.Message.find(']');
    return e.Message.rfind("[", 0) == 0 && end != std::string::npos ? e.Message.substr(1, end - 1) : std::string();
  }
  static std::string TextOf(const TDocError& e) {
    const std::size_t end = e.Message.find(']');
    return e.Message.rfind("[", 0) == 0 && end != std::string::npos ? e.Message.substr(end + 1) : e.Message;
  }
  static std::string Line(const TDocError& e) {
    std::string line = IdOf(e) + " " + IntToStr(e.Code);
    if (!e.RequiredValue.empty())
      line += " " + (e.RequiredValue == "<очистить>"_w ? std::string("<clear>") : e.RequiredValue);
    if (!TextOf(e).empty()) line += " {" + TextOf(e) + "}";
    return line;
  }

  // Findings on the boxes: "box code [required] {message}" (Windows-1251),
  // the required value "<очистить>" shown as "<clear>".
  std::vector<std::string> On(std::initializer_list<std::string_view> fields) const {
    std::vector<std::string> found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      for (std::string_view field : fields)
        if (IdOf(e) == field) found.push_back(Line(e));
    }
    return found;
  }
  std::vector<std::string> All() const {
    std::vector<std::string> found;
    for (int i = 0; i < Findings(); ++i) found.push_back(Line(Finding(i)));
    return found;
  }

  std::map<std::string, std::string> headerFields;
};

}  // namespace ferian::testing
