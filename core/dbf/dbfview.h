// A field of a table's current record read as a view: the text that
// TDBFFile::GetFieldText gives, without forming it when the stored bytes are
// that text already.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TDBFFile;
class TRuntime;
struct TFieldRec;

// Over the record's bytes when the stored value is the text as read (plain
// ASCII, no lower-case letter when upperCase; a number as the rounding
// writes it), else formed in room ("NOT_FOUND" without a current record).
// One of table.Fields(), found once per table; the view is valid until the
// record or room changes.
std::string_view GetFieldView(TRuntime& rt, TDBFFile& table, const TFieldRec& field, bool upperCase,
                              std::string& room);
// The same without noting the field for the crash report.
std::string_view GetFieldView(TDBFFile& table, const TFieldRec& field, bool upperCase, std::string& room);

}  // namespace ferian
