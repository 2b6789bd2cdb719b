// The field sweep: a field a table lacks must read as the field present and
// blank. For every field of every table of the kit's DBF sample documents
// (samples/docs/samples.list), the sample is checked in this process twice:
// once with the field removed from its table, once with the field present and
// blank in every row. The findings of the two checks must be equal, finding by
// finding, but for those on that field itself (the same table file and field
// path): one on the blank field's value is not given for the lacking field,
// one that judges the field's row (its code on the checks' list of row
// findings) is, with its field path and value emptied. The structure check
// against the kind's reference tables (HDR) runs first, as a program run
// does; its errors naming that table and field ("Отсутствует необходимое
// поле", "Лишнее поле. Не найдено в эталоне") belong to the variant, any other
// one must be equal too. Every check runs with the kit's user criteria and
// user check script (samples/user/Parvek/).
//
// Besides the kit's own fields:
//   - the fields the tables' full layouts (tests/data/fieldsweep/layouts.txt)
//     give a table that the kit's table lacks: the kit's table against the
//     table with the field added blank, both checked with the field in the
//     table's reference table, as the declaration program's layout has it;
//   - every text field of kTypedLength characters or more of a table with
//     rows: "NOT_FOUND" typed in every row against another text of its
//     length, whose findings must be the same, that field's own too, but for
//     the typed text;
//   - the row variants (tests/data/fieldsweep/rows.txt): a sample with rows
//     in the sub-tables the kit leaves empty, so that their rules run, swept
//     the same way over every field of its tables; a field the variant adds
//     to a table is in the table's reference table too;
//   - every sample and row variant again with rows of an earlier goods item
//     (NAME.earlier), so that no finding depends on what was read before it.
//
// A field whose checks differ is printed with the differing findings; the
// closing line counts fields and differing fields. The exit code is 0 when
// every differing removed or added field is listed in
// tests/data/fieldsweep/exceptions.txt and no typed field differs, 1 when
// one is not, 2 on a wrong call or a check that could not run.
// scripts/field-sweep runs the whole sweep; the tests run fixed draws.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/online/xmlschema.h"
#include "checks/goods/register.h"
#include "checks/other/register.h"
#include "checks/other/xml/register.h"
#include "checks/transit_value/register.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/findings/checkdoc.h"
#include "core/findings/rowfindings.h"
#include "core/run/checkdriver.h"
#include "core/run/structcheck.h"
#include "core/startup/configview.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/errcatalog.h"
#include "script/checks/scriptrun.h"
#include "tests/support/kit_table.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::TKitSample;
using ferian::testing::TKitTable;

namespace {

const std::string kSweepData = std::string(FERIAN_TEST_DATA) + "/fieldsweep/";

// What a script reads of a lacking field, and the text typed into a field
// against it: the same length, and as foreign to every reference.
const std::string kNotFound = "NOT_FOUND";
const std::string kOtherText = "NOT_FOUNX";

// ---------------------------------------------------------------------------
// Reading the sweep's data files: one statement a line, "#" starts a comment.

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  for (const std::string& word : SplitText(std::string(line), " \t"))
    if (!word.empty()) words.push_back(word);
  return words;
}

// The lines of a data file, trimmed, without comments and blank lines, each
// with its number.
std::vector<std::pair<int, std::string>> DataLines(const std::string& path, bool& ok) {
  std::vector<std::pair<int, std::string>> lines;
  std::string text;
  ok = ReadWholeFile(path, text);
  if (!ok) return lines;
  int number = 0;
  for (const std::string& raw : SplitText(text, "\n")) {
    ++number;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    lines.emplace_back(number, line);
  }
  return lines;
}

// The kind codes of a statement ("GTD", "DS1,DS2,DS4").
bool KindListed(const std::string& kinds, const std::string& kind) {
  for (const std::string& listed : SplitText(kinds, ","))
    if (listed == kind || listed == "*") return true;
  return false;
}

// One field of a table's full layout.
struct TLayoutField {
  std::string Kinds;  // the document kinds whose table it is, comma-separated
  std::string Table;
  std::string Name;
  std::string Spec;   // type, length and decimals as the kit builder reads them
};

// tests/data/fieldsweep/layouts.txt:
//   table KINDS TABLE     the fields that follow are TABLE's in those kinds
//   field NAME TYPE [LENGTH [DECIMALS]]
bool ReadLayouts(const std::string& path, std::vector<TLayoutField>& layouts) {
  bool ok = false;
  std::string kinds, table;
  for (const auto& [number, line] : DataLines(path, ok)) {
    const std::vector<std::string> words = Words(line);
    if (words[0] == "table" && words.size() == 3) {
      kinds = words[1];
      table = words[2];
    } else if (words[0] == "field" && words.size() >= 3 && words.size() <= 5 && !table.empty()) {
      std::string spec;
      for (std::size_t i = 2; i < words.size(); ++i) spec += (i > 2 ? " " : "") + words[i];
      layouts.push_back({kinds, table, words[1], spec});
    } else {
      std::fprintf(stderr, "%s:%d: not understood: %s\n", path.c_str(), number, line.c_str());
      return false;
    }
  }
  if (!ok) std::fprintf(stderr, "cannot read %s\n", path.c_str());
  return ok;
}

// The values of a keyed row: NAME=VALUE parts between bars ("\|" is a bar
// of the value, as the kit builder reads it).
std::vector<std::pair<std::string, std::string>> KeyedValues(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> values;
  std::string current;
  const auto flush = [&] {
    const std::string part = Trim(current);
    current.clear();
    if (part.empty()) return;
    const std::size_t equals = part.find('=');
    if (equals == std::string::npos)
      values.emplace_back(part, "");
    else
      values.emplace_back(Trim(part.substr(0, equals)), Trim(part.substr(equals + 1)));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      current += text[i];
      current += text[++i];
    } else if (text[i] == '|') {
      flush();
    } else {
      current += text[i];
    }
  }
  flush();
  return values;
}

// A sample with rows of its own: the kit's sample with rows added to its
// tables and values of its rows changed.
struct TRowChange {
  std::string Table;
  long long Row = -1;  // -1: a row appended, else the kit's row (from 1) changed
  std::vector<std::pair<std::string, std::string>> Values;
  int Line = 0;
};
struct TAddedField {
  std::string Table;
  std::string Name;
  std::string Spec;
};
struct TSetting {
  std::string Section;
  std::string Key;
  std::string Value;
};
struct TRowVariant {
  std::string Name;    // e.g. "gtd1.rows"
  std::string Sample;  // the kit's sample it changes
  std::vector<std::pair<std::string, std::string>> Replaced;
  std::vector<TSetting> Settings;
  std::vector<TAddedField> Fields;
  std::vector<TRowChange> Changes;
};

