// The two workhorses of the reference data. GetRefFieldValue reads a column
// of the reference row that matches key values; CheckRefValues checks that
// boxes of the document under check stand together in one reference row and
// records findings where they do not. Both serve DBF references or, when the
// declaration program keeps the table in its SQL database, that database.
//
// Key values are typed (refkey.h): a literal, or a box of the document under
// check whose value the box readers give (a field the table lacks reads as
// every rule reads it).
// Both remember their answers for the rest of the run, so the goods loop of a
// declaration searches each distinct question once; a check answered from
// the cache records its findings again, with the same boxes and texts.
// Every lookup leaves its details in the lookup state (TRefInfo).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/lookupcache.h"
#include "core/refs/refkey.h"

namespace ferian {

class TDBFFile;
class TRuntime;

// Search direction of a value lookup.
enum class TRefDirection { Forward, Backward };
// One matching row, or the values of every matching row joined with ";".
enum class TRefMatches { First, All };

// GetRefFieldValue: the column of the matching row; empty when nothing
// suitable was found (or when the row found is outside its validity on the
// validity date).
std::string GetRefFieldValue(TRuntime& rt, std::string_view refName,
                             const std::vector<std::string>& keyFields,
                             const TRefKeys& keyValues, std::string_view column,
                             std::string_view validityDate = {},
                             TRefDirection direction = TRefDirection::Forward,
                             TRefMatches matches = TRefMatches::First);

// How a value check treats its findings and the validity of the row found.
struct TRefCheckOptions {
  bool Report = true;            // record the findings
  bool Code4AsWarning = false;   // "no such row" findings at level 2
  bool ValidityRequired = false; // a row outside its validity fails the check
};

// CheckRefValues: true when the values stand in the reference (a row outside
// its validity on the date fails only with ValidityRequired).
bool CheckRefValues(TRuntime& rt, std::string_view refName,
                    const std::vector<std::string>& keyFields,
                    const TRefKeys& keyValues, std::string_view validityDate,
                    const TRefCheckOptions& options);

// GetDbfRefValue: the search in a DBF reference behind GetRefFieldValue.
std::string GetDbfRefValue(TRuntime& rt, std::string_view refName,
                           const std::vector<std::string>& keyFields,
                           const TRefKeys& keyValues, std::string_view column,
                           std::string_view validityDate, TRefDirection direction,
                           TRefMatches matches);

// FindCachedLookup: the answer cached for the column (true), or the state of
// the row found for the same key (false, with the entry set), or nothing.
bool FindCachedLookup(TRuntime& rt, std::string_view baseName,
                      const std::vector<std::string>& keyFields,
                      const TRefKeys& keyValues, std::string_view column,
                      std::string_view validityDate, const TLookupEntry*& entry, TLookupKey& key);

// Records the findings of a cached check again, each on its box.
void ReplayRefFindings(TRuntime& rt, const TRefFindings& findings,
                       const std::vector<std::string>& keyFields,
                       const TRefKeys& keyValues, bool code4AsWarning);

// The records of the table that match every field/value pair (values are
// search patterns, as for Locate without lists), ascending. Cached
// reference tables answer from their index when every value is a plain value.
std::vector<std::int32_t> FindRefRows(TRuntime& rt, TDBFFile& table,
                                      const std::vector<std::string>& fields,
                                      const std::vector<std::string>& values);
// The same rows as a view: the index's own, or those searched, kept in room.
// The view holds until the next question of the table.
std::span<const std::int32_t> FindRefRows(TRuntime& rt, TDBFFile& table,
                                          const std::vector<std::string>& fields,
                                          const std::vector<std::string>& values,
                                          std::vector<std::int32_t>& room);

// A column of a record read as reference values are read (upper case; empty
// for a column the table lacks or a record it does not have).
std::string RefRowValue(TDBFFile& table, std::int32_t record, std::string_view column);

// Whether the reference (base name) is served from the declaration program's
// SQL database: it is one of its SQL references and the database has it.
bool IsRefServedFromSql(TRuntime& rt, const std::string& baseName);

// ShowRefQueryText: what is being looked up, in the progress window.
void ShowRefQueryText(TRuntime& rt, int goodsNo, std::string_view text);

}  // namespace ferian
