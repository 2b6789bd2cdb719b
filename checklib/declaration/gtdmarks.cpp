/*
 * Reads the length-prefixed records of the marker file into the run state's Marks, one line per
 * goods item, and answers lookups by searching those lines for backslash-framed keys.
 * LoadCheckGtdMarks has to run first, because GetCheckGtdMark sees only that list and returns "-1"
 * while it is empty. Answers given during the run go to a second list of the same state, Answers,
 * as semicolon-joined texts that RememberAnswer appends and GetRememberedAnswer finds by prefix.
 */
#include "checklib/declaration/gtdmarks.h"

#include <fstream>

#include "checklib/declaration/state.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The text of a record ends at its first zero byte.
std::string RecordText(std::string_view bytes) {
  const std::size_t zero = bytes.find('\0');
  return std::string(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

// The references whose conformity answer comes from "\@MEMSOOTV".
bool IsConformityReference(std::string_view base) {
  // The comparison is exact, so the caller has to pass the name already in upper case.
  return base == "TECHREGM" || base == "TSREGULM" || base == "SAFE_M" || base == "SOOTV_M";
}

std::string NameBase(std::string_view name) {
  // The cut is at the first dot: "A.B.DBF" gives "A".
  const std::size_t dot = name.find('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace

void LoadCheckGtdMarks(TRuntime& rt, std::string_view docKey) {
  rt.WriteLog("Старт "_w + LogNowText(rt));
  std::vector<std::string>& marks = DeclarationRunState(rt).Marks;
  // Emptied before anything can fail, so a missing file or a foreign key leaves no answers of an
  // earlier document behind.
  marks.clear();
  std::string path;
  if (!rt.DocBaseDir.empty()) {
    const std::string name = FindNameInFolder(rt.DocBaseDir, kCheckGtdMarksFile);
    if (!name.empty()) path = IncludeTrailingPathDelimiter(rt.DocBaseDir) + name;
  }
  std::string bytes;
  if (!path.empty() && ReadWholeFile(path, bytes)) {
    std::size_t at = 0;
    bool first = true;
    bool keyMatches = false;
    while (at < bytes.size()) {
      // Without the unsigned cast, lengths from 128 to 255 could turn negative where char is
      // signed.
      const std::size_t length = static_cast<unsigned char>(bytes[at]);
      // Since at is below the size here, the subtraction cannot wrap. With 10 bytes, at 7 and
      // length 3, only 2 bytes remain and reading stops.
      if (length > bytes.size() - at - 1) {
        rt.WriteLog(path + ": запись за концом файла, чтение ответов прекращено"_w);
        break;
      }
      const std::string text = RecordText(std::string_view(bytes).substr(at + 1, length));
      // Advances by the recorded length, not by the size of text, which may have been cut at a
      // zero byte.
      at += 1 + length;
      if (first) {
        first = false;
        keyMatches = text == docKey;
        if (!keyMatches) break;
        continue;
      }
      // An empty record is kept too; dropping it would shift the goods numbers of the lines after
      // it.
      marks.push_back(text);
    }
  }
  rt.WriteLog("Стоп "_w + LogNowText(rt));
}

std::string GetCheckGtdMark(TRuntime& rt, int goodsIndex, int occurrence, std::string_view name) {
  const std::vector<std::string>& marks = DeclarationRunState(rt).Marks;
  if (marks.empty() || goodsIndex < 1 || static_cast<std::size_t>(goodsIndex) > marks.size()) return "-1";

  const std::string base = NameBase(name);
  // The backslash and "=" frame the name so that it cannot match inside a longer one. For base ABC
  // the first question looks for "\ABC=", the second for "\2ABC=".
  const std::string goodsKey =
      AnsiUpperCase("\\" + (occurrence > 1 ? IntToStr(occurrence) + base : base) + "=");
  const std::string goodsLine = AnsiUpperCase(marks[goodsIndex - 1]);
  const std::size_t hit = goodsLine.find(goodsKey);
  if (hit != std::string::npos) {
    const std::size_t after = hit + goodsKey.size();
    if (after >= goodsLine.size()) return "-1";
    // The character code less 48 gives the digit: "3" is 51, so 3. An underscore is 95, gives 47
    // and counts as no answer. A hit in the goods line ends the search either way.
    const std::string mark = IntToStr(static_cast<unsigned char>(goodsLine[after]) - 48);
    return mark == "47" ? "-1" : mark;
  }

  // Only when the item's own line lacks the key do the marks of the first line count. They hold
  // for every goods item and every occurrence, as the key carries no number.
  const std::string upperBase = AnsiUpperCase(base);
  const std::string firstLine = AnsiUpperCase(marks.front());
  const std::string declKey = "\\!" + upperBase + "=";
  const std::size_t declHit = firstLine.find(declKey);
  if (declHit != std::string::npos) {
    // The text is taken from the line as recorded, its case kept.
    const std::string& original = marks.front();
    // An offset found in the upper-cased copy is applied to the original line, which relies on
    // upper-casing keeping the length.
    const std::size_t after = declHit + declKey.size();
    if (after < original.size() && original[after] == '+') return "1";
    if (after < original.size() && original[after] == '-') return "65535";
    std::string rest = Trim(original.substr(std::min(after, original.size())));
    const std::size_t slash = rest.find('\\');
    if (slash != std::string::npos) rest = Trim(rest.substr(0, slash));
    return rest;
  }
  if (IsConformityReference(upperBase)) {
    static const std::string kMemKey = "\\@MEMSOOTV=";
    const std::size_t memHit = firstLine.find(kMemKey);
    if (memHit != std::string::npos) {
      // Anything but "+" gives "2", the end of the line included.
      const std::size_t after = memHit + kMemKey.size();
      return after < firstLine.size() && firstLine[after] == '+' ? "1" : "2";
    }
  }
  return "-1";
}

void RememberAnswer(TRuntime& rt, std::string_view reference, int goodsNo, std::string_view answer) {
  std::vector<std::string>& answers = DeclarationRunState(rt).Answers;
  std::string entry = std::string(reference) + ";" + IntToStr(goodsNo) + ";" + std::string(answer);
  for (const std::string& known : answers)
    if (known == entry) return;
  // Only an identical entry is dropped. Another answer for the same reference and goods number is
  // appended behind the earlier one, and the lookup takes the first match.
  answers.push_back(std::move(entry));
}

int GetRememberedAnswer(TRuntime& rt, std::string_view reference, int goodsNo) {
  if (DeclarationRunState(rt).Answers.empty()) return 0;
  // The closing semicolon keeps goods number 1 from matching an entry of number 12.
  const std::string prefix = std::string(reference) + ";" + IntToStr(goodsNo) + ";";
  for (const std::string& entry : DeclarationRunState(rt).Answers) {
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    // The stored answer is a list of row numbers (",3,5"): the first whole
    // number in it is the answer.
    for (const std::string& item : SplitText(std::string_view(entry).substr(prefix.size()), ",")) {
      const std::string number = Trim(item);
      if (number.empty()) continue;
      return static_cast<int>(RoundValue(TRoundMode::HalfUp, 0, TextToFloat(number)));
    }
    // The first matching entry decides, even when it holds no number.
    return 0;
  }
  return 0;
}

}  // namespace ferian
