/*
 * Compares values of a declaration with registers held in SQL databases and records the
 * differences as findings through AddError. The trademark part works in two stages: LoadRoisMarks
 * cleans and splits the register rows into a TRoisMarkList, and Find then looks for the listed
 * names and keywords in a text, using a word index built on first use and dropped whenever the
 * list changes. The checks for certificates, notifications, vehicle numbers and signers resolve
 * their box arguments first, do without the SQL lookup when the database is not connected, and
 * query inside a try block. Errors of the register queries are logged rather than passed on, so a
 * failed lookup does not stop the caller.
 */
#include "db/connect/registers.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refcheck.h"
#include "core/refs/refhost.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "db/connect/eddocs.h"
#include "db/connect/sqldialect.h"
#include "db/connect/sqlstatement.h"

namespace ferian::db {

namespace {

// A box argument: the box's value, or the argument itself when the document
// has no such box (then there is no box to record a finding on).
struct TBoxArg {
  std::string Box;    // empty when the argument is no box of the document
  std::string Value;
  bool Filled() const { return !Trim(Value).empty(); }
};

// The argument is first tried as a box name; only when the document has no such box is it taken as
// the value itself. Callers test Box for empty before recording a finding, since a literal has
// nowhere to put one.
TBoxArg ResolveBox(TRuntime& rt, std::string_view arg) {
  std::optional<std::string> value = GetPresentFieldValue(rt, arg);
  if (!value) return {std::string(), std::string(arg)};
  return {std::string(arg), std::move(*value)};
}

// Letters and digits of the register: 0-9, A-Z, a-z and every byte from 128 up.
bool IsRoisAlnum(char c) {
  // The cast matters for the last test: where char is signed, bytes from 128 up are negative and
  // would never pass a plain comparison with 128.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         static_cast<unsigned char>(c) >= 128;
}

// Cuts only at the two ends, so punctuation inside stays: "(ABC-1)." gives "ABC-1". A text without
// a single letter or digit gives an empty string.
std::string TrimToAlnum(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && !IsRoisAlnum(text[start])) ++start;
  while (end > start && !IsRoisAlnum(text[end - 1])) --end;
  return std::string(text.substr(start, end - start));
}

// The mark-kind phrases, each removed once (its first occurrence), in this order.
std::string RemoveMarkKinds(std::string text) {
  // The longer phrases must come before the bare one at the end. If that were removed first, the
  // longer phrases would no longer be found and their adjectives would stay in the text. The
  // search is byte for byte, so the caller passes upper-case text.
  static const std::string kPhrases[] = {"ОБЩЕИЗВЕСТНЫЙ ТОВАРНЫЙ ЗНАК"_w, "КОЛЛЕКТИВНЫЙ ТОВАРНЫЙ ЗНАК"_w,
                                         "ИЗОБРАЗИТЕЛЬНЫЙ ТОВАРНЫЙ ЗНАК"_w, "ИЗОБРАЗИТЕЛЬНЫЙ ЗНАК"_w,
                                         "ТОВАРНЫЙ ЗНАК"_w};
  for (const std::string& phrase : kPhrases) {
    const std::size_t at = text.find(phrase);
    if (at != std::string::npos) text.erase(at, phrase.size());
  }
  return text;
}

// Brings a keyword list to upper case with ";" as its only separator and no empty items: "abc",
// (def); becomes ABC;DEF. The mark-kind phrases are removed from the whole list before it is
// split, so each goes once per list, not once per keyword.
std::string CleanKeywords(std::string_view keywords) {
  const std::string text = RemoveMarkKinds(AnsiUpperCase(keywords));
  std::string joined;
  for (const std::string& raw : SplitText(text, ",;")) {
    std::string word = TrimToAlnum(raw);
    // TrimToAlnum has dealt with the quotes at the ends; this removes those inside the word.
    word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
    if (word.empty()) continue;
    if (!joined.empty()) joined += ';';
    joined += word;
  }
  return joined;
}

// The parts of a register name: a name of more than two words (separated by
// ",", "/" or ";"), or of two with a second longer than two characters, is
// split into its words with every blank removed.
std::vector<std::string> NameParts(const std::string& name) {
  // "BLUE STAR/ABC" has two words and the second has three characters, so it gives "BLUESTAR" and
  // "ABC". "ABC/D" stays whole with its slash, because a second word that short does not count as
  // a name of its own.
  const TCharSet delims(",/;");
  const int words = CountWords(name, delims);
  const bool split =
      words > 2 || (words == 2 && GetWordAt(2, name, delims, TWordDelims::Strip).size() > 2);
  if (!split) return {name};
  // The three separators are folded into "|" so that one split handles them. A "|" already in the
  // name therefore separates as well, once the name is being split.
  std::string joined;
  for (char c : name) {
    if (c == ' ') continue;
    joined += (c == ',' || c == ';' || c == '/') ? '|' : c;
  }
  std::vector<std::string> parts;
  // Adjacent separators leave empty pieces, which must not become names.
  for (std::string& part : SplitText(joined, "|"))
    if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// The characters that end a word for ContainsWholeWord (core/text/textutil.cpp).
bool IsWholeWordBoundary(char c) {
  // This set has to stay equal to the one ContainsWholeWord uses. If they differ, Find files or
  // looks up entries under the wrong word and misses hits that FindByWalk still returns.
  static const TCharSet boundary(" \"!%(),-./:;?[\\]");
  return boundary.Has(c);
}

// The first word of an upper-case text as ContainsWholeWord sees words; empty
// when the text begins with a boundary character.
std::string_view FirstWord(std::string_view upper) {
  // "ALFA-ROM" gives "ALFA", as "-" is a boundary. The result is a view into the argument, so the
  // caller's string must outlive it.
  std::size_t end = 0;
  while (end < upper.size() && !IsWholeWordBoundary(upper[end])) ++end;
  return upper.substr(0, end);
}

// The fields are zero-padded to a fixed width, so comparing two results as strings compares the
// dates.
std::string YmdOf(TDateTime moment) {
  int year = 0, month = 0, day = 0;
  DecodeDate(moment, year, month, day);
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%04d%02d%02d", year, month, day);
  return buf;
}

// A date column's value as a display date (DD.MM.YYYY), without its time.
std::string DisplayDate(const std::string& value) {
  // "01.02.2020 00:00:00" gives "01.02.2020". A value whose first ten characters are no valid date
  // comes back whole, only trimmed, and an empty value stays empty.
  const std::string date = Trim(value).substr(0, 10);
  return IsValidDateText(date) ? date : Trim(value);
}

}  // namespace

// ---- negation -----------------------------------------------------------------------------

bool IsNegationText(std::string_view text) {
  // An empty text counts as a negation. The test is for a length of zero: a text of blanks goes on
  // to the word search.
  if (text.empty()) return true;
  static const std::string kWords[] = {"НЕ"_w,          "НЕТ"_w,         "НЕТУ"_w,        "БЕЗ"_w,        "ОТСУТСТВУЕТ"_w,
                                       "ОТСУТСТВУЮТ"_w, "НЕИЗВЕСТНО"_w, "НЕИЗВЕСТНЫ"_w, "НЕИЗВЕСТНА"_w};
  const TCharSet delims(" ,.;");
  for (const std::string& word : kWords)
    if (FindWordIndex(text, word, delims) > 0) return true;
  return false;
}

// ---- the register of intellectual property --------------------------------------------

TRoisMarkInfo& TRoisMarkList::MutableInfo(int index) {
  // The caller may change the keywords through the reference, so the word index is dropped here
  // and the next Find rebuilds it. The flag is cleared only at this call: a reference kept beyond
  // a later Find and then written to leaves the index out of date. An index out of range throws
  // from at().
  indexed_ = false;
  return infos_.at(static_cast<std::size_t>(index));
}

// The position is taken before the entry is appended, and names_ and infos_ grow together, so one
// index serves both. The upper-case key has to be made before name is moved from.
int TRoisMarkList::Add(std::string name, TRoisMarkInfo info) {
  const int index = Count();
  nameIndex_.emplace(AnsiUpperCase(name), index);
  names_.push_back(std::move(name));
  infos_.push_back(std::move(info));
  indexed_ = false;
  return index;
}

// Notes that a listed mark occurs in a commodity group, the first two characters of the code:
// "Alfa" with "3304100000" gives the key "ALFA|33". Codes shorter than two characters and names
// not in the list are ignored, so the names have to be added first.
void TRoisMarkList::AddMarkGroup(std::string_view name, std::string_view commodityCode) {
  const std::string code = Trim(commodityCode);
  if (code.size() < 2) return;
  const int entry = IndexOf(name);
  if (entry < 0) return;
  std::string key = AnsiUpperCase(name) + "|" + code.substr(0, 2);
  // Many codes share a group; the set lets only the first of them through to markGroups_.
  if (!markGroupKeys_.insert(key).second) return;
  markGroups_.emplace_back(std::move(key), static_cast<std::size_t>(entry));
}

// Compares whole names without regard to case; -1 when the name is not listed.
int TRoisMarkList::IndexOf(std::string_view name) const {
  const auto hit = nameIndex_.find(AnsiUpperCase(name));
  return hit == nameIndex_.end() ? -1 : hit->second;
}

// The result can be another entry than the one tested. If entry 3 has the keyword "BETA" and
// "BETA" is itself listed as entry 7, a text containing BETA gives 7; if it is not listed, the
// result is 3.
int TRoisMarkList::MatchEntry(int index, std::string_view text) const {
  const std::string& name = Name(index);
  if (ContainsWholeWord(name, text)) return index;
  for (const std::string& raw : SplitText(Info(index).Texts[kRoisKeywords], ",/;")) {
    const std::string keyword = Trim(raw);
    // A keyword equal to the name was already tried above and failed, so it is not searched again.
    if (keyword != name && ContainsWholeWord(keyword, text)) return IndexOfOrDefault(keyword, index, this);
  }
  return -1;
}

// Tries the entries one after another without the word index. Find should give the same answer, as
// it runs the same MatchEntry in the same list order on fewer entries.
int TRoisMarkList::FindByWalk(std::string_view text) const {
  for (int index = 0; index < Count(); ++index) {
    const int hit = MatchEntry(index, text);
    if (hit >= 0) return hit;
  }
  return -1;
}

// Files every entry under the first word of its name and of each keyword, so "ALFA STAR" is filed
// under "ALFA" alone. Entries having a name or keyword that begins with a boundary character have
// no such word; they go to unindexed_ and are tried for every text.
void TRoisMarkList::BuildWordIndex() const {
  wordIndex_.clear();
  unindexed_.clear();
  for (int index = 0; index < Count(); ++index) {
    bool unindexed = false;
    auto note = [&](std::string_view word) {
      const std::string upper = AnsiUpperCase(word);
      if (upper.empty()) return;  // an empty word is never found
      const std::string_view first = FirstWord(upper);
      if (first.empty()) {
        unindexed = true;
        return;
      }
      std::vector<int>& entries = wordIndex_[std::string(first)];
      // Entries are visited in ascending order, so a repeat of the current one can only be at the
      // back. This check is enough to keep the list free of duplicates.
      if (entries.empty() || entries.back() != index) entries.push_back(index);
    };
    note(Name(index));
    // The separators must be those MatchEntry splits by; otherwise a keyword it would match is not
    // filed here.
    for (const std::string& raw : SplitText(Info(index).Texts[kRoisKeywords], ",/;")) note(Trim(raw));
    if (unindexed) unindexed_.push_back(index);
  }
  indexed_ = true;
}

int TRoisMarkList::Find(std::string_view text) const {
  if (!indexed_) BuildWordIndex();
  // A name or keyword found as a whole word begins with a whole word of the
  // text: only the entries indexed under the text's words (and the few whose
  // words begin with a delimiter) can hit; they are tried in list order.
  const std::string upper = AnsiUpperCase(text);
  // Entries without a first word cannot be reached through the text's words, so they are
  // candidates from the start.
  std::vector<int> candidates = unindexed_;
  std::size_t pos = 0;
  while (pos < upper.size()) {
    if (IsWholeWordBoundary(upper[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < upper.size() && !IsWholeWordBoundary(upper[end])) ++end;
    const auto hit = wordIndex_.find(upper.substr(pos, end - pos));
    if (hit != wordIndex_.end()) candidates.insert(candidates.end(), hit->second.begin(), hit->second.end());
    pos = end;
  }
  // An entry gets in several times when the text repeats a word or holds the first words of
  // several of its keywords. Sorting restores list order, so that the earliest entry wins as in
  // FindByWalk: 9, 2, 9 becomes 2, 9.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // Sharing a first word makes an entry only a candidate. "ALFA STAR" is picked up for the text
  // "ALFA CREAM" and rejected here.
  for (int index : candidates) {
    const int hit = MatchEntry(index, text);
    if (hit >= 0) return hit;
  }
  return -1;
}

// Without a list nothing is found, the same -1 as for a text without a listed mark.
int FindRoisMark(std::string_view text, const TRoisMarkList* list) { return list ? list->Find(text) : -1; }

// Lets a keyword lead to the entry of its own name: MatchEntry passes the entry it is testing as
// the default, which is kept when the name is unknown or there is no list.
int IndexOfOrDefault(std::string_view name, int defaultIndex, const TRoisMarkList* list) {
  if (!list) return defaultIndex;
  const int index = list->IndexOf(name);
  return index < 0 ? defaultIndex : index;
}

// Upper case comes first because the phrases are searched in upper case, and trimming last because
// removing a phrase leaves blanks and quotes at the ends: Товарный знак "Alfa" gives ALFA.
std::string CleanRoisName(std::string_view name) { return TrimToAlnum(RemoveMarkKinds(AnsiUpperCase(name))); }

// Takes the last letter of a list and builds its short code from number and year. "01-11/123 от
// 05.02.2019" gives the code "19p00123": the number is up to five characters after the slash,
// padded with zeros, and the year is the last two characters of the date. The letter itself is
// "Письмо №" followed by the whole text.
void ParseRoisLetter(std::string_view nomerlet, std::string& letterCode, std::string& letter) {
  std::string text(nomerlet);
  // Only what follows the last semicolon, and below it the last comma, is read. A text ending in a
  // semicolon is therefore treated as empty and gives the code "p00000".
  const std::size_t semicolon = text.rfind(';');
  if (semicolon != std::string::npos) text.erase(0, semicolon + 1);
  text = StringReplace(text, "\xA0", "");
  text = StringReplace(text, "<rowspan>", "");
  if (!text.empty()) {
    const std::size_t comma = text.rfind(',');
    if (comma != std::string::npos) text.erase(0, comma + 1);
  }
  std::string number = "00000";
  std::string year;
  const int at = Pos("ОТ"_w, AnsiUpperCase(text));
  if (at > 0) {
    const std::string before = AnsiUpperCase(Trim(Copy(text, 1, at - 1)));
    // Without a slash Pos gives 0, so the five characters are taken from the start of the text.
    number = Trim(Copy(before, Pos("/", before) + 1, 5));
    while (number.size() < 5) number.insert(0, 1, '0');
    // Skips the two letters of the word and the one character after it. The count relies on a
    // single-byte encoding, and on upper-casing leaving positions unchanged, since the position
    // was found in the upper-case copy.
    const std::string after = Trim(Copy(text, at + 3, static_cast<int>(text.size())));
    year = after.size() >= 2 ? after.substr(after.size() - 2) : after;
  }
  letterCode = year + "p" + number;
  letter = "Письмо №"_w + Trim(text);
}

// The result is never null: an unconnected register gives an empty list, and after an error the
// list holds what was read up to then.
std::unique_ptr<TRoisMarkList> LoadRoisMarks(TRuntime& rt, const TCheckDatabases& dbs) {
  auto list = std::make_unique<TRoisMarkList>();
  if (!IsConnected(dbs.Rois)) return list;
  RefLog(rt, " Обработка Реестра инт.собственности"_w);
  const std::uint8_t kind = dbs.Rois->DBType;
  try {
    // Within a name the rows are ordered by inscription date, descending. As the first row of a
    // repeated name supplies its entry, this order decides which letter, number and country are
    // kept.
    const std::string sql =
        "SELECT Distinct NAME,NOMERLET,KEYWORDS,REGNOMER,DATEINSCR,COUNTRY FROM ROIS_TNVED AS RT INNER JOIN "
        "ROIS_MAIN AS RM ON RM.ROIS_MAIN_ID=RT.REG_OIS_ID WHERE " +
        IsNullExpr(kind, "RM.NAME", "''") + "<>'' AND " + IsNullExpr(kind, "RM.COMMENTS", "''") + "=''" +
        "ORDER BY NAME, DATEINSCR DESC";
    TDbRecordSet rows = dbs.Rois->Connection->Query(sqlCorrectSyntax(kind, sql));
    for (rows.First(); !rows.Eof(); rows.Next()) {
      TRoisMarkInfo source;
      source.Texts[kRoisName] = CleanRoisName(rows.AsText("NAME"));
      source.Texts[kRoisKeywords] = CleanKeywords(rows.AsText("KEYWORDS"));
      ParseRoisLetter(rows.AsText("NOMERLET"), source.Texts[kRoisLetterCode], source.Texts[kRoisLetter]);
      source.Texts[kRoisCountry] = rows.AsText("COUNTRY");
      source.Texts[kRoisRegNumber] = rows.AsText("REGNOMER");
      source.Texts[kRoisInscription] = rows.AsText("DATEINSCR");
      // A row naming several marks becomes several entries, each with its own copy of the row's
      // letter, country, number and date.
      for (const std::string& part : NameParts(source.Texts[kRoisName])) {
        TRoisMarkInfo entry = source;
        entry.Texts[kRoisName] = part;
        AddMissingWords(part, entry.Texts[kRoisKeywords], ',');
        const int existing = list->IndexOf(part);
        if (existing < 0) {
          list->Add(part, std::move(entry));
          continue;
        }
        // A repeated name keeps its first entry; the keywords of the later
        // row that it lacks are added.
        std::string added = entry.Texts[kRoisKeywords];
        // CleanKeywords separates with ";" while the part was added with ",". The list is brought
        // to ";" alone before it is merged into the existing entry.
        std::replace(added.begin(), added.end(), ',', ';');
        AddMissingWords(added, list->MutableInfo(existing).Texts[kRoisKeywords], ';');
      }
    }
    // The commodity groups of the names, over the rows the list was made of.
    const std::string groups =
        "SELECT Distinct NAME,TNVED,DATEINSCR FROM ROIS_TNVED AS RT INNER JOIN "
        "ROIS_MAIN AS RM ON RM.ROIS_MAIN_ID=RT.REG_OIS_ID WHERE " +
        IsNullExpr(kind, "RM.NAME", "''") + "<>'' AND " + IsNullExpr(kind, "RM.COMMENTS", "''") + "=''" +
        " ORDER BY NAME, DATEINSCR DESC";
    // Runs after the loop above because AddMarkGroup drops names that are not yet listed. An error
    // here leaves the names in place and the groups incomplete.
    TDbRecordSet codes = dbs.Rois->Connection->Query(sqlCorrectSyntax(kind, groups));
    for (codes.First(); !codes.Eof(); codes.Next()) {
      const std::string code = codes.AsText("TNVED");
      // The name must be cleaned and split exactly as for the list, or its parts would not be
      // found there.
      for (const std::string& part : NameParts(CleanRoisName(codes.AsText("NAME")))) list->AddMarkGroup(part, code);
    }
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Поиск в SQL справочнике РОИС вызвал ошибку: "_w) + e.what());
  }
  RefLog(rt, " Обработка Реестра завершена"_w);
  return list;
}

// The result tells whether the query ran, not whether a row was found; that is entry.Found. An
// unknown number gives true with Found false, a failed query gives false. The entry is reset
// first, so nothing of an earlier lookup remains.
bool GetRoisByRegNumber(TRuntime& rt, const TCheckDatabases& dbs, std::string_view regNumber, TRoisEntry& entry) {
  entry = TRoisEntry{};
  if (!IsConnected(dbs.Rois)) return false;
  RefLog(rt, " Обработка Реестра инт.собственности"_w);
  bool opened = false;
  TSqlStatement st(dbs.Rois->DBType);
  // Rows with comments are not filtered out here, unlike in LoadRoisMarks; the comments are handed
  // to the caller. Only the first row is used, the one the descending inscription date puts on
  // top.
  st << "SELECT NAME,KEYWORDS,DATEINSCR,Comments FROM ROIS_MAIN WHERE REGNOMER=" << TSqlValue::OfText(regNumber)
     << " ORDER BY DATEINSCR DESC";
  try {
    TDbRecordSet rows = st.Query(*dbs.Rois->Connection);
    opened = true;
    if (!rows.Eof()) {
      rows.First();
      entry.Name = CleanRoisName(rows.AsText("NAME"));
      entry.Keywords = AnsiUpperCase(rows.AsText("KEYWORDS"));
      entry.InscriptionDate = rows.AsText("DATEINSCR");
      entry.Comments = AnsiUpperCase(rows.AsText("Comments"));
      // Set last, so an error while the columns are read leaves Found false.
      entry.Found = true;
    }
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Поиск в SQL справочнике РОИС вызвал ошибку: "_w) + e.what());
    rt.WriteLog(st.LogText());
  }
  RefLog(rt, " Обработка Реестра завершена"_w);
  return opened;
}

// ---- the user's certificates --------------------------------------------------------------

void FindSqlCertificate(TRuntime& rt, const TCheckDatabases& dbs, std::string_view goodsCode,
                        std::string_view contractor, std::string_view docCode, const TSqlCertificateBoxes& boxes) {
  // Walks the certificates stored for the goods code and document code whose holder contains the
  // contractor's name. A row with the declared number has its dates compared with the boxes; the
  // other rows compete to be offered as a newer certificate.
  const TBoxArg number = ResolveBox(rt, boxes.Number);
  const TBoxArg date = ResolveBox(rt, boxes.Date);
  const TBoxArg start = ResolveBox(rt, boxes.StartDate);
  const TBoxArg end = ResolveBox(rt, boxes.EndDate);
  // The number must be a box of the document, because the finding about a newer certificate is
  // recorded on it.
  if (number.Box.empty() || !IsConnected(dbs.Decl)) return;
  IRefDatabase& refs = RefDatabaseOf(rt);
  if (refs.IsSqlRefMissing(rt, "MySert") || refs.IsSqlRefMissing(rt, "AllSert")) return;

  RefLog(rt, " Обработка SQL версии справочника сертификатов"_w);
  TSqlStatement st(dbs.Decl->DBType);
  st << "Select Kontr, AllSert.* from MySert Left join AllSert on MySert.id=AllSert.id where Tnved="
     << TSqlValue::OfText(goodsCode) << " and G441=" << TSqlValue::OfText(docCode);
  try {
    TDbRecordSet rows = st.Query(*dbs.Decl->Connection);
    const std::string wanted = AnsiUpperCase(contractor);
    const std::string today = YmdOf(rt.clock.Now());
    const std::string boxDate = DateTextToYmd(Trim(date.Value));
    std::string bestNumber;
    std::string bestDate;  // YYYYMMDD
    for (rows.First(); !rows.Eof(); rows.Next()) {
      if (Pos(wanted, AnsiUpperCase(rows.AsText("Kontr"))) == 0) continue;
      const std::string rowNumber = Trim(rows.AsText("G442"));
      const std::string rowDate = DisplayDate(rows.AsText("G443"));
      if (rowNumber.empty() || rowDate.empty()) continue;
      // The declared certificate: its number read as the file version reads it.
      if (SameRefValue(rowNumber, Trim(number.Value))) {
        bool found = false;
        // Each date is compared with its own box. An empty box gets code 1 and a different date
        // code 276, both with the table's date as text; a date missing in the table or a box
        // missing in the document is passed over.
        const struct {
          const TBoxArg* Box;
          const char* Column;
        } pairs[] = {{&date, "G443"}, {&start, "G446"}, {&end, "G447"}};
        for (const auto& pair : pairs) {
          const std::string tableDate = DisplayDate(rows.AsText(pair.Column));
          if (tableDate.empty() || pair.Box->Box.empty()) continue;
          if (DateTextToYmd(Trim(pair.Box->Value)) == DateTextToYmd(tableDate)) continue;
          AddError(rt, pair.Box->Box, pair.Box->Filled() ? 276 : 1, tableDate);
          found = true;
        }
        // One row with differing dates ends the walk. A row that agrees is skipped, so the
        // declared certificate is never offered as its own replacement.
        if (found) break;
        continue;
      }
      const std::string rowYmd = DateTextToYmd(rowDate);
      // Looks for the latest certificate dated after the declared one but not after today. With a
      // box date of 20200110 and today 20210301, a row of 20200601 qualifies and one of 20210501
      // does not. The strings compare as dates because both are YYYYMMDD, and bestDate starts
      // empty, below any date.
      if (boxDate < rowYmd && rowYmd <= today && rowYmd > bestDate) {
        bestNumber = rowNumber;
        bestDate = rowYmd;
      }
    }
    if (!bestNumber.empty()) AddError(rt, number.Box, 277, bestNumber);
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("При обработке справочника сертификатов произошла ошибка: "_w) + e.what());
  }
  RefLog(rt, " Обработка справочника сертификатов завершена"_w);
}

// ---- notifications ---------------------------------------------------------------------------

void CheckFsbNotification(TRuntime& rt, const TCheckDatabases& dbs, std::string_view numberBox,
                          std::string_view regDateBox, std::string_view endDateBox) {
  // The outcomes exclude one another: 773 when the number is not in the register, 771 when its
  // status is not the active one, and only for an active notification the comparison of the two
  // dates.
  const TBoxArg number = ResolveBox(rt, numberBox);
  if (number.Box.empty() || !IsConnected(dbs.Notif)) return;
  RefLog(rt, " Обработка Реестра Нотификаций"_w);
  TSqlStatement st(dbs.Notif->DBType);
  st << "SELECT NUM, STATUS, TODATE, DATEREG FROM FSB WHERE NUM=" << TSqlValue::OfText(number.Value);
  try {
    TDbRecordSet rows = st.Query(*dbs.Notif->Connection);
    if (rows.Eof()) {
      // ObjectText is filled before AddError is called, here and for the status below, so that it
      // is in place when the finding is made.
      rt.CheckState.ObjectText = "реестре нотификаций"_w;
      AddError(rt, number.Box, 773);
    } else {
      rows.First();
      const std::string status = AnsiUpperCase(Trim(rows.AsText("STATUS")));
      if (status != "ДЕЙСТВУЕТ"_w) {
        // The eight letters are the common stem of the word's endings, and eight bytes in the
        // single-byte encoding. Any other inactive status gets the general wording.
        rt.CheckState.ObjectText = status.substr(0, 8) == "АННУЛИРО"_w ? "аннулирован"_w : "не действует"_w;
        AddError(rt, number.Box, 771);
      } else {
        const struct {
          std::string_view Box;
          const char* Column;
        } pairs[] = {{regDateBox, "DATEREG"}, {endDateBox, "TODATE"}};
        for (const auto& pair : pairs) {
          std::string registerDate = DisplayDate(rows.AsText(pair.Column));
          // A date before 1900 counts as not set: "30.12.1899" gives "18991230", which sorts below
          // the limit, so the text is cleared and not compared.
          if (DateTextToYmd(registerDate) < "19000101") registerDate.clear();
          if (!IsValidDateText(registerDate)) continue;
          const TBoxArg box = ResolveBox(rt, pair.Box);
          if (box.Box.empty() || DateTextToYmd(Trim(box.Value)) == DateTextToYmd(registerDate)) continue;
          AddError(rt, box.Box, box.Filled() ? 101 : 1, registerDate);
        }
      }
    }
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Поиск по реестру Нотификаций вызвал ошибку: "_w) + e.what());
    rt.WriteLog(st.LogText());
  }
  RefLog(rt, " Обработка Реестра завершена"_w);
}

// ---- vehicle numbers --------------------------------------------------------------------------

void CheckVinDeclared(TRuntime& rt, const TCheckDatabases& dbs, std::string_view docNumber, std::string_view vinBox) {
  // Looks for other declarations with the same vehicle number and records at most one finding, for
  // the first row whose state is not passed over.
  if (!IsConnected(dbs.Decl)) return;
  const TBoxArg vin = ResolveBox(rt, vinBox);
  if (vin.Value.empty()) return;
  try {
    // When the table is absent, or its existence cannot be established, the check ends without a
    // finding or a log line.
    if (!TableExistsOfKind(*dbs.Decl->Connection, dbs.Decl->DBType, "ProccesedVINs")) return;
  } catch (const std::exception&) {
    return;
  }
  RefLog(rt, " Проверка Vin номера по ранее оформленным "_w, vin.Value);
  // The document's own number is excluded in the query, otherwise a declaration already stored
  // would be reported against itself. Rows come with the highest state first, which decides the
  // one reported.
  TSqlStatement st(dbs.Decl->DBType);
  // NULLs sort differently on the servers: a missing state counts as 0.
  st << "SELECT ISNULL(Docs.RegNum,ProccesedVINs.RegNum) as DNum, Docs.EDSTAT FROM ProccesedVINs left join Docs on "
        "(ProccesedVINs.RegNum=ISNULL(Docs.RegNum,Docs.DocKey)) Where (Docs.DOCTYP='GTD') And "
     << NotDeletedCondition("Docs.PathGID") << " And (VIN=" << TSqlValue::OfText(vin.Value)
     << ") And (ISNULL(Docs.RegNum,Docs.DOCKEY)<>" << TSqlValue::OfText(docNumber)
     << ") Order by ISNULL(Docs.EDSTAT,0) DESC";
  try {
    TDbRecordSet rows = st.Query(*dbs.Decl->Connection);
    for (rows.First(); !rows.Eof(); rows.Next()) {
      // A NULL or non-numeric state becomes 0, matching the order of the query.
      const long long state = rows.IsNull(1) ? 0 : StrToIntDef(rows.AsText(1), 0);
      // With rows in states 8192, 7 and 0 the first is passed over, the second gives code 487 and
      // the loop ends, so the row in state 0 is not reported.
      if (state == 10 || state == 13 || state == 14 || state == 8192 || state == 32768) continue;
      rt.CheckState.ObjectText = vin.Value + "|" + rows.AsText(0);
      AddError(rt, vin.Box, state == 0 ? 485 : (state == 6 || state == 7) ? 487 : 486);
      break;
    }
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Поиск по таблице вин номеров вызвал ошибку: "_w) + e.what());
    rt.WriteLog(st.LogText());
  }
  RefLog(rt, " Проверка Vin завершена"_w);
}

// ---- the signer's names ----------------------------------------------------------------------

void CheckCertName(TRuntime& rt, const TCheckDatabases& dbs, std::string_view surnameBox, std::string_view nameBox,
                   std::string_view middleNameBox, TDBFFile* table) {
  // The signer is looked up in the SQL table of certificates first. A row found there settles the
  // check, and only the middle name is compared with it; otherwise the three boxes are compared
  // with the fields of the given table.
  const bool namesFilled = CheckRequiredBoxes(rt, true, {surnameBox, nameBox}, 1, 0, nullptr);
  // A name box found empty here has its finding already: the comparison with
  // the table below does not record it a second time.
  const bool surnameReported = !ResolveBox(rt, surnameBox).Filled();
  const bool nameReported = !ResolveBox(rt, nameBox).Filled();
  bool found = false;
  std::string expected;
  if (namesFilled && rt.GTDSetup.SqlMode && IsConnected(dbs.Decl)) {
    try {
      TDbConnection& connection = *dbs.Decl->Connection;
      const std::uint8_t kind = dbs.Decl->DBType;
      if (TableExistsOfKind(connection, kind, "Certs")) {
        const std::string prefix = Trim(ResolveBox(rt, surnameBox).Value + " " + ResolveBox(rt, nameBox).Value);
        // The time of day is cut off so that a certificate is still valid on its last day: at
        // 45000.6 a ValidTo of 45000 would already be past.
        const TDateTime today = std::floor(rt.clock.Now());
        TSqlStatement st(kind);
        // The names are escaped so that a "%" or "_" in a box is matched literally; only the
        // appended "%" is a wildcard, standing for the middle name. Of several valid certificates
        // the one that began last is taken.
        st << "Select Top 1 * From Certs Where Name Like " << TSqlValue::OfText(LikeEscaped(kind, prefix) + "%")
           << kLikeEscape << " And ValidFrom<=" << DateLiteral(kind, today) << " And ValidTo>=" << DateLiteral(kind, today)
           << " Order By ValidFrom Desc";
        TDbRecordSet rows = st.Query(connection);
        if (rows.RecordCount() == 1) {
          found = true;
          // What follows the surname and name is the middle name: with the prefix "AAA BBB" a Name
          // of "AAA BBB CCC" leaves "CCC". The min keeps substr from throwing when Name is shorter
          // than the prefix.
          expected = AnsiUpperCase(Trim(rows.AsText("Name").substr(std::min(prefix.size(), rows.AsText("Name").size()))));
        }
      }
    } catch (const std::exception& e) {
      // The flag is set before Name is read, so an error in reading it would otherwise leave found
      // true with an empty expected name.
      found = false;  // an error counts as "not found"
      rt.WriteLog(std::string("Ошибка обработки запроса: "_w) + e.what());
    }
  }
  const std::string middle(middleNameBox);
  if (found) {
    // The certificate has no middle name, so the box is expected to be empty as well.
    if (expected.empty()) {
      CheckEmptyBoxes(rt, true, {middle}, 2, 0, nullptr, {});
      return;
    }
    const TBoxArg box = ResolveBox(rt, middleNameBox);
    if (box.Box.empty()) return;  // no box to record on
    // The call only asks whether the box is filled; the finding is recorded below, because it
    // carries the expected name: 101 for a different one, 167 for a missing one.
    if (CheckRequiredBoxes(rt, false, {middle}, 1, 0, nullptr)) {
      if (Trim(box.Value) != expected) AddError(rt, box.Box, 101, expected);
    } else {
      AddError(rt, box.Box, 167, expected);
    }
    return;
  }
  // The middle name was not part of the check at the top, so it has no finding yet and Reported is
  // false.
  const struct {
    std::string_view Box;
    const char* Field;
    int RequiredCode;
    bool Reported;
  } pairs[] = {{surnameBox, "G5441", 1, surnameReported},
               {nameBox, "G5441NM", 1, nameReported},
               {middleNameBox, "G5441MDNM", 167, false}};
  for (const auto& pair : pairs) {
    // Without a table the three values are empty, and the boxes get only the checks of their form.
    const std::string tableValue = table ? Trim(table->GetFieldText(pair.Field)) : std::string();
    const TBoxArg arg = ResolveBox(rt, pair.Box);
    const std::string boxValue = Trim(arg.Value);
    const std::string_view box[] = {pair.Box};
    // With nothing to compare, the box is checked by itself: filled, then no Latin letters, then
    // no special characters, each step only if the one before it passed. When both values are
    // present they are compared without regard to case, and a difference gives code 53 with the
    // table's value.
    if (tableValue.empty() || boxValue.empty()) {
      if (CheckRequiredBoxes(rt, !pair.Reported, box, pair.RequiredCode, 0, nullptr) && CheckNoLatin(rt, true, box, 6))
        CheckNoSpecialChars(rt, true, box, 10);
    } else if (!AnsiSameText(tableValue, boxValue) && !arg.Box.empty()) {
      AddError(rt, arg.Box, 53, tableValue);
    }
  }
}

}  // namespace ferian::db
