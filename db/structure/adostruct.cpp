// The structure model: lists, completeness checks, comparisons, program
// object texts and the reading of a structure file.
#include "db/structure/adostruct.h"

#include <filesystem>

#include "applib/strings.h"
#include "applib/system.h"
#include "core/files/inifile.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"

namespace ferian::db {

// Builds an in-memory schema model from INI sections and lets callers look up, check and compare
// its items. LoadFromIni empties the model and reads tables first, because the loaded table list
// then decides which foreign keys, triggers and version values are taken when masks are given. The
// Read helpers each build one owned item from its section and report malformed input as
// EADOStructError. Item names are compared without case through CompareNames and SameName, and the
// sorted lists need these two to agree, since one finds the place and the other confirms the
// match.
int CompareNames(std::string_view a, std::string_view b) { return AnsiCompareText(a, b); }
bool SameName(std::string_view a, std::string_view b) { return AnsiSameText(a, b); }

namespace {

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string FieldMissing(std::string_view name, int) {
  return "Неправильно описано поле "_w + Quoted(name) + "!";
}
std::string IndexFieldMissing(std::string_view name, int) {
  return "В индексе неправильно описано поле "_w + Quoted(name) + "!";
}
// Column pairs are reported by number, so the name is ignored; index 0 is shown to the user as
// pair 1.
std::string FnKeyFieldMissing(std::string_view, int index) {
  return "В связе неправильно описана "_w + std::to_string(index + 1) + " пара полей!"_w;
}
std::string IndexMissing(std::string_view name, int) {
  return "Неправильно описан индекс "_w + Quoted(name) + "!";
}
std::string TableMissing(std::string_view name, int) {
  return "Неправильно описана таблица "_w + Quoted(name) + "!";
}
std::string FnKeyMissing(std::string_view name, int) {
  return "Неправильно описана связь "_w + Quoted(name) + "!";
}
std::string TriggerMissing(std::string_view name, int) {
  return "Неправильно описан триггер "_w + Quoted(name) + "!";
}
std::string ProgObjMissing(std::string_view name, int) {
  return "Неправильно описан объект "_w + Quoted(name) + "!";
}

// " таблицы "<table>"" when the table is known.
std::string OfTable(std::string_view table) {
  return table.empty() ? std::string() : " таблицы "_w + Quoted(table);
}

}  // namespace

// A position list carries an order error, which Items throws when the entry at index i does not
// hold position i + 1. Callers must therefore sort by position before they walk the list with
// Items.
TADOFieldsList::TADOFieldsList()
    : TADOList(TListOrder::ByPosition, FieldMissing, "Неправильно упорядочен список полей!"_w) {}
TADOIndexFieldsList::TADOIndexFieldsList()
    : TADOList(TListOrder::ByPosition, IndexFieldMissing, "В индексе неправильно упорядочены поля!"_w) {}
TADOFnKeyFieldsList::TADOFnKeyFieldsList()
    : TADOList(TListOrder::ByPosition, FnKeyFieldMissing, "В связе неправильно упорядочены поля!"_w) {}
// Lists sorted by name pass an empty order error because Items reads that text only for position
// lists.
TADOIndexesList::TADOIndexesList() : TADOList(TListOrder::ByName, IndexMissing, {}) {}
TADOTablesList::TADOTablesList() : TADOList(TListOrder::ByName, TableMissing, {}) {}
TADOFnKeysList::TADOFnKeysList() : TADOList(TListOrder::ByName, FnKeyMissing, {}) {}
TADOTriggersList::TADOTriggersList() : TADOList(TListOrder::ByName, TriggerMissing, {}) {}
TADOProgObjsList::TADOProgObjsList() : TADOList(TListOrder::ByName, ProgObjMissing, {}) {}

// Unlike Find, which gives a null pointer for an unknown name, this throws, so the returned
// reference always refers to an existing item.
TADOIndexInfo& TADOIndexesList::ByName(std::string_view name) const {
  const int at = IndexOf(name);
  if (at < 0) throw EADOStructError("Индекс "_w + Quoted(name) + " не найден!"_w);
  return Items(at);
}

TADOTableInfo& TADOTablesList::ByName(std::string_view name) const {
  const int at = IndexOf(name);
  if (at < 0) throw EADOStructError("Таблица "_w + Quoted(name) + " не найдена!"_w);
  return Items(at);
}

// The back pointer is set before ownership moves into the list, because DependsOnPending reads the
// pending tables through it. An object added this way must not outlive its list. A null item is
// stored as an entry without an object.
TADOProgObjInfo* TADOProgObjsList::Add(std::string name, std::unique_ptr<TADOProgObjInfo> item) {
  if (item) item->Owner = this;
  return TADOList::Add(std::move(name), std::move(item));
}

void TADOProgObjsList::AddPending(std::string_view table) {
  // Pending refuses duplicates with an exception, so the test beforehand is what makes repeated
  // calls for one table harmless.
  if (!Pending.Contains(table)) Pending.Add(std::string(table));
}

// ---- name lists ---------------------------------------------------------------------

namespace {
// Gives the first name not less than the key, which is both the search result and the insertion
// point. It is a binary search, so names must stay sorted by CompareNames; inserting in any other
// way would break lookups.
std::vector<std::string>::const_iterator NameBound(const std::vector<std::string>& names, std::string_view name) {
  return std::lower_bound(names.begin(), names.end(), name,
                          [](const std::string& n, std::string_view key) { return CompareNames(n, key) < 0; });
}
}  // namespace

bool TADONameList::Contains(std::string_view name) const {
  const auto it = NameBound(names_, name);
  // The bound may be the next greater name, so a hit still has to be confirmed: searching "B" in
  // "A", "C" stops at "C".
  return it != names_.end() && SameName(*it, name);
}

void TADONameList::Add(std::string name) {
  const auto it = NameBound(names_, name);
  if (it != names_.end() && SameName(*it, name)) {
    // With Ignore the spelling added first stays and the new one is dropped; with Error the list
    // is unchanged and the caller gets the exception.
    if (duplicates_ == TDuplicateName::Ignore) return;
    throw EADOStructError("String list does not allow duplicates");
  }
  names_.insert(it, std::move(name));
}

std::string TADONameList::DelimitedText() const {
  std::string text;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (i > 0) text += ';';
    const std::string& name = names_[i];
    // An empty name is quoted too, as otherwise it would vanish on reading at the end of the text.
    // The unsigned cast keeps letters above code 127 from counting as blanks. Example: the names
    // "a b" and "c" are written as a quoted a b, a semicolon, then a bare c.
    const bool quote = name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
                         return c == ';' || c == '"' || static_cast<unsigned char>(c) <= ' ';
                       });
    if (!quote) {
      text += name;
      continue;
    }
    text += '"';
    for (char c : name) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

