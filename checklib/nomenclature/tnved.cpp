#include "checklib/nomenclature/tnved.h"

#include <algorithm>
#include <array>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/nomenclature/state.h"
#include "checklib/nomenclature/zipfile.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/files/fileio.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/textview.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

const std::string kFrom = "С"_w;    // "from" of a period
const std::string kUntil = "ПО"_w;  // "until" of a period

// The trimmed text after the first occurrence of the word; empty when none.
std::string TextAfter(std::string_view text, std::string_view word) {
  const std::size_t at = text.find(word);
  return at == std::string_view::npos ? std::string() : Trim(text.substr(at + word.size()));
}

bool DateOnOrBefore(std::string_view a, std::string_view b) {
  return CompareDateTexts(a, b, TDateOrder::LessOrEqual);
}

// The year of a display date replaced: the four digits behind its first six characters.
std::string WithYear(const std::string& date, int year) { return date.substr(0, 6) + IntToStr(year); }

int YearOf(const std::string& displayDate) { return static_cast<int>(StrToIntDef(displayDate.substr(6), 0)); }

// The upper-case text holds "С", a blank and a digit, and after that " ПО ",
// and a digit: the mask "*С [0-9]* ПО [0-9]*", matched in one pass.
bool HasSeasonForm(std::string_view up) {
  const std::string from = kFrom + " ";
  const std::string until = " " + kUntil + " ";
  std::size_t at = 0;
  for (;;) {
    at = up.find(from, at);
    if (at == std::string_view::npos) return false;
    if (at + 2 < up.size() && IsDigitChar(up[at + 2])) break;
    ++at;
  }
  for (std::size_t u = up.find(until, at + 3); u != std::string_view::npos; u = up.find(until, u + 1))
    if (u + 4 < up.size() && IsDigitChar(up[u + 4])) return true;
  return false;
}

}  // namespace

int CheckValidityPeriod(std::string_view date, std::string_view text, std::string& period) {
  period.clear();
  if (!IsValidDateText(date)) return 0;
  int result = 0;
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '<') {
    const std::size_t close = rest.find('>');
    const std::string part = Trim(close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1));
    rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    const std::string up = AnsiUpperCase(part);
    if (up.find(kUntil) != std::string::npos) {
      period = TextAfter(up, kUntil);
      if (!DateOnOrBefore(date, period)) result = 24;
    }
    if (result == 0 && StartsStr(kFrom, up)) {
      std::string from = up.substr(kFrom.size());
      const std::size_t until = from.find(kUntil);
      if (until != std::string::npos) from.resize(until);
      period = Trim(from);
      if (!DateOnOrBefore(period, date)) result = 25;
    }
    if (result != 0) return result;
  }

  // a season within every year: "С <digit>... ПО <digit>...", so a text
  // without a digit has none (upper-casing leaves digits alone)
  if (std::none_of(rest.begin(), rest.end(), [](char c) { return IsDigitChar(c); })) return 0;
  const std::string up = AnsiUpperCase(rest);
  if (!HasSeasonForm(up)) return 0;
  std::string season = Trim(up);
  if (!StartsStr(kFrom, season)) {
    const std::string marker = " " + kFrom + " ";
    for (;;) {
      const std::size_t at = season.find(marker);
      if (at == std::string::npos) break;
      season = season.substr(at + 1);
      if (season.size() > 2 && IsDigitChar(season[2])) break;
    }
  }
  const std::size_t until = season.find(kUntil);
  const std::string startPhrase = Trim(season.substr(kFrom.size(), until == std::string::npos ? std::string::npos
                                                                                          : until - kFrom.size()));
  const std::string endPhrase = until == std::string::npos ? std::string() : Trim(season.substr(until + kUntil.size()));
  TDateTime reference = 0;
  TryDateTextToDate(date, reference);
  std::string start = MonthPhraseToDate(startPhrase, reference);
  std::string end = MonthPhraseToDate(endPhrase, reference);
  period = season;
  const bool startValid = IsValidDateText(start);
  const bool endValid = IsValidDateText(end);
  if (!startValid && !endValid) return 0;
  if (startValid && endValid && CompareDateTexts(start, end, TDateOrder::GreaterOrEqual)) {
    // a season across the new year
    if (DateTextToYmd(date) != DateTextToYmd(start) && DateOnOrBefore(date, start))
      start = WithYear(start, YearOf(start) - 1);
    else
      end = WithYear(end, YearOf(end) + 1);
  }
  return DateInRange(start, end, date) ? 0 : 43;
}

