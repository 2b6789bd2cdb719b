#include "core/documents/xmldoc.h"

#include <algorithm>
#include <array>
#include <string.h>

#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <unordered_map>

#include "core/findings/checkdoc.h"
#include "core/zorvel/dcfkinds.h"
#include "core/text/numdates.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textview.h"
#include "core/text/textutil.h"

namespace ferian {
namespace {

constexpr std::size_t npos = std::string::npos;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Case-insensitive search of an ASCII pattern (Latin letters folded).
std::size_t FindNoCase(std::string_view text, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > text.size()) return npos;
  for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < pattern.size() && UpCaseChar(text[i + k]) == UpCaseChar(pattern[k])) ++k;
    if (k == pattern.size()) return i;
  }
  return npos;
}

// The first occurrence of pattern in text at or after from (std::string::find
// tests every occurrence of the pattern's first character, which for a tag is
// every tag of the document).
std::size_t FindText(const std::string& text, std::string_view pattern, std::size_t from = 0) {
  if (from > text.size() || pattern.empty()) return text.find(pattern, from);
  const void* at = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
  return at == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

// The value of an attribute written NAME="value" in a tag text (the value is
// looked for within 255 characters after the opening quote). The name must
// stand as a word of its own, so NAME is not found inside FILENAME.
bool TagAttribute(std::string_view tag, std::string_view name, std::string& value) {
  const std::string pattern = std::string(name) + "=\"";
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = tag.find(pattern, from);
    if (at == npos) return false;
    if (at == 0 || static_cast<unsigned char>(tag[at - 1]) <= ' ') {
      const std::string_view rest = tag.substr(at + pattern.size(), 255);
      const std::size_t quote = rest.find('"');
      value = quote == npos ? std::string() : std::string(rest.substr(0, quote));
      return true;
    }
    from = at + 1;
  }
}

// The n-th (1-based) part of a text split on '|'; empty when there is none.
std::string_view BarPart(std::string_view text, int n) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const std::size_t bar = text.find('|', start);
    if (bar == npos) return {};
    start = bar + 1;
  }
  const std::size_t end = text.find('|', start);
  return text.substr(start, end == npos ? npos : end - start);
}

constexpr std::string_view kLineBreakRef = "&#13;&#10;";

// The code point named by the text of a numeric reference between "&#" and
// ";": decimal digits, or x and hexadecimal digits (X as well: a document is
// upper-cased before it is read); below 1 when it names none.
long long ReferenceCodePoint(std::string_view number) {
  long long value = -1;
  if (!number.empty() && (number[0] == 'x' || number[0] == 'X'))
    value = HexToInt(number.substr(1));
  else if (!TryStrToInt(number, value))
    value = -1;
  return value;
}

// The Windows-1251 byte of a code point named by a reference.
char ReferencedChar(long long codePoint) {
  return codePoint < 0x80 ? static_cast<char>(codePoint)
                          : CodePointToWin1251(codePoint > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(codePoint));
}

// The numeric references of a value, read before its named entities.
// Line-break references "&#13;&#10;" as the declaration program writes them:
// a run of them (each further one may follow one or two blanks) eats the one
// character after it (the blank the writer puts there) and becomes one CR LF
// per reference; at the very end of a value, where that character is missing,
// the run is dropped. Any other reference becomes the character it names, or
// nothing when it names none; an "&#" that no ";" follows is dropped. A
// reference to "&" is left to DecodeXmlEntities, so that the "&" it names
// starts no entity of its own.
std::string DecodeCharReferences(std::string s) {
  // The text is s[0, w) followed by s[r, n): decoding only ever shrinks it.
  std::size_t w = 0, r = 0;
  const std::size_t n = s.size();
  std::string replacement;
  for (;;) {
    const std::size_t p = s.find("&#", r);
    if (p == npos) break;
    std::memmove(&s[w], &s[r], p - r);
    w += p - r;
    r = p;
    if (s.compare(r, kLineBreakRef.size(), kLineBreakRef) != 0) {
      const std::size_t semi = s.find(';', r + 2);
      if (semi == npos) {
        r += 2;
      } else {
        const long long codePoint = ReferenceCodePoint(std::string_view(s).substr(r + 2, semi - r - 2));
        if (codePoint == '&') {
          s[w++] = s[r++];
          continue;
        }
        r = semi + 1;
        if (codePoint >= 1) s[w++] = ReferencedChar(codePoint);
      }
      // A removal may join an '&' before it with a '#' after it.
      if (w > 0 && s[w - 1] == '&') s[--r] = s[--w];
      continue;
    }
    int markers = 1;
    std::size_t runEnd = r + kLineBreakRef.size();
    for (;;) {
      std::size_t next = runEnd;
      int blanks = 0;
      while (blanks < 2 && next < n && s[next] == ' ') ++next, ++blanks;
      if (s.compare(next, kLineBreakRef.size(), kLineBreakRef) != 0) break;
      runEnd = next + kLineBreakRef.size();
      ++markers;
    }
    const std::size_t after = n - runEnd;
    const bool wholeTextIsOneMarker = w == 0 && runEnd == n && markers == 1;
    const bool keep = after >= 3 || (after == 2 && s[n - 1] != ' ') || wholeTextIsOneMarker;
    replacement.clear();
    if (keep)
      for (int i = 0; i < markers; ++i) replacement += "\r\n";
    r = runEnd < n ? runEnd + 1 : runEnd;  // the character after the run goes with it
    std::memcpy(&s[w], replacement.data(), replacement.size());
    w += replacement.size();
    // A removal may join an '&' before it with a '#' after it.
    if (!keep && w > 0 && s[w - 1] == '&') s[--r] = s[--w];
  }
  std::memmove(&s[w], &s[r], n - r);
  w += n - r;
  s.resize(w);
  return s;
}