// The old names are dropped first, and every item goes through Add, so the result is sorted
// whatever the order in the text. A repeated name throws in a list that refuses duplicates,
// leaving the names read before it in place.
void TADONameList::SetDelimitedText(std::string_view text) {
  // Items end at ";" or at a blank outside quotes; a quoted item keeps its
  // blanks and halves its doubled quotes.
  Clear();
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
  };
  skipBlanks();
  while (at < text.size()) {
    std::string item;
    if (text[at] == '"') {
      ++at;
      while (at < text.size()) {
        if (text[at] == '"') {
          // Two quotes in a row stand for one quote inside the item; a single one closes it. An
          // item whose closing quote is absent runs to the end of the text.
          if (at + 1 < text.size() && text[at + 1] == '"') {
            item += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        item += text[at++];
      }
      while (at < text.size() && text[at] != ';' && static_cast<unsigned char>(text[at]) > ' ') item += text[at++];
    } else {
      while (at < text.size() && text[at] != ';' && static_cast<unsigned char>(text[at]) > ' ') item += text[at++];
    }
    Add(std::move(item));
    skipBlanks();
    // At most one separator is consumed per item, which also guarantees progress when the item is
    // empty. So ";a" gives an empty name and "a", while "a;" gives only "a", because the loop ends
    // before another item starts.
    if (at < text.size() && text[at] == ';') {
      ++at;
      skipBlanks();
    }
  }
}

// ---- checks ------------------------------------------------------------------------------

void TADOFieldInfo::Check(TCheckType checkType) const {
  if (Name.empty()) throw EADOStructError("Нет информации о поле!"_w);
  // The type is tested only on request, since CanHold accepts an unknown type on its own side but
  // not in the reference.
  if (checkType == TCheckType::Yes && DataType == dtUnknown)
    throw EADOStructError("Неизвестный тип данных в поле "_w + Quoted(Name) + OfTable(TableName) + "!");
  // A default that is flagged but blank would leave nothing to use as the default value, so it is
  // refused here.
  if (HasDefault && Trim(DefaultValue).empty())
    throw EADOStructError("Неверно задано значение по умолчанию для поля "_w + Quoted(Name) + OfTable(TableName) + "!");
}

// Resets the values that come from a schema row, so nothing of an earlier type survives, and
// derives the three flags from the type alone. Length, Precision and Scale are left as they are
// and have to be set by the caller.
void TADOFieldInfo::SetDataType(std::uint8_t type) {
  DataType = type;
  AdoType = 0;
  DateTimePrecision = 0;
  ColumnFlags = 0;
  // The range test depends on the numbering of the type constants: dtBit to dtChar is 1 to 13 and
  // covers the numeric and date types as well. Renumbering or inserting a type there changes this
  // flag.
  IsFixed = (type >= dtBit && type <= dtChar) || type == dtNChar || type == dtBinary || type == dtUniqueIdentifier ||
            type == dtTimestamp;
  IsLong = type == dtText || type == dtNText || type == dtImage;
  IsRowVersion = type == dtTimestamp;
}

// Positions count from 1, so both 0 and the initial -1 mean that the position was never filled in.
void TADOIndexFieldInfo::Check() const {
  if (Name.empty() || Position <= 0) throw EADOStructError("Нет информации о поле индекса!"_w);
}

bool TADOIndexFieldInfo::IsEqual(const TADOIndexFieldInfo& other) const {
  return SameName(Name, other.Name) && Position == other.Position && Descending == other.Descending;
}

void TADOIndexInfo::Check() const {
  const std::string full = "\"" + TableName + "." + Name + "\"";
  if (TableName.empty() || Name.empty()) throw EADOStructError("Нет информации об индексе "_w + full + "!");
  if (Fields.Count() == 0) throw EADOStructError("Нет информации о полях индекса "_w + full + "!");
  // Included columns are refused for primary keys, unique constraints and clustered indexes; a
  // plain or merely unique index may have them.
  if (Included.Count() > 0 && (IsPrimary || (IsUnique && IsConstr) || IsCluster))
    throw EADOStructError("Табличное ограничение или кластеризованный индекс ("_w + TableName + "." + Name +
                          ") не может иметь включенных полей!"_w);
}

void TADOTableInfo::Check() const {
  if (Name.empty()) throw EADOStructError("Нет информации о таблице!"_w);
  if (Fields.Count() == 0) throw EADOStructError("Нет информации о полях таблицы "_w + Quoted(Name) + "!");
}

void TADOFnKeyFieldInfo::Check() const {
  if (PKField.empty() || FKField.empty() || Position <= 0) throw EADOStructError("Нет информации о полях связи!"_w);
}

void TADOFnKeyInfo::Check() const {
  if (Name.empty() || PKTable.empty() || FKTable.empty())
    throw EADOStructError("Нет информации о связе "_w + Quoted(Name) + "!");
  if (Fields.Count() == 0) throw EADOStructError("Нет информации о полях связи "_w + Quoted(Name) + "!");
}

void TADOTriggerInfo::Check() const {
  if (Name.empty() || TableName.empty() || Text.empty())
    throw EADOStructError("Нет информации о триггере "_w + Quoted(Name) + "!");
}

void TADOProgObjInfo::Check() const {
  if (Name.empty() || Text.empty()) throw EADOStructError("Нет информации об объекте "_w + Quoted(Name) + "!");
}

// ---- comparisons ----------------------------------------------------------------------------

bool TADOFieldInfo::CanHold(const TADOFieldInfo& r) const {
  // The reference must have a known type, while this column may have an unknown one. An unknown
  // type then falls to the default case and fails to match, which gives false instead of an
  // exception.
  r.Check(TCheckType::Yes);
  Check(TCheckType::No);
  const std::uint8_t t = r.DataType;
  switch (DataType) {
    case dtFloat: return t == dtReal || t == dtFloat;
    case dtMoney: return t == dtMoney || t == dtSmallMoney;
    case dtDecimal: {
      // A decimal is compared by digits on each side of the point, not by total precision. For
      // example, decimal(10,2) has 8 whole digits and cannot take decimal(10,0), which needs 10,
      // although both have the same precision.
      const int whole = Precision - Scale;
      if (t == dtDecimal) return Scale >= r.Scale && whole >= r.Precision - r.Scale;
      // Money asks for 4 decimals and 15 whole digits: decimal(19,4) passes with 19 - 4 = 15,
      // decimal(18,4) fails with 14.
      if (t == dtMoney) return Scale >= 4 && whole >= 15;
      if (t == dtSmallMoney) return Scale >= 4 && whole >= 6;
      return false;
    }
    case dtDateTime: return t == dtDateTime || t == dtSmallDateTime;
    case dtChar:
    case dtBinary:
    case dtVarBinary: return t == DataType && Length >= r.Length;
    case dtVarChar:
    case dtNVarChar: return (t == dtVarChar || t == dtNVarChar) && Length >= r.Length;
    // This is one-directional: an nchar column accepts char, but a char column accepts only char.
    case dtNChar: return (t == dtChar || t == dtNChar) && Length >= r.Length;
    case dtText:
    case dtNText: return t == dtText || t == dtNText;
    // The remaining types must match exactly, so a bigint column is not accepted for an int
    // reference.
    default: return t == DataType;
  }
}

// Compares what the index does and leaves out its name, so a renamed index still counts as equal.
// Indexes of two different tables are a caller error and throw. The order of the operands matters,
// because the SQLite exception below holds only for a primary key on the reference side.
bool TADOIndexInfo::IsEqual(const TADOIndexInfo& r, std::uint8_t kind, TStrict strict) const {
  Check();
  r.Check();
  if (!SameName(TableName, r.TableName))
    throw EADOStructError("Сравниваются индексы от разных таблиц (\""_w + TableName + "." + Name + "\" и \""_w +
                          r.TableName + "." + r.Name + "\")!?");
  // On SQLite a unique index on this side is accepted where the reference has a primary key; on
  // other kinds the primary flags must be the same.
  if (IsPrimary != r.IsPrimary && !(kind == dbSqlite && IsUnique && !IsPrimary && r.IsPrimary)) return false;
  // Uniqueness is compared only when neither side is primary, so the pair let through for SQLite
  // is not rejected here.
  if (!IsPrimary && !r.IsPrimary && IsUnique != r.IsUnique) return false;
  const bool isStrict = strict == TStrict::Yes;
  // Whether a unique index is a constraint matters only in strict mode and only for these two
  // kinds; clustering below is compared for SQL Server alone.
  if (isStrict && (kind == dbMsSql || kind == dbPgSql) && IsUnique && !IsPrimary && IsConstr != r.IsConstr)
    return false;
  if (isStrict && kind == dbMsSql && IsCluster != r.IsCluster) return false;
  if (Fields.Count() != r.Fields.Count()) return false;
  for (int i = 0; i < Fields.Count(); ++i)
    if (!Fields.Items(i).IsEqual(r.Fields.Items(i))) return false;
  if (Included.Count() != r.Included.Count()) return false;
  // Both lists are kept sorted, so the joined texts match whatever order the columns were declared
  // in.
  return Included.Count() == 0 || SameName(Included.DelimitedText(), r.Included.DelimitedText());
}

std::string TADOIndexInfo::GetStdName() const {
  Check();
  std::string name;
  if (IsPrimary) {
    name = "PK_" + TableName;
  } else {
    // A unique index on table Orders with the columns Code and Year becomes UI_Orders_Code_Year; a
    // primary key uses the table name alone.
    name = (IsUnique ? "UI_" : "IX_") + TableName;
    for (int i = 0; i < Fields.Count(); ++i) name += "_" + Fields.Items(i).Name;
  }
  // The cut is made at 63 bytes, so two long names that differ only after that point become the
  // same. HasStdName compares with the cut form.
  if (name.size() > 63) name.resize(63);
  return name;
}

bool TADOIndexInfo::HasStdName() const { return SameName(Name, GetStdName()); }

bool TADOIndexInfo::UsesField(std::string_view column) const {
  return Fields.Exists(column) || Included.Contains(column);
}

bool TADOTableInfo::HasPrimaryKey() const {
  // Items throws for an entry without an object, so an incomplete index list fails here and does
  // not count as having no key.
  for (int i = 0; i < Indexes.Count(); ++i)
    if (Indexes.Items(i).IsPrimary) return true;
  return false;
}

bool TADOFnKeyFieldInfo::IsEqual(const TADOFnKeyFieldInfo& other) const {
  return SameName(PKField, other.PKField) && SameName(FKField, other.FKField) && Position == other.Position;
}

// The key's own name and PKName are not compared, so a key that differs only in name counts as
// equal. Column pairs must match in order, since each pair's position is part of the comparison.
bool TADOFnKeyInfo::IsEqual(const TADOFnKeyInfo& other) const {
  Check();
  other.Check();
  if (!SameName(PKTable, other.PKTable) || !SameName(FKTable, other.FKTable)) return false;
  if (CascUpdate != other.CascUpdate || CascDelete != other.CascDelete) return false;
  if (Fields.Count() != other.Fields.Count()) return false;
  for (int i = 0; i < Fields.Count(); ++i)
    if (!Fields.Items(i).IsEqual(other.Fields.Items(i))) return false;
  return true;
}

bool TADOFnKeyInfo::HasPKField(std::string_view column) const {
  for (int i = 0; i < Fields.Count(); ++i)
    if (SameName(Fields.Items(i).PKField, column)) return true;
  return false;
}

bool TADOFnKeyInfo::HasFKField(std::string_view column) const {
  for (int i = 0; i < Fields.Count(); ++i)
    if (SameName(Fields.Items(i).FKField, column)) return true;
  return false;
}

// Both sides are tried because a key may link a table to itself, where the column can belong to
// either role.
bool TADOFnKeyInfo::UsesField(std::string_view table, std::string_view column) const {
  return (SameName(table, PKTable) && HasPKField(column)) || (SameName(table, FKTable) && HasFKField(column));
}

bool TADOTriggerInfo::IsEqual(const TADOTriggerInfo& other) const {
  Check();
  other.Check();
  // An encrypted trigger never equals anything, even another encrypted one. The texts are compared
  // without case and without outer blanks, but blanks inside them do count.
  return !Encrypted && !other.Encrypted && SameName(TableName, other.TableName) &&
         SameName(Trim(Text), Trim(other.Text));
}

// A null pointer means there is no counterpart and gives false before the checks can throw. Unlike
// for triggers, the name has to match here too.
bool TADOProgObjInfo::IsEqual(const TADOProgObjInfo* other) const {
  if (other == nullptr) return false;
  Check();
  other->Check();
  return !Encrypted && !other->Encrypted && SameName(Name, other->Name) &&
         SameName(Trim(GetCompareText()), Trim(other->GetCompareText()));
}

bool TADOProgObjInfo::DependsOnPending() const {
  // With no owner or nothing pending the answer is true; the dependences narrow the result only
  // once at least one table is pending.
  if (Owner == nullptr || Owner->Pending.Count() == 0) return true;
  for (int i = 0; i < Dependences.Count(); ++i)
    if (Owner->Pending.Contains(Dependences[i])) return true;
  return false;
}

// ---- program object texts -----------------------------------------------------------------

std::string_view ProgObjKindWord(std::uint8_t kind) {
  switch (kind) {
    case okFunction: return "function";
    case okProcedure: return "procedure";
    case okView: return "view";
    default: return {};
  }
}

std::uint8_t ProgObjKindByWord(std::string_view word) {
  // Walks the kinds by number, so okFunction to okView must stay consecutive and each needs a word
  // in ProgObjKindWord. An empty word matches none of them and gives okUnknown.
  for (std::uint8_t kind = okFunction; kind <= okView; ++kind)
    if (SameName(word, ProgObjKindWord(kind))) return kind;
  return okUnknown;
}

namespace {

// Dollar signs, dots, quotes and square brackets are not separators, so a body quote such as $$ or
// a name such as [dbo].[x] stays one token.
bool IsTokenSeparator(char c) {
  return static_cast<unsigned char>(c) <= ' ' || std::string_view("()*+,-/;").find(c) != std::string_view::npos;
}

std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsTokenSeparator(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !IsTokenSeparator(text[at])) ++at;
    // The test skips the empty piece left when the text ends in separators.
    if (at > start) tokens.emplace_back(text.substr(start, at - start));
  }
  return tokens;
}

}  // namespace

