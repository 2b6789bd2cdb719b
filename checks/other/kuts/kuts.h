// The check of vehicle registration cards (kind "KUT"): one card per record,
// each describing one vehicle, self-propelled machine or chassis of a goods
// item. The cards are checked on their own or as a document linked to a
// declaration for goods, whose goods items and vehicle rows they are held
// against. The entry and the card loop live in cardloop.cpp, the boxes in
// box files named for them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/vehicles.h"
#include "checks/transit_value/frame/frameunit.h"
#include "core/dbf/dbf.h"
#include "core/findings/checkdoc.h"
#include "core/refs/lookupstate.h"
#include "core/refs/refquestion.h"
#include "core/text/flattable.h"
#include "core/text/samebytes.h"
#include "core/text/textview.h"

namespace ferian {

class TRuntime;
class TDBFFile;
struct TFieldRec;
class TGtdTdInfo;
struct TGtdTovar;

// The kind of vehicle a card describes, by its commodity code.
enum class TCardVehicleKind : std::uint8_t { None = 0, Vehicle = 1, Machine = 2, Chassis = 3 };

// The kind's data holder: the check context owns it while the cards are checked.
class TKUTSInfo : public TDocHolder {
 public:
  std::string DeclDate;  // DD.MM.YYYY: the main declaration's date, else today
  TCardVehicleKind VehicleKind = TCardVehicleKind::None;
  std::string VehicleType;  // the card's TIPTS
  std::string Category;     // the card's KATEGTS, else the category of the commodity code
};

// Texts kept one after another in one text, in the order they came in, and
// found through the shared flat table of their numbers: a text is kept without
// an allocation of its own.
class TTextIndex {
 public:
  // The text's number (in the order added); -1 when it is not kept.
  int Find(std::string_view text) const;
  // The text's number, the text kept first when it is new.
  int Add(std::string_view text);
  // Room for count texts, so that adding that many grows no table.
  void Reserve(std::size_t count) {
    places_.reserve(count);
    numbers_.Reserve(count);
  }
  std::size_t Size() const { return places_.size(); }
  std::string_view Text(std::size_t n) const {
    return std::string_view(texts_).substr(places_[n].At, places_[n].Size);
  }

 private:
  struct TPlace {
    std::uint32_t At = 0;
    std::uint32_t Size = 0;
  };
  std::string texts_;
  std::vector<TPlace> places_;
  TFlatTable<> numbers_;  // the texts' numbers by their hash (KeyHash)
};

// A goods-number list that keeps the order its numbers came in and answers
// membership at once (the comma lists of the card loop).
class TGoodsNumbers {
 public:
  bool Has(std::string_view goodsNo) const { return numbers_.Find(goodsNo) >= 0; }
  void Add(std::string_view goodsNo) {
    if (!goodsNo.empty()) numbers_.Add(goodsNo);
  }
  bool Empty() const { return numbers_.Size() == 0; }
  void Reserve(std::size_t count) { numbers_.Reserve(count); }
  std::size_t Size() const { return numbers_.Size(); }
  // The number at place n, in the order they came in.
  std::string_view Item(std::size_t n) const { return numbers_.Text(n); }

 private:
  TTextIndex numbers_;
};

// The main declaration's goods items by their goods number, the first item
// of a number kept: Find answers a number's text as a map keyed by each
// item's IntToStr(GoodsNo) would, the text read as the number it writes.
class TGoodsByNumber {
 public:
  void Build(const std::vector<std::unique_ptr<TGtdTovar>>& goods);
  TGtdTovar* Find(std::string_view goodsNo) const;

 private:
  std::vector<TGtdTovar*> items_;
  TFlatTable<> numbers_;  // the items' places by the hash of their number
};

// The values of the cards seen so far for a repeat test, each with the G32 of
// the last card that held it. find answers a value's entry as a map would
// (end() when none), its G32 as the entry's second.
class TSeenValues {
 public:
  struct TEntry {
    std::string second;  // the G32
  };
  const TEntry* find(std::string_view value) const {
    const int n = values_.Find(value);
    return n < 0 ? end() : &entries_[static_cast<std::size_t>(n)];
  }
  const TEntry* end() const { return nullptr; }
  // Room for values values (one a card).
  void Reserve(std::size_t values) {
    values_.Reserve(values);
    entries_.reserve(values);
  }
  // The value now seen on a card of that G32.
  void Put(std::string_view value, std::string_view g32) {
    Put(value, g32, [](const std::string&) {});
  }
  // The same, the G32 the value held before (of the last earlier card that
  // held it) handed to seenBefore first; not called for a new value.
  template <class TSeenBefore>
  void Put(std::string_view value, std::string_view g32, TSeenBefore&& seenBefore) {
    const auto n = static_cast<std::size_t>(values_.Add(value));
    if (n == entries_.size())
      entries_.emplace_back();
    else
      seenBefore(entries_[n].second);
    entries_[n].second.assign(g32);
  }

