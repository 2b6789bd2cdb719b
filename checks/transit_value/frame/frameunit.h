// The state of one check of a transit declaration, customs value declaration,
// inventory or vehicle card inside the common frame: the kind's traits, the
// document's tables, the procedure chosen and the boxes it fills. The entry
// of the kind creates one object per document and hands it to every step;
// nothing of it outlives the entry, so no value of one document reaches the
// findings of the next.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/listmatch.h"
#include "core/text/textview.h"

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

  // The procedure chosen (a record of the kind) and the user's selection of
  // boxes for it, split once.
  const TRegim* ChosenRegime = nullptr;
  TWordList CheckedBoxes;
  // The boxes the procedure fills, and the same split once.
  std::string FillBoxes;
  TWordList FillBoxList;

  // The document's table of that file name (without regard to case); none
  // when the document has no such table.
  TDBFFile* Table(std::string_view fileName) const;
  // The records of a table whose G32 reads as goodsNo (0: empty or zero), in
  // record order; found through an index built in one pass per table.
  std::span<const int> RowsOfGoods(TDBFFile& table, int goodsNo);

  void SetChosenRegime(const TRegim* regim);
  void SetFillBoxes(std::string boxes);

  // Whether a box name matches the checked boxes, and whether the procedure
  // fills the box (its fill list or the kind's always-fillable boxes). The
  // answers are worked out once per box name and list: a list change
  // starts a new generation, and the gates ask a short name through a
  // small table by its bytes, without a hash of the text or a copy.
  struct TBoxLists {
    bool Checked = false;
    bool Fillable = false;
  };
  TBoxLists BoxInLists(std::string_view box) {
    if (box.size() <= kSlotNameBytes) {
      const std::uint64_t bytes = NameBytes(box);
      // The names of this generation lie in the slots from the name's own
      // on, up to the first slot of an older one.
      std::size_t at = SlotOf(bytes, box.size());
      for (std::size_t probe = 0; probe < kSlotProbes; ++probe, at = (at + 1) % kBoxSlots) {
        const TBoxSlot& slot = boxSlots_[at];
        if (slot.Generation != listsGeneration_) break;
        if (slot.Bytes == bytes && slot.Size == box.size()) return slot.Lists;
      }
    }
    return FindBoxLists(box);
  }

 private:
  static constexpr std::size_t kSlotNameBytes = 8;
  static constexpr std::size_t kBoxSlots = 128;
  static constexpr std::size_t kSlotProbes = 8;
  // A name of up to eight bytes as one machine word, its first byte lowest.
  static std::uint64_t NameBytes(std::string_view box) {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < box.size(); ++i) bytes |= std::uint64_t{static_cast<unsigned char>(box[i])} << (8 * i);
    return bytes;
  }
  static std::size_t SlotOf(std::uint64_t bytes, std::size_t size) {
    return static_cast<std::size_t>(((bytes + size) * 0x9E3779B97F4A7C15ULL) >> 57) % kBoxSlots;
  }
  struct TBoxSlot {
    std::uint64_t Bytes = 0;
    std::size_t Size = 0;
    std::uint64_t Generation = 0;  // 0: never filled
    TBoxLists Lists;
  };
  TBoxLists FindBoxLists(std::string_view box);
  // Whether the kind's always-fillable list names the box (its comma list
  // walked in place).
  bool IsAlwaysFillable(std::string_view box) const;

  // The lists' generation: raised by every change of the checked boxes or
  // the fill list, so that no answer of the lists before is taken.
  std::uint64_t listsGeneration_ = 1;
  std::vector<TBoxSlot> boxSlots_ = std::vector<TBoxSlot>(kBoxSlots);
  // Every name asked, for names longer than a slot holds and for names
  // beyond the slots' probes; emptied when a list changes.
  std::unordered_map<std::string, TBoxLists, TExactTextHash, std::equal_to<>> boxLists_;

  struct TRowIndex {
    std::unordered_map<long long, std::vector<int>> Rows;
  };
  std::unordered_map<const TDBFFile*, TRowIndex> rowIndex_;
};

}  // namespace ferian