// tests/data/fieldsweep/rows.txt:
//   variant NAME SAMPLE
//   replace OLD=NEW                            every value OLD of every table becomes NEW
//   setting SECTION KEY=VALUE                  a setting of the declaration program's Zrv.ini
//   field TABLE NAME TYPE [LENGTH [DECIMALS]]  a field appended to the table
//   row TABLE NAME=VALUE | NAME=VALUE ...      a row appended (fields not named blank)
//   change TABLE N NAME=VALUE | ...            values of the table's row N (from 1)
bool ReadRowVariants(const std::string& path, std::vector<TRowVariant>& variants) {
  bool ok = false;
  for (const auto& [number, line] : DataLines(path, ok)) {
    const std::vector<std::string> words = Words(line);
    if (words[0] == "variant" && words.size() == 3) {
      variants.push_back({words[1], words[2], {}, {}, {}, {}});
      continue;
    }
    const auto fault = [&, number = number, line = line](const char* what) {
      std::fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), number, what, line.c_str());
      return false;
    };
    if (variants.empty()) return fault("a variant first");
    if (words[0] == "replace") {
      const std::string rest = Trim(line.substr(7));
      const std::size_t equals = rest.find('=');
      if (equals == std::string::npos) return fault("OLD=NEW expected");
      variants.back().Replaced.emplace_back(Trim(rest.substr(0, equals)), Trim(rest.substr(equals + 1)));
      continue;
    }
    if (words[0] == "setting") {
      const std::size_t equals = line.find('=');
      if (words.size() < 3 || equals == std::string::npos || equals < line.find(words[2]))
        return fault("a section and KEY=VALUE expected");
      const std::size_t key = line.find(words[2], line.find(words[1]) + words[1].size());
      const std::string value = Trim(line.substr(equals + 1));
      if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return fault("a setting's value is written in ASCII");
      variants.back().Settings.push_back({words[1], Trim(line.substr(key, equals - key)), value});
      continue;
    }
    if (words[0] == "field") {
      if (words.size() < 4 || words.size() > 6) return fault("a table, a name and a type expected");
      std::string spec;
      for (std::size_t i = 3; i < words.size(); ++i) spec += (i > 3 ? " " : "") + words[i];
      variants.back().Fields.push_back({words[1], words[2], spec});
      continue;
    }
    if (words.size() < 2 || (words[0] != "row" && words[0] != "change")) {
      std::fprintf(stderr, "%s:%d: not understood: %s\n", path.c_str(), number, line.c_str());
      return false;
    }
    TRowChange change;
    change.Table = words[1];
    change.Line = number;
    std::size_t rest = line.find(words[1]) + words[1].size();
    if (words[0] == "change") {
      if (words.size() < 3 || !TryStrToInt(words[2], change.Row) || change.Row < 1) {
        std::fprintf(stderr, "%s:%d: a row number from 1 expected: %s\n", path.c_str(), number, line.c_str());
        return false;
      }
      rest = line.find(words[2], rest) + words[2].size();
    }
    change.Values = KeyedValues(std::string_view(line).substr(rest));
    variants.back().Changes.push_back(std::move(change));
  }
  if (!ok) std::fprintf(stderr, "cannot read %s\n", path.c_str());
  return ok;
}

// A whole number of a text; false for anything else.
bool Number(const char* text, std::size_t& value) {
  long long parsed = 0;
  if (!TryStrToInt(text, parsed) || parsed < 0) return false;
  value = static_cast<std::size_t>(parsed);
  return true;
}

// A field of a kind's table whose variants may differ, and why.
struct TException {
  std::string Kinds;
  std::string Table;
  std::string Field;
  std::vector<int> Codes;  // the codes its differing findings may have; none: any difference
  bool QuotesNotFound = false;  // its findings may quote "NOT_FOUND", as a script reads a lacking field
  std::string Reason;

  // Whether the exception covers what a variant gave: every differing
  // finding of a listed code, none on the lacking field itself.
  bool Covers(const std::string& text, const std::string& table, const std::string& field) const {
    if (Codes.empty()) return true;
    const std::string onItself = " " + AnsiUpperCase(table) + " " + AnsiUpperCase(field) + " record ";
    for (const std::string& line : SplitText(text, "\n")) {
      if (line.empty()) continue;
      const std::string_view kinds[] = {"  extra: ", "  lost: "};
      const bool quoting = QuotesNotFound && line.starts_with("  on the lacking field: ") &&
                           line.find(kNotFound) != std::string::npos &&
                           AnsiUpperCase(line).find(onItself) == std::string::npos;
      if (!quoting &&
          std::none_of(std::begin(kinds), std::end(kinds), [&](std::string_view k) { return line.starts_with(k); }))
        return false;
      const std::size_t at = line.find(" code ");
      if (at == std::string::npos) return false;
      std::size_t code = 0;
      const std::size_t end = line.find(' ', at + 6);
      if (end == std::string::npos || !Number(line.substr(at + 6, end - at - 6).c_str(), code)) return false;
      if (std::find(Codes.begin(), Codes.end(), static_cast<int>(code)) == Codes.end()) return false;
    }
    return true;
  }
};

// tests/data/fieldsweep/exceptions.txt:
//   KINDS TABLE FIELD [codes=C,C... [quotes=NOT_FOUND]] REASON...
bool ReadExceptions(const std::string& path, std::vector<TException>& exceptions) {
  bool ok = false;
  for (const auto& [number, line] : DataLines(path, ok)) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 4) {
      std::fprintf(stderr, "%s:%d: kinds, table, field and a reason expected: %s\n", path.c_str(), number,
                   line.c_str());
      return false;
    }
    // The codes, when named; the reason: the rest of the line.
    std::vector<int> codes;
    std::size_t words_before_reason = 3;
    if (words[3].starts_with("codes=")) {
      for (const std::string& part : SplitText(words[3].substr(6), ",")) {
        std::size_t code = 0;
        if (!Number(part.c_str(), code)) {
          std::fprintf(stderr, "%s:%d: codes=C,C... expected: %s\n", path.c_str(), number, line.c_str());
          return false;
        }
        codes.push_back(static_cast<int>(code));
      }
      words_before_reason = 4;
    }
    const bool quotes = words.size() > words_before_reason && words[words_before_reason] == "quotes=" + kNotFound;
    if (quotes) {
      if (codes.empty()) {
        std::fprintf(stderr, "%s:%d: quotes=%s only after codes=: %s\n", path.c_str(), number, kNotFound.c_str(),
                     line.c_str());
        return false;
      }
      ++words_before_reason;
    }
    if (words.size() <= words_before_reason) {
      std::fprintf(stderr, "%s:%d: a reason expected: %s\n", path.c_str(), number, line.c_str());
      return false;
    }
    std::size_t at = 0;
    for (std::size_t word = 0; word < words_before_reason; ++word) at = line.find(words[word], at) + words[word].size();
    exceptions.push_back({words[0], words[1], words[2], std::move(codes), quotes, Trim(line.substr(at))});
  }
  if (!ok) std::fprintf(stderr, "cannot read %s\n", path.c_str());
  return ok;
}

// ---------------------------------------------------------------------------
// One check of a sample's tables in this process.

// A finding as the sweep compares it.
struct TFinding {
  std::string Kind;  // the document kind of the protocol that holds it
  std::string File;
  std::string Path;
  std::int32_t Record = 0;
  std::int32_t Goods = 0;
  std::int32_t Code = 0;
  std::string Message;
  std::string Required;
  std::string Value;
  int Level = 0;

