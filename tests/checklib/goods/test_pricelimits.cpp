#include "checklib/goods/pricelimits.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/libstate.h"
#include "core/dbf/dbfbase.h"
#include "core/refs/refdb.h"
#include "tests/core/refs/refs_fixture.h"
#include "tests/support/dbf_fixture.h"

using namespace ferian;
using ferian::testing::U8;

namespace {

// A price file of records by commodity code, read as the real reader reads:
// the first record with the count, then the following records in order.
class TFakePriceFile : public IPriceFile {
 public:
  explicit TFakePriceFile(std::map<std::uint64_t, std::vector<TPriceRecord>> records) : records_(std::move(records)) {}
  bool FindFirst(std::uint64_t code, TPriceRecord& record, std::uint8_t& count) override {
    auto it = records_.find(code);
    count = 0;
    if (it == records_.end() || it->second.empty()) return false;
    current_ = &it->second;
    next_ = 1;
    record = it->second[0];
    count = static_cast<std::uint8_t>(it->second.size());
    return true;
  }
  bool ReadNext(TPriceRecord& record) override {
    if (!current_ || next_ >= current_->size()) return false;
    record = (*current_)[next_++];
    return true;
  }

 private:
  std::map<std::uint64_t, std::vector<TPriceRecord>> records_;
  const std::vector<TPriceRecord>* current_ = nullptr;
  std::size_t next_ = 0;
};

class PriceLimits : public ferian::testing::RefsFixture {
 protected:
  PriceLimits() {
    AddCatalogue(750, "Цена за кг ниже %TXT"_w, "1");
    AddCatalogue(751, "Цена за единицу ниже %TXT"_w, "1");
    rt.ErrorStrings.ReindexCodes();
    rt.DeclDatabase = std::make_unique<TPriceDatabase>(*this);
  }
  // The database layer with a price file over the records of the test.
  class TPriceDatabase : public TDisconnectedDeclDatabase {
   public:
    explicit TPriceDatabase(PriceLimits& test) : test_(test) {}
    std::unique_ptr<IPriceFile> OpenPriceFile(TRuntime&, const std::string& index, const std::string& data) override {
      ++test_.opened;
      EXPECT_EQ(index, test_.rt.RefDir + "Price.Ind");
      EXPECT_EQ(data, test_.rt.RefDir + "Price.Dat");
      return std::make_unique<TFakePriceFile>(test_.prices);
    }

   private:
    PriceLimits& test_;
  };
  void Goods(const char* g45, const char* g46) {
    Document("field G45 N 17 2\nfield G46 N 17 2\nrow " + std::string(g45) + " | " + g46 + "\n");
  }
  std::vector<std::string> Found() const {
    std::vector<std::string> found;
    for (int i = 0; i < doc.Errors.DocErrorCount(); ++i) {
      const TDocError& e = doc.Errors.DocError(i);
      found.push_back(e.FieldPath + ":" + IntToStr(e.Code) + ":" + e.RequiredValue + ":" + e.Message);
    }
    return found;
  }

  std::map<std::uint64_t, std::vector<TPriceRecord>> prices;
  int opened = 0;
};

}  // namespace

TEST(PriceRecords, Directions) {
  EXPECT_TRUE(PriceRecordMatchesDirection('E', "ЭК"_w));
  EXPECT_TRUE(PriceRecordMatchesDirection('1', "ЭК"_w));
  EXPECT_FALSE(PriceRecordMatchesDirection('E', "ИМ"_w));
  EXPECT_TRUE(PriceRecordMatchesDirection('0', "ИМ"_w));
  EXPECT_FALSE(PriceRecordMatchesDirection('0', "ЭК"_w));
}

TEST_F(PriceLimits, PerKilogramAndPerUnitOnEitherValueBox) {
  // import records of China (156) and of no country, an export record of China
  prices[8471300000] = {{'0', 156, 50.0, 2.0}, {'0', 0, 0, 100.0}, {'E', 156, 0, 100.0}};
  // box 45 in roubles at 80 per dollar: 1000 kg for 1596.8 $ = 1.5968 $/kg, below 2.00
  Goods("127744.00", "1000.00");
  CheckPriceLimits(rt, "ИМ"_w, "8471300000", "156", "G45", "G46", 1000, 10, 80);
  // a rate of 0: box 45 is not used; box 46 in dollars, the required value without the rate
  CheckPriceLimits(rt, "ИМ"_w, "8471300000", "156", "G45", "G46", 1000, 10, 0);
  EXPECT_EQ(Found(), (std::vector<std::string>{"G45:750:160000.00:Цена за кг ниже 2.00$/кг"_w,
                                               "G46:750:2000.00:Цена за кг ниже 2.00$/кг"_w}));
  EXPECT_EQ(opened, 1);  // one reader for the run
}

