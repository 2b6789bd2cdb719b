/*
 * Parses a table description into settings, fields and rows, lets a test alter them, and turns
 * them back into text for the DBF builder. Rows hold their values by position in the field list,
 * so an edit that adds or drops a field also changes every row. Cell text stays escaped
 * throughout, which lets it go back to the builder unchanged.
 */
#include "tests/support/kit_table.h"

#include <gtest/gtest.h>

#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"

namespace ferian::testing {

namespace {

// Carriage returns count as blanks, so a description with CRLF line ends parses like one with LF.
std::string Trimmed(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r')) --last;
  return std::string(text.substr(first, last - first));
}

// The values of a row line, split at each bar that is not escaped; escapes stay as written.
std::vector<std::string> SplitRow(std::string_view values) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A backslash takes the next character with it, so an escaped bar does not split: A\|B | 5
    // gives the two values A\|B and 5.
    if (values[i] == '\\' && i + 1 < values.size()) {
      current += values[i];
      current += values[++i];
    } else if (values[i] == '|') {
      parts.push_back(Trimmed(current));
      current.clear();
    } else {
      current += values[i];
    }
  }
  // The last value has no bar after it; an empty row line still yields one empty value.
  parts.push_back(Trimmed(current));
  return parts;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

TKitTable::TKitTable(std::string_view description) {
  std::size_t at = 0;
  while (at < description.size()) {
    std::size_t end = description.find('\n', at);
    if (end == std::string_view::npos) end = description.size();
    const std::string line = Trimmed(description.substr(at, end - at));
    at = end + 1;
    if (StartsWith(line, "field ")) {
      const std::string rest = Trimmed(std::string_view(line).substr(6));
      const std::size_t blank = rest.find(' ');
      fields_.push_back({rest.substr(0, blank), blank == std::string::npos ? "" : Trimmed(rest.substr(blank))});
    } else if (StartsWith(line, "row ") || StartsWith(line, "deleted ")) {
      const bool deleted = StartsWith(line, "deleted ");
      std::vector<std::string> values = SplitRow(std::string_view(line).substr(deleted ? 8 : 4));
      // Pads a short row with empty values and cuts a long one. The count is of the fields read so
      // far, so field lines must come before the rows.
      values.resize(fields_.size());
      rows_.push_back(std::move(values));
      deleted_.push_back(deleted);
    } else {
      settings_.push_back(line);
    }
  }
}

TKitTable TKitTable::FromFile(const std::string& path) {
  std::string text;
  // The expectation does not stop the test: after a failed read, the table is still built from
  // whatever text holds.
  EXPECT_TRUE(ReadWholeFile(path, text)) << path;
  return TKitTable(text);
}

bool TKitTable::HasField(std::string_view name) const {
  for (const TField& field : fields_)
    if (field.Name == name) return true;
  return false;
}

std::size_t TKitTable::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].Name == name) return i;
  // The failure is recorded without stopping, and index 0 lets the caller go on with the first
  // field.
  ADD_FAILURE() << "no field " << name;
  return 0;
}

std::string& TKitTable::Value(std::size_t row, std::string_view field) {
  return rows_.at(row).at(FieldIndex(field));
}

void TKitTable::SetField(std::string_view name, std::string spec) { fields_[FieldIndex(name)].Spec = std::move(spec); }

void TKitTable::DropField(std::string_view name) {
  const std::size_t index = FieldIndex(name);
  fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(index));
  // Each row loses the same position, or later values would slide under the wrong field.
  for (auto& row : rows_) row.erase(row.begin() + static_cast<std::ptrdiff_t>(index));
}

void TKitTable::AddField(std::string name, std::string spec) {
  fields_.push_back({std::move(name), std::move(spec)});
  for (auto& row : rows_) row.resize(fields_.size());
}

std::string TKitTable::Text() const {
  std::string text;
  // Settings come out first, then fields, then rows, even if the description mixed them.
  for (const std::string& line : settings_) text += line + "\n";
  for (const TField& field : fields_) text += "field " + field.Name + " " + field.Spec + "\n";
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    // Rows added through Rows() are live rows.
    text += r < deleted_.size() && deleted_[r] ? "deleted " : "row ";
    for (std::size_t i = 0; i < rows_[r].size(); ++i) {
      if (i > 0) text += " | ";
      text += rows_[r][i];
    }
    text += "\n";
  }
  return text;
}

bool TKitTable::WriteDbf(const std::string& path) const {
  std::string bytes, error;
  // The builder's own message goes into the failure, and nothing is written to path when the build
  // fails.
  if (!BuildDbfFromText(Text(), bytes, error)) {
    ADD_FAILURE() << path << ": " << error;
    return false;
  }
  if (!WriteFileAtomic(path, bytes)) {
    ADD_FAILURE() << "cannot write " << path;
    return false;
  }
  return true;
}

}  // namespace ferian::testing