  auto Tuple() const {
    return std::tie(Kind, File, Path, Record, Goods, Code, Message, Required, Value, Level);
  }
  bool operator<(const TFinding& other) const { return Tuple() < other.Tuple(); }
  bool operator==(const TFinding& other) const { return Tuple() == other.Tuple(); }
  // Whether it stands on a table's field (file and field path, without regard to case).
  bool On(const std::string& table, const std::string& field) const {
    return AnsiSameText(File, table) && AnsiSameText(Path, field);
  }
  bool QuotesNotFound() const {
    return Message.find("NOT_FOUND") != std::string::npos || Value.find("NOT_FOUND") != std::string::npos ||
           Required.find("NOT_FOUND") != std::string::npos;
  }
  std::string Text() const {
    std::string required = Required == "\x01" ? "(to be cleared)" : "\"" + Win1251ToUtf8(Required) + "\"";
    return Kind + " " + (File.empty() ? "-" : File) + " " + (Path.empty() ? "-" : Win1251ToUtf8(Path)) +
           " record " + std::to_string(Record) + " goods " + std::to_string(Goods) + " code " +
           std::to_string(Code) + " level " + std::to_string(Level) + ": " + Win1251ToUtf8(Message) +
           " | value \"" + Win1251ToUtf8(Value) + "\" | required " + required;
  }
};

// An error of the structure check.
struct TStructError {
  std::string Kind;
  std::string File;
  std::string Field;
  std::string Message;
  auto Tuple() const { return std::tie(Kind, File, Field, Message); }
  bool operator<(const TStructError& other) const { return Tuple() < other.Tuple(); }
  bool operator==(const TStructError& other) const { return Tuple() == other.Tuple(); }
  std::string Text() const {
    return Kind + " " + File + " " + (Field.empty() ? "-" : Win1251ToUtf8(Field)) + ": " +
           Win1251ToUtf8(Message) + " (structure check)";
  }
};

struct TOutcome {
  bool Checked = false;  // false: the check could not be made
  bool Refused = false;  // the preparation refused the document: no findings
  std::vector<TFinding> Findings;  // sorted
  std::vector<TStructError> Structure;  // sorted
};

// The checkers as the program registers them, the check scripts and the
// linked electronic documents' checks among them.
void RegisterCheckers(TRuntime& rt) {
  RegisterGoodsDeclarationChecks(rt);
  script::RegisterScriptChecks(rt);
  RegisterXmlDocumentChecks(rt);
  RegisterTransitValueChecks(rt);
  RegisterOtherChecks(rt);
  RegisterUserCriteriaWalk(rt);
  rt.CheckXmlSchema = CheckXmlSchema;
}

void Collect(const TCheckDoc& doc, TOutcome& outcome) {
  const std::string kind = doc.Kind ? doc.Kind->Code : doc.KindCode;
  for (const auto& e : doc.Errors.DocErrors())
    outcome.Findings.push_back({kind, AnsiUpperCase(e->FileName), e->FieldPath, e->RecordNo, e->GoodsNo, e->Code,
                                e->Message, e->RequiredValue, e->FieldValue, e->Level});
  for (const THdrError& e : doc.Errors.HdrErrors)
    outcome.Structure.push_back({kind, AnsiUpperCase(ExtractFileName(e.FileName)), e.FieldName, e.Message});
  for (const auto& linked : doc.Linked) Collect(*linked, outcome);
}

// Checks the documents folder as the kit's sample of that kind: the
// structure check against the reference tables of hdrFolder, then the check, with the kit's clock, catalogue and
// settings, and the user's criteria and check script of the user folder.
TOutcome CheckFolder(const TKitSample& sample, const std::string& folder, const std::string& zrvIni,
                     const std::string& userFolder, const std::string& hdrFolder) {
  TOutcome outcome;
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  // The kit's helpers report a failure as a test's failure: outside a test
  // GoogleTest keeps it as a failure of the whole program.
  const ::testing::TestResult& failures = ::testing::UnitTest::GetInstance()->ad_hoc_test_result();
  const int failuresBefore = failures.total_part_count();
  bool prepared = false;
  ferian::testing::OpenSampleDocument(rt, user, doc, sample, ferian::testing::TFormatVersions::FromKit, folder,
                                      &prepared, zrvIni);
  if (failures.total_part_count() != failuresBefore) return outcome;
  if (!prepared) {
    // The tables make no document of the kind: nothing is checked.
    outcome.Checked = true;
    outcome.Refused = true;
    return outcome;
  }
  if (!doc) return outcome;
  rt.ParvekDir = std::string(FERIAN_BINARY_DIR) + "/app/Parvek/";
  rt.HdrDir = hdrFolder;
  ReadErrorTexts(rt);
  ReadErrorLevels(rt);
  rt.UserDir = userFolder;
  rt.UserErrFile = userFolder + "Parvek/UsrErrInf.Chk";
  ReadUserErrors(rt, KindCodes(rt));
  RegisterCheckers(rt);
  CheckDocStructure(rt, *doc);
  if (!RunDocumentCheck(rt, *doc)) return outcome;
  Collect(*doc, outcome);
  std::sort(outcome.Findings.begin(), outcome.Findings.end());
  std::sort(outcome.Structure.begin(), outcome.Structure.end());
  outcome.Checked = true;
  return outcome;
}

// ---------------------------------------------------------------------------
// The variants.

// A sample as the sweep checks it: the kit's sample, or a row variant of it.
struct TSweepSample {
  std::string Name;
  TKitSample Kit;
  std::map<std::string, TKitTable> Tables;  // by file name, in name order
  std::string ZrvIni;  // the declaration program's settings, when the variant changes them
  bool Earlier = false;  // rows of an earlier goods item added (NAME.earlier)
  // The tables the variant gives fields of their full layout: the reference
  // table (HDR) of each has them too, as the declaration program's has.
  std::set<std::string> Widened;
};

// The kit's Zrv.ini (code page 866, CR LF) with the settings changed.
bool ChangedZrvIni(const std::vector<TSetting>& settings, std::string& text) {
  if (!ReadWholeFile(ferian::testing::SampleZorvelDir() + "Zrv.ini", text)) return false;
  for (const TSetting& setting : settings) {
    const std::string header = "[" + setting.Section + "]";
    std::size_t start = AnsiUpperCase(text).find(AnsiUpperCase(header));
    if (start == std::string::npos) {
      text += (text.empty() || text.back() == '\n' ? "" : "\r\n") + header + "\r\n";
      start = text.size() - header.size() - 2;
    }
    const std::size_t body = text.find('\n', start) + 1;
    std::size_t end = text.find("\n[", body);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = setting.Key + "=" + setting.Value + "\r\n";
    // The key's line in the section is replaced, else the line is added first.
    std::size_t at = body;
    bool replaced = false;
    while (at < end) {
      const std::size_t next = std::min(text.find('\n', at) + 1, end);
      const std::string current = text.substr(at, next - at);
      const std::size_t equals = current.find('=');
      if (equals != std::string::npos && AnsiSameText(Trim(current.substr(0, equals)), setting.Key)) {
        text.replace(at, next - at, line);
        replaced = true;
        break;
      }
      at = next;
    }
    if (!replaced) text.insert(body, line);
  }
  return true;
}