 private:
  TTextIndex values_;
  std::vector<TEntry> entries_;
};

// The texts of a table's fields read on its records, by field number, each
// trimmed as GetFieldText gives it: a text is current when it was read in
// the present visit of the record (of the table they were read of). Beside
// each, where the bytes it was read from lie in the table: on another record
// the field's text stays when its stored bytes are the same (the cards of
// one declaration and its vehicle rows share most values), while the
// table's records and code page stay as they were. A field read after a
// record was written starts a new visit.
class TFieldTexts {
 public:
  // The text of the field of that number on the table's current record.
  const std::string& Text(TRuntime& rt, TDBFFile* table, std::size_t at) {
    // A text read in this visit of the record, in line.
    if (table == table_ && table->RecNo() == recNo_) {
      if (texts_[at].readIn == visit_) return texts_[at].text;
      return ReadOnRecord(rt, table, at);
    }
    return Read(rt, table, at);
  }
  // The same where the table's records may have been written since the
  // text was read (a table beside the one under check).
  const std::string& WrittenText(TRuntime& rt, TDBFFile* table, std::size_t at) {
    return table->ContentVersion() == version_ ? Text(rt, table, at) : Read(rt, table, at);
  }
  // Text's usual read, in line in the box tests: the text read in this
  // visit of the record, or the kept text of the field's stored bytes when
  // they are the kept ones on the table under check (noted as read, as Text
  // notes it). Null, nothing changed, where Text would take another way.
  [[gnu::always_inline]] const std::string* UsualText(TRuntime& rt, TDBFFile* table, std::size_t at);

 private:
  struct TText {
    std::string text;
    std::uint64_t readIn = 0;
    const char* storedAt = nullptr;  // none: read anew
    std::size_t storedSize = 0;      // the bytes' count there (a field's, in every record)
  };
  const std::string& Read(TRuntime& rt, TDBFFile* table, std::size_t at);
  // Read on the table and record number of the present visit (Text has
  // found them so): what else starts a new visit is asked first.
  const std::string& ReadOnRecord(TRuntime& rt, TDBFFile* table, std::size_t at);
  // Read's way into a new visit of the table's current record, past a code
  // page settled since, or to the record's bytes (off the usual read's way).
  const std::string& ReadSettled(TRuntime& rt, TDBFFile* table, std::size_t at);
  // The text of a field whose stored bytes are not those kept, read as the
  // table reads it.
  const std::string& ReadAnew(TRuntime& rt, TDBFFile* table, std::size_t at);
  const TDBFFile* table_ = nullptr;
  std::uint64_t version_ = 0;  // the table's content version the places are of
  bool dosText_ = false;       // the table read as DOS text then
  int recNo_ = 0;
  std::uint64_t visit_ = 0;
  std::vector<TText> texts_;
  std::string room_;  // the room of a text the table forms
  // The visited record's bytes, taken once in a visit: within one record
  // number and content version the table's current record is that record
  // or none.
  std::string_view record_;
  bool recordTaken_ = false;  // record_ taken in this visit
};

class TFieldName;

// The main declaration's vehicle table (DBRAVTMB.DBF), read once per check:
// the rows by goods number and by identification number.
class TDeclVehicleRows {
 public:
  void Build(TDBFFile* table);
  TDBFFile* Table() const { return table_; }
  // The first row of the goods number; 0 when none.
  int FirstOfGoods(std::string_view goodsNo) const;
  // The first row, by the field sets of the card in their order, that holds
  // the card's values (upper-cased); without a goods number the G32 pair is
  // left out.
  int Find(const std::string* goodsNo, std::string_view vin, std::string_view engineNo,
           std::string_view chassisNo, std::string_view bodyNo) const;
  // The table's field of the name (the table's own lookup, kept for the
  // check by the name's bytes); null when it lacks it.
  const TFieldRec* FieldOfName(std::string_view name) const { return FieldOfName(name, nullptr); }
  // The same for a literal: the one asked from the same place (in line
  // when its slot, or the slot's neighbour, holds it).
  inline const TFieldRec* FieldOfName(TFieldName name) const;

