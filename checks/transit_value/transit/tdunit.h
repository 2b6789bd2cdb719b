// The state of one transit declaration's check (kind "TD1"): the frame's
// unit, the declaration's data holder TTDInfo (owned by the context) and the
// ten tables of the declaration bound by file name. The entry creates one
// object per declaration and hands it to every step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/transit_value/frame/frameunit.h"
#include "checks/transit_value/transit/firstindex.h"

namespace ferian {

struct TFieldRec;

class TCheckDoc;
class TDBFFile;
class TRuntime;

// The main parameters of a transit declaration: the common base with the
// goods declaration and what only the transit checks read.
class TTDInfo : public TGtdTdInfo {
 public:
  std::string TransitType;   // G0121, upper case
  std::string MovementKind;  // G07 ("ИМ", "ЭК", "ТР", "ТС", "ВТ"), upper case
  std::string StepCtrl;      // STEPCTRL, upper case
};

// The holder of a context when it is a transit declaration's (none otherwise).
inline TTDInfo* TDInfoOf(TCheckDoc& doc) { return dynamic_cast<TTDInfo*>(doc.Holder.get()); }

struct TTdUnit {
  TTdUnit() : Frame(TFrameKind::TD) {}

  TFrameUnit Frame;
  TTDInfo* Info = nullptr;

  // The tables of the declaration; none when the set lacks one.
  TDBFFile* Header = nullptr;
  TDBFFile* Tovar = nullptr;  // DBRTOVAR.DBF  goods items
  TDBFFile* TovG = nullptr;   // DBRTOVG.DBF
  TDBFFile* TovS = nullptr;   // DBRTOVS.DBF
  TDBFFile* DInfo = nullptr;  // DBRDINFO.DBF
  TDBFFile* Pk = nullptr;     // DBRPK.DBF     packaging
  TDBFFile* Cont = nullptr;   // DBRCONT.DBF   containers
  TDBFFile* Trans = nullptr;  // DBRTRANS.DBF  transport (NGR = the box)
  TDBFFile* TechD = nullptr;  // DBRTECHD.DBF  documents of box 44
  TDBFFile* PredD = nullptr;  // DBRPREDD.DBF  previous documents

  // Whether the declaration falls under the rules of 01.04.2025 (set with
  // the date by the main parameters).
  bool NewRules = false;
  // The format version of the electronic documents (5140, 5220, ...).
  int EdVersion = 0;

  // The transport kinds of the first transport record, taken once before
  // the goods items.
  std::string GoodsTransportKinds;
  // The transport kinds of boxes 25 and 26, taken once for the box-44
  // entries of all goods items.
  std::string DocTransportKinds25, DocTransportKinds26;
  bool DocTransportKindsTaken = false;