enum class TVariantKind { Removed, Added, Typed };

// The text fields that take it: at least that long.
constexpr std::size_t kTypedLength = 9;

// One field of the sweep: removed from its table against blank, added blank
// against lacking, or typed "NOT_FOUND" in every row against another text.
struct TVariant {
  std::size_t Sample = 0;
  std::string Table;
  std::string Field;
  std::string Spec;  // the added field's
  TVariantKind Kind = TVariantKind::Removed;
  std::string Label(const std::vector<TSweepSample>& samples) const {
    return samples[Sample].Name + " " + Table + " " + Field +
           (Kind == TVariantKind::Removed ? " (removed)"
            : Kind == TVariantKind::Added ? " (added " + Spec + ")"
                                          : " (typed " + kNotFound + ")");
  }
};

// What a variant's two checks gave.
struct TVariantResult {
  bool Failed = false;     // a check did not run
  bool Differs = false;
  bool Excepted = false;
  int OnField = 0;         // findings on the lacking field: on it, without a field path, or quoting "NOT_FOUND"
  int Extra = 0;           // findings on another field that only the lacking field gives
  int Lost = 0;            // findings that only the blank field gives
  std::string Text;        // the variant's lines, when it differs
};

const std::string kMissingField = "Отсутствует необходимое поле"_w;
const std::string kExtraField = "Лишнее поле. Не найдено в эталоне"_w;

// Compares the check with the field lacking against the check with the field
// present and blank. A finding on the blank field itself is one on its value,
// which the lacking field does not get, or one that judges its row (a code of
// rowCodes: the row must not be there, or a row is missing), which the
// lacking field gets as well, its field path and value emptied.
TVariantResult Compare(const TOutcome& lacking, const TOutcome& blank, const std::string& table,
                       const std::string& field, const std::set<int>& rowCodes) {
  TVariantResult result;
  if (!lacking.Checked || !blank.Checked) {
    result.Failed = true;
    result.Text = "  a check did not run\n";
    return result;
  }
  if (lacking.Refused != blank.Refused) {
    result.Differs = true;
    if (lacking.Refused)
      ++result.Lost;
    else
      ++result.Extra;
    result.Text = std::string("  the document is not checked with the field ") + (lacking.Refused ? "lacking" : "blank") +
                  " (no document of the kind)\n";
    return result;
  }
  std::vector<TFinding> onLacking, restLacking, restBlank;
  for (const TFinding& f : lacking.Findings) (f.On(table, field) ? onLacking : restLacking).push_back(f);
  // The row findings expected on the lacking field, as the blank field gives them.
  std::vector<TFinding> rowFindings;
  for (const TFinding& f : blank.Findings) {
    if (!f.On(table, field)) {
      restBlank.push_back(f);
    } else if (rowCodes.contains(f.Code)) {
      TFinding emptied = f;
      emptied.Path.clear();
      emptied.Value.clear();
      restBlank.push_back(emptied);
      rowFindings.push_back(emptied);
    }
  }
  std::sort(restBlank.begin(), restBlank.end());
  std::sort(rowFindings.begin(), rowFindings.end());
  std::vector<TFinding> extra, lost;
  std::set_difference(restLacking.begin(), restLacking.end(), restBlank.begin(), restBlank.end(),
                      std::back_inserter(extra));
  std::set_difference(restBlank.begin(), restBlank.end(), restLacking.begin(), restLacking.end(),
                      std::back_inserter(lost));
  // The structure check names the lacking field as missing, or the added one as extra.
  const auto foreign = [&](const std::vector<TStructError>& errors) {
    std::vector<TStructError> rest;
    for (const TStructError& e : errors)
      if (!(AnsiSameText(e.File, table) && AnsiSameText(e.Field, field) &&
            (e.Message == kMissingField || e.Message == kExtraField)))
        rest.push_back(e);
    return rest;
  };
  const std::vector<TStructError> structLacking = foreign(lacking.Structure), structBlank = foreign(blank.Structure);
  std::vector<TStructError> structExtra, structLost;
  std::set_difference(structLacking.begin(), structLacking.end(), structBlank.begin(), structBlank.end(),
                      std::back_inserter(structExtra));
  std::set_difference(structBlank.begin(), structBlank.end(), structLacking.begin(), structLacking.end(),
                      std::back_inserter(structLost));

  std::string& text = result.Text;
  for (const TFinding& f : onLacking) {
    ++result.OnField;
    text += "  on the lacking field: " + f.Text() + "\n";
  }
  for (const TFinding& f : extra) {
    if (f.Path.empty() || f.QuotesNotFound()) {
      ++result.OnField;
      text += "  on the lacking field: " + f.Text() + "\n";
    } else {
      ++result.Extra;
      text += "  extra: " + f.Text() + "\n";
    }
  }
  for (const TStructError& e : structExtra) {
    ++result.Extra;
    text += "  extra: " + e.Text() + "\n";
  }
  for (const TFinding& f : lost) {
    ++result.Lost;
    const bool row = std::binary_search(rowFindings.begin(), rowFindings.end(), f);
    text += "  lost: " + f.Text() + (row ? " (a row's finding on the blank field)" : "") + "\n";
  }
  for (const TStructError& e : structLost) {
    ++result.Lost;
    text += "  lost: " + e.Text() + "\n";
  }
  result.Differs = !text.empty();
  return result;
}

// Compares the check with "NOT_FOUND" typed into the field against the check
// with another text of its length typed there: the same findings, on that
// field too, but for the typed text itself.
TVariantResult CompareTyped(const TOutcome& typed, const TOutcome& other) {
  TVariantResult result;
  if (!typed.Checked || !other.Checked) {
    result.Failed = true;
    result.Text = "  a check did not run\n";
    return result;
  }
  if (typed.Refused != other.Refused) {
    result.Differs = true;
    ++(typed.Refused ? result.Lost : result.Extra);
    result.Text = std::string("  the document is not checked with ") +
                  (typed.Refused ? kNotFound : "another text") + " typed (no document of the kind)\n";
    return result;
  }
  const auto as = [](std::string text) {
    for (std::size_t at = text.find(kOtherText); at != std::string::npos; at = text.find(kOtherText, at))
      text.replace(at, kOtherText.size(), kNotFound);
    return text;
  };
  std::vector<TFinding> otherFindings;
  for (TFinding f : other.Findings) {
    f.Message = as(f.Message);
    f.Value = as(f.Value);
    f.Required = as(f.Required);
    otherFindings.push_back(std::move(f));
  }
  std::sort(otherFindings.begin(), otherFindings.end());
  std::vector<TStructError> otherStructure;
  for (TStructError e : other.Structure) {
    e.Message = as(e.Message);
    otherStructure.push_back(std::move(e));
  }
  std::sort(otherStructure.begin(), otherStructure.end());
  std::vector<TFinding> extra, lost;
  std::set_difference(typed.Findings.begin(), typed.Findings.end(), otherFindings.begin(), otherFindings.end(),
                      std::back_inserter(extra));
  std::set_difference(otherFindings.begin(), otherFindings.end(), typed.Findings.begin(), typed.Findings.end(),
                      std::back_inserter(lost));
  std::vector<TStructError> structExtra, structLost;
  std::set_difference(typed.Structure.begin(), typed.Structure.end(), otherStructure.begin(), otherStructure.end(),
                      std::back_inserter(structExtra));
  std::set_difference(otherStructure.begin(), otherStructure.end(), typed.Structure.begin(), typed.Structure.end(),
                      std::back_inserter(structLost));
  std::string& text = result.Text;
  for (const TFinding& f : extra) text += "  extra: " + f.Text() + "\n";
  for (const TStructError& e : structExtra) text += "  extra: " + e.Text() + "\n";
  for (const TFinding& f : lost) text += "  lost: " + f.Text() + "\n";
  for (const TStructError& e : structLost) text += "  lost: " + e.Text() + "\n";
  result.Extra = static_cast<int>(extra.size() + structExtra.size());
  result.Lost = static_cast<int>(lost.size() + structLost.size());
  result.Differs = !text.empty();
  return result;
}

