// The linked electronic documents of the sample kit (GUID-named documents in
// the declaration program's own XML form beside the sample declaration, their
// kinds in the kit's .dcf files), checked as box-44 entries would link them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "checks/other/ed2check.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

TEST(Ed2Kit, LinkedDocumentsOfTheKit) {
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  ferian::testing::OpenSampleDeclaration(rt, user, doc, ferian::testing::TFormatVersions::FromKit);
  // The document kinds of the .dcf files, as start-up reads them.
  LoadDcfKinds(rt, rt.ZrvPath);
  rt.CheckState.CurrentTable = doc->Tables->MainTable();
  struct Case {
    const char* guid;
    const char* code;
    const char* number;  // the entry's number, as a literal
    const char* date;
    int outcome;
    const char* ed2Number;
    const char* ed2Name;
  } cases[] = {
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "11001", "45 01 123456", "10.06.2015", 0, "45 01123456", "PASSPORT"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "11001", "45 01 999999", "11.06.2015", 3, "45 01123456", "PASSPORT"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3302", "11004", "17/2025", "01.12.2025", 0, "17/2025", "LETTEROFATTORNEY"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3303", "04011", "77 012345678", "22.07.2002", 0,
       "1027700132195~77 012345678", "JURIDICALPERSONREGISTRATIONCERTIFICATE"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3304", "04021", "77-1234567", "22.07.2002", 0, "77-1234567",
       "TAXORGANREGISTRATIONCERTIFICATE"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3304", "04021", "7701234567", "22.07.2002", 0, "77-1234567~7701234567",
       "TAXORGANREGISTRATIONCERTIFICATE"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3305", "02017", "SVO 12345675", "15.01.2026", 0, "12345675~SVO~555",
       "AIRWAYBILL"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3306", "04031", "1", "16.01.2026", 0, "", "STATEMENTOFACCOUNT"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3307", "11002", "ДТП-12/2025"_w, "10.01.2025", 0, "ДТП-12/2025"_w,
       "CUSTOMSREPRESCONTRACT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.guid) + " " + c.number);
    rt.Ed2DocsSeen.clear();
    std::string number, date, name;
    EXPECT_EQ(CheckLinkedEd2Doc(rt, std::string("{") + c.guid + "}.xml", c.code, c.number, c.date, number, date,
                                name),
              c.outcome);
    EXPECT_EQ(number, c.ed2Number);
    EXPECT_EQ(name, c.ed2Name);
  }
}