// Splits off "create" and the kind word, keeps the rest in Text, and scans it for the routine's
// properties. An empty text only clears Text, which Check later refuses.
void TADOProgObjInfo::SetText(std::string_view given) {
  const std::string text = Trim(given);
  if (text.empty()) {
    Text.clear();
    return;
  }
  const std::string unknown = "Не удалось распознать текст "_w + Quoted(text) + " объекта "_w + Quoted(Name);
  if (!StartsText("create", text)) throw EADOStructError(unknown);
  // The 6 is the length of "create". The kind word has to follow directly, so "create or replace
  // function" is refused because "or" is no kind.
  const std::string rest = Trim(std::string_view(text).substr(6));
  std::size_t end = 0;
  // A bracket ends the kind word even without a blank, so "view[x]" is still read as a view.
  while (end < rest.size() && static_cast<unsigned char>(rest[end]) > ' ' &&
         std::string_view("()[]").find(rest[end]) == std::string_view::npos)
    ++end;
  const std::uint8_t wordKind = ProgObjKindByWord(std::string_view(rest).substr(0, end));
  if (wordKind == okUnknown) throw EADOStructError(unknown);
  // An unknown kind is taken from the text; a kind already set must agree with it, so a declared
  // procedure cannot carry the text of a view.
  if (Kind == okUnknown)
    Kind = wordKind;
  else if (Kind != wordKind)
    throw EADOStructError("Объект "_w + Quoted(Name) + " имеет неверный тип "_w + Quoted(ProgObjKindWord(Kind)) +
                          ", текст: "_w + Quoted(given));
  Text = Trim(std::string_view(rest).substr(end));

  BodyQuote.clear();
  Language.clear();
  ReturnType.clear();
  const std::vector<std::string> tokens = Tokens(Text);
  // These two flags keep words inside the body from being read as clauses. In "f() returns int as
  // $$ select 1 $$ language sql" the return type is int, the quote is $$, the tokens up to the
  // second $$ are skipped, and language is then read as sql.
  bool bodyOpen = false;
  bool bodyClosed = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    const std::string next = i + 1 < tokens.size() ? tokens[i + 1] : std::string();
    if (bodyOpen && !bodyClosed) {
      if (SameName(token, BodyQuote)) bodyClosed = true;
      continue;
    }
    if (SameName(token, "language")) {
      Language = next;
      ++i;
      // The scan stops once both language and body quote are known, in whichever order they come,
      // so the body is not scanned when the language stands before it.
      if (!BodyQuote.empty()) break;
    } else if (SameName(token, "as") && !bodyOpen) {
      // Only a dollar-quoted token opens a body. After any other "as", as in a view, the quote
      // stays empty and the scan goes on.
      const bool valid = next.size() >= 1 && next.front() == '$' && next.back() == '$';
      BodyQuote = valid ? next : std::string();
      ++i;
      if (valid && !Language.empty()) break;
      if (valid) bodyOpen = true;
    } else if (SameName(token, "returns") && !bodyOpen && Kind == okFunction) {
      ReturnType = next;
      ++i;
    }
  }
}