// The built kit's sample folder.
std::string KitFolder(const TKitSample& sample) { return ferian::testing::SampleKitDir() + "docs/" + sample.Name + "/"; }

// The goods number of a sub-table's row: its G32 (0 for none or no number).
long long GoodsNumber(const TKitTable& table, std::size_t row) {
  long long number = 0;
  return table.HasField("G32") && TryStrToInt(Trim(table.Rows()[row][table.FieldIndex("G32")]), number) ? number
                                                                                                      : 0;
}

// The sample with rows of an earlier goods item: in every table with a goods
// number (the goods table aside) whose rows all belong to one goods item, the
// rows are given to a second item as well: to the item before it, or, for
// item 1, to item 2, which then follows item 1's same rows. Each goods item's
// rows stay together, in the order of the goods numbers. False when no table
// changes.
bool WithEarlierRows(TSweepSample& sample) {
  bool changed = false;
  for (auto& [name, table] : sample.Tables) {
    if (AnsiSameText(name, "DBRTOVAR.DBF") || !table.HasField("G32") || table.Rows().empty()) continue;
    std::set<long long> numbers;
    for (std::size_t row = 0; row < table.Rows().size(); ++row) numbers.insert(GoodsNumber(table, row));
    if (numbers.size() != 1 || *numbers.begin() < 1) continue;
    const long long from = *numbers.begin();
    const long long to = from == 1 ? 2 : from - 1;
    std::vector<std::vector<std::string>> copies = table.Rows();
    for (auto& row : copies) row[table.FieldIndex("G32")] = std::to_string(to);
    std::vector<std::vector<std::string>>& rows = table.Rows();
    rows.insert(to < from ? rows.begin() : rows.end(), copies.begin(), copies.end());
    changed = true;
  }
  return changed;
}

// The samples of the sweep: the kit's DBF samples, the row variants, then
// each of them with rows of an earlier goods item (NAME.earlier).
bool MakeSweepSamples(const std::vector<std::string>& wanted, const std::vector<TRowVariant>& rowVariants,
                      std::vector<TSweepSample>& samples) {
  const auto isWanted = [&](const std::string& name) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
  };
  std::vector<TKitSample> kit = ferian::testing::KitSamples();
  const auto tablesOf = [](const TKitSample& sample) {
    std::map<std::string, TKitTable> tables;
    const std::string source = std::string(FERIAN_SOURCE_DIR) + "/samples/docs/" + sample.Name + "/";
    for (const std::string& file : ListFiles(source)) {
      if (file.size() <= 4 || file.substr(file.size() - 4) != ".txt") continue;
      tables.emplace(file.substr(0, file.size() - 4), TKitTable::FromFile(source + file));
    }
    return tables;
  };
  for (const TKitSample& sample : kit) {
    if (!sample.File.empty()) continue;
    samples.push_back({sample.Name, sample, tablesOf(sample), {}});
  }
  for (const TRowVariant& variant : rowVariants) {
    const auto base = std::find_if(kit.begin(), kit.end(), [&](const TKitSample& s) { return s.Name == variant.Sample; });
    if (base == kit.end()) {
      std::fprintf(stderr, "row variant %s: no kit sample %s\n", variant.Name.c_str(), variant.Sample.c_str());
      return false;
    }
    TSweepSample sample{variant.Name, *base, tablesOf(*base), {}};
    if (!variant.Settings.empty() && !ChangedZrvIni(variant.Settings, sample.ZrvIni)) {
      std::fprintf(stderr, "cannot read the kit's Zrv.ini\n");
      return false;
    }
    for (auto& [table, description] : sample.Tables)
      for (auto& row : description.Rows())
        for (std::string& value : row)
          for (const auto& [old, replacement] : variant.Replaced)
            if (value == old) value = replacement;
    for (const TAddedField& field : variant.Fields) {
      const auto table = sample.Tables.find(field.Table);
      if (table == sample.Tables.end() || table->second.HasField(field.Name)) {
        std::fprintf(stderr, "row variant %s: no table %s, or it has the field %s\n", variant.Name.c_str(),
                     field.Table.c_str(), field.Name.c_str());
        return false;
      }
      table->second.AddField(field.Name, field.Spec);
      sample.Widened.insert(field.Table);
    }
    for (const TRowChange& change : variant.Changes) {
      const auto table = sample.Tables.find(change.Table);
      if (table == sample.Tables.end()) {
        std::fprintf(stderr, "rows.txt:%d: %s has no table %s\n", change.Line, variant.Sample.c_str(),
                     change.Table.c_str());
        return false;
      }
      TKitTable& description = table->second;
      std::vector<std::vector<std::string>>& rows = description.Rows();
      if (change.Row < 0) rows.emplace_back(description.Fields().size());
      else if (static_cast<std::size_t>(change.Row) > rows.size()) {
        std::fprintf(stderr, "rows.txt:%d: %s has no row %lld\n", change.Line, change.Table.c_str(), change.Row);
        return false;
      }
      const std::size_t row = change.Row < 0 ? rows.size() - 1 : static_cast<std::size_t>(change.Row - 1);
      for (const auto& [name, value] : change.Values) {
        if (!description.HasField(name)) {
          std::fprintf(stderr, "rows.txt:%d: %s has no field %s\n", change.Line, change.Table.c_str(), name.c_str());
          return false;
        }
        description.Value(row, name) = value;
      }
    }
    samples.push_back(std::move(sample));
  }
  // Each sample also with rows of an earlier goods item, so that no finding
  // on a later item's row depends on what the earlier one's rules read.
  const std::size_t own = samples.size();
  for (std::size_t s = 0; s < own; ++s) {
    TSweepSample twin = samples[s];
    twin.Name += ".earlier";
    twin.Earlier = true;
    if (WithEarlierRows(twin)) samples.push_back(std::move(twin));
  }
  std::erase_if(samples, [&](const TSweepSample& sample) { return !isWanted(sample.Name); });
  return true;
}

