#include "checklib/tariff/tariff.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "checklib/numbers/chartests.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/tariff/tariffstate.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/files/fileio.h"
#include "core/files/folderlisting.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/run/checkdriver.h"
#include "core/startup/legalacts.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

using namespace std::string_view_literals;

namespace {

constexpr std::size_t kCodeLength = 10;
constexpr std::size_t kEntrySize = 12;

TTariffState& Tariff(TRuntime& rt) { return TariffRunState(rt).Tariff; }

// Modification time in whole seconds; -1 when the file is missing.
std::int64_t FileAgeSeconds(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtime);
}

// The companion file of a table (.inx, .mem) as it exists, in any case.
std::string CompanionFile(std::string_view tablePath, std::string_view ext) {
  return ResolvePathCase(ChangeFileExt(tablePath, ext));
}

// The companion file as CompanionFile finds it, through the table's folder's
// kept listing (the tables of a run lie in a few folders, and most have no
// companion file): the name as written when the folder holds it, else the
// first entry of the listing of that name in any case. One status call on
// the folder per question; whether the file exists is told by the listing
// (found): yes, no, or not known (a folder not listed).
enum class TCompanion { Exists, Missing, Unknown };

std::string RunCompanionFile(std::string_view tablePath, std::string_view ext, TCompanion& found) {
  found = TCompanion::Unknown;
  const std::string exact = ChangeFileExt(tablePath, ext);
  const std::string folder = ExtractFilePath(exact);
  // Only a plain absolute folder: its path is then resolved as written.
  if (folder.size() < 2 || folder.front() != '/' || folder.back() != '/' ||
      folder.find("//") != std::string::npos || folder.find("/./") != std::string::npos ||
      folder.find("/../") != std::string::npos)
    return CompanionFile(tablePath, ext);
  const std::shared_ptr<const TFolderListing> listing = KeptFolderListing(folder);
  if (!listing) return CompanionFile(tablePath, ext);
  // A folder that cannot be listed (searchable, not readable): the name as
  // written is asked for itself.
  if (!listing->Read()) {
    struct stat st {};
    return ::lstat(exact.c_str(), &st) == 0 ? exact : CompanionFile(tablePath, ext);
  }
  const std::string name = ExtractFileName(exact);
  found = TCompanion::Exists;
  if (listing->Has(name)) return exact;
  const std::string_view first = listing->Find(name);
  if (!first.empty()) return folder + std::string(first);
  found = TCompanion::Missing;
  return exact;
}

