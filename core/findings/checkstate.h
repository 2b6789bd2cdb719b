// The current-check state: what the check driver and the checkers have set
// before they record a finding (which document, table, box, goods item) and
// the texts that the message placeholders insert. One instance for the run,
// held by the runtime; the error recording and the crash report read it.
#pragma once

#include <cstdint>
#include <string>

#include "core/dbf/lastfield.h"
#include "core/findings/order.h"
#include "core/refs/refinfo.h"

namespace ferian {

class TCheckDoc;
class TDBFFile;

// What the program is doing, for the crash report.
enum class TCrashPhase : std::int32_t {
  None = 0,
  OpeningDocument = 1,
  Checking = 2,
  ConvertingFile = 3,
  CheckingXsd = 4,
  UserCriterion = 5,
};

struct TCheckState {
  TCheckDoc* CurrentDoc = nullptr;    // the document under check
  TDBFFile* CurrentTable = nullptr;   // the table whose current record is checked
  TRefInfo RefInfo;                   // the last reference lookup ("%R")
  std::string BoxLabel;               // the box under check, as the protocol shows it
  TLastFieldName LastField;           // the last field read (crash report)
  TCrashPhase CrashPhase = TCrashPhase::None;
  std::string CrashObject;            // the document, file or condition of the phase
  std::string DateText;               // "%D", cleared after its expansion
  std::string UsdText;                // "%USD"
  std::string EurText;                // "%EUR"
  std::int32_t GoodsNo = 0;           // goods item under check, from 1
  std::string ObjectText;             // "%TXT"; cleared after every expansion
  std::uint8_t MethodNo = 0;          // valuation method ("%NMET")
  std::uint8_t MethodSubNo = 0;
  std::string GoodsLabel;             // shown beside the box label
  TOrderPtr BoxOrder;                 // legal-act link of the box; AddError gets copies
  // The goods of the declaration under check are given as a list (its first
  // goods item has G330 = "1"); the goods-declaration check sets it.
  bool GoodsAsList = false;

  // The driver's reset when a document's check starts.
  void StartDocument(TCheckDoc* doc) {
    CurrentDoc = doc;
    CurrentTable = nullptr;
    BoxLabel.clear();
    LastField.clear();
  }
};

// Boxes never merged with earlier findings at their place; the commodity-code
// check adds every box it checks. Lives for the whole run.
inline constexpr const char* kInitialNoMergeBoxes = "G33,GoodsTNVEDCode";

// Restores the current table and goods number of the check state on every
// way out of a walk that moves them.
class TCheckStateKeeper {
 public:
  explicit TCheckStateKeeper(TCheckState& state)
      : state_(state), table_(state.CurrentTable), goodsNo_(state.GoodsNo) {}
  ~TCheckStateKeeper() {
    state_.CurrentTable = table_;
    state_.GoodsNo = goodsNo_;
  }
  TCheckStateKeeper(const TCheckStateKeeper&) = delete;
  TCheckStateKeeper& operator=(const TCheckStateKeeper&) = delete;

 private:
  TCheckState& state_;
  TDBFFile* table_;
  std::int32_t goodsNo_;
};

}  // namespace ferian
