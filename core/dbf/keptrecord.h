// The record of a table kept across a step that walks the table.
#pragma once

#include "core/dbf/dbf.h"

namespace ferian {

// Keeps the record of a table that is current when it is made and makes it
// current again when it goes: a step that walks a table others stand on
// (a sum, a search) gives their record back on every way out.
class TKeptRecord {
 public:
  explicit TKeptRecord(TDBFFile* table)
      : table_(table), recNo_(table && table->HasCurrentRecord() ? table->RecNo() : 0) {}
  ~TKeptRecord() { Restore(); }
  TKeptRecord(const TKeptRecord&) = delete;
  TKeptRecord& operator=(const TKeptRecord&) = delete;
  // The kept record current again now (when none was current, nothing changes).
  void Restore() const {
    if (table_ && recNo_ > 0) table_->GoToRecord(recNo_);
  }

 private:
  TDBFFile* table_;
  int recNo_;
};

}  // namespace ferian