void SelectDatedAlternative(std::string_view date, std::string_view text, std::string& chosen) {
  chosen = std::string(text);
  if (!text.empty() && text[0] == '[') {
    const std::size_t close1 = text.find(']');
    if (close1 != std::string_view::npos) {
      const std::string header1 = AnsiUpperCase(Trim(text.substr(1, close1 - 1)));
      const std::string_view rest = text.substr(close1 + 1);
      const std::size_t open2 = rest.find('[');
      const std::size_t close2 = open2 == std::string_view::npos ? open2 : rest.find(']', open2);
      if (close2 != std::string_view::npos) {
        const std::string header2 = AnsiUpperCase(Trim(rest.substr(open2 + 1, close2 - open2 - 1)));
        const std::string first = Trim(rest.substr(0, open2));
        const std::string second = Trim(rest.substr(close2 + 1));
        if (!first.empty() && !second.empty()) {
          const bool fromUntil = header1.find(kFrom) != std::string::npos && header2.find(kUntil) != std::string::npos;
          const bool untilFrom = header1.find(kUntil) != std::string::npos && header2.find(kFrom) != std::string::npos;
          if (fromUntil) {
            const std::string fromDate = TextAfter(header1, kFrom);
            const std::string untilDate = TextAfter(header2, kUntil);
            if (IsValidDateText(fromDate) && DateOnOrBefore(fromDate, date))
              chosen = first;
            else if (IsValidDateText(untilDate) && DateOnOrBefore(date, untilDate))
              chosen = second;
          } else if (untilFrom) {
            const std::string fromDate = TextAfter(header2, kFrom);
            const std::string untilDate = TextAfter(header1, kUntil);
            if (IsValidDateText(fromDate) && DateOnOrBefore(fromDate, date))
              chosen = second;
            else if (IsValidDateText(untilDate) && DateOnOrBefore(date, untilDate))
              chosen = first;
          }
        }
      }
    }
  }
  if (!chosen.empty() && chosen.back() == '/') chosen.pop_back();
}

// ---- the nomenclature image -----------------------------------------------------

namespace {

constexpr std::size_t kHeaderSize = 23;
constexpr std::size_t kNodeSize = 14;
constexpr int kSections = 21;
constexpr int kLevels = 300;
constexpr int kMaxCandidates = 10;

std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
         static_cast<unsigned char>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

struct TNomNode {
  std::uint8_t Level = 0;
  std::uint16_t Next = 0;
  std::uint16_t Child = 0;
  std::uint8_t Chapter = 0;
  std::uint8_t Heading = 0;
  std::uint32_t Position = 0;
  std::uint8_t Unit1 = 0;
  std::uint8_t Byte13 = 0;
};

// A view of the image that checks every read against its size.
class TNomenclature {
 public:
  explicit TNomenclature(std::string_view image) : image_(image) {
    if (image_.size() < kHeaderSize || image_.substr(0, 5) != kNomenclatureSignature) return;
    nodes_ = ReadU32(image_, 7);
    texts_ = ReadU32(image_, 11);
    notes_ = ReadU32(image_, 15);
    units_ = ReadU32(image_, 19);
    // the node table ends where the next table (or the image) begins
    std::size_t end = image_.size();
    for (std::size_t table : {texts_, notes_, units_})
      if (table > nodes_ && table < end) end = table;
    if (nodes_ < kHeaderSize || nodes_ > image_.size()) return;
    nodeCount_ = static_cast<int>(std::min<std::size_t>((end - nodes_) / kNodeSize, 65536));
  }