std::uint64_t ReadLe(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// The code's leading number; 0 when it has none.
std::uint64_t LeadingCode(std::string_view code) {
  std::size_t at = 0;
  while (at < code.size() && static_cast<unsigned char>(code[at]) <= ' ') ++at;
  std::uint64_t value = 0;
  for (int digits = 0; at < code.size() && code[at] >= '0' && code[at] <= '9' && digits < 19; ++at, ++digits)
    value = value * 10 + static_cast<std::uint64_t>(code[at] - '0');
  return value;
}

const char* OutcomeWord(std::uint8_t outcome) {
  switch (outcome) {
    case 2: return "\"Да\""_w;
    case 1: return "\"Возможно Да\""_w;
    default: return "\"Нет\""_w;
  }
}

// One search: its pass over the candidate rows and how their outcomes add up.
class TTariffSearch {
 public:
  TTariffSearch(TRuntime& rt, TTariffState& state, TDBFFile& table, const TTariffQuery& query,
                std::vector<std::int32_t>& codeRows, std::vector<std::int32_t>& chosenRows)
      : rt_(rt), state_(state), table_(table), query_(query), codeRows_(codeRows),
        chosenRows_(chosenRows), info_(CurrentRefInfo(rt)), refName_(info_.RefName), logOn_(RefLogOn(rt)) {}

  std::uint8_t Outcome() const { return outcome_; }
  bool LogOn() const { return logOn_; }
  // The legal-act link of the last row that decided one (the table's own act).
  const TOrder* Act() const { return act_.Set ? act_.Act : nullptr; }

  // Evaluates one candidate row; false when the search is to stop.
  bool Visit(std::int32_t row, bool indexPass) {
    // (The evaluation makes the row current itself and answers 0 for a row
    // outside the table, which adds nothing: only the log asks first.)
    if (!logOn_ || table_.GoToRecord(row)) {
      if (logOn_) RefLogPlain(rt_, "    Выбор строки справочника:"_w, IntToStr(row), " Ok");
      std::int32_t chosenRow = -1;
      const std::uint8_t r = EvaluateTariffRow(rt_, state_, row, query_, act_, chosenRow, occurrence_);
      if (logOn_) RefLogPlain(rt_, "    Проверка вхождения: Результат "_w, OutcomeWord(r));
      Record(r, row, chosenRow, indexPass);
    }
    if (PollAbort(rt_)) return false;
    return !(outcome_ == 2 || (outcome_ == 1 && query_.StopAtPossible));
  }

 private:
  void Record(std::uint8_t r, std::int32_t codeRow, std::int32_t chosenRow, bool indexPass) {
    if (r == 0) return;
    if (r == 2 && query_.Mode != 1 && query_.Mode <= 31 && info_.HasOperandKind(query_.Mode)) r = 1;
    const bool earlier = !codeRows_.empty();
    if (r == 2 && earlier && fileName_.empty()) fileName_ = AnsiUpperCase(ExtractFileName(refName_));
    if (indexPass && fileName_ == "SERBIA.DBF"sv && earlier && r == 2) r = 1;
    if (fileName_ == "ST_EXP.DBF"sv && r == 2 && earlier && table_.GoToRecord(codeRow) &&
        TariffField(table_, "Order", true) == "23PS1538"sv)
      r = 1;
    if (outcome_ != 2) outcome_ = r;
    codeRows_.push_back(codeRow);
    chosenRows_.push_back(chosenRow);
  }

  TRuntime& rt_;
  TTariffState& state_;
  TDBFFile& table_;
  const TTariffQuery& query_;
  std::vector<std::int32_t>& codeRows_;
  std::vector<std::int32_t>& chosenRows_;
  // The lookup state; the reference's name as it held it when the search
  // began (a condition's REF(...) looks up a table of its own, which names
  // that table in the lookup state), and its file name (upper case) once a
  // rule needs it.
  const TRefInfo& info_;
  std::string refName_;
  std::string fileName_;
  // Whether the log is written (it is neither opened nor closed during a search).
  bool logOn_;
  std::uint8_t outcome_ = 0;
  int occurrence_ = 1;
  TRowAct act_;
};

// The pass over the .inx entries; false when the index failed.
bool IndexPass(TRuntime& rt, TTariffSearch& search, const TIndex& index, std::uint64_t code,
               int recordCount, bool extend) {
  RefLogPlain(rt, "    С использованием инд. файла "_w, index.Path);
  for (std::uint32_t n = index.Count; n >= 1; --n) {
    if (IndexEntryMinCode(index, n) <= code && IndexEntryMaxCode(index, n, extend) >= code) {
      const auto row = static_cast<std::int32_t>(IndexEntryRow(index, n));
      // An entry whose row lies beyond the table is passed over.
      if (row >= 1 && row <= recordCount) {
        if (!search.Visit(row, true)) return true;
        continue;
      }
    }
    if (PollAbort(rt)) return true;
  }
  return true;
}

// (ranges: the table's rows as the search read them, when nothing may have
// read them anew since; none: they are asked for.)
void FullPass(TRuntime& rt, TTariffState& state, TTariffSearch& search, TDBFFile& table,
              const TTariffQuery& query, const TTariffRanges* ranges) {
  if (search.LogOn()) RefLogPlain(rt, "    Без использования инд. файла"_w);
  // With the run log every row is evaluated and logged, as support reads the
  // log; without it only the rows whose range can hold the code.
  if (state.UseRanges && !search.LogOn()) {
    // Rows whose range cannot hold the code would answer 0 without a trace
    // in the lookup state: only the others are evaluated.
    // A row's evaluation may read the table's rows anew (a value switching
    // its code page): the rows are copied off the index first, a few of
    // them without an allocation.
    std::vector<std::int32_t> rows;
    std::span<const std::int32_t> found =
        (ranges ? *ranges : TariffRowsOf(state, table)).RowsHolding(QueryCodeNumber(state, query), rows);
    std::array<std::int32_t, 16> few;
    if (found.data() != rows.data()) {
      if (found.size() <= few.size()) {
        std::copy(found.begin(), found.end(), few.begin());
        found = std::span<const std::int32_t>(few.data(), found.size());
      } else {
        rows.assign(found.begin(), found.end());
        found = rows;
      }
    }
    for (std::int32_t row : found)
      if (!search.Visit(row, false)) return;
    return;
  }
  for (std::int32_t row = table.RecordCount(); row >= 1; --row)
    if (!search.Visit(row, false)) return;
}

}  // namespace

