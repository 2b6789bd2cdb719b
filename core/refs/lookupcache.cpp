/*
 * Builds the identity texts that name cached answers, keeps the answers under them, and turns
 * check findings into compact text and back. A key's constructor appends its parts through
 * AppendLookupIdPart, ValueId adds a column to the result, and such texts are what the cache's Add
 * and Find take. StateText walks the same text back for the log, so the writer and the reader must
 * agree on the length-prefixed form.
 */
#include "core/refs/lookupcache.h"

#include "core/refs/lookupid.h"
#include "core/text/text.h"

namespace ferian {

// Texts go in unescaped, so only findings without "|" or "]" in them read back the same. The
// fourth part depends on HasLevel, not on Level, so a level of 0 can be written too.
std::string FormatRefFindings(const TRefFindings& findings) {
  std::string text;
  for (const TRefFinding& f : findings) {
    text += '[';
    text += IntToStr(f.Code);
    text += '|';
    text += f.Text;
    text += '|';
    text += f.Field;
    if (f.HasLevel) {
      text += '|';
      text += IntToStr(f.Level);
    }
    text += ']';
  }
  return text;
}

// "[5|A1|KOD|2]" gives Code 5, Text A1, Field KOD and Level 2. Parts left out keep their defaults,
// and an item without its "]" ends the reading.
TRefFindings ParseRefFindings(std::string_view text) {
  TRefFindings findings;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('[', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) break;
    const auto parts = SplitText(text.substr(open + 1, close - open - 1), "|");
    pos = close + 1;
    TRefFinding f;
    f.Code = static_cast<int>(StrToIntDef(Trim(parts[0]), 0));
    if (parts.size() > 1) f.Text = parts[1];
    if (parts.size() > 2) f.Field = parts[2];
    if (parts.size() > 3) {
      f.HasLevel = true;
      f.Level = static_cast<int>(StrToIntDef(Trim(parts[3]), 0));
    }
    findings.push_back(std::move(f));
  }
  return findings;
}

// Base "cn", field "kod", value "a1" and an empty date give "2:CN3:KOD2:A10:", which StateText
// shows as "CN|KOD|A1||". Fields without a value, or values without a field, are left out.
TLookupKey::TLookupKey(std::string_view baseName, const std::vector<std::string>& fields,
                       const std::vector<std::string>& values, std::string_view validityDate) {
  const std::size_t n = std::min(fields.size(), values.size());
  AppendLookupIdPart(stateId_, baseName);
  for (std::size_t i = 0; i < n; ++i) AppendLookupIdPart(stateId_, fields[i]);
  for (std::size_t i = 0; i < n; ++i) AppendLookupIdPart(stateId_, values[i]);
  AppendLookupIdPart(stateId_, validityDate);
}

TLookupKey TLookupKey::FromStateId(std::string_view stateId) {
  TLookupKey key;
  key.stateId_.assign(stateId);
  return key;
}

std::string TLookupKey::StateText() const {
  // The parts read back from the identity (each is its length, ":" and the
  // part), each followed by "|"; a key of no parts is "|".
  if (stateId_.empty()) return "|";
  std::string text;
  std::size_t at = 0;
  while (at < stateId_.size()) {
    std::size_t size = 0;
    while (at < stateId_.size() && stateId_[at] != ':')
      size = size * 10 + static_cast<std::size_t>(stateId_[at++] - '0');
    // Both limits keep the reading inside the text when an identity is cut short.
    at = std::min(at + 1, stateId_.size());
    size = std::min(size, stateId_.size() - at);
    text.append(stateId_, at, size);
    text += '|';
    at += size;
  }
  return text;
}

std::string TLookupKey::Text(std::string_view column) const {
  return StateText() + AnsiUpperCase(column) + "|";
}

void AppendLookupIdPart(std::string& id, std::string_view part) {
  // The length's digits and ":" formed backwards, then the part, in one
  // growth of the identity.
  char head[24];
  std::size_t at = sizeof head, size = part.size();
  head[--at] = ':';
  // The loop runs at least once, so an empty part still gives "0:".
  do {
    head[--at] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  // The part must not be a view into id, because the resize can move that text.
  const std::size_t from = id.size();
  id.resize(from + (sizeof head - at) + part.size());
  char* out = id.data() + from;
  for (std::size_t i = at; i < sizeof head; ++i) *out++ = head[i];
  // Below 0x80 only the small Latin letters change case: those are folded
  // here, the rest through the code page's table.
  for (const char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
      *out++ = static_cast<char>(c - ('a' - 'A'));
    else if (c >= 0x80)
      *out++ = UpCaseChar(ch);
    else
      *out++ = ch;
  }
}

void AppendLookupIdColumn(std::string& id, std::string_view column) {
  // The "#" stands where a further part would have a digit, so a value identity cannot equal a
  // state identity.
  id += '#';
  AppendLookupIdPart(id, column);
}

std::string TLookupKey::ValueId(std::string_view column) const {
  std::string id = stateId_;
  AppendLookupIdColumn(id, column);
  return id;
}

void TLookupCache::Add(const std::string& id, TLookupEntry entry) {
  entries_.try_emplace(id, std::move(entry));
}

const TLookupEntry* TLookupCache::Find(const std::string& id) const {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace ferian