// ---- the structure file -----------------------------------------------------------------------

std::string MainDbsFile;

std::string GetMainDbsFile(std::string_view programFile) {
  std::string path = MainDbsFile;
  // MainDbsFile takes precedence; without it, a program file app.exe leads to app.dbs in the same
  // folder.
  if (path.empty()) path = std::filesystem::path(programFile).replace_extension(".dbs").string();
  std::error_code error;
  // The overload with an error code does not throw on a failed lookup, so an unreadable path is
  // reported with the same message as an absent file.
  if (!std::filesystem::is_regular_file(path, error))
    throw EADOStructError("Неверно задана переменная MainDbsFile:\r\nНе найден файл "_w + Quoted(path) + "!");
  return path;
}

std::string OverlayFileName(std::string_view path, std::uint8_t kind) {
  const std::filesystem::path file(path);
  std::filesystem::path overlay = file;
  // The overlay lies beside the main file and keeps its extension: for main.dbs and a kind named X
  // it is main_X.dbs.
  overlay.replace_filename(file.stem().string() + "_" + KindName(kind) + file.extension().string());
  return overlay.string();
}

std::unique_ptr<TIniFile> OpenStructureFile(const std::string& path, std::uint8_t kind) {
  auto ini = std::make_unique<TIniFile>(path);
  // Turned off before the merge, so that the merged values stay in memory and do not reach the
  // structure file.
  ini->SetWriteThrough(false);
  TIniFile overlay(OverlayFileName(path, kind));
  overlay.SetWriteThrough(false);
  applib::MergeIniFile(*ini, overlay);
  return ini;
}