  bool Valid() const { return nodeCount_ >= kSections; }
  int NodeCount() const { return nodeCount_; }

  bool ReadNomenclatureNode(int n, TNomNode& node) const {
    if (n < 0 || n >= nodeCount_) return false;
    const std::size_t at = nodes_ + kNodeSize * static_cast<std::size_t>(n);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(image_[at + i]); };
    node.Level = byte(0);
    node.Next = static_cast<std::uint16_t>(byte(2) | byte(3) << 8);
    node.Child = static_cast<std::uint16_t>(byte(4) | byte(5) << 8);
    node.Chapter = byte(6);
    node.Heading = byte(7);
    node.Position = ReadU32(image_, at + 8);
    node.Unit1 = byte(12);
    node.Byte13 = byte(13);
    return true;
  }

  // Whether ReadNodeText reads the node's text, without reading it.
  bool NodeTextReadable(int n) const {
    std::size_t record = 0;
    if (!TableEntry(texts_, n, record) || record > image_.size() || image_.size() - record < 15) return false;
    const auto length = static_cast<std::uint8_t>(image_[record + 14]);
    return length >= 254 || length <= image_.size() - (record + 15);
  }

  bool ReadNodeText(int n, std::string& text) const {
    text.clear();
    std::size_t record = 0;
    if (!TableEntry(texts_, n, record) || record > image_.size() || image_.size() - record < 15) return false;
    const std::size_t start = record + 15;
    const auto length = static_cast<std::uint8_t>(image_[record + 14]);
    std::size_t size = length;
    if (length >= 254) {
      // a long text ends before a byte 255 at its positions 254 to 999, else it has 1000 bytes
      size = 1000;
      for (std::size_t i = 254; i < 1000 && start + i < image_.size(); ++i)
        if (static_cast<unsigned char>(image_[start + i]) == 255) {
          size = i;
          break;
        }
      size = std::min(size, image_.size() - start);
    } else if (size > image_.size() - start) {
      return false;
    }
    text = OemToAnsiText(image_.substr(start, size));
    return true;
  }

  bool ReadNodeNote(int n, std::string& note) const {
    note.clear();
    std::size_t record = 0;
    if (!TableEntry(notes_, n, record)) return false;
    if (record == 0) return true;
    if (record >= image_.size()) return false;
    const auto length = static_cast<std::uint8_t>(image_[record]);
    if (length > image_.size() - record - 1) return false;
    note = OemToAnsiText(image_.substr(record + 1, length));
    return true;
  }

  bool ReadUnitRecord(int u, std::string& code, std::string& name) const {
    code.clear();
    name.clear();
    if (u < 1) return true;
    const std::size_t at = static_cast<std::size_t>(units_) + 1 + 18 * static_cast<std::size_t>(u - 1);
    if (units_ < kHeaderSize || at > image_.size() || image_.size() - at < 18) return false;
    const auto codeLength = std::min<std::size_t>(static_cast<std::uint8_t>(image_[at]), 3);
    const auto nameLength = std::min<std::size_t>(static_cast<std::uint8_t>(image_[at + 4]), 13);
    code = OemToAnsiText(image_.substr(at + 1, codeLength));
    name = OemToAnsiText(image_.substr(at + 5, nameLength));
    return true;
  }

  // The additional units of a leaf: the first by byte 12, the second by
  // byte 13 when it is 1 to 47.
  bool ReadLeafExtras(const TNomNode& node, std::array<std::string, 4>& units) const {
    for (auto& unit : units) unit.clear();
    if (!ReadUnitRecord(node.Unit1, units[0], units[1])) return false;
    if (node.Byte13 >= 1 && node.Byte13 <= 47 && !ReadUnitRecord(node.Byte13, units[2], units[3])) return false;
    return true;
  }