// Whether a field's type and length take the typed text: a text field of
// kTypedLength characters or more ("C 250").
bool TakesTypedText(const std::string& spec) {
  const std::vector<std::string> words = Words(spec);
  std::size_t length = 0;
  return words.size() >= 2 && AnsiSameText(words[0], "C") && Number(words[1].c_str(), length) &&
         length >= kTypedLength;
}

// The variants of the sweep's samples, in a fixed order: sample by sample,
// table by table in name order, the kit's fields in the table's order, each
// text field of a table with rows typed after it, then the fields of the
// table's full layout that the kit's table lacks.
std::vector<TVariant> MakeVariants(const std::vector<TSweepSample>& samples, const std::vector<TLayoutField>& layouts) {
  std::vector<TVariant> variants;
  for (std::size_t s = 0; s < samples.size(); ++s) {
    for (const auto& [table, description] : samples[s].Tables) {
      const bool hasRows = !description.Rows().empty();
      for (const TKitTable::TField& field : description.Fields()) {
        variants.push_back({s, table, field.Name, field.Spec, TVariantKind::Removed});
        if (hasRows && TakesTypedText(field.Spec))
          variants.push_back({s, table, field.Name, field.Spec, TVariantKind::Typed});
      }
      for (const TLayoutField& field : layouts) {
        if (!KindListed(field.Kinds, samples[s].Kit.Kind) || !AnsiSameText(field.Table, table)) continue;
        const bool inKit = std::any_of(description.Fields().begin(), description.Fields().end(),
                                       [&](const TKitTable::TField& f) { return AnsiSameText(f.Name, field.Name); });
        if (!inKit) variants.push_back({s, table, field.Name, field.Spec, TVariantKind::Added});
      }
    }
  }
  return variants;
}

// A sample's documents folder: the built kit's files, its tables written from
// the sweep's descriptions.
class TWorkspace {
 public:
  bool Prepare(const TSweepSample& sample) {
    sample_ = &sample;
    const std::string kit = KitFolder(sample.Kit);
    for (const std::string& file : ListFiles(kit))
      if (!CopyFileTo(kit + file, folder_.File(file), true)) return false;
    for (const auto& [table, description] : sample.Tables)
      if (!description.WriteDbf(folder_.File(table))) return false;
    // The reference tables: the kit's, those of the tables the sample
    // widens with their added fields.
    const std::string kitHdr = KitHdrFolder();
    for (const std::string& file : ListFiles(kitHdr))
      if (!CopyFileTo(kitHdr + file, hdr_.File(file), true)) return false;
    for (const std::string& table : sample.Widened)
      if (!RestoreHdr(table)) return false;
    if (!sample.ZrvIni.empty()) {
      zrvIni_ = settings_.File("Zrv.ini");
      if (!WriteFileAtomic(zrvIni_, sample.ZrvIni)) return false;
    }
    // The kit's user folder: the user's criteria and check script.
    const std::string kitUser = ferian::testing::SampleKitDir() + "user/Parvek/";
    if (!ForceDirectories(user_.File("Parvek"))) return false;
    for (const std::string& file : ListFiles(kitUser))
      if (!CopyFileTo(kitUser + file, user_.File("Parvek/" + file), true)) return false;
    return true;
  }
  std::string File(const std::string& table) const { return folder_.File(table); }
  // The table's reference table written with the fields of layout.
  bool WriteHdr(const std::string& table, const TKitTable& layout) const {
    TKitTable structure = layout;
    structure.Rows().clear();
    return structure.WriteDbf(HdrFile(table));
  }
  // The table's reference table as the sample has it.
  bool RestoreHdr(const std::string& table) const {
    if (sample_->Widened.contains(table)) return WriteHdr(table, sample_->Tables.at(table));
    return CopyFileTo(KitHdrFolder() + HdrFileName(table), HdrFile(table), true);
  }
  // Checks the folder as it now is.
  TOutcome Check() const {
    return CheckFolder(sample_->Kit, folder_.Path(), zrvIni_, user_.Path(), hdr_.Path());
  }

 private:
  const TSweepSample* sample_ = nullptr;
  TempDir folder_;
  TempDir settings_;
  TempDir user_;
  TempDir hdr_;
  std::string zrvIni_;

  static std::string KitHdrFolder() { return ferian::testing::SampleZorvelDir() + "HDR/"; }
  // The kit's reference table of a table: its name, found without regard to case.
  static std::string HdrFileName(const std::string& table) {
    const std::string found = FindNameInFolder(KitHdrFolder(), table);
    return found.empty() ? table : found;
  }
  std::string HdrFile(const std::string& table) const { return hdr_.File(HdrFileName(table)); }
};

// Runs one variant in the sample's workspace and puts its table back.
TVariantResult RunVariant(const TSweepSample& sample, const TWorkspace& workspace, const TVariant& variant,
                          const std::set<int>& rowCodes) {
  const TKitTable& original = sample.Tables.at(variant.Table);
  const std::string path = workspace.File(variant.Table);
  if (variant.Kind == TVariantKind::Typed) {
    const auto typedAs = [&](const std::string& text) {
      TKitTable typed = original;
      for (std::size_t row = 0; row < typed.Rows().size(); ++row) typed.Value(row, variant.Field) = text;
      return typed.WriteDbf(path) ? workspace.Check() : TOutcome{};
    };
    const TOutcome notFound = typedAs(kNotFound);
    TVariantResult result = CompareTyped(notFound, typedAs(kOtherText));
    if (!original.WriteDbf(path)) result.Failed = true;
    return result;
  }
  TOutcome lacking, blank;
  if (variant.Kind == TVariantKind::Removed) {
    TKitTable without = original;
    without.DropField(variant.Field);
    if (without.WriteDbf(path)) lacking = workspace.Check();
    TKitTable blanked = original;
    for (std::size_t row = 0; row < blanked.Rows().size(); ++row) blanked.Value(row, variant.Field).clear();
    if (blanked.WriteDbf(path)) blank = workspace.Check();
  } else {
    // A field of the table's full layout is one of its reference table: both
    // checks read the reference table with it, so that the table's own field
    // is all that differs.
    TKitTable with = original;
    with.AddField(variant.Field, variant.Spec);
    if (workspace.WriteHdr(variant.Table, with)) {
      lacking = workspace.Check();
      if (with.WriteDbf(path)) blank = workspace.Check();
    }
  }
  TVariantResult result = Compare(lacking, blank, variant.Table, variant.Field, rowCodes);
  if (!original.WriteDbf(path)) result.Failed = true;
  if (variant.Kind == TVariantKind::Added && !workspace.RestoreHdr(variant.Table)) result.Failed = true;
  return result;
}

// The codes of the findings that judge a row rather than a field's value:
// the row must not be there, or a row is missing. Placed on a field the table
// lacks, they stand with the field path and value emptied.
std::set<int> RowFindingCodes() { return {kRowCodes.begin(), kRowCodes.end()}; }

