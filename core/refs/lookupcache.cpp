#include "core/refs/lookupcache.h"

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

namespace {

void AppendPart(std::string& id, std::string_view part) {
  id += IntToStr(static_cast<long long>(part.size()));
  id += ':';
  id += part;
}

}  // namespace

std::string TLookupKey::StateId() const {
  std::string id;
  for (const std::string& part : parts_) AppendPart(id, part);
  return id;
}

std::string TLookupKey::ValueId(std::string_view column) const {
  std::string id = StateId();
  id += '#';
  AppendPart(id, AnsiUpperCase(column));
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