namespace {

// The name of a "name=value" line: the part before its last "=".
std::string LineName(const std::string& line) {
  // The last "=" is used because a name may contain one itself: "A=B=1" gives the name "A=B".
  const std::size_t eq = line.rfind('=');
  return eq == std::string::npos ? line : line.substr(0, eq);
}

std::string MissingSection(std::string_view section, std::string_view what) {
  return "Не найдена секция "_w + Quoted(section) + ", описывающая "_w + std::string(what) + "!";
}

bool IniBool(const TIniFile& ini, std::string_view section, std::string_view key, bool def) {
  return ini.ReadInteger(section, key, def ? 1 : 0) != 0;
}

// Column names separated by "+", "," or ";" (empty entries skipped).
std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> names;
  std::string current;
  for (char c : text) {
    if (c == '+' || c == ',' || c == ';') {
      if (!current.empty()) names.push_back(std::move(current));
      // After the move the string's content is unspecified, so it is cleared before the next name
      // is collected. Blanks around a separator are not trimmed and remain part of the name.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) names.push_back(std::move(current));
  return names;
}

// "Line1", "Line2", ... up to the first missing or empty one; each value in
// double quotes, joined with CR LF after each. The values are read as
// written: the quotes are part of the line's form.
std::string ReadTextLines(const TIniFile& ini, const std::string& section, const std::string& badLine) {
  std::string text;
  // Numbering starts at 1 and a gap ends the text: with Line1, Line2 and Line4 only the first two
  // are read. A blank line inside the text must be written as a pair of quotes, which is not empty
  // and gives just a line break.
  for (int n = 1;; ++n) {
    const std::string value = ini.ReadRawString(section, "Line" + std::to_string(n), "");
    if (value.empty()) break;
    // The length test rejects a lone quote, which would otherwise pass as both the first and the
    // last character.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
      throw EADOStructError(badLine + std::to_string(n));
    text.append(value, 1, value.size() - 2);
    text += "\r\n";
  }
  return text;
}

std::unique_ptr<TADOFieldInfo> ReadField(const TIniFile& ini, const std::string& table, const std::string& column,
                                         int position) {
  // Each column has its own section, for example Orders.Qty.FieldInfo, and its default gets the
  // name DF_Orders_Qty.
  const std::string section = table + "." + column + ".FieldInfo";
  if (!ini.SectionExists(section))
    throw EADOStructError(MissingSection(section, "поле "_w + Quoted(column) + " таблицы "_w + Quoted(table)));
  auto field = std::make_unique<TADOFieldInfo>();
  field->Name = column;
  field->Position = position;
  field->TableName = table;
  field->DefaultName = "DF_" + table + "_" + column;
  // An unknown or absent type name stops the load here, so no column with dtUnknown gets in from
  // the file.
  field->SetDataType(DataTypeByName(ini.ReadString(section, "Type", ""), TRaiseIfUnknown::Yes));
  field->Length = static_cast<std::int32_t>(ini.ReadInteger(section, "Length", 0));
  field->Precision = static_cast<std::int32_t>(ini.ReadInteger(section, "Precision", 0));
  field->Scale = static_cast<std::int32_t>(ini.ReadInteger(section, "Scale", 0));
  field->Nullable = !IniBool(ini, section, "NotNull", false);
  field->IsIdentity = IniBool(ini, section, "Identity", false);
  // As written: a quoted default ('' or 'abc') keeps its quotes.
  field->DefaultValue = ini.ReadRawString(section, "Default", "");
  // Derived from the raw text, so a quoted empty string counts as a default while an absent key
  // does not.
  field->HasDefault = !field->DefaultValue.empty();
  return field;
}

std::unique_ptr<TADOIndexInfo> ReadIndex(const TIniFile& ini, const std::string& table, const std::string& name) {
  const std::string section = table + "." + name + ".IndexInfo";
  const std::string full = "\"" + table + "." + name + "\"";
  if (!ini.SectionExists(section)) throw EADOStructError(MissingSection(section, "индекс "_w + full));
  auto index = std::make_unique<TADOIndexInfo>();
  index->TableName = table;
  index->Name = name;
  index->IsPrimary = IniBool(ini, section, "IsPrimary", false);
  // A primary key counts as unique unless the file says otherwise.
  index->IsUnique = IniBool(ini, section, "IsUnique", index->IsPrimary);
  index->IsConstr = IniBool(ini, section, "IsConstr", false);
  index->IsCluster = IniBool(ini, section, "IsCluster", false);
  const long long descending = ini.ReadInteger(section, "DescSort", 0);
  const std::vector<std::string> names = SplitFields(ini.ReadString(section, "Fields", ""));
  if (names.empty()) throw EADOStructError("Для индекса "_w + full + " не заданы поля!"_w);
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto column = std::make_unique<TADOIndexFieldInfo>();
    column->Name = names[i];
    column->Position = static_cast<std::int32_t>(i + 1);
    // Bit i of DescSort belongs to the column at index i, counted from the lowest bit: 5 is binary
    // 101, so the first and third columns descend. The limit keeps the shift within the width of
    // the value; later columns are ascending.
    column->Descending = i < 63 && ((descending >> i) & 1) != 0;
    index->Fields.Add(names[i], std::move(column));
  }
  // As written: the quotes of the list are its own (a quoted name may hold
  // a blank), not a pair for the settings file to drop.
  index->Included.SetDelimitedText(ini.ReadRawString(section, "Include", ""));
  return index;
}

std::unique_ptr<TADOFnKeyInfo> ReadFnKey(const TIniFile& ini, const std::string& name) {
  const std::string section = name + ".FnKeyInfo";
  if (!ini.SectionExists(section)) throw EADOStructError(MissingSection(section, "связь "_w + Quoted(name)));
  auto key = std::make_unique<TADOFnKeyInfo>();
  key->Name = name;
  key->PKTable = ini.ReadString(section, "PK_Table", "");
  key->FKTable = ini.ReadString(section, "FK_Table", "");
  if (key->PKTable.empty() || key->FKTable.empty())
    throw EADOStructError("Для связи "_w + Quoted(name) + " не заданы таблицы!"_w);
  key->CascUpdate = IniBool(ini, section, "CascUpdate", false);
  key->CascDelete = IniBool(ini, section, "CascDelete", false);
  const std::vector<std::string> pk = SplitFields(ini.ReadString(section, "PK_Fields", ""));
  const std::vector<std::string> fk = SplitFields(ini.ReadString(section, "FK_Fields", ""));
  if (pk.empty() || fk.empty()) throw EADOStructError("Для связи "_w + Quoted(name) + " не заданы поля!"_w);
  // Pairs are formed by index, so lists of different length would leave a column without a
  // partner.
  if (pk.size() != fk.size())
    throw EADOStructError("Для связи "_w + Quoted(name) +
                          " отличается кол-во полей главной и подчиненной таблиц!"_w);
  for (std::size_t i = 0; i < pk.size(); ++i) {
    auto pair = std::make_unique<TADOFnKeyFieldInfo>();
    pair->PKField = pk[i];
    pair->FKField = fk[i];
    pair->Position = static_cast<std::int32_t>(i + 1);
    // The name is taken before the call because the pair is moved into the list there, and reading
    // it in the same call could touch an emptied pointer. FK fields A+B with PK fields X+Y give
    // "A=X" at position 1 and "B=Y" at position 2.
    const std::string pairName = pair->PairName();
    key->Fields.Add(pairName, std::move(pair));
  }
  return key;
}

}  // namespace

