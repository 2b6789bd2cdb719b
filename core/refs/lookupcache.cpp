#include "core/refs/lookupcache.h"

#include "core/refs/lookupid.h"
#include "core/text/text.h"

namespace ferian {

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

TLookupKey::TLookupKey(std::string_view baseName, const std::vector<std::string>& fields,
                       const std::vector<std::string>& values, std::string_view validityDate) {
  const std::size_t n = std::min(fields.size(), values.size());
  parts_.push_back(AnsiUpperCase(baseName));
  for (std::size_t i = 0; i < n; ++i) parts_.push_back(AnsiUpperCase(fields[i]));
  for (std::size_t i = 0; i < n; ++i) parts_.push_back(AnsiUpperCase(values[i]));
  parts_.push_back(AnsiUpperCase(validityDate));
}

std::string TLookupKey::StateText() const {
  std::string text;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (i) text += '|';
    text += parts_[i];
  }
  return text + "|";
}

std::string TLookupKey::Text(std::string_view column) const {
  return StateText() + AnsiUpperCase(column) + "|";
}

void AppendLookupIdPart(std::string& id, std::string_view part) {
  char digits[24];
  std::size_t n = 0, size = part.size();
  do {
    digits[n++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  while (n != 0) id += digits[--n];
  id += ':';
  const std::size_t from = id.size();
  id += part;
  // Below 0x80 only the small Latin letters change case: those are folded
  // here, the rest through the code page's table.
  char* const text = id.data() + from;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z')
      text[i] = static_cast<char>(c - ('a' - 'A'));
    else if (c >= 0x80)
      text[i] = UpCaseChar(text[i]);
  }
}

void AppendLookupIdColumn(std::string& id, std::string_view column) {
  id += '#';
  AppendLookupIdPart(id, column);
}

std::string TLookupKey::StateId() const {
  std::string id;
  for (const std::string& part : parts_) AppendLookupIdPart(id, part);
  return id;
}

std::string TLookupKey::ValueId(std::string_view column) const {
  std::string id = StateId();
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
