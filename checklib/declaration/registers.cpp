/*
 * Looks up a participant's row in a reference by taxpayer number together with the caller's
 * further keys. Both functions trim the number, stop at an empty one before any reference is read,
 * and put it in front of the keys; one then returns a column's text, the other whether a valid row
 * stands there.
 */
#include "checklib/declaration/registers.h"

#include "core/refs/reflookup.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// The key of the holder's rows: the taxpayer number first, then the others.
void PutHolderFirst(std::string_view inn, std::vector<std::string>& keyFields, TRefKeys& keyValues) {
  // Field names and values run in parallel, so both lists take their new first entry together.
  keyFields.insert(keyFields.begin(), "INN");
  keyValues.insert(keyValues.begin(), LiteralKey(inn));
}

}  // namespace

std::string HolderRegisterValue(TRuntime& rt, std::string_view inn, std::string_view refName,
                                std::vector<std::string> keyFields, TRefKeys keyValues,
                                std::string_view column, std::string_view validityDate) {
  const std::string number = Trim(inn);
  if (number.empty()) return {};
  PutHolderFirst(number, keyFields, keyValues);
  return Trim(GetRefFieldValue(rt, refName, keyFields, keyValues, column, validityDate));
}

bool HasHolderRegisterRow(TRuntime& rt, std::string_view inn, std::string_view refName,
                          std::vector<std::string> keyFields, TRefKeys keyValues,
                          std::string_view validityDate) {
  const std::string number = Trim(inn);
  if (number.empty()) return false;
  PutHolderFirst(number, keyFields, keyValues);
  TRefCheckOptions silent;
  silent.Report = false;
  silent.ValidityRequired = true;
  return CheckRefValues(rt, refName, keyFields, keyValues, validityDate, silent);
}

}  // namespace ferian
