// The declaration program's answer file CheckGTD.$$$ for tests: records given
// as text (UTF-8 in the test, written in Windows-1251), each behind its
// length byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace ferian::testing {

// The bytes of the file: one length byte and the text of each record.
std::string CheckGtdBytes(const std::vector<std::string>& utf8Records);
// Writes dir/CheckGTD.$$$ and returns its path.
std::string WriteCheckGtdFile(const TempDir& dir, const std::vector<std::string>& utf8Records);

}  // namespace ferian::testing