  // The box-18 vehicle numbers in Latin capitals to their first record, with
  // the number as that record gives it (in Latin letters), and a filter of a
  // bit per hash in front of the index: noted by box 18's walk when the list
  // is checked, else built by the list check in a pass of its own.
  struct TBox18Vehicles {
    TFirstRecordIndex Numbers;
    std::string Texts;                                            // the numbers as given
    std::vector<std::pair<std::size_t, std::uint32_t>> Given;     // by entry: place and length in Texts
    std::vector<std::uint64_t> Bits;
    bool Built = false;
  };
  TBox18Vehicles Box18Vehicles;
};

// Records of a table; 0 for a table the declaration lacks.
int RecordCountTD(const TDBFFile* table);

// The transit entry: binds the tables, creates the holder, runs the frame's
// choices and the driver. Registered for "TD1".
void CheckTDDocument(TRuntime& rt, TCheckDoc& doc);

// The driver: main parameters, switches, the boxes in their order, the
// user criteria of the header.
void RunChecksTD(TRuntime& rt, TTdUnit& unit);

// The main parameters gathered into the holder.
void SetMainParametersTD(TRuntime& rt, TTdUnit& unit);

// ---- header boxes (their bodies, each run after its gate) ----
void CheckBox1TD(TRuntime& rt, TTdUnit& unit);
void CheckBox2TD(TRuntime& rt, TTdUnit& unit);
void CheckBox3TD(TRuntime& rt, TTdUnit& unit);
void CheckBox4TD(TRuntime& rt, TTdUnit& unit);
void CheckBox5TD(TRuntime& rt, TTdUnit& unit);
void CheckBox6TD(TRuntime& rt, TTdUnit& unit);
void CheckBox7TD(TRuntime& rt, TTdUnit& unit);
void CheckBox8TD(TRuntime& rt, TTdUnit& unit);
void CheckBox15TD(TRuntime& rt, TTdUnit& unit);
void CheckBox17TD(TRuntime& rt, TTdUnit& unit);
void CheckBox18TD(TRuntime& rt, TTdUnit& unit);
void CheckBox19TD(TRuntime& rt, TTdUnit& unit);
void CheckBox21TD(TRuntime& rt, TTdUnit& unit);
void CheckBox22TD(TRuntime& rt, TTdUnit& unit);
void CheckBox23TD(TRuntime& rt, TTdUnit& unit);
void CheckBox25TD(TRuntime& rt, TTdUnit& unit);
void CheckBox50TD(TRuntime& rt, TTdUnit& unit);
void CheckBox52TD(TRuntime& rt, TTdUnit& unit);
void CheckBox53TD(TRuntime& rt, TTdUnit& unit);
void CheckBox54TD(TRuntime& rt, TTdUnit& unit);

// The goods items: one goods item record each in the holder's list, the
// goods boxes in their order, the user criteria of the goods record.
void CheckGoodsTD(TRuntime& rt, TTdUnit& unit);

// The item's rows of the packaging table (DBRPK.DBF): their rules, criteria
// and gauge steps. Returns the packaging bits (1 packed, 2 in an equipped
// tank, 4 bulk without a count, 8 on pallets); placeCounts receives the
// package counts of the rows other than individual packaging, joined by ",".
int CheckPackagesTableTD(TRuntime& rt, TTdUnit& unit, int goodsNo, std::string& placeCounts);
// The item's rows of the container table (DBRCONT.DBF).
void CheckContainersTableTD(TRuntime& rt, TTdUnit& unit, int goodsNo);
// The item's previous documents of box 40 (DBRPREDD.DBF).
void CheckPrevDocsTableTD(TRuntime& rt, TTdUnit& unit, int goodsNo);
// The item's rows of additional information of box 31 (DBRDINFO.DBF).
void CheckAddInfoTableTD(TRuntime& rt, TTdUnit& unit, int goodsNo);
// The item's goods-description rows of box 31 (DBRTOVG.DBF). quantity
// receives the sum of KOLVO over the rows in the additional unit the goods
// code requires (-1 once a row uses another unit, 0 when none is required).
// Returns the number of distinct rows.
int CheckGoodsDescriptionTD(TRuntime& rt, TTdUnit& unit, TGtdTovar& goods, double& quantity);

// The documents of box 44 of the goods item (DBRTECHD.DBF): those the
// procedure requires, then each entry of the item; with the declaration
// program's database the electronic documents the entries link.
void CheckPresentedDocsTD(TRuntime& rt, TTdUnit& unit, TGtdTovar& goods);

// The participant of box 9 (or 14) and the vehicles of box 18 against the
// list pblist.dbf (codes 910, 911).
void CheckParticipantsTD(TRuntime& rt, TTdUnit& unit);

// The list's index of box-18 vehicle numbers, noted record by record in
// table order (the number as the record gives it; its first record kept),
// then finished (the filter of hashes; Built).
void NoteBox18Vehicle(TTdUnit::TBox18Vehicles& vehicles, std::string_view number, int recNo);
void FinishBox18Vehicles(TTdUnit::TBox18Vehicles& vehicles);

// Every record of box "18", "21", "25" or "26" of the transport table.
void CheckTransportTableTD(TRuntime& rt, TTdUnit& unit, std::string_view box);

// The transport table's searches: the kinds of transport of a box
// (GetTransportKinds), the box's records (NGR = box) and its vehicle numbers
// (CountTransportNumbers); 0 or empty without the table.
std::string TransportKindsTD(TTdUnit& unit, std::string_view box);
int TransportRecordsTD(TTdUnit& unit, std::string_view box);
int TransportNumbersTD(TTdUnit& unit, std::string_view box);

// Whether a record before the current one of a box's walk held the same
// value, compared in capitals as LocatePrior compares: seen notes the values
// of the box's records as the walk passes them, each record in turn from the
// first (a search of the earlier records per record would make the walk
// grow with the square of the table).
bool IsRepeatedTransportValue(TFirstRecordIndex& seen, std::string_view value, int recNo);

// ---- small helpers shared by the transit files ----

// A box of the current record of a table as its box value (in capitals, as
// GetFieldValue reads the table under check), trimmed; empty for a field the
// table lacks, no current record or no table.
std::string FieldTD(TDBFFile* table, std::string_view field);
// The same as typed: a text a finding shows or a question quotes, a value
// its rule takes exactly as written.
std::string TypedFieldTD(TDBFFile* table, std::string_view field);
// The same of a field found once per table (FindFieldRec; none: empty),
// upper-cased with upper, as a view: a value of plain ASCII (without small
// letters when upper-cased) is its stored bytes, read by its position in the
// record without a copy; any other value is read into room. For walks over
// many records.
std::string_view FieldViewTD(TDBFFile& table, const TFieldRec* field, bool upper, std::string& room);
// A box of the header's current record as its box value, trimmed.
std::string HeaderTD(TTdUnit& unit, std::string_view field);
// The box holds a value, as CheckRequiredBoxes sees it (current table).
bool FilledTD(TRuntime& rt, std::string_view field);
// ListMatch with blank, comma and semicolon, all items.
bool InListTD(std::string_view value, std::string_view list);
// Makes the header the current table.
void UseHeaderTD(TRuntime& rt, TTdUnit& unit);
// ObjectText then AddError.
void AddErrorTD(TRuntime& rt, std::string_view box, int code, std::string_view objectText,
                std::string_view text = {}, TOrderPtr link = nullptr, std::uint8_t level = 0);
// The member countries of the union.
inline constexpr std::string_view kMemberCountriesTD = "KG,AM,KZ,BY,RU";

}  // namespace ferian