 private:
  bool TableEntry(std::size_t table, int n, std::size_t& value) const {
    const std::size_t at = table + 4 * static_cast<std::size_t>(n);
    if (table < kHeaderSize || n < 0 || at > image_.size() || image_.size() - at < 4) return false;
    value = ReadU32(image_, at);
    return true;
  }

  std::string_view image_;
  std::size_t nodes_ = 0, texts_ = 0, notes_ = 0, units_ = 0;
  int nodeCount_ = 0;
};

}  // namespace

bool NomenclatureImageFromFile(std::string_view fileBytes, std::string& image) {
  image.clear();
  if (fileBytes.empty()) return false;
  std::string candidate;
  if (fileBytes.substr(0, 5) == kNomenclatureSignature) {
    candidate = std::string(fileBytes);
  } else {
    std::string archive(fileBytes);
    for (char& c : archive) c = static_cast<char>(static_cast<unsigned char>(c) ^ kNomenclatureKey);
    try {
      TZipFile zip;
      zip.LoadFromString(archive);
      if (zip.Count() < 1) return false;
      zip.GetData(0, candidate);
    } catch (const EZipError&) {
      return false;
    }
    if (candidate.substr(0, 5) != kNomenclatureSignature) return false;
  }
  if (!TNomenclature(candidate).Valid()) return false;
  image = std::move(candidate);
  return true;
}

int LoadNomenclatureImage(TRuntime& rt) {
  TNomenclatureRunState& state = NomenclatureRunState(rt);
  std::string& image = state.NomenclatureImage;
  if (!image.empty()) return 0;
  std::string& name = state.NomenclaturePathRoom;
  name.assign(kNomenclatureFile);
  std::string bytes;
  if (!FindReferenceFile(rt, name) || !ReadWholeFile(name, bytes) || bytes.empty()) return 18;
  if (!NomenclatureImageFromFile(bytes, image)) return 18;
  return 0;
}

std::string BuildDescriptionPath(std::string_view path, std::string_view date, TPathMode mode) {
  std::vector<std::string> parts;
  for (const std::string& part : SplitText(path, "|"))
    if (!part.empty()) parts.push_back(part);
  std::string description;
  if (parts.size() < 2) {
    SelectDatedAlternative(date, path, description);
  } else {
    static const TCharSet wordDelims(" \"!%(),-./:;?[\\]");
    for (std::size_t i = 1; i < parts.size(); ++i) {
      std::string chosen;
      SelectDatedAlternative(date, parts[i], chosen);
      if (chosen.empty()) continue;
      if (mode == TPathMode::Reduced && CountWords(chosen, wordDelims) > 2) {
        const std::string word1 = GetWordAt(1, chosen, wordDelims, TWordDelims::Strip);
        const std::string word2 = GetWordAt(2, chosen, wordDelims, TWordDelims::Strip);
        if (ContainsWholeWord(word1, description) || ContainsWholeWord(word2, description)) {
          description = ", " + chosen;
          continue;
        }
      }
      description += ", " + chosen;
    }
    description.erase(0, std::min<std::size_t>(2, description.size()));
  }
  if (!description.empty() && description.back() == '|') description.pop_back();
  return description;
}

// ---- the commodity-code check ----------------------------------------------------