// Whether the content buf[cs, ce) nests elements deeper than the readers
// take: a start tag with kMaxBlockNesting start tags still open before it
// (its parent's content would be read one level beyond the limit). One pass
// over the tags, made before any close tag is matched: matching the close
// tags of a deep nest costs the nest's size at every level of it. Comments,
// CDATA sections and instructions are passed over and every close tag closes
// a level, so the count never exceeds the depth the reader would reach.
bool NestsTooDeep(const std::string& buf, std::size_t cs, std::size_t ce) {
  const auto find = [&](std::string_view what, std::size_t from) {
    if (from >= ce || what.size() > ce - from) return npos;
    const void* at = memmem(buf.data() + from, ce - from, what.data(), what.size());
    return at == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(at) - buf.data());
  };
  int open = 0;
  for (std::size_t pos = cs;;) {
    const std::size_t lt = find("<", pos);
    if (lt == npos || lt + 1 >= ce) return false;
    const char next = buf[lt + 1];
    if (next == '!' || next == '?') {
      std::string_view end = ">";
      if (next == '?')
        end = "?>";
      else if (buf.compare(lt, 9, "<![CDATA[") == 0)
        end = "]]>";
      else if (buf.compare(lt, 4, "<!--") == 0)
        end = "-->";
      const std::size_t at = find(end, lt + 2);
      if (at == npos) return false;
      pos = at + end.size();
      continue;
    }
    const std::size_t gt = find(">", lt + 1);
    if (gt == npos) return false;
    if (next == '/') {
      if (open > 0) --open;
    } else {
      if (open >= kMaxBlockNesting) return true;
      if (buf[gt - 1] != '/') ++open;
    }
    pos = gt + 1;
  }
}

}  // namespace

// ---- text routines ---------------------------------------------------------------

bool IsUtf8Text(std::string& text) {
  if (text.size() > 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
    return true;
  }
  return FindNoCase(text, "ENCODING=\"UTF-8\"") != npos || FindNoCase(text, "ENCODING='UTF-8'") != npos;
}

bool AllCharsInSet(std::string_view text, const TCharSet& set) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return set.Has(c); });
}

bool IsGuidText(std::string_view text) {
  std::string_view guid = text;
  const std::size_t brace = guid.find('{');
  if (brace != npos) {
    guid.remove_prefix(brace + 1);
    const std::size_t close = guid.find('}');
    if (close != npos) guid = guid.substr(0, close);
  }
  if (guid.size() != 36 || guid[8] != '-') return false;
  return std::all_of(guid.begin(), guid.end(), [](char c) { return c == '-' || IsHexDigit(c); });
}

std::string GuidFromFileName(std::string_view fileName) {
  std::string_view name = fileName;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != npos) name.remove_prefix(slash + 1);
  std::string_view guid = name;
  const std::size_t brace = name.find('{');
  if (brace != npos) {
    guid = name.substr(brace + 1);
    guid = guid.substr(0, guid.find('}'));
  } else if (name.find('.') != npos) {
    guid = name.substr(0, name.find('.'));
  }
  return IsGuidText(guid) ? std::string(guid) : std::string();
}

long long HexToInt(std::string_view text) {
  if (text.empty()) return 0;
  long long value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return 0;
    // Anything beyond the code points is no character anyway.
    value = value > (std::numeric_limits<long long>::max() >> 4) ? std::numeric_limits<long long>::max()
                                                                   : value * 16 + digit;
  }
  return value;
}

std::string DecodeXmlEntities(std::string_view text) {
  if (text.find('&') == npos) return Trim(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const std::size_t semi = text.find(';', amp + 2);
    if (semi == npos || amp + 2 > text.size()) {
      out.append(text.substr(amp));
      break;
    }
    const std::string_view entity = text.substr(amp + 1, semi - amp - 1);
    i = semi + 1;
    if (entity[0] != '#') {
      const std::string name = UpperCase(entity);
      if (name == "APOS")
        out += '\'';
      else if (name == "GT")
        out += '>';
      else if (name == "LT")
        out += '<';
      else if (name == "QUOT")
        out += '"';
      else if (name == "AMP")
        out += '&';
      continue;  // an unknown name is dropped
    }
    const long long value = ReferenceCodePoint(entity.substr(1));
    if (value < 1) {
      // A reference to nothing ends the decoding.
      out.append(text.substr(i));
      break;
    }
    out += ReferencedChar(value);
  }
  return Trim(out);
}

std::string DecodeXmlValue(std::string_view text, char fieldType) {
  std::string value(text);
  if (value.find("&#") != npos) value = DecodeCharReferences(std::move(value));
  if (value.find('&') != npos) value = DecodeXmlEntities(value);
  if (fieldType == kFieldLogical) return value == "TRUE" ? "1" : "0";
  if (fieldType == kFieldDate) {
    std::string display;
    return NormalizeDateText(value, display) ? display : std::string();
  }
  return value;
}

namespace {

// Appends DecodeXmlValue(text, fieldType) to out: a text without references
// and of a type that needs no conversion goes as it is, without a copy of its own.
void AppendXmlValue(std::string& out, std::string_view text, char fieldType) {
  if (fieldType != kFieldLogical && fieldType != kFieldDate && text.find('&') == npos)
    out.append(text);
  else
    out.append(DecodeXmlValue(text, fieldType));
}

}  // namespace

std::string CleanValueText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '\n') continue;
    if (code == '\r')
      out += ' ';
    else if (code >= 32)
      out += c;
  }
  return out;
}

std::string GetSubValue(std::string_view value, int k) {
  std::string_view v = value;
  if (v.size() >= 2 && v[0] == '\x1E' && v[1] == '\x01') v.remove_prefix(2);
  std::string_view part;
  std::size_t mark = npos;
  if (k >= 0 && k <= 255) {
    const char pattern[2] = {'\x1F', static_cast<char>(k)};
    mark = v.find(std::string_view(pattern, 2));
  }
  if (mark != npos) {
    part = v.substr(mark + 2);
    part = part.substr(0, part.find('\x1E'));
  } else if (k == 1) {
    part = v.find("\x1E\x02") != npos ? v.substr(0, v.find('\x1E')) : v;
  }
  return Trim(CleanValueText(part));
}

std::string BuildFieldPath(const TDocument& doc, std::string_view field) {
  if (AnsiUpperCase(field).rfind("MAIN\\", 0) == 0) return std::string(field);
  std::vector<const TDataBlock*> chain;
  for (const TDataBlock* b = doc.CurrentBlock(); b != nullptr && b->Parent != nullptr; b = b->Parent)
    chain.push_back(b);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    path += (*it)->Name + "\\" + IntToStr((*it)->OccurNo) + "\\";
  return path + std::string(field);
}

// ---- the XML reader ----------------------------------------------------------------