std::vector<std::string> SplitTableMasks(std::string_view masks) {
  std::vector<std::string> maskList;
  if (masks.empty()) return maskList;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = masks.find(',', start);
    // An empty text gives no masks, but an empty piece between commas is kept: "A, ,B" gives three
    // masks, the middle one empty.
    maskList.push_back(Trim(masks.substr(start, comma == std::string_view::npos ? masks.npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return maskList;
}

bool TableSelected(std::string_view table, const std::vector<std::string>& masks, TOnlyMatching onlyMatching) {
  const std::string upper = AnsiUpperCase(table);
  const bool matches = std::any_of(masks.begin(), masks.end(),
                                   [&](const std::string& mask) { return MatchesMask(upper, AnsiUpperCase(mask)); });
  // With onlyMatching the masks choose tables, without it they exclude them. With no masks at all
  // nothing matches, so LoadFromIni tests for an empty list before asking.
  return matches == (onlyMatching == TOnlyMatching::Yes);
}

void TADODatabase::LoadFromIni(const TIniFile& ini, std::string_view masks, TOnlyMatching onlyMatching) {
  // Raised again only in the last line, so after an exception the flag stays false even though
  // some lists may already be filled.
  StructureLoaded = false;
  Tables.Clear();
  FnKeys.Clear();
  Triggers.Clear();
  ProgObjs.Clear();
  Versions.clear();

  const std::vector<std::string> maskList = SplitTableMasks(masks);
  auto selected = [&](const std::string& table) { return TableSelected(table, maskList, onlyMatching); };
  const bool wantMatching = onlyMatching == TOnlyMatching::Yes;

  // 1-3: tables with their columns and indexes.
  const std::vector<std::string> tableLines = ini.ReadSectionLines("Tables");
  if (tableLines.empty())
    throw EADOStructError("Не найдена секция \"Tables\", описывающая таблицы!"_w);
  for (const std::string& line : tableLines) {
    const std::string tableName = LineName(line);
    // Skipped tables are never opened, so mistakes in their sections do not stop a load limited by
    // masks.
    if (!maskList.empty() && !selected(tableName)) continue;
    auto table = std::make_unique<TADOTableInfo>();
    table->Name = tableName;
    const std::string fieldsSection = tableName + ".TableFields";
    const std::vector<std::string> columns = ini.ReadSectionLines(fieldsSection);
    if (columns.empty())
      throw EADOStructError(MissingSection(fieldsSection, "поля таблицы "_w + Quoted(tableName)));
    for (const std::string& columnLine : columns) {
      const std::size_t eq = columnLine.rfind('=');
      const std::string column = eq == std::string::npos ? columnLine : columnLine.substr(0, eq);
      long long position = -1;
      // A line without a valid number gets position -1. It then sorts to the front, and Items
      // reports the order error on first access, not the load itself.
      if (eq == std::string::npos || !TryStrToInt(Trim(columnLine.substr(eq + 1)), position)) position = -1;
      table->Fields.Add(column, ReadField(ini, tableName, column, static_cast<int>(position)));
    }
    // The lines of the file may stand in any order; sorting is needed before Items accepts the
    // columns. Gaps or repeated positions are not repaired here and fail in Items.
    table->Fields.SortByPosition();
    for (const std::string& indexLine : ini.ReadSectionLines(tableName + ".Indexes")) {
      const std::string indexName = LineName(indexLine);
      table->Indexes.Add(indexName, ReadIndex(ini, tableName, indexName));
    }
    // Added only once columns and indexes are complete, as a failure in between must not leave a
    // half-read table in the list.
    Tables.Add(tableName, std::move(table));
  }

  // 4: foreign keys between selected tables. With masks, a key is read only
  // when both its tables are selected: a key between other tables is none of
  // this update's business, however it is written.
  for (const std::string& line : ini.ReadSectionLines("FnKeys")) {
    const std::string keyName = LineName(line);
    if (!maskList.empty()) {
      const std::string section = keyName + ".FnKeyInfo";
      // Uses the tables already loaded, not the masks, so this step has to stay after the reading
      // of tables.
      if (!Tables.Exists(ini.ReadString(section, "PK_Table", "")) ||
          !Tables.Exists(ini.ReadString(section, "FK_Table", "")))
        continue;
    }
    FnKeys.Add(keyName, ReadFnKey(ini, keyName));
  }

  // 5: triggers of selected tables.
  for (const std::string& triggerName : ini.ReadSection("Triggers")) {
    const std::string tableName = ini.ReadString("Triggers", triggerName, "");
    if (!maskList.empty() && !Tables.Exists(tableName)) continue;
    const std::string section = triggerName + ".TriggerText";
    if (!ini.SectionExists(section))
      throw EADOStructError(MissingSection(section, "триггер "_w + Quoted(triggerName)));
    auto trigger = std::make_unique<TADOTriggerInfo>();
    trigger->Name = triggerName;
    trigger->TableName = tableName;
    trigger->Text = ReadTextLines(ini, section, "Для триггера "_w + Quoted(triggerName) + " неверно задана строка "_w);
    Triggers.Add(triggerName, std::move(trigger));
  }

  // 6: program objects, unless only the matching tables are read.
  if (maskList.empty() || !wantMatching) {
    for (const std::string& objectName : ini.ReadSection("ProgObjects")) {
      const std::string section = objectName + ".Text";
      if (!ini.SectionExists(section))
        throw EADOStructError(MissingSection(section, "объект "_w + Quoted(objectName)));
      auto object = std::make_unique<TADOProgObjInfo>();
      object->Name = objectName;
      object->Kind = ProgObjKindByWord(ini.ReadString("ProgObjects", objectName, ""));
      // The kind is set before the text, so SetText can reject a text whose "create" word
      // contradicts the list of objects.
      object->SetText(
          Trim(ReadTextLines(ini, section, "Для объекта "_w + Quoted(objectName) + " неверно задана строка "_w)));
      ProgObjs.Add(objectName, std::move(object));
    }
  }

  // 7: versions with the version table.
  if (Tables.Exists(kVersionTableName)) Versions = ini.ReadSectionValues("Version");
  StructureLoaded = true;
}

}  // namespace ferian::db