 private:
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  // The values of a row, by their place in fields_.
  enum TValue : std::size_t { kG32, kNdv, kNsh, kNkuz, kId, kValues };
  // A value of a row: its place in texts_. A value not read yet (Size
  // kUnread) is a text field of a row whose bytes are plain ASCII, its
  // stored bytes copied with the row's: read (trimmed and upper-cased in
  // place) when first asked.
  static constexpr std::uint32_t kUnread = 0xFFFFFFFFu;
  struct TText {
    std::uint32_t At = 0;
    std::uint32_t Size = 0;
  };
  struct TRow {
    int RecNo = 0;
    std::uint32_t Copy = 0;  // where the row's copied bytes lie in texts_
    TText Values[kValues];
    std::size_t NextOfId = kNoRow;  // the next row of the same identification number
  };
  // The first and last rows of an identification number.
  struct TIdRows {
    std::size_t First = kNoRow;
    std::size_t Last = kNoRow;
  };
  // A name FieldOfName was asked for with its field and, for a literal,
  // where the literal lies (no other text lies there).
  struct TNamedField {
    const char* At = nullptr;
    std::string Name;
    const TFieldRec* Field = nullptr;
  };
  std::string_view Text(TText text) const { return std::string_view(texts_.get() + text.At, text.Size); }
  // The row's value, read when first asked.
  std::string_view Value(TRow& row, TValue value) const {
    TText& text = row.Values[value];
    if (text.Size == kUnread) [[unlikely]]
      ReadCopied(row, value);
    return Text(text);
  }
  void ReadCopied(TRow& row, TValue value) const;
  void ReadCopiedInLine(TRow& row, TValue value) const;
  // literal: where the name's literal lies (null for a formed text).
  const TFieldRec* FieldOfName(std::string_view name, const char* literal) const;
  // A value of the row read upper-cased into texts_: plain ASCII in place
  // (plain set, when given), any other value formed (ReadFormed).
  TText ReadUpper(TDBFFile& table, std::string_view record, const TFieldRec* field, std::string& room,
                  bool* plain = nullptr);
  TText ReadFormed(TDBFFile& table, const TFieldRec& field, std::string& room);
  void MapGoods() const;
  void MapIds() const;
  TDBFFile* table_ = nullptr;
  const TFieldRec* fields_[kValues] = {};
  // Of each value read when asked, where its stored bytes lie among a row's
  // copied bytes and their count (0: a value read at once).
  std::uint32_t copiedAt_[kValues] = {};
  std::uint32_t copiedSize_[kValues] = {};
  mutable std::vector<TRow> rows_;
  // The rows' values, read, trimmed and upper-cased, one after another (or
  // the bytes of those read when asked), in room made for the fields'
  // lengths (a formed text may be longer: the room grows).
  std::unique_ptr<char[]> texts_;
  std::size_t room_ = 0;  // the bytes texts_ has room for
  std::size_t used_ = 0;  // the bytes of texts_ written
  mutable bool goodsMapped_ = false;
  mutable bool idsMapped_ = false;
  // The first row of each goods number (rows_' places), by the number's
  // hash; the rows of each identification number (idRows_' places), by
  // its hash.
  mutable TFlatTable<> firstOfGoods_;
  mutable TFlatTable<> byId_;
  mutable std::vector<TIdRows> idRows_;
  mutable std::vector<TNamedField> named_;
  // Before named_, the literals asked by where they lie: a literal takes
  // the slot of its place or, when another holds that one, its neighbour
  // (the pair differs in the last bit). A slot holds the literal's place
  // with its length (no other name lies there) and its field, for the
  // table the rows were built of.
  struct TNameSlot {
    const char* At = nullptr;
    std::size_t Size = 0;
    const TFieldRec* Field = nullptr;
  };
  static constexpr std::size_t kNameSlots = 64;
  static std::size_t NameSlotOf(const char* at) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(at) >> 2) * 0x9E3779B97F4A7C15ULL >> 58);
  }
  static bool SlotHolds(const TNameSlot& slot, const char* at, std::size_t size) {
    return slot.At == at && slot.Size == size;
  }
  // FieldOfName past the slots: named_'s answer, kept in a slot.
  const TFieldRec* FieldOfLiteral(TFieldName name) const;
  mutable std::array<TNameSlot, kNameSlots> nameSlots_{};
};

