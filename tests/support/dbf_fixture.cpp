#include "tests/support/dbf_fixture.h"

#include <gtest/gtest.h>

#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"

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

}  // namespace ferian::testing
