/*
 * Makes DBF tables for tests from text descriptions, reads a folder into a map for comparison, and
 * adds declarations to existing tables. The two adding functions pass over files that are not DBF
 * tables or lack the field G073, and save each changed table in place.
 */
#include "tests/support/dbf_fixture.h"

#include <gtest/gtest.h>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {

std::string WriteDbf(const TempDir& dir, std::string_view name, std::string_view description) {
  std::string bytes, error;
  if (!BuildDbfFromText(description, bytes, error)) ADD_FAILURE() << "table description: " << error;
  return dir.Write(name, bytes);
}

std::string WriteDbf(const TempDir& dir, std::string_view name, std::u8string_view description) {
  return WriteDbf(dir, name,
                  std::string_view(reinterpret_cast<const char*>(description.data()),
                                   description.size()));
}

std::string WriteDbfFromData(const TempDir& dir, std::string_view name, std::string_view relPath) {
  std::string description;
  const std::string path = std::string(FERIAN_TEST_DATA) + "/" + std::string(relPath);
  if (!ReadWholeFile(path, description)) ADD_FAILURE() << "cannot read " << path;
  return WriteDbf(dir, name, description);
}

std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  // files[name] creates the entry before the read, so a file that cannot be read is still listed.
  for (const std::string& name : ListFiles(folder)) ReadWholeFile(folder + name, files[name]);
  return files;
}

void AddSecondDeclaration(const std::string& folder) {
  TRuntime rt;
  for (const std::string& name : ListFiles(folder)) {
    TDBFFile table(rt);
    // The order matters: only DBF names are opened, and the field is asked for only once the table
    // is open.
    if (!EndsText(".DBF", name) || !table.OpenTable(folder + name, false) || !table.HasField("G073")) continue;
    // Taken once before the loop, so records added by the copying are not copied again.
    const int count = table.RecordCount();
    for (int r = 1; r <= count; ++r) {
      table.GoToRecord(r);
      table.CopyRecordFrom(table);
      table.SetFieldText("G073", "7777777");
    }
    // A failed save returns from the function and leaves the remaining tables untouched.
    ASSERT_TRUE(table.SaveTable()) << name;
  }
}

void AddDeclaration(const std::string& folder, const std::string& number) {
  TRuntime rt;
  for (const std::string& name : ListFiles(folder)) {
    TDBFFile table(rt);
    if (!EndsText(".DBF", name) || !table.OpenTable(folder + name, false) || !table.HasField("G073") ||
        !table.GoToRecord(1))
      continue;
    // The number in record 1 chooses the declaration to copy. With G073 holding A, A, B, only the
    // two A records are copied under the new number.
    const std::string first = table.GetFieldText("G073");
    const int count = table.RecordCount();
    for (int r = 1; r <= count; ++r) {
      table.GoToRecord(r);
      if (table.GetFieldText("G073") != first) continue;
      table.CopyRecordFrom(table);
      table.SetFieldText("G073", number);
    }
    ASSERT_TRUE(table.SaveTable()) << name;
  }
}

}  // namespace ferian::testing
