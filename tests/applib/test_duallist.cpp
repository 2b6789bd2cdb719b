/*
 * Checks a list of names with a value beside each, filled by AddDuo or from text lines of the form
 * name=value. The list starts out sorted and ignores a repeated name; the sorting and Duplicates
 * settings change that. Other ways of adding throw EAppLibError, with AddStrings from another such
 * list as the exception.
 */
#include "applib/duallist.h"

#include <gtest/gtest.h>

#include <functional>

#include "applib/system.h"
#include "core/text/w1251.h"

namespace ferian::applib {
namespace {

TEST(DualStringList, TextRoundTripInSortedOrder) {
  TDualStringList list;
  list.SetTextStr("b=2\r\na=1");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(0), "a");
  EXPECT_EQ(list.GetDuoValue(0), "1");
  EXPECT_EQ(list.GetDuoValue(1), "2");
  EXPECT_EQ(list.GetTextStr(), "a=1\r\nb=2\r\n");
  list.SetTextStr("x");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetDuoValue(0), "");
  EXPECT_EQ(list.GetTextStr(), "x\r\n");
  // The text splits at LF, CR and CRLF alike, giving k=v=w, z, an empty line and y=. Only the
  // first equals sign parts name from value.
  list.SetTextStr("k=v=w\nz\r\r\ny=");
  EXPECT_EQ(list.GetDuoValue(list.IndexOf("K")), "v=w");
  EXPECT_EQ(list.Count(), 4);  // the empty line is an item of its own
}

TEST(DualStringList, Duplicates) {
  TDualStringList list;
  EXPECT_EQ(list.AddDuo("a", "1"), 0);
  EXPECT_EQ(list.AddDuo("A", "2"), 0);  // ignored
  // AddDuo returned the place of the existing item, whose old value stays.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetDuoValue(0), "1");
  list.Duplicates = TDuplicates::Error;
  EXPECT_THROW(list.AddDuo("a", "3"), EAppLibError);
  list.Duplicates = TDuplicates::Accept;
  list.AddDuo("a", "4");
  EXPECT_EQ(list.Count(), 2);
  TDualStringList unsorted;
  unsorted.SetSorted(false);
  unsorted.AddDuo("b", "1");
  // Unsorted, an item goes to the end, so a gets index 1 behind b.
  EXPECT_EQ(unsorted.AddDuo("a", "2"), 1);
  TDualStringList merged;
  merged.AddStrings(unsorted);
  EXPECT_EQ(merged.GetTextStr(), "a=2\r\nb=1\r\n");
}

TEST(DualStringList, RefusedOperationsAndIndexes) {
  TDualStringList list;
  list.AddDuo("a", "1");
  const std::string direct = "TDualStringList: непосредственное добавление запрещено. Используйте AddDuo()"_w;
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {[&] { list.Add("a"); }, direct},
      {[&] { list.AddObject("a", nullptr); }, direct},
      {[&] { list.Insert(0, "a"); }, direct},
      {[&] { list.InsertObject(0, "a", nullptr); }, direct},
      {[&] { list.AddStrings(std::vector<std::string>{"a"}); },
       "TDualStringList: непосредственное добавление запрешено. Используйте AddDuo()"_w},
      {[&] { list.PutObject(0, nullptr); }, "TDualStringList: работать напрямую с Object[] запрещено"_w},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // ADD_FAILURE records the miss without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no refusal";
    } catch (const EAppLibError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(list.GetObject(0), nullptr);
  EXPECT_THROW(list.GetDuoValue(1), EAppLibError);
  EXPECT_THROW(list.GetDuoValue(-1), EAppLibError);
  // The refused calls changed nothing: one item is left to delete.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.Delete(0), EAppLibError);
}

}  // namespace
}  // namespace ferian::applib
