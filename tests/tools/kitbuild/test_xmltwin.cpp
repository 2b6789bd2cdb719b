// The kit's XML twin and schema, written through the converter's mapping.
#include "tools/kitbuild/goodskit/xmltwin.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/fileio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;

namespace {

const std::string kMapping = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/xmlconv/gtd.map";

}  // namespace

// The program's schema is the one made from the kit's structure tables: a
// change of either shows here, and the schema is written again with
// "kitbuild --xsd data/Parvek/xmlconv/gtd.map <build>/samples/zorvel/HDR data/Parvek/xmlconv/gtd.xsd".
TEST(XmlTwin, TheProgramsSchemaIsTheKitsStructure) {
  ferian::testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteXmlSchemaOf(kMapping, std::string(FERIAN_BINARY_DIR) + "/samples/zorvel/HDR",
                               dir.File("gtd.xsd"), error))
      << error;
  std::string made, kept;
  ASSERT_TRUE(ReadWholeFile(dir.File("gtd.xsd"), made));
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/xmlconv/gtd.xsd", kept));
  EXPECT_EQ(made, kept);
}

TEST(XmlTwin, RowsOfNoGoodsItemAndMissingTablesAreRefused) {
  ferian::testing::TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteXmlTwin(kMapping, dir.File("none/"), "G071+G072+G073", dir.File("x.xml"), error));
  EXPECT_NE(error.find("DBR.DBF"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(dir.File("x.xml")));
}
