// Large applications for release before the declaration made from a small
// one: goods items repeated in turn and renumbered, the goods count set, the
// rest of the text kept.
#include "tools/kitbuild/goodskit/releasekit.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/fileio.h"
#include "tests/support/temp_dir.h"

using namespace ferian;

namespace {

// Runs a two-item application through the expansion in memory and from file to file. The codes X
// and Y differ so that each copy shows which source item it came from, and Tail shows that text
// after the last item survives.
const char* const kSmall =
    "<A>\n  <GoodsQuantity>2</GoodsQuantity>\n"
    "  <GoodsItemDetails>\n    <GoodsNumeric>1</GoodsNumeric>\n    <Code>X</Code>\n  </GoodsItemDetails>\n"
    "  <GoodsItemDetails>\n    <GoodsNumeric>2</GoodsNumeric>\n    <Code>Y</Code>\n  </GoodsItemDetails>\n"
    "  <Tail>T</Tail>\n</A>\n";

// Spacing and line breaks must match the item blocks of kSmall exactly, since results are compared
// as whole strings.
std::string Item(int n, const char* code) {
  return "  <GoodsItemDetails>\n    <GoodsNumeric>" + std::to_string(n) + "</GoodsNumeric>\n    <Code>" +
         code + "</Code>\n  </GoodsItemDetails>\n";
}

}  // namespace

TEST(ReleaseKit, RepeatsAndRenumbersTheGoodsItems) {
  std::string out;
  std::string error;
  // Five from two wraps around: items 3 and 5 are X again, item 4 is Y.
  ASSERT_TRUE(ExpandReleaseApplication(kSmall, 5, out, error)) << error;
  EXPECT_EQ(out, "<A>\n  <GoodsQuantity>5</GoodsQuantity>\n" + Item(1, "X") + Item(2, "Y") + Item(3, "X") +
                     Item(4, "Y") + Item(5, "X") + "  <Tail>T</Tail>\n</A>\n");
  // A count below the source's two drops the surplus item Y; out still holds the five-item text,
  // which must be replaced.
  ASSERT_TRUE(ExpandReleaseApplication(kSmall, 1, out, error));
  EXPECT_EQ(out, "<A>\n  <GoodsQuantity>1</GoodsQuantity>\n" + Item(1, "X") + "  <Tail>T</Tail>\n</A>\n");
}

TEST(ReleaseKit, RefusesAnApplicationWithoutGoodsAndABadCount) {
  std::string out;
  std::string error;
  // The count element is there, but no item block to repeat.
  EXPECT_FALSE(ExpandReleaseApplication("<A><GoodsQuantity>0</GoodsQuantity></A>", 3, out, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ExpandReleaseApplication(kSmall, 0, out, error));
}

TEST(ReleaseKit, WritesTheFile) {
  ferian::testing::TempDir dir;
  dir.Write("small.xml", kSmall);
  std::string error;
  ASSERT_TRUE(ExpandReleaseApplicationFile(dir.File("small.xml"), dir.File("big.xml"), 3, error)) << error;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(dir.File("big.xml"), text));
  // The source numbers end at 2, so a 3 proves an added item.
  EXPECT_NE(text.find("<GoodsNumeric>3</GoodsNumeric>"), std::string::npos);
  EXPECT_FALSE(ExpandReleaseApplicationFile(dir.File("missing.xml"), dir.File("out.xml"), 3, error));
}
