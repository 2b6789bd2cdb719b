// The kit's transit declaration checked by the built program in batch mode.
#include <gtest/gtest.h>

#include <string>

#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/sample_run.h"

using namespace ferian;
using ferian::testing::TSampleRun;
using ferian::testing::TZorvelKit;

namespace {

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

// "/U": the user criteria of the transit declaration and no finding of its
// box rules (box 5's goods count and box 18's repeated vehicle stay unseen).
TEST(TransitBatchRun, SwitchUGivesOnlyTheUserCriteria) {
  TSampleRun run(TZorvelKit::Shared, "td1");
  run.UseKitUser();
  const std::string protocol = run.Check("protocol.txt", {"/TD1", "/TXT", "/U"});
  EXPECT_EQ(CountOf(protocol, "Код ошибки: "_w), 1);
  EXPECT_NE(protocol.find("Фактурная стоимость товара транзитной декларации больше 10000"_w), std::string::npos);
  EXPECT_EQ(protocol.find("Поле: G05"_w), std::string::npos);
  EXPECT_EQ(protocol.find("Поле: NTRANS"_w), std::string::npos);

  // Without the switch the box rules run as well.
  const std::string full = run.Check("full.txt", {"/TD1", "/TXT"});
  EXPECT_NE(full.find("Поле: G05"_w), std::string::npos);
  EXPECT_NE(full.find("Поле: NTRANS"_w), std::string::npos);
}