struct TOptions {
  std::vector<std::string> Samples;
  std::size_t Every = 1;
  std::size_t Start = 0;
  std::optional<std::size_t> EveryExtra;  // none: as Every; 0: none of them
  bool Drawn = false;
  std::uint32_t Seed = 0;
  std::size_t Count = 0;
  std::string Table;
  std::string Field;
  unsigned Jobs = 1;
  bool List = false;
  bool Findings = false;
  std::string Exceptions = kSweepData + "exceptions.txt";
  bool RowCodesGiven = false;
  std::set<int> RowCodes;
};

const char* kUsage =
    "usage: fieldsweep [--samples NAME,...] [--every N [--every-extra M] [--start K] | --seed S --count C]\n"
    "                  [--table TABLE] [--field FIELD] [--jobs J] [--exceptions FILE] [--row-codes C,C...]\n"
    "                  [--list | --findings]\n"
    "  --samples     the kit's samples and row variants to sweep (default: all)\n"
    "  --every N     every Nth field of the sweep, from the Kth (--start, from 0); 0: none\n"
    "  --every-extra M\n"
    "                of the typed texts and the samples with an earlier item's rows, every Mth\n"
    "                instead (0: none of them)\n"
    "  --seed S --count C\n"
    "                C fields drawn with the seed S\n"
    "  --table, --field\n"
    "                only the fields of that table, only the fields of that name\n"
    "  --jobs J      J processes share the fields (default 1)\n"
    "  --exceptions  the listed exceptions (default tests/data/fieldsweep/exceptions.txt)\n"
    "  --row-codes C,C...\n"
    "                the codes of the findings that judge a row (default: the check's own list)\n"
    "  --list        print the fields drawn, check nothing\n"
    "  --findings    print the findings of each sample's own check (a row variant's too), sweep nothing\n";

bool ParseOptions(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    std::size_t number = 0;
    if (arg == "--list") {
      options.List = true;
    } else if (arg == "--findings") {
      options.Findings = true;
    } else if (!hasValue) {
      return false;
    } else if (arg == "--samples") {
      for (const std::string& name : SplitText(argv[++i], ","))
        if (!name.empty()) options.Samples.push_back(name);
    } else if (arg == "--table") {
      options.Table = argv[++i];
    } else if (arg == "--field") {
      options.Field = argv[++i];
    } else if (arg == "--exceptions") {
      options.Exceptions = argv[++i];
    } else if (arg == "--row-codes") {
      options.RowCodesGiven = true;
      for (const std::string& part : SplitText(argv[++i], ",")) {
        if (part.empty()) continue;
        std::size_t code = 0;
        if (!Number(part.c_str(), code)) return false;
        options.RowCodes.insert(static_cast<int>(code));
      }
    } else if (!Number(argv[++i], number)) {
      return false;
    } else if (arg == "--every") {
      options.Every = number;
    } else if (arg == "--every-extra") {
      options.EveryExtra = number;
    } else if (arg == "--start") {
      options.Start = number;
    } else if (arg == "--seed") {
      options.Seed = static_cast<std::uint32_t>(number);
      options.Drawn = true;
    } else if (arg == "--count") {
      options.Count = number;
      options.Drawn = true;
    } else if (arg == "--jobs" && number > 0 && number <= 64) {
      options.Jobs = static_cast<unsigned>(number);
    } else {
      return false;
    }
  }
  return !(options.Drawn && (options.Every != 1 || options.Start != 0 || options.EveryExtra));
}

// The positions of the variants drawn, in the sweep's order.
std::vector<std::size_t> Draw(const std::vector<TSweepSample>& samples, const std::vector<TVariant>& variants,
                              const TOptions& options) {
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const TVariant& v = variants[i];
    if (!options.Table.empty() && !AnsiSameText(v.Table, options.Table)) continue;
    if (!options.Field.empty() && !AnsiSameText(v.Field, options.Field)) continue;
    chosen.push_back(i);
  }
  if (options.Drawn) {
    // mt19937 gives the same numbers everywhere; the draw is a partial
    // shuffle by its numbers, then put back in the sweep's order.
    std::mt19937 random(options.Seed);
    const std::size_t count = std::min(options.Count, chosen.size());
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t j = i + static_cast<std::size_t>(random() % (chosen.size() - i));
      std::swap(chosen[i], chosen[j]);
    }
    chosen.resize(count);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
  }
  // The typed texts and the samples with an earlier item's rows are drawn
  // apart, every EveryExtra-th of them.
  const auto extra = [&](std::size_t i) {
    return variants[i].Kind == TVariantKind::Typed || samples[variants[i].Sample].Earlier;
  };
  std::vector<std::size_t> plain, further;
  for (std::size_t i : chosen) (extra(i) ? further : plain).push_back(i);
  const std::size_t everyExtra = options.EveryExtra.value_or(options.Every);
  std::vector<std::size_t> every;
  if (options.Every > 0)
    for (std::size_t i = options.Start; i < plain.size(); i += options.Every) every.push_back(plain[i]);
  if (everyExtra > 0)
    for (std::size_t i = options.Start; i < further.size(); i += everyExtra) every.push_back(further[i]);
  std::sort(every.begin(), every.end());
  return every;
}

// Runs the variants at the given positions of the list of chosen ones
// (position % jobs == job), sample by sample; a sample's base check runs
// twice first, and the two must agree, or a check would depend on the
// checks before it.
std::map<std::size_t, TVariantResult> RunShare(const std::vector<TSweepSample>& samples,
                                               const std::vector<TVariant>& variants,
                                               const std::vector<std::size_t>& chosen, const std::set<int>& rowCodes,
                                               unsigned jobs, unsigned job) {
  std::map<std::size_t, TVariantResult> results;
  std::size_t current = samples.size();
  std::unique_ptr<TWorkspace> workspace;
  TOutcome base;
  bool usable = false;
  for (std::size_t p = job; p < chosen.size(); p += jobs) {
    const TVariant& variant = variants[chosen[p]];
    if (variant.Sample != current) {
      current = variant.Sample;
      workspace = std::make_unique<TWorkspace>();
      usable = workspace->Prepare(samples[current]);
      if (usable) {
        base = workspace->Check();
        const TOutcome again = workspace->Check();
        usable = base.Checked && !base.Refused && again.Checked && base.Findings == again.Findings &&
                 base.Structure == again.Structure;
        if (!usable)
          std::fprintf(stderr, "%s: the sample's check does not run, or gives another result the second time\n",
                       samples[current].Name.c_str());
      }
    }
    if (!usable) {
      TVariantResult failed;
      failed.Failed = true;
      failed.Text = "  the sample's check did not run\n";
      results[chosen[p]] = failed;
      continue;
    }
    results[chosen[p]] = RunVariant(samples[current], *workspace, variant, rowCodes);
  }
  return results;
}

