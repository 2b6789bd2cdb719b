/*
 * Builds Jet databases in a test's program folder from text descriptions. One relative path names
 * both the description and the result, and an unreadable description throws.
 */
#include "tests/support/access_fixture.h"

#include <stdexcept>

#include "core/files/fileio.h"
#include "tools/jetwrite/jetwrite.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {

std::string WriteAccessDatabase(const std::string& programFolder, const std::string& relative) {
  const std::string source = std::string(FERIAN_TEST_DATA) + "/access/zorvel/" + relative + ".jet";
  std::string description;
  if (!ReadWholeFile(source, description)) throw std::runtime_error("no description " + source);
  const std::string target = IncludeTrailingPathDelimiter(programFolder) + relative;
  // The relative path has folders of its own, such as ORDERS/ROIS, which must exist before the
  // file is written.
  ForceDirectories(ExtractFilePath(target));
  jet::WriteJetDatabase(target, jet::ParseJetDescription(description));
  return target;
}

void WriteAccessKit(const std::string& programFolder) {
  for (const char* relative : {kRoisRegister, kNotifRegister, kLocalPriceDb}) WriteAccessDatabase(programFolder, relative);
}

}  // namespace ferian::testing
