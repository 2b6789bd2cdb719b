/*
 * Encodes test records as length-prefixed Windows-1251 text and writes them to a temporary folder.
 */
#include "tests/support/checkgtd_file.h"

#include <gtest/gtest.h>

#include "core/text/text.h"

namespace ferian::testing {

std::string CheckGtdBytes(const std::vector<std::string>& utf8Records) {
  std::string bytes;
  for (const std::string& record : utf8Records) {
    // Converted before measuring: a Cyrillic letter takes two bytes in UTF-8 but one here.
    const std::string text = Utf8ToWin1251(record);
    if (text.size() > 255) ADD_FAILURE() << "a record holds at most 255 bytes";
    bytes += static_cast<char>(text.size());
    bytes += text;
  }
  return bytes;
}

std::string WriteCheckGtdFile(const TempDir& dir, const std::vector<std::string>& utf8Records) {
  return dir.Write("CheckGTD.$$$", CheckGtdBytes(utf8Records));
}

}  // namespace ferian::testing
