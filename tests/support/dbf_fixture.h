// DBF fixtures for tests: a table description (the kit builder's text form)
// written as a DBF file into a test's temporary folder.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {

// Builds the table and writes it as dir/name; returns the path. A wrong
// description fails the running test.
std::string WriteDbf(const TempDir& dir, std::string_view name, std::string_view description);
std::string WriteDbf(const TempDir& dir, std::string_view name, std::u8string_view description);
// The description file FERIAN_TEST_DATA/<relPath> built into dir/name.
std::string WriteDbfFromData(const TempDir& dir, std::string_view name, std::string_view relPath);

// The bytes of every file of a folder, by name.
std::map<std::string, std::string> FolderBytes(const std::string& folder);
// A second declaration after the first in every table of the folder that
// carries the declaration's key (G073): a copy of each record under the
// number 7777777, as the declaration program keeps several in one folder.
void AddSecondDeclaration(const std::string& folder);
// Another declaration after the others in every table of the folder that
// has G073: a copy of the first declaration's records with that number.
void AddDeclaration(const std::string& folder, const std::string& number);

}  // namespace ferian::testing
