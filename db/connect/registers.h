// The registers the goods checks compare boxes with: the customs register of
// intellectual property (trade marks), the register of notifications on
// encryption goods, and, in the declaration program's database, the user's
// certificates, the signature certificates of the persons who sign
// declarations and the vehicle identification numbers already declared.
//
// Box arguments are box ids of the document under check; an argument that is
// no box of the document is taken as the value itself, and findings meant for
// it are not recorded (CheckVinDeclared records them with an empty box id).
// Every value goes into the statements as a bound parameter.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/refs/refdb.h"
#include "db/connect/checkdbs.h"

namespace ferian {
class TRuntime;
class TDBFFile;
}  // namespace ferian

namespace ferian::db {

// The texts of a register entry (TRoisMarkInfo::Texts).
enum TRoisText : int {
  kRoisName = 0,         // upper case, without the mark-kind phrases, trimmed to letters and digits
  kRoisLetterCode = 1,   // two-digit year + "p" + five-digit letter number
  kRoisLetter = 2,       // "Письмо №" + the letter
  kRoisKeywords = 3,     // separated by ";" or ","
  kRoisRegNumber = 4,    // REGNOMER
  kRoisCountry = 5,      // COUNTRY
  kRoisInscription = 6,  // DATEINSCR as text
};

// IsNegationText: true for an empty text and for a text holding one of the
// words НЕ, НЕТ, НЕТУ, БЕЗ, ОТСУТСТВУЕТ, ОТСУТСТВУЮТ, НЕИЗВЕСТНО, НЕИЗВЕСТНЫ,
// НЕИЗВЕСТНА as a whole word (blank, ",", "." or ";" between words; any case).
bool IsNegationText(std::string_view text);

// The register of intellectual property as a list of entry names, each with
// its record, in the order of the register's query. Looking a goods text up
// goes through an index of the first word of every name and keyword, built
// on first use after a change, so that a lookup costs time in the text's
// words, not in the register's size.
class TRoisMarkList {
 public:
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& Name(int index) const { return names_.at(static_cast<std::size_t>(index)); }
  const TRoisMarkInfo& Info(int index) const { return infos_.at(static_cast<std::size_t>(index)); }
  // The record for a change (the word index is rebuilt on the next lookup).
  TRoisMarkInfo& MutableInfo(int index);
  // Appends an entry; its index.
  int Add(std::string name, TRoisMarkInfo info);
  // The first entry of that name, without regard to case; -1 when none.
  int IndexOf(std::string_view name) const;

  // The commodity groups of the entries: key mark name (upper case) + "|" +
  // the first two characters of a commodity code of a register row of that
  // name, pointing at the list's entry of the name; the first row (newest)
  // of a key wins. Codes shorter than two characters and names the list
  // lacks add nothing.
  void AddMarkGroup(std::string_view name, std::string_view commodityCode);
  const std::vector<std::pair<std::string, std::size_t>>& MarkGroups() const { return markGroups_; }

  // FindRoisMark through the word index: the same answer as the walk.
  int Find(std::string_view text) const;
  // The walk over the entries in list order (what Find answers).
  int FindByWalk(std::string_view text) const;

 private:
  // Whether entry index hits the text: its own index, the index of the entry
  // named by the keyword found, or -1.
  int MatchEntry(int index, std::string_view text) const;
  void BuildWordIndex() const;

  std::vector<std::string> names_;
  std::vector<TRoisMarkInfo> infos_;
  std::unordered_map<std::string, int> nameIndex_;  // upper-case name -> first index
  std::vector<std::pair<std::string, std::size_t>> markGroups_;
  std::unordered_set<std::string> markGroupKeys_;
  mutable bool indexed_ = false;
  mutable std::unordered_map<std::string, std::vector<int>> wordIndex_;  // first word -> entries
  mutable std::vector<int> unindexed_;  // entries with a word that begins with a delimiter
};

// LoadRoisMarks: the register's entries (empty when the register is closed
// or cannot be read).
std::unique_ptr<TRoisMarkList> LoadRoisMarks(TRuntime& rt, const TCheckDatabases& dbs);
// FindRoisMark: the index of the entry found in a goods text; -1 when none or
// without a list.
int FindRoisMark(std::string_view text, const TRoisMarkList* list);
// IndexOfOrDefault: the index of name in list, else the default.
int IndexOfOrDefault(std::string_view name, int defaultIndex, const TRoisMarkList* list);

// The name of a register entry as the lookups compare it: upper case, the
// mark-kind phrases removed, trimmed to letters and digits at both ends.
std::string CleanRoisName(std::string_view name);
// The letter code and the letter of a NOMERLET text.
void ParseRoisLetter(std::string_view nomerlet, std::string& letterCode, std::string& letter);

// GetRoisByRegNumber: false when the register is closed or the query fails;
// otherwise true, with the newest entry of the number (Found false when the
// number is not registered).
bool GetRoisByRegNumber(TRuntime& rt, const TCheckDatabases& dbs, std::string_view regNumber, TRoisEntry& entry);

// FindSqlCertificate: a certificate of box 44 against the user's
// certificates (MySert joined with AllSert): codes 276 or 1 on a date box
// that differs from the reference, 277 on the number box for a newer
// certificate under the contract.
void FindSqlCertificate(TRuntime& rt, const TCheckDatabases& dbs, std::string_view goodsCode,
                        std::string_view contractor, std::string_view docCode, const TSqlCertificateBoxes& boxes);

// CheckFsbNotification: the notification number against the register FSB:
// 773 not found, 771 not in force, 101 or 1 on a date box that differs.
void CheckFsbNotification(TRuntime& rt, const TCheckDatabases& dbs, std::string_view numberBox,
                          std::string_view regDateBox, std::string_view endDateBox);

// CheckVinDeclared: the VIN among the goods declarations of the database
// other than the document (ProccesedVINs with Docs): 485, 486 or 487.
void CheckVinDeclared(TRuntime& rt, const TCheckDatabases& dbs, std::string_view docNumber, std::string_view vinBox);

// CheckCertName: the signer's names against the signature certificates
// (Certs), else against the fields G5441, G5441NM, G5441MDNM of the table
// (none: empty values).
void CheckCertName(TRuntime& rt, const TCheckDatabases& dbs, std::string_view surnameBox, std::string_view nameBox,
                   std::string_view middleNameBox, TDBFFile* table);

}  // namespace ferian::db
