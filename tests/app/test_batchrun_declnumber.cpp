// The declaration number of the sample (pseudo-box "NGTD") through the
// program: the kit's import procedure leaves the box out, so a run of its own
// adds it to the procedure's boxes in Zrv.ini and dates the declaration when
// the test runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/kit_table.h"
#include "tests/support/sample_run.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TKitTable;

namespace {

const std::string kSampleSource = std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/";

// The sample with "NGTD" among the boxes of its procedure and the number and
// date of the declaration given.
struct TNumberedDeclaration : ferian::testing::TSampleRun {
  TNumberedDeclaration(const std::string& date, const std::string& number)
      : TSampleRun(ferian::testing::TZorvelKit::OwnCopy) {
    // The kit's section with the procedure's boxes, NGTD first.
    SetZrvSection(
        "GTD",
        {"RoundMethod=1", "RoundG45=2", "RoundG42=2", "UseMinPrices=No", "RoundBase2=Yes", "AutoExc=YES",
         "RnbAll=Yes", "PrefNS44=No", "G47Line2Code=ИУ"_w, "NoLic01=01410", "ExtraOsv_nds=Nds_Lgot,Nds_Med",
         "QV_ИМ40="_w + std::string("NGTD,1,2,3,4,5,6,7,8,9,11,12,14,15,16,17,18,20,22,23,24,25,"
                                    "26,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,"
                                    "48,49,B,54")});
    // The number is the key of every table of the declaration.
    for (const auto& entry : std::filesystem::directory_iterator(kSampleSource)) {
      const std::string name = entry.path().filename().string();
      if (name.size() < 8 || name.compare(name.size() - 8, 8, ".DBF.txt") != 0) continue;
      TKitTable table = TKitTable::FromFile(entry.path().string());
      if (!table.HasField("G072") || !table.HasField("G073")) continue;
      for (std::size_t row = 0; row < table.Rows().size(); ++row) {
        table.Value(row, "G072") = date;
        table.Value(row, "G073") = number;
      }
      table.WriteDbf(docs + name.substr(0, name.size() - 4));
    }
  }
  std::string Protocol() {
    const std::string file = dir.File("protocol.txt");
    EXPECT_EQ(Run({docs, file, "/ZORV" + zorvel, "/TXT", "/Log"}, 120), 0);
    return Read(file);
  }
};

std::string Line(const std::string& label, const std::string& value) {
  return label + (value.empty() ? "" : " " + value) + "\r\n";
}

// The finding on a field of the header under the pseudo-box: its box line,
// then (after the message and level) its code, value and field.
bool HasNumberFinding(const std::string& protocol, int code, const std::string& value,
                      const std::string& required, const std::string& field) {
  const std::string details = Line("Код ошибки:"_w, std::to_string(code)) + Line("Приказ:"_w, "") +
                              Line("Значение поля:"_w, value) + Line("Необходимое значение:"_w, required) +
                              Line("DBF файл:"_w, "DBR.DBF") + Line("Поле:"_w, field);
  const std::size_t at = protocol.find(details);
  if (at == std::string::npos) return false;
  const std::string boxLine = Line("Графа:"_w, "NGTD");
  const std::size_t box = protocol.rfind(std::string("Графа:"_w), at);
  return box != std::string::npos && protocol.compare(box, boxLine.size(), boxLine) == 0;
}

std::string Today() {
  return DateToDisplayText(TClock().Today());
}

}  // namespace

TEST(DeclarationNumberBatchRun, NumberOfSixCharactersDatedToday) {
  TNumberedDeclaration decl(Today(), "000123");
  const std::string protocol = decl.Protocol();
  EXPECT_TRUE(HasNumberFinding(protocol, 115, "000123", "", "G073")) << Win1251ToUtf8(protocol);
  EXPECT_FALSE(HasNumberFinding(protocol, 335, Today(), Today(), "G072"));
  EXPECT_NE(decl.Log().find(" Графа NGTD Начали проверять..."_w), std::string::npos);
}

TEST(DeclarationNumberBatchRun, DeclarationOfYesterdayGetsTodaysDate) {
  const std::string yesterday = SubtractDays(Today(), 1);
  TNumberedDeclaration decl(yesterday, "0000123");
  const std::string protocol = decl.Protocol();
  EXPECT_TRUE(HasNumberFinding(protocol, 335, yesterday, Today(), "G072")) << Win1251ToUtf8(protocol);
  EXPECT_FALSE(HasNumberFinding(protocol, 115, "0000123", "", "G073"));
}