// ---- fields -------------------------------------------------------------------------

std::string TariffField(TDBFFile& table, std::string_view name, bool upperCase) {
  return table.HasCurrentRecord() ? table.GetFieldText(name, upperCase) : std::string();
}

std::string TariffRowName(TDBFFile& table) {
  return TariffField(table, table.HasField("Name") ? "Name" : "Name2", false);
}

bool TariffRowCodeRange(TRuntime& rt, TDBFFile& table, std::int32_t row, double& minCode, double& maxCode) {
  TTariffState& state = Tariff(rt);
  const TTariffRanges* ranges = state.CurrentRanges;
  if (!ranges || !ranges->IsFor(table, state.ExtendsMaxCode)) {
    const auto found = state.Ranges.find(AnsiUpperCase(table.FileName()));
    if (found == state.Ranges.end() || !found->second.IsFor(table, state.ExtendsMaxCode))
      return ReadRowCodeRange(table, row, state.ExtendsMaxCode, minCode, maxCode);
    ranges = &found->second;
  }
  if (!table.GoToRecord(row)) return false;
  return ranges->RowRange(row, minCode, maxCode);
}

namespace {

// ReadCodeNumbers for every code but one of ten digits.
void ReadOtherCodeNumbers(std::string_view code, double& number, std::uint64_t& lead) {
  // A code of up to fifteen digits is read once for both numbers; it is
  // exact as a double.
  std::uint64_t whole = 0;
  std::size_t at = 0;
  const std::size_t size = code.size() <= 15 ? code.size() : 0;
  for (; at < size && static_cast<unsigned char>(code[at] - '0') <= 9; ++at)
    whole = whole * 10 + static_cast<std::uint64_t>(code[at] - '0');
  const bool digits = size > 0 && at == size;
  number = digits ? static_cast<double>(whole) : TextToFloat(code);
  lead = digits ? whole : LeadingCode(code);
}

}  // namespace

void ReadCodeNumbers(std::string_view code, double& number, std::uint64_t& lead) {
  // The usual code, ten digits, is read eight digits at a time.
  if (code.size() == kCodeLength) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, code.data(), 8);
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
      constexpr std::uint64_t kZeros = 0x3030303030303030ull;
      const auto last = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(code[at]) - '0'); };
      if ((eight & kHigh) == kZeros && ((eight + 0x0606060606060606ull) & kHigh) == kZeros && last(8) <= 9 &&
          last(9) <= 9) {
        std::uint64_t v = eight - kZeros;
        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
        v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
        v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
        const std::uint64_t whole = v * 100 + last(8) * 10 + last(9);
        number = static_cast<double>(whole);
        lead = whole;
        return;
      }
    }
  }
  ReadOtherCodeNumbers(code, number, lead);
}

double CodeNumberOf(TRuntime& rt, std::string_view code) { return CodeNumberOf(Tariff(rt), code); }

double CodeNumberOf(TTariffState& state, std::string_view code) {
  if (state.NumberedCode != code) {
    ReadCodeNumbers(code, state.CodeNumber, state.CodeLead);
    state.NumberedCode = code;
  }
  return state.CodeNumber;
}

TTariffRanges& TariffRowsOf(TRuntime& rt, TDBFFile& table) { return TariffRowsOf(Tariff(rt), table); }

TTariffRanges& ReadTariffRows(TTariffState& state, TDBFFile& table) {
  TTariffRanges* ranges = state.CurrentRanges;
  if (ranges && ranges->IsFor(table, state.ExtendsMaxCode)) return *ranges;
  ranges = &state.Ranges[AnsiUpperCase(table.FileName())];
  if (!ranges->IsFor(table, state.ExtendsMaxCode)) ranges->Build(table, state.ExtendsMaxCode);
  state.CurrentRanges = ranges;
  return *ranges;
}