TEST_F(PriceLimits, RoundingEdgeAndTheUnitTest) {
  prices[8471300000] = {{'0', 156, 50.0, 2.0}};
  Goods("0", "1996.00");
  // 1.996 $/kg rounds to 2.00: no kilogram finding; the unit price 1996/100 = 19.96 is below 50
  CheckPriceLimits(rt, "ИМ"_w, "8471300000", "156", "G45", "G46", 1000, 100, 80);
  ASSERT_EQ(Found().size(), 1u);
  EXPECT_EQ(Found()[0], "G46:751:5000.00:Цена за единицу ниже 50.00$ за ед."_w);
  doc.Errors.ClearDocErrors();
  Goods("0", "1994.00");
  CheckPriceLimits(rt, "ИМ"_w, "8471300000", "156", "G45", "G46", 1000, 100, 80);
  // the kilogram finding, and for that record no unit test
  EXPECT_EQ(Found(), (std::vector<std::string>{"G46:750:2000.00:Цена за кг ниже 2.00$/кг"_w}));
}

TEST_F(PriceLimits, NothingToTest) {
  prices[8471300000] = {{'0', 0, 50.0, 2.0}};
  Goods("0", "1");
  // export direction, another country, a code without records, no value boxes, a code that is no number
  CheckPriceLimits(rt, "ЭК"_w, "8471300000", "", "G45", "G46", 1000, 100, 80);
  CheckPriceLimits(rt, "ИМ"_w, "8471300000", "156", "G45", "G46", 1000, 100, 80);
  CheckPriceLimits(rt, "ИМ"_w, "8517130000", "", "G45", "G46", 1000, 100, 80);
  CheckPriceLimits(rt, "ИМ"_w, "8471300000", "", "NOBOX", "NOBOX2", 1000, 100, 80);
  CheckPriceLimits(rt, "ИМ"_w, "84713000X0", "", "G45", "G46", 1000, 100, 80);
  EXPECT_TRUE(Found().empty());
  // an origin without a digital code matches records of country 0
  CheckPriceLimits(rt, "ИМ"_w, "8471300000", "", "G45", "G46", 1000, 100, 80);
  EXPECT_EQ(Found().size(), 1u);
  // without a price reader nothing is found
  rt.DeclDatabase.reset();
  rt.State<TCheckLibState>().PriceFile.reset();
  CheckPriceLimits(rt, "ИМ"_w, "8471300000", "", "G45", "G46", 1000, 100, 80);
  EXPECT_EQ(Found().size(), 1u);
}

namespace {

class LinkedDts : public ferian::testing::RefsFixture {
 protected:
  LinkedDts() {
    gtd.KindCode = "GTD";
    auto info = std::make_unique<TGtdInfo>();
    gtdInfo = info.get();
    gtd.Holder = std::move(info);
  }
  // A linked value declaration of the kind with goods records (goods number, customs value).
  TCheckDoc* AddLinked(const char* kind, const std::vector<std::pair<int, const char*>>& goods, bool mainRows = true) {
    const std::string name = "dts" + IntToStr(static_cast<long long>(gtd.Linked.size()));
    const std::string main = ferian::testing::WriteDbf(dir, name + "/DTS.DBF",
                                                       mainRows ? "field NUM C 5\nrow 1\n" : "field NUM C 5\n");
    std::string description = "field G32 N 3\nfield TAMST_R N 17 3\n";
    for (const auto& [no, value] : goods) description += "row " + IntToStr(no) + " | " + value + "\n";
    const std::string goodsFile = ferian::testing::WriteDbf(dir, name + "/sbrsstc.dbf", description);
    auto linked = std::make_unique<TCheckDoc>();
    linked->KindCode = kind;
    linked->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(linked->Tables->OpenTables(false, {main, goodsFile}, "", ""));
    gtd.Linked.push_back(std::move(linked));
    return gtd.Linked.back().get();
  }
  TCheckDoc gtd;
  TGtdInfo* gtdInfo = nullptr;
};

}  // namespace