namespace {

// What the walk of the nomenclature found for a code.
struct TCodeWalk {
  std::string Path;           // texts of the chapter and the nodes on the way, each followed by "|"
  int Found = -1;             // the leaf taken
  std::string FoundText;
  bool FoundValid = false;    // the leaf taken is valid on the date (its period check gave 0)
  bool WantPath = true;       // the path is gathered (only a description needs it)
  bool Exists = false;        // a node of that code exists
  int Declarable = 0;         // digits at which a group of that code may be declared
  std::vector<int> Candidates;  // leaves of the code not valid on the date
};

// The position as a number written without trailing zeros (empty for 0).
std::string PositionText(std::uint32_t position) {
  if (position == 0) return {};
  while (position % 10 == 0) position /= 10;
  return IntToStr(position);
}

// Walks the descendants of a chapter in code order; false for a broken image.
bool WalkChapter(const TNomenclature& nom, const TNomNode& chapter, int heading, std::uint32_t rest,
                 int requiredDigits, std::string_view date, TCodeWalk& walk) {
  // The next node of each level, read up to the deepest level set so far:
  // a level first set clears the levels above it that no node set (they
  // read as none), so that only the levels the walk reaches are cleared.
  std::array<std::uint16_t, kLevels> levelStack;
  std::size_t levelsSet = 0;
  const std::string restText = walk.WantPath ? IntToStr(rest) : std::string();
  int current = chapter.Child;
  int visits = 0;
  std::string text;
  while (current != 0) {
    if (++visits > nom.NodeCount()) break;  // a cycle in the links
    TNomNode node;
    if (!nom.ReadNomenclatureNode(current, node)) return false;
    // The text is read only where it is used (the path, a leaf of the code);
    // every other node's text is only found readable.
    const bool wantText =
        node.Heading == heading && (walk.WantPath || (node.Position == rest && node.Child == 0));
    if (wantText ? !nom.ReadNodeText(current, text) : !nom.NodeTextReadable(current)) return false;
    if (node.Heading > heading) break;
    if (node.Heading == heading) {
      if (walk.WantPath) {
        const std::string positionText = PositionText(node.Position);
        if (positionText.empty() || StartsStr(positionText, restText)) walk.Path += text + "|";
      }
      if (node.Position == rest) {
        walk.Exists = true;
        if (node.Child != 0) {
          const int digits = node.Byte13 >= '1' && node.Byte13 <= '9' ? node.Byte13 - '0' : 0;
          if (digits > 0 && digits >= requiredDigits && node.Position != 0) walk.Declarable = digits;
        } else {
          std::string period;
          if (CheckValidityPeriod(date, text, period) == 0) {
            walk.Found = current;
            walk.FoundText = text;
            walk.FoundValid = true;
            return true;
          }
          if (static_cast<int>(walk.Candidates.size()) < kMaxCandidates) walk.Candidates.push_back(current);
        }
      }
    }
    if (node.Level >= levelsSet) {
      std::fill(levelStack.begin() + static_cast<std::ptrdiff_t>(levelsSet),
                levelStack.begin() + static_cast<std::ptrdiff_t>(node.Level), std::uint16_t{0});
      levelsSet = static_cast<std::size_t>(node.Level) + 1;
    }
    levelStack[node.Level] = node.Next;
    if (node.Child != 0) {
      current = node.Child;
    } else if (node.Next != 0) {
      current = node.Next;
    } else {
      current = 0;
      for (int level = node.Level; level >= 1; --level)
        if (levelStack[static_cast<std::size_t>(level)] != 0) {
          current = levelStack[static_cast<std::size_t>(level)];
          break;
        }
    }
  }
  return true;
}

// Finds the code's chapter among the sections' children and walks it; false
// for a broken image.
bool WalkNomenclature(const TNomenclature& nom, int chapterNo, int heading, std::uint32_t rest, int requiredDigits,
                      std::string_view date, TCodeWalk& walk) {
  std::string text;
  for (int section = 0; section < kSections; ++section) {
    TNomNode sectionNode;
    if (!nom.ReadNomenclatureNode(section, sectionNode)) return false;
    int child = sectionNode.Child;
    for (int visits = 0; child != 0 && visits < nom.NodeCount(); ++visits) {
      TNomNode chapter;
      if (!nom.ReadNomenclatureNode(child, chapter)) return false;
      if (chapter.Chapter == chapterNo) {
        if (walk.WantPath ? !nom.ReadNodeText(child, text) : !nom.NodeTextReadable(child)) return false;
        if (walk.WantPath) walk.Path += text + "|";
        if (!WalkChapter(nom, chapter, heading, rest, requiredDigits, date, walk)) return false;
        if (walk.Found < 0 && !walk.Candidates.empty() && walk.Declarable == 0) {
          walk.Found = walk.Candidates.back();
          if (!nom.ReadNodeText(walk.Found, walk.FoundText)) return false;
        }
        if (requiredDigits == 2) {
          walk.Exists = true;
          if (walk.Declarable == 0) walk.Declarable = 2;
        }
        return true;
      }
      child = chapter.Next;
    }
  }
  return true;
}

// The value of a text of up to nine digits.
std::uint32_t DigitsValue(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// The box's value and the box findings go to (a field the table lacks reads
// blank), or a literal code itself and no box.
void BoxOrValue(TRuntime& rt, const TRefKey& box, std::string& value, std::string& reportBox) {
  if (box.IsBox()) {
    value = RefKeyValue(rt, box);
    reportBox = Trim(box.Text);
  } else {
    value = box.Text;
    reportBox.clear();
  }
}

void AddNoMergeBox(TRuntime& rt, std::string_view box) {
  const std::string_view list = rt.NoMergeBoxes;
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    // The item is the box upper-cased: of its length and found at the
    // start of the upper-cased box (no upper-cased copy made).
    const std::string_view item =
        TrimmedView(list.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (item.size() == box.size() && FindUpperCased(box, item) == 0) return;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  rt.NoMergeBoxes += (rt.NoMergeBoxes.empty() ? "" : ",") + AnsiUpperCase(box);
}

// The check of the code read of the box (reportBox, empty for none), the
// box already marked.
int LookupCodeOf(TRuntime& rt, std::string code, std::string_view reportBox, std::string_view date,
                 const TCommodityFields* goods, int requiredDigits, bool report, TMergeFinding merge) {
  int result = 0;
  const int length = static_cast<int>(code.size());
  int chapterNo = 0, heading = 0;
  std::uint32_t rest = 0;
  if (code.empty()) {
    code = "0000000000";
    result = 19;
  } else if (length > 10) {
    code.resize(10);
    result = 20;
  } else if (length < requiredDigits) {
    if (requiredDigits == 10) {
      result = 20;
    } else {
      rt.CheckState.ObjectText = IntToStr(requiredDigits);
      result = 58;
    }
    code.append(static_cast<std::size_t>(requiredDigits - length), '0');
  } else {
    if (length == 10) requiredDigits = 10;
    code.append(static_cast<std::size_t>(10 - length), '0');
    // The chapter (2 digits), the heading (2) and the rest (6), each read
    // as its digits where they are; the first character that is no digit
    // tells which of them is not.
    const std::string_view digits(code);
    std::size_t digitsEnd = 0;
    while (digitsEnd < digits.size() && digits[digitsEnd] >= '0' && digits[digitsEnd] <= '9') ++digitsEnd;
    if (digitsEnd < 2) {
      code = "0000000000";
      result = 21;
    } else if (digitsEnd < 4) {
      code.replace(2, std::string::npos, 8, '0');
      result = 21;
    } else if (digitsEnd < digits.size()) {
      code.replace(4, std::string::npos, 6, '0');
      result = 21;
    } else {
      chapterNo = static_cast<int>(DigitsValue(digits.substr(0, 2)));
      heading = static_cast<int>(DigitsValue(digits.substr(2, 2)));
      rest = DigitsValue(digits.substr(4));
    }
  }

  // The path is read only for a description or a name of the goods item.
  const bool wantPath = goods && (goods->Name || goods->Description);
  TCodeWalk walk;
  walk.WantPath = wantPath;
  std::string note;
  std::array<std::string, 4> units;
  std::string& image = NomenclatureRunState(rt).NomenclatureImage;
  if (result == 0 && image.empty()) result = LoadNomenclatureImage(rt);
  if (result == 0) {
    const TNomenclature nom(image);
    TNomNode found;
    bool readable = WalkNomenclature(nom, chapterNo, heading, rest, requiredDigits, date, walk);
    if (readable && walk.Found >= 0)
      readable = nom.ReadNomenclatureNode(walk.Found, found) && nom.ReadNodeNote(walk.Found, note) &&
                 nom.ReadLeafExtras(found, units);
    if (!readable) {
      // a broken image counts as a missing one; the next check reads the file again
      image.clear();
      walk = TCodeWalk{};
      walk.WantPath = wantPath;
      note.clear();
      result = 18;
    } else if (walk.Found < 0) {
      if (!walk.Exists) {
        result = 22;
      } else if (walk.Declarable == 0) {
        result = 23;
      } else if (requiredDigits == 0) {
        result = 0;
      } else {
        int digits = walk.Declarable;
        if (length % 2 != 0) {
          digits = std::max(digits, length + 1);
          if (digits % 2 != 0) ++digits;
          rt.CheckState.ObjectText =
              IntToStr(length) + "-ти значным. Классифицируйте код до "_w + IntToStr(digits) + " знаков"_w;
          result = 84;
        } else if (length < digits) {
          if (digits % 2 != 0) ++digits;
          rt.CheckState.ObjectText = IntToStr(digits);
          result = 58;
        } else {
          result = requiredDigits >= digits ? 0 : 23;
        }
      }
    }
  }

  if (walk.Found >= 0 && goods && goods->Name && Trim(note).empty())
    note = BuildDescriptionPath(walk.Path, date, TPathMode::Reduced);
  if (goods) {
    if (goods->Code) *goods->Code = code;
    for (std::string* field : {goods->Name, goods->Description})
      if (field) field->clear();
    if (goods->Units)
      for (int i = 0; i < 4; ++i) goods->Units[i].clear();
  }
  if (walk.Found >= 0) {
    std::string period;
    // The walk took a leaf valid on the date: its period check gave 0 then.
    result = walk.FoundValid ? 0 : CheckValidityPeriod(date, walk.FoundText, period);
    if (result == 24 || result == 25) rt.CheckState.DateText = period;
    if (result == 43) rt.CheckState.ObjectText = period;
    if (goods) {
      if (goods->Name) *goods->Name = Trim(note);
      if (goods->Description) *goods->Description = BuildDescriptionPath(walk.Path, date, TPathMode::Full);
      if (goods->Units)
        for (int i = 0; i < 4; ++i) goods->Units[i] = units[static_cast<std::size_t>(i)];
    }
  }

  if (result != 0 && report && !reportBox.empty())
    AddError(rt, reportBox, result, {}, nullptr, 0, {}, merge == TMergeFinding::Never);
  return result;
}

}  // namespace

int LookupCommodityCode(TRuntime& rt, const TRefKey& box, std::string_view date, const TCommodityFields* goods,
                        int requiredDigits, bool report, TMergeFinding merge) {
  std::string code, reportBox;
  BoxOrValue(rt, box, code, reportBox);
  if (!reportBox.empty()) AddNoMergeBox(rt, reportBox);
  return LookupCodeOf(rt, std::move(code), reportBox, date, goods, requiredDigits, report, merge);
}

bool CheckTnvedCode(TRuntime& rt, const TRefKey& box, std::string_view date, TGtdTovar* goods, int requiredDigits,
                    bool report, TMergeFinding merge) {
  if (!goods) return LookupCommodityCode(rt, box, date, nullptr, requiredDigits, report, merge) == 0;
  const TCommodityFields fields{&goods->TnvedCode, &goods->TnvedName, &goods->TnvedText, goods->TnvedUnits};
  return LookupCommodityCode(rt, box, date, &fields, requiredDigits, report, merge) == 0;
}

}  // namespace ferian