// Reads the content of elements recursively. Positions are offsets into one
// buffer; the only edit is the unwrapping of a CDATA section, which moves the
// text before it to the right inside the element's own range, so nothing
// outside that range moves.
class TXmlReader {
 public:
  TXmlReader(TDocument& doc, bool ownForm, const TDCFDocInfo* fields, std::size_t textSize)
      : doc_(doc), ownForm_(ownForm), fields_(fields), textBudget_(16 * textSize + (1u << 20)) {
    if (fields_ == nullptr) return;
    for (std::size_t i = 0; i < fields_->FieldNames.size(); ++i)
      fieldIndex_.emplace(AnsiUpperCase(fields_->FieldNames[i]), static_cast<int>(i));
  }

  // Parses the content buf[cs, ce) of the element name into a new block under
  // parent. child receives the block; createdFieldBlock tells whether its
  // field block was made for it.
  bool ParseElement(std::string& buf, std::size_t cs, std::size_t ce, TDataBlock* parent, const std::string& name,
                    const std::string& alias, int depth, TDataBlock** child = nullptr,
                    bool* createdFieldBlock = nullptr);

  // Reads the content buf[cs, ce) of the root as ParseElement does, in one
  // forward pass with a stack of the open elements, for the plain form that
  // almost every document has: start tags on one line, each element closed by
  // its own close tag, no CDATA, comments or instructions inside, no '>' in
  // the text between elements. Anything else gives false, with the document
  // half read: the caller clears it and reads the text with ParseElement.
  bool ReadPlain(const std::string& buf, std::size_t cs, std::size_t ce, const std::string& alias);

 private:
  // The field name and the value prefix that an element's tag gives.
  void NameOfTag(std::string_view tagText, std::string_view tagName, std::string& fieldName,
                 std::string& prefix) const {
    fieldName.assign(tagName);
    prefix.clear();
    if (ownForm_) {
      std::string attribute;
      if (TagAttribute(tagText, "NAME", attribute)) fieldName = attribute;
      if (TagAttribute(tagText, "PREF", attribute) && !attribute.empty()) prefix = attribute + "|";
    }
    if (fieldName.find('&') != npos) fieldName = DecodeXmlValue(fieldName, kFieldText);
    if (ownForm_ && fieldName.size() > 1 && fieldName.compare(0, 2, "G_") == 0) fieldName.erase(0, 2);
  }

  // Stores the text of a field element of the block: appended after a blank
  // when the block's structure already has the field, else as a new field.
  bool SetField(TDataBlock* block, TFieldBlock* fieldBlock, const std::string& blockName, const std::string& fieldName,
                const std::string& prefix, std::string_view text) {
    // The next occurrence of a block fills its fields in the order of the first.
    int index = fieldBlock->IndexOfAt(block->ValueCount(), fieldName);
    if (index >= 0) {
      // prefix + old value + " " + text: the text is appended in place and
      // the prefix waits (see pending_), so that a field repeated many times
      // costs the length of its texts, not their square.
      const char type = fieldBlock->FieldType(index);
      if (index >= block->ValueCount()) {
        std::string value;
        value.reserve(prefix.size() + 1 + text.size());
        value.append(prefix).push_back(' ');
        AppendXmlValue(value, text, type);
        return SetValue(block, index, std::move(value));
      }
      if (!prefix.empty()) pending_[{block, index}].push_back(prefix);
      std::string& old = block->Values[static_cast<std::size_t>(index)];
      old.push_back(' ');
      AppendXmlValue(old, text, type);
      return true;
    }
    char type = kFieldText;
    if (fields_ != nullptr) {
      const std::string composite = blockName + "." + fieldName;
      type = FieldsKnow(composite) ? FieldTypeFromFields(composite) : FieldTypeFromFields(fieldName);
    }
    index = fieldBlock->AddField(fieldName, type);
    std::string value = DecodeXmlValue(text, type);
    if (!prefix.empty()) value.insert(0, prefix);
    return SetValue(block, index, std::move(value));
  }

  // Remembered searches of one element's content: the text after the
  // position searched from does not change while the element is read.
  struct TSearch {
    std::size_t from;
    std::size_t found;
  };
  using TSearchMemo = std::unordered_map<std::string, TSearch>;