TEST_F(LinkedDts, ChoiceInBothOrders) {
  EXPECT_EQ(FindLinkedDts(&gtd, 0, 1), nullptr);
  TCheckDoc* first = AddLinked("DS1", {{1, "10"}});
  TCheckDoc* second = AddLinked("DS1", {{2, "20"}});
  EXPECT_EQ(FindLinkedDts(&gtd, 0, kDtsOrderFirst), first);
  EXPECT_EQ(FindLinkedDts(&gtd, 0, kDtsOrderSecond), second);  // a later one of the kind first
  EXPECT_EQ(FindLinkedDts(&gtd, 1, kDtsOrderSecond), first);   // the later one lacks goods item 1
  EXPECT_EQ(FindLinkedDts(&gtd, 3, kDtsOrderFirst), nullptr);
  TCheckDoc* ds2 = AddLinked("DS2", {{1, "30"}});
  EXPECT_EQ(FindLinkedDts(&gtd, 0, kDtsOrderFirst), first);
  EXPECT_EQ(FindLinkedDts(&gtd, 0, kDtsOrderSecond), ds2);
  EXPECT_TRUE(IsFoundLinkedDts1(&gtd, first));
  EXPECT_FALSE(IsFoundLinkedDts1(&gtd, ds2));
  EXPECT_TRUE(IsFoundLinkedDts2(&gtd, ds2));
  EXPECT_TRUE(IsFoundLinkedDts2(nullptr, ds2));
  // a value declaration with an empty main table does not qualify, nor another kind
  gtd.Linked.clear();
  AddLinked("DS4", {{1, "1"}}, false);
  EXPECT_EQ(FindLinkedDts(&gtd, 0, kDtsOrderSecond), nullptr);
  AddLinked("OPN", {{1, "1"}});
  EXPECT_EQ(FindLinkedDts(&gtd, 0, kDtsOrderFirst), nullptr);
}

TEST_F(LinkedDts, IndexAnswersAsTheSearch) {
  const TCheckDoc* before = nullptr;
  EXPECT_EQ(TLinkedDtsIndex(nullptr).Find(0, kDtsOrderFirst), before);
  EXPECT_EQ(TLinkedDtsIndex(&gtd).Find(1, kDtsOrderSecond), before);
  AddLinked("DS1", {{1, "10"}, {2, "11"}});
  AddLinked("DS1", {{2, "20"}, {2, "21"}});
  AddLinked("DS2", {{1, "30"}});
  AddLinked("DS4", {{3, "40"}}, false);  // no main record: never serves
  AddLinked("DS2", {{3, "50"}, {1, "51"}});
  AddLinked("OPN", {{4, "60"}});
  const TLinkedDtsIndex index(&gtd);
  for (int order : {kDtsOrderFirst, kDtsOrderSecond})
    for (int goodsNo = 0; goodsNo <= 5; ++goodsNo) {
      TCheckDoc* expected = FindLinkedDts(&gtd, goodsNo, order);
      EXPECT_EQ(index.Find(goodsNo, order), expected) << order << " " << goodsNo;
      // The row the index gives is the one the search leaves current.
      TDBFFile* row = index.GoodsRow(expected, goodsNo);
      if (!expected || goodsNo == 0) continue;
      ASSERT_NE(row, nullptr) << order << " " << goodsNo;
      EXPECT_EQ(row->RecNo(), expected->Tables->FindTable("sbrsstc.dbf")->RecNo());
      EXPECT_EQ(row->GetFieldText("G32"), IntToStr(goodsNo));
    }
  // The second DS1 holds item 2 twice: its first row is given.
  TDBFFile* twice = index.GoodsRow(gtd.Linked[1].get(), 2);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->RecNo(), 1);
  EXPECT_EQ(index.GoodsRow(gtd.Linked[1].get(), 1), nullptr);
  EXPECT_EQ(index.GoodsRow(nullptr, 1), nullptr);
}

