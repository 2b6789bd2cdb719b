// TDBFBase: the tables of one document of the declaration program: a main
// table with one record per document and sub-tables whose records belong to a
// main record through the key fields (for declarations G071+G072+G073). Each
// main record is linked to the first record of every sub-table that carries
// its key, from the set's .idx file when it matches the tables, else by key.
// One document is extracted from a set that holds several.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbf/dbf.h"

namespace ferian {

class TRuntime;

inline constexpr const char* kDefaultKeyFields = "G071+G072+G073";

class TDBFBase {
 public:
  explicit TDBFBase(TRuntime& rt);
  ~TDBFBase();
  TDBFBase(const TDBFBase&) = delete;
  TDBFBase& operator=(const TDBFBase&) = delete;

  // Opens the tables (main table first) and links their records. keyFields
  // empty: G071+G072+G073; linkIndexFile empty: the first file with ".idx".
  // The .idx file is only read, never written. On failure the set is empty.
  bool OpenTables(bool showErrors, const std::vector<std::string>& fileNames,
                  std::string_view groupField, std::string_view keyFields = kDefaultKeyFields,
                  std::string_view linkIndexFile = {});
  void CloseTables();
  // Why the last OpenTables failed: the failing table's fault
  // (TDBFFile::OpenFaultText); empty when it did not fail.
  const std::string& OpenFault() const { return openFault_; }
  // Writes every table; false at the first that cannot be written.
  bool SaveTables();
  int GetTotalRecords() const;
  // By file name without folder, ASCII letters without regard to case.
  TDBFFile* FindTable(std::string_view fileName) const;
  void SetFieldEverywhere(std::string_view field, std::string_view value);
  std::unique_ptr<TDBFBase> CloneBaseStructure() const;
  // Every record of every table whose key equals the value.
  std::unique_ptr<TDBFBase> ExtractByKey(std::string_view keyFields, std::string_view keyValue);
  // Main record n (1-based) and the run of records linked to it in each sub-table.
  std::unique_ptr<TDBFBase> ExtractMainRecord(int n, std::string_view keyFields);

  TDBFFile* MainTable() const { return tables_.empty() ? nullptr : tables_.front().get(); }
  const std::vector<std::unique_ptr<TDBFFile>>& Tables() const { return tables_; }
  const std::string& LinkIndexFile() const { return linkIndexFile_; }
  int MainRecordCount() const { return mainRecords_; }
  int SubTableCount() const { return subTables_; }
  const TRecordLinks& RecordLinks() const { return links_; }
  // Whether the links came whole from the .idx file.
  bool LinksFromIndex() const { return linksFromIndex_; }

 private:
  bool LoadLinkIndex();

  TRuntime& rt_;
  std::vector<std::unique_ptr<TDBFFile>> tables_;
  std::string linkIndexFile_;
  int mainRecords_ = 0;
  int subTables_ = 0;
  TRecordLinks links_;
  bool linksFromIndex_ = false;
  std::string openFault_;
};

}  // namespace ferian