  // The first occurrence of pattern in buf[from, end).
  static std::size_t Scan(const std::string& buf, std::size_t from, std::size_t end, std::string_view pattern) {
    if (from >= end || pattern.empty() || pattern.size() > end - from) return npos;
    const void* at = memmem(buf.data() + from, end - from, pattern.data(), pattern.size());
    return at == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(at) - buf.data());
  }

  // Scan with a memo for patterns that may be missing, so that looking for
  // them again does not walk the rest of the content each time.
  static std::size_t Find(const std::string& buf, std::size_t from, std::size_t end, const std::string& pattern,
                          TSearchMemo& memo) {
    auto it = memo.find(pattern);
    if (it != memo.end() && it->second.from <= from) return npos;
    // Only a missing pattern is remembered: a found one is passed over by the
    // next search anyway.
    const std::size_t found = Scan(buf, from, end, pattern);
    if (found == npos) memo[pattern] = TSearch{from, npos};
    return found;
  }

  // The first start tag "<name>" or "<name " in buf[from, end).
  static std::size_t FindStartTag(const std::string& buf, std::size_t from, std::size_t end, const std::string& name) {
    const std::string open = "<" + name;
    for (std::size_t at = from;;) {
      const std::size_t candidate = Scan(buf, at, end, open);
      if (candidate == npos || candidate + open.size() >= end) return npos;
      const char next = buf[candidate + open.size()];
      if (next == '>' || next == ' ') return candidate;
      at = candidate + 1;
    }
  }

  char FieldTypeFromFields(std::string_view name) const {
    if (fields_ == nullptr) return kFieldText;
    const std::string upper = AnsiUpperCase(name);
    auto it = fieldIndex_.find(upper);
    if (it == fieldIndex_.end()) {
      const std::size_t dot = upper.find('.');
      if (dot != npos) it = fieldIndex_.find(upper.substr(0, dot));
    }
    if (it == fieldIndex_.end()) return kFieldText;
    const std::string& type = fields_->FieldValues[static_cast<std::size_t>(it->second)];
    if (type.empty()) return kFieldText;
    if (AnsiUpperCase(type).find(";DATE") != npos) return kFieldDate;
    // The letter as written: a lower-case letter names no type.
    const char letter = type[0];
    if (letter == kFieldDate || letter == kFieldLogical || letter == kFieldMemo || letter == kFieldNumber)
      return letter;
    return kFieldText;
  }

  bool FieldsKnow(std::string_view name) const {
    return fields_ != nullptr && fieldIndex_.count(AnsiUpperCase(name)) != 0;
  }

  // Sets value index of the block; the empty values before it count against
  // the same budget as folded text, so that a damaged document cannot make
  // every block as wide as the widest one.
  bool SetValue(TDataBlock* block, int index, std::string value) {
    const auto size = static_cast<std::size_t>(index) + 1;
    if (block->Values.size() + 1 == size) {  // the next value: as a rule
      if (textBudget_ == 0) return false;
      --textBudget_;
      block->Values.push_back(std::move(value));
      return true;
    }
    if (block->Values.size() < size) {
      const std::size_t added = size - block->Values.size();
      if (added > textBudget_) return false;
      textBudget_ -= added;
      block->Values.resize(size);
    }
    block->Values[static_cast<std::size_t>(index)] = std::move(value);
    return true;
  }

  // Puts the waiting prefixes in front of value index of the block (the
  // last one first, as each occurrence put its own in front of the rest).
  void PrefixValue(TDataBlock* block, int index) {
    const auto it = pending_.find({block, index});
    if (it == pending_.end()) return;
    std::size_t size = block->Values[static_cast<std::size_t>(index)].size();
    for (const std::string& prefix : it->second) size += prefix.size();
    std::string value;
    value.reserve(size);
    for (auto prefix = it->second.rbegin(); prefix != it->second.rend(); ++prefix) value += *prefix;
    value += block->Values[static_cast<std::size_t>(index)];
    block->Values[static_cast<std::size_t>(index)] = std::move(value);
    pending_.erase(it);
  }
  // Every value of the block takes its waiting prefixes: the block is closed.
  void PrefixValues(TDataBlock* block) {
    if (pending_.empty()) return;
    auto it = pending_.lower_bound({block, std::numeric_limits<int>::min()});
    while (it != pending_.end() && it->first.first == block) {
      const int index = it->first.second;
      ++it;
      PrefixValue(block, index);
    }
  }

  bool ShouldFlatten(const TDataBlock* element, const TDataBlock* child) const;
  bool Flatten(TDataBlock* element, TDataBlock* child, bool createdFieldBlock);

  TDocument& doc_;
  bool ownForm_;
  const TDCFDocInfo* fields_;
  std::unordered_map<std::string, int> fieldIndex_;
  // How much text folding composites may still copy: a generous multiple of
  // the document's size, which no real document comes near.
  std::size_t textBudget_ = 0;
  // The prefixes of repeated fields not yet put in front of their values, in
  // the order of the occurrences, until their block is closed.
  std::map<std::pair<TDataBlock*, int>, std::vector<std::string>> pending_;
};

bool TXmlReader::ShouldFlatten(const TDataBlock* element, const TDataBlock* child) const {
  if (fields_ == nullptr || child->FieldBlock == nullptr) return false;
  // Only a leaf composite folds: its own sub-blocks would lose their parent.
  if (doc_.DataBlocks().empty() || doc_.DataBlocks().back() != child) return false;
  const TFieldBlock& childFields = *child->FieldBlock;
  for (int i = 0; i < childFields.Count(); ++i) {
    const std::string& f = childFields.FieldName(i);
    const std::string composite = child->Name + "." + f;
    if (f == "UNKNOWN" || FieldsKnow(composite)) return true;
    if (element->FieldBlock != nullptr && element->FieldBlock->IndexOf(composite) >= 0) return true;
  }
  return false;
}

bool TXmlReader::Flatten(TDataBlock* element, TDataBlock* child, bool createdFieldBlock) {
  TFieldBlock* elementFields = element->FieldBlock;
  TFieldBlock* childFields = child->FieldBlock;
  // Folding copies every value of the child into its parent twice; composites
  // folded into composites level after level would double the text each time.
  std::size_t childText = 0;
  for (const std::string& value : child->Values) childText += value.size();
  if (2 * childText > textBudget_) return false;
  textBudget_ -= 2 * childText;
  // A child named like its parent shares its field block: only its own fields count.
  const int childFieldCount = childFields->Count();
  for (int i = 0; i < childFieldCount; ++i) {
    const std::string& f = childFields->FieldName(i);
    if (f == "UNKNOWN") continue;
    const std::string composite = child->Name + "." + f;
    int index = elementFields->IndexOf(composite);
    if (index < 0) index = elementFields->AddField(composite, FieldTypeFromFields(composite));
    std::string_view value = i < child->ValueCount() ? std::string_view(child->Values[static_cast<std::size_t>(i)])
                                                     : std::string_view();
    if (value.find('|') != npos) value = BarPart(value, 2);
    const char type = elementFields->FieldType(index);
    PrefixValue(element, index);
    std::string decoded = DecodeXmlValue(value, type);
    // The child's logical values are already "1" or "0".
    if (type == kFieldLogical && value == "1") decoded = "1";
    if (!SetValue(element, index, std::move(decoded))) return false;
  }
  std::string memo;
  for (const std::string& value : child->Values) {
    memo.append(BarPart(value, 1));
    if (value.find('|') != npos) memo.append(BarPart(value, 2));
  }
  memo = DecodeXmlValue(memo, kFieldMemo);
  int index = elementFields->IndexOf(child->Name);
  if (index < 0) {
    index = elementFields->AddField(child->Name, kFieldMemo);
    if (!SetValue(element, index, std::move(memo))) return false;
  } else if (index < element->ValueCount()) {
    // Appended in place: a composite repeated many times folds in linear time.
    PrefixValue(element, index);
    element->Values[static_cast<std::size_t>(index)].append(1, ' ').append(memo);
  } else if (!SetValue(element, index, " " + memo)) {
    return false;
  }
  doc_.RemoveLastDataBlock();
  if (createdFieldBlock) doc_.RemoveFieldBlock(childFields);
  return true;
}

