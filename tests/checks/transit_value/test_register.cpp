#include "checks/transit_value/register.h"

#include <gtest/gtest.h>

#include "checklib/criteria/usercriteria.h"
#include "checks/other/register.h"
#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/frame/kindentries.h"
#include "core/run/checkdriver.h"
#include "core/text/listmatch.h"
#include "tests/checks/transit_value/frame_fixture.h"

using namespace ferian;
using ferian::testing::FrameFixture;
using ferian::testing::kFrameKinds;

namespace {

class FrameRegisterTest : public FrameFixture {
 protected:
  void PrepareKind(const ferian::testing::TFrameKindFixture& kindFixture) {
    rt.Checkers = TCheckerRegistry();
    rt.DocsList.Kinds.clear();
    doc.Errors.ClearDocErrors();
    SetKind(kindFixture);
    rt.UserErrList.Clear();
    CriterionOn(ChangeFileExt(kindFixture.HeaderFile, ""));
    Open();
    MarkLog();
  }
};

const char* Heading(TFrameKind kind) { return FrameKindTraits(kind).Heading; }

}  // namespace

// An entry registered for a kind runs through the check driver: the frame
// chooses the procedure, reads the fill list and walks the user criteria of
// the kind (the vehicle cards have no walk).
TEST_F(FrameRegisterTest, RegisteredEntryRunsTheFrameThroughTheDriver) {
  for (const auto& kindFixture : kFrameKinds) {
    SCOPED_TRACE(kindFixture.Code);
    PrepareKind(kindFixture);
    const TFrameKind frameKind = kindFixture.Kind;
    RegisterKindEntries(rt, {{kindFixture.Code, [frameKind](TRuntime& run, TCheckDoc& checked) {
                                TFrameUnit unit(frameKind);
                                PrepareFrameUnit(run, checked, unit);
                                run.CheckState.CurrentTable = unit.Header;
                                WalkUserErrorsFrame(run, unit, unit.Header, 0);
                              }}});
    CheckOneDocument(rt, doc, true);
    const std::string log = NewLog();
    EXPECT_NE(log.find(std::string("\r\n") + Heading(frameKind) + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("Итого, заполняемые графы: "_w + kind.AllBoxes()), std::string::npos);
    EXPECT_EQ(Findings(), frameKind == TFrameKind::KUTS ? 0 : 1);
  }
}

// A kind whose registration list is still empty keeps the plain walk of the
// user criteria: the frame does not run and the findings are those of the
// walk. A kind whose checker has landed runs it, through the frame.
TEST_F(FrameRegisterTest, EmptyListsLeaveTheKindsToTheCriteriaWalk) {
  for (const auto& kindFixture : kFrameKinds) {
    SCOPED_TRACE(kindFixture.Code);
    PrepareKind(kindFixture);
    rt.DocsList.Kinds = {kind};
    RegisterTransitValueChecks(rt);
    RegisterOtherChecks(rt);
    // A kind whose checker has landed keeps its entry after the walk's registration.
    const TDocChecker* entry = rt.Checkers.Find(kindFixture.Code);
    RegisterUserCriteriaWalk(rt);
    ASSERT_NE(rt.Checkers.Find(kindFixture.Code), nullptr);
    CheckOneDocument(rt, doc, true);
    if (entry != nullptr) {
      EXPECT_EQ(rt.Checkers.Find(kindFixture.Code), entry);
      EXPECT_NE(NewLog().find(Heading(kindFixture.Kind)), std::string::npos);
      continue;
    }
    EXPECT_EQ(NewLog().find(Heading(kindFixture.Kind)), std::string::npos);
    EXPECT_EQ(Findings(), 1);
  }
}
