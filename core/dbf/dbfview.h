// A field of a table's current record read as a view: the text that
// TDBFFile::GetFieldText gives, without forming it when the stored bytes are
// that text already.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TDBFFile;
class TRuntime;
struct TFieldRec;

// Whether a text is plain ASCII and, with upperCase, holds no lower-case
// letter: bytes that read as they are stored, which upper-casing leaves as
// they are.
bool IsPlainText(std::string_view s, bool upperCase);

// Over the record's bytes when the stored value is the text as read (plain
// ASCII, no lower-case letter when upperCase; a number as the rounding
// writes it; not upperCase, a text with Windows letters of a table not read
// as DOS text that does not make the code page guess take it for DOS text),
// else formed in room ("NOT_FOUND" without a current record).
// One of table.Fields(), found once per table; the view is valid until the
// record or room changes.
std::string_view GetFieldView(TRuntime& rt, TDBFFile& table, const TFieldRec& field, bool upperCase,
                              std::string& room);
// The same without noting the field for the crash report.
std::string_view GetFieldView(TDBFFile& table, const TFieldRec& field, bool upperCase, std::string& room);

// Several fields of a table read record after record: found by name once,
// each record's values read in one go as GetFieldView reads them (a view over
// the record's bytes, else formed in the reader's room of that field). The
// views hold until the next Read or a change of the record; a name the table
// lacks reads as blank, as GetFieldText reads it.
class TFieldViews {
 public:
  TFieldViews(TDBFFile& table, std::initializer_list<std::string_view> names);
  // Reads the current record's fields (with upperCase as GetFieldText);
  // every one "NOT_FOUND" and false without a current record. The crash
  // report's last field is the last one read, as after reading each.
  bool Read(TRuntime& rt, bool upperCase);
  std::size_t Size() const { return fields_.size(); }
  // The field read at place i; none when the table lacks it.
  const TFieldRec* Field(std::size_t i) const { return fields_[i]; }
  std::string_view operator[](std::size_t i) const { return views_[i]; }

 private:
  TDBFFile& table_;
  std::vector<const TFieldRec*> fields_;
  std::vector<std::string_view> views_;
  std::vector<std::string> rooms_;
};

}  // namespace ferian