bool TXmlReader::ParseElement(std::string& buf, std::size_t cs, std::size_t ce, TDataBlock* parent,
                              const std::string& name, const std::string& alias, int depth, TDataBlock** child,
                              bool* createdFieldBlock) {
  if (depth > kMaxBlockNesting || (depth == 1 && NestsTooDeep(buf, cs, ce))) return false;
  TFieldBlock* fieldBlock = doc_.FindFieldBlock(name);
  const bool created = fieldBlock == nullptr;
  if (created) fieldBlock = doc_.AddFieldBlock(name);
  // The block's values are not padded to its field count here: a value
  // missing at the end reads as an empty one, and many occurrences of a block
  // with many fields would otherwise cost their product in memory.
  TDataBlock* block = doc_.AddDataBlock(parent, name, alias);
  if (child != nullptr) *child = block;
  if (createdFieldBlock != nullptr) *createdFieldBlock = created;

  // The first CDATA section of the content is unwrapped and read like any other text.
  const std::string_view content = std::string_view(buf).substr(0, ce);
  const std::size_t cdata = content.find("<![CDATA[", cs);
  if (cdata != npos) {
    const std::size_t cdataEnd = content.find("]]>", cdata + 9);
    if (cdataEnd == npos) return false;
    std::memmove(&buf[cdata + 12], &buf[cdata + 9], cdataEnd - (cdata + 9));
    std::memmove(&buf[cs + 12], &buf[cs], cdata - cs);
    cs += 12;
  }

  TSearchMemo memo;
  std::size_t pos = cs;
  for (;;) {
    const std::size_t lt = Scan(buf, pos, ce, "<");
    if (lt == npos) {
      PrefixValues(block);
      return true;
    }
    const std::size_t gt = Scan(buf, pos, ce, ">");
    if (gt == npos) return false;

    const std::string tagText = gt > lt ? Trim(std::string_view(buf).substr(lt + 1, gt - lt - 1)) : std::string();
    const std::string tagName = tagText.substr(0, tagText.find(' '));

    // The close, skipping same-named elements nested inside. A tag that
    // ends with "/" closes itself: no close tag is looked for. Nested start
    // tags are looked for only up to the close found so far, so that every
    // element costs the length of its own text, not of the rest of the file.
    const std::string closeTag = "</" + tagName + ">";
    const bool closesItself = gt > lt && buf[gt - 1] == '/';
    std::size_t close = closesItself ? npos : Find(buf, lt, ce, closeTag, memo);
    std::size_t nestedFrom = lt;
    while (close != npos) {
      const std::size_t nested = FindStartTag(buf, nestedFrom + 1, close, tagName);
      if (nested == npos) break;
      close = Find(buf, close + 1, ce, closeTag, memo);
      nestedFrom = nested;
    }
    const bool selfClosing = close == npos;
    if (selfClosing && (gt <= pos || buf[gt - 1] != '/')) return false;

    std::string fieldName;
    std::string prefix;
    NameOfTag(tagText, tagName, fieldName, prefix);

    // The element's text: between its tags, or what its single tag holds after the name.
    std::string ownText;
    std::size_t ts = 0, te = 0;
    std::string* textBuf = &buf;
    if (!selfClosing) {
      ts = gt + 1;
      te = std::max(close, ts);
    } else {
      std::string rest = fieldName.size() < tagText.size() ? tagText.substr(fieldName.size()) : std::string();
      if (!rest.empty() && rest.back() == '/') rest.pop_back();
      ownText = Trim(rest);
      textBuf = &ownText;
      ts = 0;
      te = ownText.size();
    }
    const std::string_view text = std::string_view(*textBuf).substr(ts, te - ts);

    if (text.find('<') != npos) {
      TDataBlock* childBlock = nullptr;
      bool childFieldsCreated = false;
      if (!ParseElement(*textBuf, ts, te, block, fieldName, fieldName, depth + 1, &childBlock, &childFieldsCreated))
        return false;
      if (ShouldFlatten(block, childBlock) && !Flatten(block, childBlock, childFieldsCreated)) return false;
    } else if (!SetField(block, fieldBlock, name, fieldName, prefix, text)) {
      return false;
    }

    // Everything up to the element's end is done; text between elements is dropped.
    if (!selfClosing) {
      pos = close + closeTag.size();
    } else {
      const std::size_t end = Find(buf, pos, ce, "/>", memo);
      pos = end == npos ? gt + 1 : end + 2;
    }
  }
}

bool TXmlReader::ReadPlain(const std::string& buf, std::size_t cs, std::size_t ce, const std::string& alias) {
  struct TOpen {
    TDataBlock* block;
    TFieldBlock* fields;
    bool createdFields;
    std::string_view tagName;  // as written in the buffer
    std::string name;
  };
  std::vector<TOpen> open;
  const auto enter = [&](TDataBlock* parent, const std::string& name, const std::string& blockAlias,
                         std::string_view tagName) {
    TFieldBlock* fieldBlock = doc_.FindFieldBlock(name);
    const bool created = fieldBlock == nullptr;
    if (created) fieldBlock = doc_.AddFieldBlock(name);
    TDataBlock* block = doc_.AddDataBlock(parent, name, blockAlias, fieldBlock);
    // As many values and child names as the occurrence before held, within
    // a bound: a damaged document cannot make every block as wide as one.
    constexpr std::size_t kReserved = 64;
    if (const std::size_t values = std::min(fieldBlock->LastValueCount(), kReserved); values > 0)
      block->Values.reserve(values);
    if (const std::size_t groups = std::min(fieldBlock->LastGroupCount(), kReserved); groups > 0)
      block->ChildGroups.reserve(groups);
    open.push_back(TOpen{block, fieldBlock, created, tagName, name});
  };
  // "<name>" at buf[at]: the close tag of the element.
  const auto isCloseTag = [&](std::size_t at, std::string_view tagName) {
    const std::size_t last = at + 2 + tagName.size();
    return last < ce && buf[at + 1] == '/' && buf.compare(at + 2, tagName.size(), tagName) == 0 && buf[last] == '>';
  };
  const char* const data = buf.data();
  const auto find = [&](char c, std::size_t from, std::size_t to) {
    const void* at = from < to ? std::memchr(data + from, c, to - from) : nullptr;
    return at == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(at) - data);
  };

  enter(nullptr, "MAIN", alias, {});
  std::string fieldName, prefix;
  std::size_t pos = cs;
  for (;;) {
    const std::size_t lt = find('<', pos, ce);
    if (lt == npos) break;
    if (find('>', pos, lt) != npos || lt + 1 >= ce) return false;
    const char first = buf[lt + 1];
    if (first == '/') {
      if (open.size() < 2 || !isCloseTag(lt, open.back().tagName)) return false;
      pos = lt + 3 + open.back().tagName.size();
      TOpen closed = std::move(open.back());
      open.pop_back();
      closed.fields->NoteOccurrence(closed.block->Values.size(), closed.block->ChildGroups.size());
      PrefixValues(closed.block);
      if (ShouldFlatten(open.back().block, closed.block) &&
          !Flatten(open.back().block, closed.block, closed.createdFields))
        return false;
      continue;
    }
    if (static_cast<unsigned char>(first) <= ' ' || first == '!' || first == '?') return false;
    const std::size_t gt = find('>', lt + 1, ce);
    if (gt == npos) return false;
    std::string_view tagText(data + lt + 1, gt - lt - 1);
    for (const char c : tagText)
      if (static_cast<unsigned char>(c) < ' ' || c == '<') return false;
    while (!tagText.empty() && tagText.back() == ' ') tagText.remove_suffix(1);
    const std::string_view tagName = tagText.substr(0, tagText.find(' '));
    NameOfTag(tagText, tagName, fieldName, prefix);
    TOpen& top = open.back();

    if (buf[gt - 1] == '/') {
      // A start tag of an open element's name would be taken for a nested
      // element of that name when the open element's close is looked for.
      for (const TOpen& o : open)
        if (o.tagName == tagName) return false;
      // What the single tag holds after the name is its text.
      std::string_view rest = fieldName.size() < tagText.size() ? tagText.substr(fieldName.size()) : "";
      if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
      if (!SetField(top.block, top.fields, top.name, fieldName, prefix, Trim(rest))) return false;
      pos = gt + 1;
      continue;
    }
    const std::size_t next = find('<', gt + 1, ce);
    if (next == npos) return false;
    if (isCloseTag(next, tagName)) {
      // Text and its close tag: a field.
      if (!SetField(top.block, top.fields, top.name, fieldName, prefix,
                    std::string_view(data + gt + 1, next - gt - 1)))
        return false;
      pos = next + 3 + tagName.size();
      continue;
    }
    if (static_cast<int>(open.size()) + 1 > kMaxBlockNesting) return false;
    enter(top.block, fieldName, fieldName, tagName);
    pos = gt + 1;
  }
  if (open.size() != 1) return false;
  PrefixValues(open.back().block);
  return true;
}