// ---- the current table -------------------------------------------------------------

TDBFFile* CurrentTariffTable(TRuntime& rt) { return Tariff(rt).CurrentTable; }
void SetCurrentTariffTable(TRuntime& rt, TDBFFile* table) { Tariff(rt).CurrentTable = table; }

bool ExtendsMaxCode(TRuntime& rt, const TDBFFile& table) {
  // (Decided once per table and settings by the search: TTariffTableFiles.)
  if (!rt.GTDSetup.Index999) return false;
  if (table.HasField("STAVKA1") || table.HasField("STAVKA2")) return false;
  const std::string base = AnsiUpperCase(ExtractFileNameNoExt(table.FileName()));
  return AnsiUpperCase(rt.GTDSetup.Index999Ex).find(base) == std::string::npos;
}

bool IsMemoFormTable(const TDBFFile& table) {
  const std::string name = AnsiUpperCase(ExtractFileName(table.FileName()));
  // The two characters before the three-letter extension.
  if (name.size() < 6 || name.compare(name.size() - 5, 2, "M.") != 0) return false;
  if (table.HasField("Name")) return false;
  return FileExists(CompanionFile(table.FileName(), ".mem"));
}

std::string FillMinCode(std::string_view code) {
  std::string filled(code);
  if (IsFloatText(code, TFraction::NotAllowed) && filled.size() < kCodeLength)
    filled.append(kCodeLength - filled.size(), '0');
  return filled;
}

std::string FillMaxCode(std::string_view code, bool extend) {
  std::string filled(code);
  if (IsFloatText(code, TFraction::NotAllowed) && filled.size() < kCodeLength)
    filled.append(kCodeLength - filled.size(), '9');
  if (extend && filled.size() == kCodeLength && AllDigits(filled)) {
    // Trailing zeros from the tenth digit down to the fifth: 8703000000 holds
    // every code of 8703 as 8703999999 does.
    for (std::size_t at = kCodeLength; at > 4 && filled[at - 1] == '0'; --at) filled[at - 1] = '9';
  }
  return filled;
}

// ---- long texts -----------------------------------------------------------------------

std::string ReadMemText(std::string_view memPath, std::string_view key) {
  std::string bytes;
  if (!ReadWholeFile(memPath, bytes)) return {};
  const std::string bracket = AnsiUpperCase("[" + std::string(key) + "]");
  std::string text;
  bool inEntry = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    if (inEntry) {
      if (!line.empty() && line.front() == '[') break;
      text += line;
    } else if (line.size() >= bracket.size() &&
               AnsiUpperCase(line.substr(0, bracket.size())) == bracket) {
      text = std::string(line.substr(bracket.size()));
      inEntry = true;
    }
  }
  return text;
}

// ---- the code index -------------------------------------------------------------------

std::unique_ptr<TIndex> LoadRefIndex(std::string_view inxPath) {
  std::string bytes;
  if (!ReadWholeFile(inxPath, bytes)) return nullptr;
  const std::size_t count = bytes.size() / kEntrySize;
  // An index without an entry answers nothing: the rows are searched instead.
  if (count == 0 || count > 0xFFFFFFFFu) return nullptr;
  auto index = std::make_unique<TIndex>();
  index->Count = static_cast<std::uint32_t>(count);
  index->Path = std::string(inxPath);
  bytes.resize(count * kEntrySize);
  index->Entries = std::move(bytes);
  index->Age = FileAgeSeconds(index->Path);
  return index;
}

void FreeRefIndex(std::unique_ptr<TIndex>& index) { index.reset(); }

bool GetRefIndex(TRuntime& rt, std::string_view tablePath, TIndex*& index) {
  index = nullptr;
  TTariffState& state = Tariff(rt);
  TCompanion companion = TCompanion::Unknown;
  const std::string inxPath = RunCompanionFile(tablePath, ".inx", companion);
  // (A table without an index asks nothing more of its folder.)
  if (companion == TCompanion::Missing) return false;
  const std::string key = AnsiUpperCase(inxPath);
  if (auto found = state.Indexes.find(key); found != state.Indexes.end()) {
    index = found->second.get();
    return true;
  }
  const std::int64_t tableAge = FileAgeSeconds(std::string(tablePath));
  const std::int64_t inxAge = FileAgeSeconds(inxPath);
  if (tableAge < 0 || inxAge != tableAge) return false;
  std::unique_ptr<TIndex> loaded = LoadRefIndex(inxPath);
  if (!loaded) return false;
  index = loaded.get();
  state.Indexes[key] = std::move(loaded);
  return true;
}

