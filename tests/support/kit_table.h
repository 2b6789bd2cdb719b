// A table description of the kit builder (core/dbf/dbfkit.h) held as fields
// and rows, so that a test can make a faulty copy of a kit table: a value
// changed, a field dropped or retyped, rows added or removed, and the table
// built again by the same builder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian::testing {

class TKitTable {
 public:
  struct TField {
    std::string Name;
    std::string Spec;  // type, length and decimals as written ("N 16 3")
  };

  // Reads a description (UTF-8); settings and comments are kept as they are.
  // A wrong description fails the running test.
  explicit TKitTable(std::string_view description);
  // The description file of the source folder.
  static TKitTable FromFile(const std::string& path);

  std::size_t FieldIndex(std::string_view name) const;  // fails the test when missing
  bool HasField(std::string_view name) const;
  const std::vector<TField>& Fields() const { return fields_; }
  std::vector<std::vector<std::string>>& Rows() { return rows_; }
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

  // The value of a field in a row (rows count from 0).
  std::string& Value(std::size_t row, std::string_view field);
  void SetField(std::string_view name, std::string spec);
  void DropField(std::string_view name);
  // Appends a field, blank in every row.
  void AddField(std::string name, std::string spec);

  // The description again, rows escaped as the builder reads them.
  std::string Text() const;
  // Builds the table and writes it as path; false fails the running test.
  bool WriteDbf(const std::string& path) const;

 private:
  std::vector<std::string> settings_;
  std::vector<TField> fields_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<bool> deleted_;
};

}  // namespace ferian::testing