// A share's results as a child process hands them to the parent.
std::string Serialized(const std::map<std::size_t, TVariantResult>& results) {
  std::string bytes;
  for (const auto& [index, r] : results)
    bytes += std::to_string(index) + " " + std::to_string(r.Failed) + " " + std::to_string(r.Differs) + " " +
             std::to_string(r.OnField) + " " + std::to_string(r.Extra) + " " + std::to_string(r.Lost) + " " +
             std::to_string(r.Text.size()) + "\n" + r.Text;
  return bytes;
}

bool Deserialize(const std::string& bytes, std::map<std::size_t, TVariantResult>& results) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) return false;
    const std::vector<std::string> words = Words(std::string_view(bytes).substr(at, end - at));
    std::vector<std::size_t> numbers;
    for (const std::string& word : words) {
      std::size_t n = 0;
      if (!Number(word.c_str(), n)) return false;
      numbers.push_back(n);
    }
    if (numbers.size() != 7 || end + 1 + numbers[6] > bytes.size()) return false;
    TVariantResult& r = results[numbers[0]];
    r.Failed = numbers[1] != 0;
    r.Differs = numbers[2] != 0;
    r.OnField = static_cast<int>(numbers[3]);
    r.Extra = static_cast<int>(numbers[4]);
    r.Lost = static_cast<int>(numbers[5]);
    r.Text = bytes.substr(end + 1, numbers[6]);
    at = end + 1 + numbers[6];
  }
  return true;
}

// Runs the shares in child processes, each writing its results into a file.
bool RunShares(const std::vector<TSweepSample>& samples, const std::vector<TVariant>& variants,
               const std::vector<std::size_t>& chosen, const std::set<int>& rowCodes, unsigned jobs,
               std::map<std::size_t, TVariantResult>& results) {
  if (jobs <= 1) {
    results = RunShare(samples, variants, chosen, rowCodes, 1, 0);
    return true;
  }
  TempDir scratch;
  std::vector<pid_t> children;
  std::fflush(nullptr);
  for (unsigned job = 0; job < jobs; ++job) {
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      return false;
    }
    if (pid == 0) {
      bool written = false;
      {
        const std::string bytes = Serialized(RunShare(samples, variants, chosen, rowCodes, jobs, job));
        written = WriteFileAtomic(scratch.File("share" + std::to_string(job)), bytes);
      }
      std::fflush(nullptr);
      _exit(written ? 0 : 2);
    }
    children.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  for (unsigned job = 0; ok && job < jobs; ++job) {
    std::string bytes;
    ok = ReadWholeFile(scratch.File("share" + std::to_string(job)), bytes) && Deserialize(bytes, results);
  }
  if (!ok) std::fprintf(stderr, "a share of the sweep did not finish\n");
  return ok;
}

struct TSampleCount {
  std::size_t Fields = 0, Differing = 0, OnField = 0, Extra = 0, Lost = 0, Excepted = 0;
};

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<TLayoutField> layouts;
  std::vector<TRowVariant> rowVariants;
  std::vector<TException> exceptions;
  if (!ReadLayouts(kSweepData + "layouts.txt", layouts) || !ReadRowVariants(kSweepData + "rows.txt", rowVariants) ||
      !ReadExceptions(options.Exceptions, exceptions))
    return 2;
  if (!FileExists(ferian::testing::SampleZorvelDir() + "Zrv.ini")) {
    std::fprintf(stderr, "the sample kit is not built (target samplekit): %s\n", ferian::testing::SampleKitDir().c_str());
    return 2;
  }
  std::vector<TSweepSample> samples;
  if (!MakeSweepSamples(options.Samples, rowVariants, samples)) return 2;
  for (const std::string& name : options.Samples)
    if (std::none_of(samples.begin(), samples.end(), [&](const TSweepSample& s) { return s.Name == name; })) {
      std::fprintf(stderr, "no sample %s among the kit's DBF samples and the row variants\n", name.c_str());
      return 2;
    }
  if (options.Findings) {
    for (const TSweepSample& sample : samples) {
      TWorkspace workspace;
      if (!workspace.Prepare(sample)) return 2;
      const TOutcome outcome = workspace.Check();
      std::printf("%s: %s\n", sample.Name.c_str(),
                  !outcome.Checked ? "not checked" : outcome.Refused ? "no document of the kind" : "");
      for (const TStructError& e : outcome.Structure) std::printf("  %s\n", e.Text().c_str());
      for (const TFinding& f : outcome.Findings) std::printf("  %s\n", f.Text().c_str());
    }
    return 0;
  }
  const std::vector<TVariant> variants = MakeVariants(samples, layouts);
  const std::vector<std::size_t> chosen = Draw(samples, variants, options);
  if (options.List) {
    for (std::size_t i : chosen) std::printf("%s\n", variants[i].Label(samples).c_str());
    std::printf("fields: %zu\n", chosen.size());
    return 0;
  }

  const std::set<int> rowCodes = options.RowCodesGiven ? options.RowCodes : RowFindingCodes();
  std::map<std::size_t, TVariantResult> results;
  if (!RunShares(samples, variants, chosen, rowCodes, options.Jobs, results)) return 2;

  std::vector<TSampleCount> counts(samples.size());
  bool failed = false, unexcepted = false;
  std::size_t differing = 0, excepted = 0;
  for (std::size_t i : chosen) {
    const TVariant& variant = variants[i];
    TVariantResult& r = results[i];
    TSampleCount& count = counts[variant.Sample];
    ++count.Fields;
    if (r.Failed) failed = true;
    if (!r.Differs && !r.Failed) continue;
    const std::string& kind = samples[variant.Sample].Kit.Kind;
    // A typed text is a value everywhere: no exception covers it.
    const auto exception = std::find_if(exceptions.begin(), exceptions.end(), [&](const TException& e) {
      return variant.Kind != TVariantKind::Typed && KindListed(e.Kinds, kind) && AnsiSameText(e.Table, variant.Table) && AnsiSameText(e.Field, variant.Field) &&
             e.Covers(r.Text, variant.Table, variant.Field);
    });
    r.Excepted = exception != exceptions.end() && !r.Failed;
    ++differing;
    ++count.Differing;
    if (r.OnField) ++count.OnField;
    if (r.Extra) ++count.Extra;
    if (r.Lost) ++count.Lost;
    if (r.Excepted) {
      ++excepted;
      ++count.Excepted;
    } else {
      unexcepted = true;
    }
    std::printf("%s: %s\n%s", variant.Label(samples).c_str(),
                r.Failed ? "not checked" : r.Excepted ? ("differs, excepted: " + exception->Reason).c_str() : "differs",
                r.Text.c_str());
  }
  std::printf("\n");
  for (std::size_t s = 0; s < samples.size(); ++s) {
    const TSampleCount& c = counts[s];
    if (c.Fields == 0) continue;
    std::printf("%s: fields %zu, differing %zu (on the lacking field %zu, extra on another field %zu, lost %zu; "
                "excepted %zu)\n",
                samples[s].Name.c_str(), c.Fields, c.Differing, c.OnField, c.Extra, c.Lost, c.Excepted);
  }
  std::printf("fields: %zu, differing: %zu, excepted: %zu\n", chosen.size(), differing, excepted);
  return failed ? 2 : unexcepted ? 1 : 0;
}