std::uint64_t IndexEntryMinCode(const TIndex& index, std::uint32_t n) {
  if (n < 1 || n > index.Count) return 0;
  return ReadLe(index.Entries, (n - 1) * kEntrySize, 5);
}

std::uint64_t IndexEntryMaxCode(const TIndex& index, std::uint32_t n, bool extend) {
  if (n < 1 || n > index.Count) return 0;
  const std::uint64_t code = ReadLe(index.Entries, (n - 1) * kEntrySize + 5, 5);
  if (!extend) return code;
  std::uint64_t nines = 0;
  std::uint64_t rest = code;
  for (int k = 0; k < 6 && rest % 10 == 0; ++k) {
    nines = nines * 10 + 9;
    rest /= 10;
  }
  return code + nines;
}

std::uint32_t IndexEntryRow(const TIndex& index, std::uint32_t n) {
  if (n < 1 || n > index.Count) return 0;
  return static_cast<std::uint32_t>(ReadLe(index.Entries, (n - 1) * kEntrySize + 10, 2));
}

// ---- legal acts -------------------------------------------------------------------------

void LoadTarifOrders(TRuntime& rt) { LoadTarifOrders(Tariff(rt)); }

void ReadTarifOrders(TTariffState& state) {
  TDBFFile* table = state.CurrentTable;
  // The list of the table whose list is current already (its path compared
  // again only when the table may have been read anew).
  if (state.CurrentOrders && table && state.OrdersTable == table) {
    const std::uint64_t version = table->ContentVersion();
    if (version != 0 && state.OrdersVersion == version) return;
    if (state.OrdersPath == table->FileName()) {
      state.OrdersVersion = version;
      return;
    }
  }
  state.CurrentOrders = nullptr;
  if (!table) return;
  state.OrdersTable = table;
  state.OrdersPath = table->FileName();
  state.OrdersVersion = table->ContentVersion();
  const std::string key = AnsiUpperCase(table->FileName());
  if (auto found = state.OrderLists.find(key); found != state.OrderLists.end()) {
    state.CurrentOrders = found->second.get();
    return;
  }
  auto list = std::make_unique<TTarifOrdList>();
  const int rows = table->RecordCount();
  // The values are read in place (as TariffField reads them), each field
  // found once.
  const TFieldRec* orderField = table->FindFieldRec("Order");
  const TFieldRec* minField = table->FindFieldRec("MinCode");
  const TFieldRec* maxField = table->FindFieldRec("MaxCode");
  const TFieldRec* nameField = table->FindFieldRec(table->HasField("Name") ? "Name" : "Name2");
  std::array<std::string, 4> rooms;
  const auto read = [&](const TFieldRec* field, bool upperCase, std::string& room) {
    if (!field || !table->HasCurrentRecord()) return std::string_view();
    return GetFieldView(*table, *field, upperCase, room);
  };
  // The acts: "*" rows at the top, up to the first code row, and rows whose
  // mark reads "=code" wherever they stand (a table may define an act just
  // above the code rows that cite it). One pass, once per table and run.
  bool pastTop = false;
  std::string act;
  for (int row = 1; row <= rows; ++row) {
    if (!table->GoToRecord(row)) continue;
    std::string_view mark = read(orderField, false, rooms[0]);
    const bool defines = mark.size() > 1 && mark.front() == '=';
    if (pastTop && !defines) continue;
    std::string_view minCode = read(minField, true, rooms[1]);
    std::string_view maxCode = read(maxField, false, rooms[2]);
    if (defines) {
      minCode = "*"sv;
      act = Trim(mark.substr(1));
      maxCode = act;
      mark = maxCode;
    } else if (mark.empty()) {
      mark = maxCode;
    }
    if (minCode.size() == kCodeLength && maxCode.size() == kCodeLength) {
      pastTop = true;
      continue;
    }
    const std::string_view name = read(nameField, false, rooms[3]);
    if (minCode == "*"sv && !maxCode.empty() && !name.empty() && !mark.empty() && maxCode != "00000000"sv)
      list->AddOrder(maxCode, name, mark);
  }
  // The comments at the bottom, up to the last code or answer row.
  for (int row = rows; row >= 1; --row) {
    if (!table->GoToRecord(row)) continue;
    const std::string_view minCode = read(minField, true, rooms[1]);
    const std::string_view maxCode = read(maxField, false, rooms[2]);
    if (minCode.size() == kCodeLength && maxCode.size() == kCodeLength) break;
    if (minCode.size() > 1 && minCode.front() == '-') break;
    const std::string_view name = read(nameField, false, rooms[3]);
    const std::string_view mark = read(orderField, true, rooms[0]);
    if (minCode == "*"sv && !name.empty() && !mark.empty()) list->AddOrderComment(name, mark);
  }
  state.CurrentOrders = list.get();
  state.OrderLists[key] = std::move(list);
}