// ---- TDocument: XML ---------------------------------------------------------------

bool TDocument::LoadFromXml(std::string text, const std::string& name, bool showErrors, bool ownForm) {
  fileName_ = name;
  ClearDocument();
  bool ok = false;
  try {
    // The text as the reader sees it: Windows-1251 and upper-cased, in one pass.
    if (IsUtf8Text(text)) {
      Utf8ToWin1251UpperInPlace(text);
    } else {
      static const auto upper = [] {
        std::array<char, 256> table{};
        for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = UpCaseChar(static_cast<char>(c));
        return table;
      }();
      for (char& c : text) c = upper[static_cast<unsigned char>(c)];
    }
    const std::string kind = AnsiUpperCase(kindName_);

    const TDCFDocInfo* fields = ownForm ? rt_.DocKinds.GetDocKindFields(kindName_) : nullptr;
    std::size_t start = npos, end = npos;
    std::string rootName = "MAIN";
    if (ownForm) {
      start = FindText(text, "<VORN" + kind + " ");
      end = FindText(text, "</VORN" + kind + ">");
    } else {
      std::size_t from = 0;
      if (!kind.empty()) {
        start = FindText(text, "<" + kind);
        rootName = kind;
      } else {
        if (text.find("<?") != npos) {
          const std::size_t declEnd = text.find('>');
          from = declEnd == npos ? text.size() : declEnd + 1;
        }
        start = text.find('<', from);
        if (start != npos) {
          const std::size_t nameEnd = text.find_first_of("\r >", start + 1);
          rootName = text.substr(start + 1, nameEnd == npos ? npos : nameEnd - start - 1);
        }
      }
      end = start == npos ? npos : FindText(text, "</" + rootName + ">", from);
    }

    if (start != npos && end != npos && start < end) {
      const std::size_t tagEnd = std::string_view(text).substr(0, end).find('>', start);
      if (tagEnd != npos) {
        if (ownForm) {
          std::string user;
          const std::string_view startTag = std::string_view(text).substr(start, tagEnd - start);
          const std::size_t at = startTag.find("USER=\"");
          if (at != npos) {
            const std::string_view rest = startTag.substr(at + 6, 255);
            const std::size_t quote = rest.find('"');
            if (quote != npos) user = std::string(rest.substr(0, quote));
          }
          userName_ = user;
        }
        const std::string alias = ownForm ? "MAIN" : rootName;
        ok = TXmlReader(*this, ownForm, fields, text.size()).ReadPlain(text, tagEnd + 1, end, alias);
        if (!ok) {
          ClearDocument();
          TXmlReader reader(*this, ownForm, fields, text.size());
          ok = reader.ParseElement(text, tagEnd + 1, end, nullptr, "MAIN", alias, 1);
        }
        if (ok) current_ = Root();
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok && showErrors) ShowError("Ошибка чтения документа "_w + kindName_ + "(xml) " + name);
  xml_ = ok;
  return ok;
}

// ---- TDocument: blocks and values ------------------------------------------------------

const std::string& TDocument::UpperBlockName(std::string_view name) {
  if (const auto known = upperNames_.find(name); known != upperNames_.end()) return known->second;
  // A bound on the names kept: a reader of arbitrary paths cannot grow it without end.
  constexpr std::size_t kKeptNames = 1024;
  if (upperNames_.size() >= kKeptNames) upperNames_.clear();
  return upperNames_.emplace(std::string(name), AnsiUpperCase(name)).first->second;
}

TDataBlock* TDocument::FindBlock(const TDataBlock* parent, std::string_view name, int n) {
  const auto& groups = parent != nullptr ? parent->ChildGroups : rootGroups_;
  TDataBlock* found = nullptr;
  const int at = FindGroup(parent, UpperBlockName(name));
  if (at >= 0) {
    const auto& group = groups[static_cast<std::size_t>(at)].second;
    if (n >= 1 && static_cast<std::size_t>(n) <= group.size()) found = group[static_cast<std::size_t>(n) - 1];
  }
  lastFound_ = found;
  return found;
}

void TDocument::SelectBlock(const TDataBlock* parent, std::string_view name, int n) {
  if (TDataBlock* block = FindBlock(parent, name, n)) current_ = block;
}

int TDocument::GetBlockCount(std::string_view name) {
  const TDataBlock* parent = name == "MAIN" ? nullptr : current_;
  const auto& groups = parent != nullptr ? parent->ChildGroups : rootGroups_;
  const int at = FindGroup(parent, UpperBlockName(name));
  return at >= 0 ? static_cast<int>(groups[static_cast<std::size_t>(at)].second.size()) : 0;
}

void TDocument::GetChildBlockNames(const TDataBlock* parent, std::vector<std::string>& names) const {
  const auto& groups = parent != nullptr ? parent->ChildGroups : rootGroups_;
  for (const auto& group : groups)
    if (std::find(names.begin(), names.end(), group.first) == names.end()) names.push_back(group.first);
}

char TDocument::GetBlockFieldType(std::string_view field) const {
  for (const TDataBlock* b = current_; b != nullptr; b = b == current_ ? b->Parent : nullptr) {
    if (b->FieldBlock == nullptr) continue;
    const int index = b->FieldBlock->IndexOf(field);
    if (index >= 0) return b->FieldBlock->FieldType(index);
  }
  return '\0';
}

namespace {

// Restores the current block when a reading that moved it is done.
class TKeepCurrent {
 public:
  explicit TKeepCurrent(TDocument& doc) : doc_(doc), saved_(doc.CurrentBlock()) {}
  ~TKeepCurrent() { doc_.SetCurrentBlock(saved_); }
  TKeepCurrent(const TKeepCurrent&) = delete;
  TKeepCurrent& operator=(const TKeepCurrent&) = delete;

 private:
  TDocument& doc_;
  TDataBlock* saved_;
};

// Phrases that send the reader to a supplement ("см. дополнение"), in the order they are tried.
const char* const kSupplementPhrases[] = {
    "СМ.ДОП"_w, "СМ.ОБО"_w, "СМ. ДОП"_w, "СМ. ОБО"_w, "СМОТРИ ДОП"_w, "СМОТРИ ОБО"_w,
};

// Cuts the first supplement phrase found, with the rest of its word.
void CutSupplementPhrase(std::string& value) {
  // Every phrase begins with "С": a value without that letter in either case holds none.
  if (value.find_first_of("Сс"_w) == std::string::npos) return;
  const std::string upper = AnsiUpperCase(value);
  for (const char* phrase : kSupplementPhrases) {
    const std::size_t at = upper.find(phrase);
    if (at == npos) continue;
    std::size_t end = at + std::strlen(phrase);
    while (end < upper.size() && std::strchr("\r ,.;", upper[end]) == nullptr) ++end;
    value = upper.substr(0, at) + upper.substr(end);
    return;
  }
}

}  // namespace

void TDocument::NoteFieldRead(std::string_view field) const {
  // The crash report names the last field read from the document under check.
  TCheckState& state = rt_.CheckState;
  if (state.CurrentDoc == nullptr || state.CurrentDoc->Model == nullptr) return;
  if (state.CurrentDoc->Model.get() != this && state.CurrentDoc->Model->KindName() != kindName_) return;
  // Its room kept from one read to the next; a field read again is already there.
  if (state.LastField != field) state.LastField.assign(field);
}

std::string TDocument::GetValueByPath(std::string_view path, bool clean) {
  std::string room;
  const std::string_view value = GetValueViewByPath(path, clean, room);
  if (value.data() == room.data() && value.size() == room.size()) return room;
  return std::string(value);
}

TDataBlock* TDocument::BlockOfPath(std::string_view path, std::string_view& field) {
  // Each block part selects a child of the block before it; the walk is a
  // loop, so a long path read from a file cannot exhaust the stack.
  TDataBlock* current = current_;
  std::string_view rest = path;
  for (std::size_t backslash = rest.find('\\'); backslash != npos; backslash = rest.find('\\')) {
    std::string_view blockName = rest.substr(0, backslash);
    int n = 1;
    const std::size_t eq = blockName.find('=');
    if (eq != npos) {
      n = static_cast<int>(StrToIntDef(blockName.substr(eq + 1), 1));
      blockName = blockName.substr(0, eq);
    }
    if (blockName.empty() || current == nullptr) return nullptr;
    current = AnsiSameText(blockName, "MAIN") ? Root() : FindBlock(current, blockName, n);
    if (current == nullptr) return nullptr;
    rest = rest.substr(backslash + 1);
  }
  field = rest;
  return current;
}

std::string_view TDocument::GetValueViewByPath(std::string_view path, bool clean, std::string& room) {
  if (path.find('\\') == npos) return GetFieldValueView(path, clean, room);
  std::string_view field;
  TDataBlock* block = BlockOfPath(path, field);
  if (block == nullptr) return {};
  TKeepCurrent keep(*this);
  current_ = block;
  return GetFieldValueView(field, clean, room);
}

bool TDocument::HasFieldAtPath(std::string_view path) {
  std::string_view field;
  const TDataBlock* block = BlockOfPath(path, field);
  // As GetFieldValue reads it: the block's own field, else its parent's.
  const auto has = [field](const TDataBlock* b) {
    return b != nullptr && b->FieldBlock != nullptr && b->FieldBlock->IndexOf(field) >= 0;
  };
  return has(block) || (block != nullptr && has(block->Parent));
}

std::string_view TDocument::GetFieldValueView(std::string_view field, bool clean, std::string& room) {
  // A value of the block itself that holds no control character, no
  // non-breaking space and no "С" (where the supplement phrases begin) reads
  // as its trimmed self; the registration-number parts are formed apart.
  const TFieldBlock* fields = current_ != nullptr ? current_->FieldBlock : nullptr;
  const int index = fields != nullptr ? fields->IndexOf(field) : -1;
  if (index >= 0 && index < current_->ValueCount()) {
    const std::string& value = current_->Values[static_cast<std::size_t>(index)];
    const std::string_view trimmed = TrimmedView(value);
    bool plain = !value.empty() && !AnsiSameText(field, "7_1.DATE") && !AnsiSameText(field, "7_1.POST") &&
                 !AnsiSameText(field, "7_1.NUM");
    for (std::size_t i = 0; plain && i < trimmed.size(); ++i) {
      const auto c = static_cast<unsigned char>(trimmed[i]);
      plain = c >= 32 && c != 0xA0 && c != 0xD1 && c != 0xF1;
    }
    if (plain) {
      NoteFieldRead(field);
      return trimmed;
    }
  }
  room = GetFieldValue(field, clean);
  return room;
}

namespace {

// What a value read by a field path needs beyond trimming, found in one look
// along the trimmed value: control characters (cleaned away), a letter that
// may begin a supplement phrase, a no-break space (read as a blank).
struct TValueMarks {
  bool Control = false;
  bool SupplementLetter = false;
  bool NoBreakSpace = false;
};

// The marks of each byte, gathered without a branch per character.
constexpr unsigned char kMarkControl = 1, kMarkLetter = 2, kMarkNoBreak = 4;
constexpr std::array<unsigned char, 256> kValueMarks = [] {
  std::array<unsigned char, 256> marks{};
  for (int c = 0; c < 32; ++c) marks[static_cast<std::size_t>(c)] = kMarkControl;
  marks[0xA0] = kMarkNoBreak;
  marks[0xD1] = kMarkLetter;  // "С"
  marks[0xF1] = kMarkLetter;  // "с"
  return marks;
}();

TValueMarks MarksOf(std::string_view value) {
  unsigned char found = 0;
  for (const char c : value) found |= kValueMarks[static_cast<unsigned char>(c)];
  TValueMarks marks;
  marks.Control = (found & kMarkControl) != 0;
  marks.SupplementLetter = (found & kMarkLetter) != 0;
  marks.NoBreakSpace = (found & kMarkNoBreak) != 0;
  return marks;
}

}  // namespace

std::string TDocument::GetFieldValue(std::string_view path, bool clean) {
  // The field's name is compared without regard to case, never upper-cased
  // into a new string: values are read by path many times per goods item.
  const std::string_view field = path;
  std::string result;
  const TFieldBlock* fields = current_ != nullptr ? current_->FieldBlock : nullptr;
  int index = fields != nullptr ? fields->IndexOfAsked(field) : -1;
  // A field that only the parent block has is read there, by the position
  // found in the parent's structure.
  std::optional<TKeepCurrent> keep;
  if (index < 0 && current_ != nullptr && current_->Parent != nullptr) {
    const TFieldBlock* parentFields = current_->Parent->FieldBlock;
    index = parentFields != nullptr ? parentFields->IndexOfAsked(field) : -1;
    if (index < 0) return result;  // the one result returned everywhere: no move at the return
    keep.emplace(*this);
    current_ = current_->Parent;
    fields = parentFields;
  }
  // Most values hold nothing to clean, cut or replace: one look along the
  // trimmed value tells, and the value is then copied once.
  TValueMarks marks{true, true, true};
  if (index >= 0) {
    if (index < current_->ValueCount()) {
      const std::string& value = current_->Values[static_cast<std::size_t>(index)];
      if (!value.empty()) {
        const std::string_view trimmed = TrimmedView(value);
        marks = MarksOf(trimmed);
        if (clean && marks.Control) {
          result = CleanValueText(value);
          const std::string_view cleaned = TrimmedView(result);
          if (cleaned.size() != result.size()) result.assign(cleaned);
        } else {
          // Cleaning removes only control characters, and trimming removes
          // those at the ends: a value without them inside is its trimmed copy.
          result.append(trimmed);
        }
      } else if (const std::size_t dot = field.find('.'); dot != npos && !xml_) {
        // X.Y of a binary document lives inside the composite value of X.
        // The composite is taken as stored: trimming would cut its leading part marks.
        const std::string_view whole = field.substr(0, dot);
        const int wholeIndex = fields->IndexOf(whole);
        const int k = index - wholeIndex;
        if (wholeIndex >= 0 && wholeIndex < current_->ValueCount())
          result = GetSubValue(current_->Values[static_cast<std::size_t>(wholeIndex)], k);
        else
          result = GetSubValue(GetValueByPath(whole, false), k);
      }
    }
  }

  if (marks.SupplementLetter) CutSupplementPhrase(result);

  // Only the fields 7_1.* of a declaration take parts of its registration number.
  if (field.size() >= 7 && field[0] == '7') {
    const bool regDate = AnsiSameText(field, "7_1.DATE");
    if (regDate || AnsiSameText(field, "7_1.POST") || AnsiSameText(field, "7_1.NUM")) {
      const std::string regNum = kindName_ == "GTD" ? GetGtdRegNum() : std::string();
      if (!regNum.empty()) {
        if (regDate) {
          const std::vector<std::string> parts = SplitText(regNum, "/");
          if (parts.size() == 3) result = parts[1];
        } else if (AnsiSameText(field, "7_1.POST")) {
          if (regNum.size() >= 9 && regNum[8] == '/') result = regNum.substr(0, 8);
        } else if (regNum.size() >= 16 && regNum[15] == '/') {
          result = Copy(regNum, 17, 7);
        }
      }
      // A five-character date of the 1990s lost a digit of its year.
      if (regDate && result.size() == 5) {
        const char last = result.back();
        if (last == '0')
          result += '0';
        else if (IsDigitChar(last))
          result.insert(result.size() - 1, 1, '9');
      }
      marks.NoBreakSpace = true;
    }
  }

  if (marks.NoBreakSpace) std::replace(result.begin(), result.end(), '\xA0', ' ');
  NoteFieldRead(path);
  return result;
}

std::string TDocument::GetGtdRegNum() {
  if (kindName_ != "GTD" || Root() == nullptr) return {};
  TKeepCurrent keep(*this);
  current_ = Root();
  return GetValueByPath("RegNum", true);
}

std::string TDocument::GetDocNumber() {
  std::string number;
  if (!keyField_.empty() && Root() != nullptr) {
    TKeepCurrent keep(*this);
    current_ = Root();
    number = GetValueByPath(keyField_, true);
  }
  if (!number.empty()) return number;
  std::string name = fileName_;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != npos) name.erase(0, slash + 1);
  const std::size_t at = AnsiUpperCase(name).find("." + AnsiUpperCase(kindName_));
  if (at == npos) return {};
  return ReplaceText(Trim(name.substr(0, at)), "_", "/");
}

double TDocument::SumFieldOverBlocks(std::string_view block, std::string_view field) {
  TDataBlock* occurrence = FindBlock(current_, block, 1);
  if (occurrence == nullptr) return 0;
  TKeepCurrent keep(*this);
  double sum = 0;
  for (; occurrence != nullptr; occurrence = occurrence->Next) {
    current_ = occurrence;
    sum += TextToNumber(GetValueByPath(field, true));
  }
  return sum;
}

}  // namespace ferian
