// The state of one check of a transit declaration, customs value declaration,
// inventory or vehicle card inside the common frame: the kind's traits, the
// document's tables, the procedure chosen and the boxes it fills. The entry
// of the kind creates one object per document and hands it to every step;
// nothing of it outlives the entry, so no value of one document reaches the
// findings of the next.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>


namespace ferian {

class TCheckDoc;
class TDBFFile;
class TDocHolder;
struct TDocInfo;
struct TRegim;

// The four kinds that run the frame.
enum class TFrameKind : std::uint8_t { TD, Dts, OPN, KUTS };

// Where the fill list of a procedure comes from.
enum class TFillListSource : std::uint8_t {
  ShortenedKey,  // Document.ini, section = kind code, the key shortened down to "QV"
  TwoCharKey,    // Document.ini, the kind's own section, the key's first two characters
  AllBoxes,      // no file: every box of the kind
};

// How a box that the procedure does not fill is reported.
enum class TFilledBoxReport : std::uint8_t { Transit, ValueDeclaration, None };

// How the user-criteria walk treats a table that is neither the header nor
// the goods table.
enum class TWalkRows : std::uint8_t { OfGoodsItem, All, NoWalk };

// What sets the kinds apart; one row per kind (FrameKindTraits).
struct TFrameKindTraits {
  TFrameKind Kind;
  const char* Heading;          // log heading of the procedure choice
  const char* ConditionGoods;   // the goods table of a procedure's condition; none: no goods table
  bool ConditionOnMainOnly;     // the main table is both the header and the goods table
  const char* Section;          // Document.ini and Zrv.ini section; none: the kind code
  TFillListSource FillList;
  bool CorrectByZrvIni;
  const char* AlwaysFillable;   // boxes that every procedure fills
  bool GateLogsStartAlways;     // the gate logs the start line whatever the caller asks
  bool GateClearsTexts;         // the gate clears ObjectText and GoodsLabel
  int UnfillableCode;           // code the gate passes to the report
  TFilledBoxReport Report;
  TWalkRows Walk;
  const char* GoodsTable;                     // the walk's goods table; none: no goods table
  std::vector<const char*> HeaderWalk;       // walked after the header record, in order
  std::vector<const char*> GoodsItemWalk;    // walked after each goods record, in order
};

const TFrameKindTraits& FrameKindTraits(TFrameKind kind);

struct TFrameUnit {
  explicit TFrameUnit(TFrameKind kind);

  const TFrameKindTraits& Traits;
  // The document under check; its data holder is owned by the context.
  TCheckDoc* Doc = nullptr;
  const TDocInfo* Kind = nullptr;
  TDocHolder* Holder = nullptr;
  TDBFFile* Header = nullptr;

  // The procedure chosen (a record of the kind; its Boxes are the user's
  // selection of boxes for it) and the boxes the procedure fills.
  const TRegim* ChosenRegime = nullptr;
  std::string FillBoxes;

  // The document's table of that file name (without regard to case); none
  // when the document has no such table.
  TDBFFile* Table(std::string_view fileName) const;
  // The records of a table whose G32 reads as goodsNo (0: empty or zero), in
  // record order; found through an index built in one pass per table.
  std::span<const int> RowsOfGoods(TDBFFile& table, int goodsNo);

  void SetChosenRegime(const TRegim* regim);
  void SetFillBoxes(std::string boxes);

  // Whether a box name matches the procedure's selection of boxes, and
  // whether the procedure fills the box (the kind's always-fillable boxes or
  // its fill list): the gate's two ListMatch tests.
  struct TBoxLists {
    bool Checked = false;
    bool Fillable = false;
  };
  TBoxLists BoxInLists(std::string_view box) const;

 private:
  struct TRowIndex {
    std::unordered_map<long long, std::vector<int>> Rows;
  };
  std::unordered_map<const TDBFFile*, TRowIndex> rowIndex_;
};

}  // namespace ferian