const TTarifOrdList* CurrentTarifOrders(TRuntime& rt) { return Tariff(rt).CurrentOrders; }

bool IsOrderIgnored(TRuntime& rt, std::string_view mark, std::string_view date) {
  if (mark.empty()) return false;
  for (const std::string& entry : rt.GTDSetup.IgnoreOrders) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos || !AnsiSameText(Trim(std::string_view(entry).substr(0, eq)), mark))
      continue;
    const std::vector<std::string> parts = SplitText(std::string_view(entry).substr(eq + 1), "|");
    const std::string from = parts.size() > 0 ? Trim(parts[0]) : std::string();
    const std::string to = parts.size() > 1 ? Trim(parts[1]) : std::string();
    std::string answer = parts.size() > 2 ? Trim(parts[2]) : std::string();
    if (answer.empty()) answer = "0";
    return DateInRange(from, to, date) && !ListMatch(answer, "0,6", BlankCommaSemicolon());
  }
  return false;
}

// ---- the search ---------------------------------------------------------------------------

std::uint8_t SearchTariffTable(TRuntime& rt, const TTariffQuery& query, TOrderPtr& order,
                               std::vector<std::int32_t>& codeRows,
                               std::vector<std::int32_t>& chosenRows) {
  return SearchTariffTable(rt, Tariff(rt), query, order, codeRows, chosenRows);
}

std::uint8_t SearchTariffTable(TRuntime& rt, TTariffState& state, const TTariffQuery& query, TOrderPtr& order,
                               std::vector<std::int32_t>& codeRows, std::vector<std::int32_t>& chosenRows) {
  order.reset();
  const TOrder* act = nullptr;
  const std::uint8_t outcome = SearchTariffTable(rt, state, query, act, codeRows, chosenRows);
  order = CopyOrder(act);
  return outcome;
}