TEST_F(LinkedDts, CustomsValueFromTheLinkedDeclaration) {
  rt.GTDSetup.RoundMethod = 1;
  for (int i = 0; i < 3; ++i) gtdInfo->Goods.push_back(std::make_unique<TGtdTovar>());
  gtdInfo->Goods[0]->CustomsValue = 500;
  TCheckDoc* ds1 = AddLinked("DS1", {{1, "1"}, {3, "1234.567"}});
  EXPECT_DOUBLE_EQ(GetGoodsCustomsValue(rt, &gtd, 1, 1), 500);
  EXPECT_DOUBLE_EQ(GetGoodsCustomsValue(rt, &gtd, 3, 1), 1234.57);
  EXPECT_DOUBLE_EQ(GetGoodsCustomsValue(rt, &gtd, 2, 1), 0);
  // The value declaration found stands on the goods record of the item.
  EXPECT_EQ(FindLinkedDts(&gtd, 3, kDtsOrderFirst), ds1);
  EXPECT_EQ(ds1->Tables->FindTable("sbrsstc.dbf")->RecNo(), 2);
  // A DS2 for the same item: the order decides which value is taken.
  AddLinked("DS2", {{3, "99.994"}});
  EXPECT_DOUBLE_EQ(GetGoodsCustomsValue(rt, &gtd, 3, kDtsOrderFirst), 1234.57);
  EXPECT_DOUBLE_EQ(GetGoodsCustomsValue(rt, &gtd, 3, kDtsOrderSecond), 99.99);
  gtd.KindCode = "TD1";
  EXPECT_DOUBLE_EQ(GetGoodsCustomsValue(rt, &gtd, 3, 1), 0);
}

TEST_F(LinkedDts, WhenTheDeclarationNeedsAValueDeclaration) {
  EXPECT_TRUE(DtsDataRequired(rt, nullptr));
  rt.ZrvPath = dir.Path();
  dir.Write("Taxinfo.dat", "[NewCodes]\r\n1010=3;duty\r\n5010=5;vat\r\n");
  auto goods = std::make_unique<TGtdTovar>();
  goods->Payments.push_back({"1010", "ОО"_w, "ИУ"_w});
  gtdInfo->Goods.push_back(std::move(goods));
  gtdInfo->Procedure = "40";
  EXPECT_TRUE(DtsDataRequired(rt, &gtd));  // value mark "ОО"
  gtdInfo->FeePreference = "ЭС"_w;
  EXPECT_FALSE(DtsDataRequired(rt, &gtd));  // the payment is of kind 3
  gtdInfo->Goods[0]->Payments.push_back({"5010", "ОО"_w, "ТР"_w});
  EXPECT_TRUE(DtsDataRequired(rt, &gtd));
  gtdInfo->Goods[0]->Payments.pop_back();
  gtdInfo->Goods[0]->Payments.push_back({"5010", "ОО"_w, ""});
  EXPECT_FALSE(DtsDataRequired(rt, &gtd));  // no specifics: the payment does not qualify
  gtdInfo->Procedure = "53";
  EXPECT_TRUE(DtsDataRequired(rt, &gtd));   // procedure 53: a payment without preference qualifies
  gtdInfo->Procedure = "31";
  EXPECT_FALSE(DtsDataRequired(rt, &gtd));

  gtdInfo->Direction = "ЭК"_w;
  gtdInfo->Procedure = "90";
  gtdInfo->Features = "099";
  gtdInfo->ExportDutyBits = 2;
  EXPECT_FALSE(DtsDataRequired(rt, &gtd));
  gtdInfo->Features = "000";
  EXPECT_TRUE(DtsDataRequired(rt, &gtd));
  gtdInfo->ExportDutyBits = 0;
  EXPECT_FALSE(DtsDataRequired(rt, &gtd));
  gtd.KindCode = "TD1";
  EXPECT_FALSE(DtsDataRequired(rt, &gtd));
}

TEST(ColumnBuffer, SizedForTheColumnAndFreedOnce) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(ferian::testing::WriteDbf(dir, "T.DBF", "field SN C 20\nrow a\nrow b\nrow c\n"), false));
  TColumnBuffer buffer;
  AllocColumnBuffer(buffer, table, "SN");
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->size(), 21u * 3 + 2);
  EXPECT_EQ(buffer->find_first_not_of('\0'), std::string::npos);
  (*buffer)[0] = ';';
  AllocColumnBuffer(buffer, table, "SN");  // an existing buffer stays
  EXPECT_EQ((*buffer)[0], ';');
  FreeColumnBuffer(buffer);
  EXPECT_FALSE(buffer);
  FreeColumnBuffer(buffer);
  EXPECT_FALSE(buffer);
}