// The approval documents of the declaration's box 44 (codes 01191 and
// 0140?): the first of each goods item, read once per check.
struct TApprovalDoc {
  std::string Number;
  std::string Date;
};
class TApprovalDocs {
 public:
  void Build(TDBFFile* table);
  const TApprovalDoc* Find(const std::string& goodsNo) const;

 private:
  std::unordered_map<std::string, TApprovalDoc> first_;
};

// A name of up to 16 bytes as two machine words that, with its length, give
// all its bytes (loads that overlap in the middle; a longer name by its ends
// only): two such names are equal when these are.
struct TNameWords {
  std::size_t Size = 0;
  std::uint64_t First = 0;
  std::uint64_t Last = 0;
};
inline TNameWords NameWords(std::string_view name) {
  const char* p = name.data();
  const std::size_t n = name.size();
  TNameWords words{n, 0, 0};
  if (n >= 8) {
    std::memcpy(&words.First, p, 8);
    std::memcpy(&words.Last, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t first = 0, last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    words.First = first;
    words.Last = last;
  } else if (n > 0) {
    words.First = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                  static_cast<unsigned char>(p[n - 1]) << 16;
  }
  return words;
}

// The card fields the boxes name by literals, each with its place in the
// check's table of their field numbers (TKutsCheck::FieldNumber). A literal
// of other bytes has no place there and is looked up by its address.
inline constexpr std::string_view kCardFieldNames[] = {
    "DATODOB", "DATPTS",  "EKOCLASS", "EPTS",      "FAM",     "G071",    "G072",     "G073",      "G32",
    "G33",     "GOD",     "IMA",      "INN",       "IZGOTOV", "IZGSTR",  "IzgCity",  "IzgStreet", "IzgSubD",
    "KATEG3",  "KATEGTS", "KODIZGOT", "KODMRK",    "KPP",     "KUZOV",   "Lic",      "MEST",      "MODDVIG",
    "MODEL",   "MaxMass", "Mest",     "MinMass",   "NAMESOB", "NUMCARD", "NUMDVIG",  "NUMODOB",   "NUMPTS",
    "OBDVIG",  "ORGODOB", "OTC",      "P_TS",      "PowerKW", "PowerKw", "PowerLS",  "PowerLs",   "SHASSI",
    "SOBCITY", "SOBPOST", "SOBSTR",   "SOBSTREET", "SOBSUBD", "STRIZG",  "STRVYVOZ", "TIPDV",     "TIPTS",
    "VIN",     "WORK",    "ZVET",
    // The maker's post code and the owner's identity document, as boxes 16
    // and 19 write them.
    "izgpost", "kod_dul", "Abbrev_dul", "Ser_dul", "Nom_dul", "Dat_dul", "Org_dul",
};
inline constexpr std::uint32_t kNoCardField = 0xFFFFFFFFu;
// The place of the name's exact bytes in kCardFieldNames; kNoCardField when
// it is not there.
consteval std::uint32_t CardFieldIndexOf(std::string_view name) {
  for (std::uint32_t n = 0; n < std::size(kCardFieldNames); ++n)
    if (kCardFieldNames[n] == name) return n;
  return kNoCardField;
}

// A name written as a literal in the code (a card field's, a reference's or
// its key field's). Its text lies at one place, unchanged, for the whole
// run: the place and the length alone tell it from any other name, without
// a look at its bytes. A card field's name of kCardFieldNames carries its
// place there, found when the code is compiled.
class TFieldName {
 public:
  template <std::size_t N>
  consteval TFieldName(const char (&text)[N])
      : data_(text), size_(static_cast<std::uint32_t>(N - 1)), index_(CardFieldIndexOf({text, N - 1})) {}
  const char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::string_view View() const { return {data_, size_}; }
  // The name's place in kCardFieldNames; kNoCardField when none.
  std::uint32_t Index() const { return index_; }

 private:
  const char* data_;
  std::uint32_t size_;
  std::uint32_t index_;
};

inline const TFieldRec* TDeclVehicleRows::FieldOfName(TFieldName name) const {
  const std::size_t at = NameSlotOf(name.Data());
  if (SlotHolds(nameSlots_[at], name.Data(), name.Size())) return nameSlots_[at].Field;
  if (SlotHolds(nameSlots_[at ^ 1], name.Data(), name.Size())) return nameSlots_[at ^ 1].Field;
  return FieldOfLiteral(name);
}

// A card field's name formed at run time (a text, a view of one, a pointer
// to one): its bytes are checked wherever it is looked up.
template <class TText>
concept TFieldNameText =
    !std::is_array_v<std::remove_cvref_t<TText>> && std::is_convertible_v<const TText&, std::string_view>;

// The state of one check of a card document: the frame's unit, the tables,
// the working values of the check and of the card under check.
struct TKutsCheck {
  TKutsCheck(TRuntime& runtime, TCheckDoc& document) : rt(runtime), doc(document), unit(TFrameKind::KUTS) {}

  TRuntime& rt;
  TCheckDoc& doc;
  TFrameUnit unit;
  TKUTSInfo* info = nullptr;
  TDBFFile* cardTable = nullptr;
  bool linked = false;
  TGtdTdInfo* mainInfo = nullptr;  // the main declaration's holder (linked cards only)
  // Its goods items by goods number (the first item of a number), built once per check.
  TGoodsByNumber mainGoodsByNumber;
  TDeclVehicleRows declRows;
  TApprovalDocs approvalDocs;
  // The participant box of the declaration that owns the vehicles ("08",
  // "02", "14", "09"; empty for cards checked on their own) and the header
  // fields read of it, each read once.
  std::string ownerBox;
  std::unordered_map<std::string, std::string> header;
  // Whether the owner box's participant is a person, for the owner box it
  // was asked for (the declaration's header stays as it is during the check).
  std::string personAskedFor;
  bool ownerIsPerson = false;

  TGoodsNumbers cardGoodsNeeded;
  TGoodsNumbers cardGoodsPresent;
  // The repeat tests of the card number and the VIN: each value with the
  // G32 of the last card seen that holds it.
  TSeenValues seenNumCard;
  TSeenValues seenVin;
  TSeenValues seenEpts;
  TSeenValues seenNumPts;
  // The card (record number) whose card number and VIN their boxes kept
  // already, asking the repeat test; the card loop keeps them otherwise.
  int numCardKeptOn = 0;
  int vinKeptOn = 0;
  std::string keyRoom;  // the room of a value upper-cased for the maps above
  // The value upper-cased as the maps above keep it: the value itself when
  // upper-casing leaves it as it is (plain ASCII without a lower-case
  // letter, as card numbers and VINs mostly are), else formed in keyRoom.
  // Valid until keyRoom or the value changes.
  std::string_view UpperKey(std::string_view value);
  std::string labelRoom;  // the room of the card's progress label
  // The reference questions of the boxes, each kept for the check.
  std::vector<TRefBoxQuestion> refQuestions;
  // Beside each question, where it was last asked from (the texts of its
  // reference name, first box and first key field) and its last passing
  // answer on a card (InReference): the boxes' fields it was asked with and
  // the lookup state the answer left. The answer is kept once two questions
  // in a row over the same stored bytes passed alike (the second answered by
  // the lookup cache); asked again over those bytes, the cache would answer
  // it alike again, restoring that lookup state and doing nothing more.
  struct TRefAnswer {
    const char* refAt = nullptr;
    const char* boxAt = nullptr;
    const char* keyFieldAt = nullptr;
    // How the texts were named: kFormedNames (at run time), kLiteralNames (a
    // box, a reference and a key field, each a TFieldName: their places alone
    // name them) or kLiteralLists (lists of TFieldNames: the places of the
    // further boxes, a null and those of the further key fields in moreAt).
    static constexpr std::uint8_t kFormedNames = 0, kLiteralNames = 1, kLiteralLists = 2;
    std::uint8_t names = kFormedNames;
    std::vector<const char*> moreAt;
    // The stored bytes of the boxes' fields (of the boxes the card table
    // has), one after another, and each one's place in the record.
    std::string bytes;
    struct TBoxPlace {
      std::uint32_t Offset = 0;  // in the record
      std::uint32_t Size = 0;
    };
    std::vector<TBoxPlace> places;
    // The places follow one another in the record from places[0]: the bytes
    // are one span of it.
    bool oneSpan = false;
    std::size_t recordSize = 0;       // the size of the record they were read of
    const TDBFFile* table = nullptr;  // the card table the fields are of
    bool dosText = false;             // the card table read as DOS text
    TKeptPass pass;  // the pass kept over those bytes
  };
  std::vector<TRefAnswer> refAnswers;
  // Where the search for the next question's answer starts: the one after
  // the answer last found (a card asks its questions in the same order).
  std::size_t refAnswerNext = 0;
  // Box 17's approval number and date as the conformity check last read
  // them on a card (TNumberCheck's values and the number's box), beside the
  // stored bytes they were read from: a card whose two fields hold the same
  // bytes, in the same table read in the same code page, reads the same.
  struct TApprovalRead {
    const TDBFFile* table = nullptr;  // none: nothing kept
    bool dosText = false;
    int numberAt = -1;  // the fields' numbers (-1: the table lacks it)
    int dateAt = -1;
    std::string numberBytes, dateBytes;
    std::string number, numberBox, date;
  };
  TApprovalRead approvalRead;
  // Box 17's last test of an approval's date against the declaration's: the
  // two texts and the answer (whether the approval is not later).
  struct TApprovalDate {
    bool asked = false;
    std::string approved, declDate;
    bool notLater = false;
  };
  TApprovalDate approvalDate;
  // Box 2's names of the make code in AvtoMark.Dbf, Latin and Russian.
  TRefValueQuestion makeName{"AvtoMark.Dbf", "Code", "NAMEMRKCAR"};
  TRefValueQuestion makeRusName{"AvtoMark.Dbf", "Code", "NAMEMRKRUS"};
  // The settings the boxes weigh against, read as numbers when the check
  // starts: the format version's number (box 4) and kvt2, the horsepower of
  // a kilowatt (1.35962 for 0; box 11).
  int edVersionNumber = 0;
  double horsePowerPerKilowatt = 0;
  // The declaration date (info->DeclDate, set before the cards) on or after
  // 01.01.2018: 1, before: 0, not yet asked: -1.
  int declFrom2018 = -1;
  // The year of that date as a whole number (0 for none), not yet asked: -1.
  int declYear = -1;

  // Box D's last answer of the commodity-code check (the cards of a
  // declaration mostly share their code).
  TKeptCodeAnswer cardCodeAnswer;
  // Box D's answers of the new- and used-vehicle code lists.
  TVehicleCodeLists vehicleCodeLists;

  // The card under check.
  int cardNo = 0;          // the card's record number
  std::string goodsNo;     // the card's G32 as a whole number, "0" when none
  std::string cardG32;     // the card's G32 as read
  TGtdTovar* cardGoodsItem = nullptr;
  int declVehicleRow = 0;  // the row of declRows' table; 0 none
  std::string cardCode;

  // The card's field, trimmed, as the box checks read it (the current
  // record); empty when the table lacks it. Each field of a record is read
  // once: the text stays until the table is on another record.
  const std::string& Field(TFieldName name) { return TextOfNumber(FieldNumber(name)); }
  template <TFieldNameText TText>
  const std::string& Field(const TText& name) {
    return TextOfNumber(FieldNumber(std::string_view(name)));
  }
  // The card table's field number of the name; -1 when the table lacks it.
  // The names asked are kept with their answers for the check (a field name
  // is looked up once, not per card and box).
  int FieldNumber(std::string_view name) {
    // The usual answer in line: one of the two slots of the name's address
    // names it.
    if (cardTable && namesTable_ == cardTable) {
      const std::size_t at = NameSlotOf(name.data());
      if (SlotNames(nameSlots_[at], name)) return nameSlots_[at].at;
      if (SlotNames(nameSlots_[at ^ 1], name)) return nameSlots_[at ^ 1].at;
    }
    return FindFieldNumber(name);
  }
  // The same for a literal: a card field's name by its place in
  // kCardFieldNames once it was looked up for the table, any other by a
  // slot of its place and length.
  int FieldNumber(TFieldName name) {
    const int at = KnownFieldNumber(name);
    return at != kNotLookedUp ? at : FindFieldNumber(name);
  }
  // FieldNumber's answer in line, without a look-up: kNotLookedUp where
  // FieldNumber looks the name up.
  static constexpr int kNotLookedUp = -2;
  int KnownFieldNumber(TFieldName name) const {
    if (cardTable && namesTable_ == cardTable) {
      if (name.Index() != kNoCardField) return knownAt_[name.Index()];
      const std::size_t at = NameSlotOf(name.Data());
      if (SlotHolds(nameSlots_[at], name)) return nameSlots_[at].at;
      if (SlotHolds(nameSlots_[at ^ 1], name)) return nameSlots_[at ^ 1].at;
    }
    return kNotLookedUp;
  }
  // The card table's field of the name; null when the table lacks it.
  const TFieldRec* CardField(std::string_view name) {
    const int at = FieldNumber(name);
    return at < 0 ? nullptr : &cardTable->Fields()[static_cast<std::size_t>(at)];
  }
  // The text of the card table's field of that number (Field's text).
  const std::string& TextOf(std::size_t at) { return cardTexts_.Text(rt, cardTable, at); }
  // TextOf's usual read in line (TFieldTexts::UsualText); null where TextOf
  // reads otherwise.
  [[gnu::always_inline]] const std::string* UsualTextOf(std::size_t at) {
    return cardTexts_.UsualText(rt, cardTable, at);
  }
  // The shared box tests would read the card's fields from this very record:
  // the card table is the table under check, on a record of its own.
  bool OnTestedRecord() const;
  // A field of the declaration's vehicle row; empty without a row. The text
  // holds until the row's field is read again.
  const std::string& DeclField(TFieldName name) { return DeclFieldText(declRows.FieldOfName(name)); }
  template <TFieldNameText TText>
  const std::string& DeclField(const TText& name) {
    return DeclFieldText(declRows.FieldOfName(std::string_view(name)));
  }
  bool HasDeclRow() const { return declVehicleRow > 0; }
  // The main declaration's header (linked cards only) and a field of the
  // owner's box in it: "G" + the owner box number + the suffix.
  TDBFFile* MainHeader() const;
  // A suffix written as a literal: the one asked from the same place.
  const std::string& Participant(TFieldName suffix) {
    if (SameOwnerBox())
      for (const TParticipantField& known : participants_)
        if (known.At == suffix.Data() && known.Suffix.size() == suffix.Size()) return *known.Value;
    return FindParticipant(suffix.View(), suffix.Data());
  }
  template <TFieldNameText TText>
  const std::string& Participant(const TText& suffix) {
    return FindParticipant(std::string_view(suffix), nullptr);
  }

 private:
  // The names asked of CardField with their field numbers (-1: none), by the
  // name's exact bytes (the check asks a fixed set of names).
  const TDBFFile* namesTable_ = nullptr;
  std::unordered_map<std::string, int, TExactTextHash, std::equal_to<>> fieldOfName_;
  // The field numbers of kCardFieldNames in namesTable_ (-1: none), each
  // noted when the name is first looked up in it.
  std::array<int, std::size(kCardFieldNames)> knownAt_{};
  // Before the map, the names last asked by where their text lies: the boxes
  // name their fields with constant texts, each asked at one address. A slot
  // answers only a name of the same bytes. A name takes the slot of its
  // address or, when another name holds that one, its neighbour (the pair
  // differs in the last bit), so that two names whose addresses meet in one
  // slot do not push each other out on every card.
  struct TNameSlot {
    const char* data = nullptr;
    std::string name;
    TNameWords words;
    int at = -1;
  };
  std::vector<TNameSlot> nameSlots_;
  static constexpr std::size_t kNameSlots = 1024;
  static std::size_t NameSlotOf(const char* data) {
    return ((reinterpret_cast<std::uintptr_t>(data) >> 2) * 0x9E3779B97F4A7C15ULL >> 54) % kNameSlots;
  }
  // The slot's name is the name asked (its length already compared): by its
  // words alone up to 16 bytes.
  static bool SlotNames(const TNameSlot& slot, std::string_view name) {
    return slot.data == name.data() && slot.words.Size == name.size() && SameNameWords(slot, name);
  }
  // A slot filled from the literal's place with its length holds the
  // literal's bytes: no other text ever lies there.
  static bool SlotHolds(const TNameSlot& slot, TFieldName name) {
    return slot.data == name.Data() && slot.words.Size == name.Size();
  }
  static bool SameNameWords(const TNameSlot& slot, std::string_view name) {
    const TNameWords words = NameWords(name);
    if (words.First != slot.words.First || words.Last != slot.words.Last) return false;
    return name.size() <= 16 || slot.name == name;
  }
  const std::string& TextOfNumber(int at) { return at < 0 ? NoText() : TextOf(static_cast<std::size_t>(at)); }
  static const std::string& NoText() {
    static const std::string none;
    return none;
  }
  int FindFieldNumber(std::string_view name);
  int FindFieldNumber(TFieldName name);
  // The text of the declaration row's field (DeclField's), in line.
  const std::string& DeclFieldText(const TFieldRec* field) {
    TDBFFile* table = declRows.Table();
    if (!table || declVehicleRow <= 0 || !table->GoToRecord(declVehicleRow)) return NoText();
    // FieldOf's text.
    if (!field) return NoText();
    return declTexts_.WrittenText(rt, table, static_cast<std::size_t>(field - table->Fields().data()));
  }
  // The texts of the card's fields and of the declaration's vehicle rows.
  TFieldTexts cardTexts_;
  TFieldTexts declTexts_;
  // The suffixes Participant was asked for the owner box participantsOf_,
  // each with its text in header (whose nodes stay where they are) and,
  // for a literal, where the literal lies (no other text lies there).
  struct TParticipantField {
    std::string Suffix;
    const std::string* Value = nullptr;
    const char* At = nullptr;
  };
  // The participant's field of the suffix; literal: where the suffix's
  // literal lies (null for a formed text).
  const std::string& FindParticipant(std::string_view suffix, const char* literal);
  // Two texts of a few bytes alike, byte by byte in line (a box number, a
  // suffix).
  static bool SameShortText(std::string_view a, std::string_view b) { return SameBytes(a, b); }
  // participantsOf_ is the owner box (a number of two digits).
  bool SameOwnerBox() const { return SameShortText(participantsOf_, ownerBox); }
  std::string participantsOf_;
  std::vector<TParticipantField> participants_;
};

// An address city that needs no district: Moscow, Saint Petersburg, Sevastopol.
bool IsFederalCity(std::string_view city);

// The entry that the check driver calls for a card document.
void CheckKUTSDocument(TRuntime& rt, TCheckDoc& doc);
// The loop over the cards, after the procedure and the fill list are known.
void CheckVehicleCardsKUTS(TKutsCheck& check);

// The category of a commodity code: "D" buses, "A" motorcycles, "B" cars,
// "C" lorries, "E" trailers, else empty.
std::string_view CategoryOfCode(std::string_view code);

// The box bodies, in the order the loop runs them.
void CheckBoxNGTD(TKutsCheck& check);
void CheckBoxHOMEP(TKutsCheck& check);
void CheckBoxNTOV(TKutsCheck& check);
void CheckBox1(TKutsCheck& check);
void CheckBox2(TKutsCheck& check);
void CheckBox3(TKutsCheck& check);
void CheckBox4(TKutsCheck& check);
void CheckBox5(TKutsCheck& check);
void CheckBox6(TKutsCheck& check);
void CheckBox7(TKutsCheck& check);
void CheckBox8(TKutsCheck& check);
void CheckBox9(TKutsCheck& check);
void CheckBox10(TKutsCheck& check);
void CheckBox11(TKutsCheck& check);
void CheckBox12(TKutsCheck& check);
void CheckBox13(TKutsCheck& check);
void CheckBox14(TKutsCheck& check);
void CheckBox15(TKutsCheck& check);
void CheckBox16(TKutsCheck& check);
void CheckBox17(TKutsCheck& check);
void CheckBox18(TKutsCheck& check);
void CheckBox19(TKutsCheck& check);
void CheckBox20(TKutsCheck& check);
void CheckBox23(TKutsCheck& check);

// The owner's box of the declaration by the setting Owner and the
// declaration's direction, or box 14 when the participant refers to it.
std::string OwnerBoxNumber(TKutsCheck& check);
void CheckBoxD(TKutsCheck& check);

// The mileage of the card's vehicle: the declaration row's Probeg, else the
// card's WORK; 0 for a value that is no whole number.
int GetMileageKUTS(TKutsCheck& check);
// The vehicle's age in whole years at the declaration date (0 for a vehicle
// of the next year), -1 when the year of manufacture is unknown or too late.
int GetVehicleAgeKUTS(TKutsCheck& check, TCardVehicleKind kind);

}  // namespace ferian