std::uint8_t SearchTariffTable(TRuntime& rt, TTariffState& state, const TTariffQuery& query, const TOrder*& act,
                               std::vector<std::int32_t>& codeRows, std::vector<std::int32_t>& chosenRows) {
  codeRows.clear();
  chosenRows.clear();
  act = nullptr;
  TDBFFile* table = state.CurrentTable;
  if (!table) return 0;
  // The companion files are looked for once per table and run.
  TTariffTableFiles* files = state.LastFiles;
  const std::uint64_t version = table->ContentVersion();
  if (files && state.LastFilesTable == table && (version == 0 || state.LastFilesVersion != version)) {
    if (state.LastFilesPath == table->FileName())
      state.LastFilesVersion = version;
    else
      files = nullptr;
  }
  if (!files || state.LastFilesTable != table) {
    const std::string tableKey = AnsiUpperCase(table->FileName());
    auto found = state.TableFiles.find(tableKey);
    if (found == state.TableFiles.end()) {
      TTariffTableFiles companions;
      GetRefIndex(rt, table->FileName(), companions.Index);
      companions.MemoForm = IsMemoFormTable(*table);
      found = state.TableFiles.emplace(tableKey, companions).first;
    }
    files = &found->second;
    state.LastFiles = files;
    state.LastFilesTable = table;
    state.LastFilesPath = table->FileName();
    state.LastFilesVersion = version;
  }
  if (files->IndexDropped) {
    files->IndexDropped = false;
    GetRefIndex(rt, table->FileName(), files->Index);
  }
  TIndex* index = files->Index;
  const TGTDSetup& setup = rt.GTDSetup;
  if (files->ExtendsTable != table || files->ExtendsFor999 != setup.Index999 ||
      files->ExtendsFor999Ex != setup.Index999Ex) {
    files->Extends = ExtendsMaxCode(rt, *table);
    files->ExtendsTable = table;
    files->ExtendsFor999 = setup.Index999;
    files->ExtendsFor999Ex = setup.Index999Ex;
  }
  state.ExtendsMaxCode = files->Extends;
  state.MemoForm = files->MemoForm;
  // The code ranges and values of the rows, read once for the run.
  const TTariffRanges& ranges = TariffRowsOf(state, *table);
  const bool logOn = RefLogOn(rt);
  if (logOn)
    RefLog(rt, " Обработка тарифного справочника "_w, table->FileName(), ", код ТНВЭД: "_w, query.GoodsCode);

  TTariffSearch search(rt, state, *table, query, codeRows, chosenRows);
  const std::uint64_t code = QueryCodeLead(state, query);
  if (code != 0) {
    bool searched = false;
    if (index) {
      try {
        searched = IndexPass(rt, search, *index, code, table->RecordCount(), state.ExtendsMaxCode);
      } catch (const ECheckAbort&) {
        throw;
      } catch (const std::exception&) {
        // Dropped for this search only; the file is read anew next time.
        files->Index = nullptr;
        files->IndexDropped = true;
        state.Indexes.erase(AnsiUpperCase(index->Path));
        CurrentRefInfo(rt).RowFound = false;
        RefLogPlain(rt, "    Произошла ошибка..."_w);
      }
    }
    if (!searched) {
      try {
        // (The rows' evaluations by the index may have read the rows anew.)
        FullPass(rt, state, search, *table, query, index ? nullptr : &ranges);
      } catch (const ECheckAbort&) {
        throw;
      } catch (const std::exception&) {
        CurrentRefInfo(rt).RowFound = false;
        RefLogPlain(rt, "    Произошла ошибка..."_w);
      }
    }
  }

  act = search.Act();
  const std::uint8_t outcome = search.Outcome();
  // Every link of a lookup is one of the table's acts.
  CurrentRefInfo(rt).ActLinked = act != nullptr;
  if (code == 0) {
    RefLog(rt, " Передан пустой код ТНВЭД, поиск отменен."_w);
  } else if (query.Mode == 1 && outcome == 2 && !codeRows.empty()) {
    codeRows.erase(codeRows.begin(), codeRows.end() - 1);
    chosenRows.erase(chosenRows.begin(), chosenRows.end() - 1);
  }
  if (logOn) {
    RefLogPlain(rt, "Итоговый результат: "_w, OutcomeWord(outcome));
    if (outcome != 0)
      for (std::int32_t row : chosenRows) RefLogPlain(rt, "Cтрока справочника: "_w, IntToStr(row));
    RefLog(rt, " Обработка тарифного справочника "_w, table->FileName(), " завершена"_w);
  }
  return outcome;
}

const std::string& GetRowHeadings(TRuntime& rt, std::int32_t row) { return GetRowHeadings(Tariff(rt), row); }

const std::string& GetRowHeadings(TTariffState& state, std::int32_t row) {
  std::string& text = state.HeadingsText;
  text.clear();
  TDBFFile* table = state.CurrentTable;
  if (!table) return text;
  // Only rows without a lower code can be headings or separators.
  const TTariffRanges& values = TariffRowsOf(state, *table);
  const TTariffRow* target = values.Row(row);
  if (target && target->Headings) {
    table->GoToRecord(row);
    return *target->Headings;
  }
  const std::span<const std::int32_t> rows = values.BlankMinCodeRowsAbove(row);
  for (auto at = rows.rbegin(); at != rows.rend(); ++at) {
    const TTariffRow* above = values.Row(*at);
    if (!above) continue;
    if (above->Heading) {
      text = Trim(above->Name + " " + text);
    } else if (above->Separator && !text.empty()) {
      break;
    }
  }
  table->GoToRecord(row);
  if (!target) return text;
  target->Headings = text;
  return *target->Headings;
}

}  // namespace ferian
