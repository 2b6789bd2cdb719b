// The payment switches: the rules dated 01.08.2020 and the reduced fee of
// electronic declarations.
#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "checks/goods/payments/switches.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/goods_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

TEST(PaymentSwitches, DatesAndTheReducedFee) {
  TRuntime rt;
  TGtdInfo info;
  struct TCase {
    const char* date;
    const char8_t* form;
    int sbor75;
    bool from2020;
    bool reduced;
  };
  // With Sbor75 at 0 the date decides: form "ЭД" is reduced on 31.07.2020, but not on 17.01.2013
  // or 01.08.2020. Sbor75 at 1 reduces the fee on 17.01.2013 and even without a date, while 2
  // refuses it on 31.07.2020. An empty date does not count as from 01.08.2020.
  const TCase cases[] = {
      {"01.08.2020", u8"ЭД", 0, true, false}, {"31.07.2020", u8"ЭД", 0, false, true},
      {"31.07.2020", u8"", 0, false, false},  {"17.01.2013", u8"ЭД", 0, false, false},
      {"17.01.2013", u8"ЭД", 1, false, true}, {"31.07.2020", u8"ЭД", 2, false, false},
      {"", u8"ЭД", 1, false, true},
  };
  for (const TCase& c : cases) {
    // One info and one rt serve all rows, so each pass sets all three inputs first.
    info.DeclDate = c.date;
    info.FormKind = Utf8ToWin1251(U8(c.form));
    rt.GTDSetup.Sbor75 = c.sbor75;
    EXPECT_EQ(IsDeclDateFrom20200801GTD(info), c.from2020) << c.date;
    EXPECT_EQ(IsFeeReducedForEdGTD(rt, info), c.reduced) << c.date << " " << c.sbor75;
  }
}

}  // namespace
