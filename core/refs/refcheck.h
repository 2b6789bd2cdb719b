// The DBF side of the reference value check: do the boxes of the document
// under check stand together in one row of a reference? Key values that are
// literals select the row; boxes (a field the table lacks reads blank, as for
// every rule) are compared with the row found, and each disagreement becomes
// a finding on its box:
//   1  a box is empty but the reference row has a value for it
//   3  the reference cannot be found or opened
//   4  no row has the searched values
//   5  a box differs from the row's value (the row's value is the required value)
//   87 the row's validity ended before the date ("%D" = its end date)
//   88 the row's validity starts after the date ("%D" = its start date)
//   89 the row is not valid on the date for another reason
// With exactly two boxes and no literal the pair check looks for a row that
// holds both values, and reports the box that did not match.
//
// Besides the result, the check returns its findings in compact form, so that
// a later identical question can record them again from the lookup cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/lookupcache.h"
#include "core/refs/refkey.h"

namespace ferian {

class TDBFFile;
class TRuntime;
struct TFieldRec;

// A column of a reference table read row after row as RefRowValue reads it
// (upper case; empty for a column the table lacks or a record it cannot go
// to): the column is found once for the rows of one question, and each
// value is read as a view, formed only where the stored bytes are not its
// text. A view holds until the next Read.
class TRefColumn {
 public:
  TRefColumn(TDBFFile& table, std::string_view column);
  std::string_view Read(TRuntime& rt, std::int32_t record);

 private:
  TDBFFile& table_;
  const TFieldRec* field_;
  std::string room_;
};

// One key value that is a box (a compared box).
struct TCheckedInfo {
  std::string FieldName;  // the key field of the reference
  std::string BoxId;      // the box of the document
  std::string Value;      // its value
};

// How every reference check (DBF or SQL) reads a row's value against a box's
// value: without regard to letter case, blanks at the end of the row's value
// not counting (a server's fixed-width column pads them).
bool SameRefValue(std::string_view rowValue, std::string_view boxValue);
// Whether a compared box agrees with the row found: a row without a value for
// the box's field says nothing about it; otherwise SameRefValue.
bool RefValueAgrees(std::string_view rowValue, std::string_view boxValue);

// CheckDbfRefValues: true when the row was found and no compared box
// disagrees with it. A validity failure alone leaves the result true.
// Findings are recorded only with report; the findings list is the same either way.
bool CheckDbfRefValues(TRuntime& rt, bool report, std::string_view refName,
                       const std::vector<std::string>& keyFields,
                       const TRefKeys& keyValues, TRefFindings& findings,
                       std::string_view validityDate, bool code4AsWarning);
// The same with the findings as text ("[code|text|field|level]" items).
bool CheckDbfRefValues(TRuntime& rt, bool report, std::string_view refName,
                       const std::vector<std::string>& keyFields,
                       const TRefKeys& keyValues, std::string& findingsText,
                       std::string_view validityDate, bool code4AsWarning);

}  // namespace ferian
