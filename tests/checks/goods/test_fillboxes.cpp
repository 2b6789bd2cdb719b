#include <gtest/gtest.h>

#include "checks/goods/frame/frame.h"
#include "core/startup/settings.h"
#include "tests/checks/goods/goods_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

constexpr const char* kImport = "10/БН 20/БН 24/БН 28/БН 29/БН 01/БН 30/БН"_w;
constexpr const char* kExport = "10/БН 25/БН"_w;

class FillBoxesTest : public GoodsFixture {
 protected:
  FillBoxesTest() {
    AddRegime("Выпуск"_w, "QV_ИМ40"_w, "");
    AddRegime("Экспорт"_w, "QV_ЭК10"_w, "");
  }
  // Reads the boxes and payments of the procedure with this key.
  void Read(std::string_view key) {
    Open();
    const int index = kind.IndexOfRegime(key);
    ASSERT_GE(index, 0);
    unit.SetChosenRegime(&kind.Regimes[static_cast<std::size_t>(index)]);
    MarkLog();
    ReadFillBoxesGTD(rt, unit);
  }
  static std::string AllBut(std::initializer_list<std::string_view> boxes) {
    std::string framed = std::string(",") + kGtdBoxes + ",";
    for (std::string_view box : boxes) framed = StringReplace(framed, "," + std::string(box) + ",", ",");
    return framed.substr(1, framed.size() - 2);
  }
};

}  // namespace

TEST_F(FillBoxesTest, BoxesByShortenedKeyAndComplements) {
  struct Case {
    const char* file;  // section [GTD]
    const char* key;
    std::string boxes;
  } cases[] = {
      {"QV_ИМ=1,2,3\r\n"_w, "QV_ИМ40"_w, "1,2,3"},                 // found only by shortening
      {"QV=5\r\nQV_ЭК=\r\n"_w, "QV_ЭК10"_w, "5"},                  // an empty value goes on shortening
      {"QV_ИМ40=!44 47\r\n"_w, "QV_ИМ40"_w, AllBut({"44", "47"})},  // the boxes not to fill
      {"QV_ИМ40=!\r\n"_w, "QV_ИМ40"_w, kGtdBoxes},                 // "!" alone: all boxes
      {"QV_ИМ40=!44 99 47\r\n"_w, "QV_ИМ40"_w, AllBut({"44", "47"})},  // no box 99: nothing changes
      {"", "QV_ИМ40"_w, kGtdBoxes},                               // nothing at all: all boxes
      {"QV_ЭК10=1 2;3\r\n"_w, "QV_ЭК10"_w, "1 2;3"},                // as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DocumentIni(std::string("[GTD]\r\n") + std::string(c.file));
    Read(std::string(c.key));
    EXPECT_EQ(unit.FillBoxes, c.boxes);
  }
}

TEST_F(FillBoxesTest, NotToFillEveryBoxLeavesNothingFillable) {
  DocumentIni("[GTD]\r\nQV_ИМ40=!"_w + StringReplace(kGtdBoxes, ",", " ") + "\r\n");
  Read("QV_ИМ40"_w);
  EXPECT_EQ(unit.FillBoxes, "");
}

TEST_F(FillBoxesTest, DefaultPaymentsByDirection) {
  struct Case {
    const char* file;
    const char* key;
    const char* payments;
  } cases[] = {
      {"", "QV_ЭК10"_w, kExport},
      {"", "QV_ИМ40"_w, kImport},
      {"", "QV_", kImport},
      {"DT_ИМ=10/ИУ\r\n"_w, "QV_ИМ40"_w, "10/ИУ"_w},   // found by shortening
      {"DT=20/ИУ\r\n"_w, "QV_ЭК10"_w, "20/ИУ"_w},      // down to "DT"
      {"DT_ЭК=?\r\n"_w, "QV_ЭК10"_w, kExport},       // "?" is "not given"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.file);
    DocumentIni(std::string("[GTD]\r\n") + std::string(c.file));
    Read(std::string(c.key));
    EXPECT_EQ(unit.FillPayments, std::string(c.payments));
  }
}

TEST_F(FillBoxesTest, ConditionalDutyFlags) {
  struct Case {
    const char* file;
    const char* key;
    bool vat;
    bool excise;
  } cases[] = {
      {"NTC_ИМ40=yes\r\n"_w, "QV_ИМ40"_w, true, false},
      {"NTC_ИМ40=1\r\nETC_ИМ40=YES\r\n"_w, "QV_ИМ40"_w, false, true},
      {"NTC_ИМ=YES\r\n"_w, "QV_ИМ40"_w, false, false},  // not shortened
      {"NTC_=YES\r\nETC_=YES\r\n", "QV_", false, false},  // no procedure code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DocumentIni(std::string("[GTD]\r\n") + std::string(c.file));
    Read(std::string(c.key));
    EXPECT_EQ(unit.VatOnConditionalDuties, c.vat);
    EXPECT_EQ(unit.ExciseOnConditionalDuties, c.excise);
  }
}

// The payments read alike from Document.ini and from the corrections of
// Zrv.ini: a Latin look-alike inside a Cyrillic word is the Cyrillic letter,
// a Latin word stays.
TEST_F(FillBoxesTest, LatinLookalikesInsideCyrillicWordsReadAsCyrillic) {
  struct Case {
    const char* documentIni;  // section [GTD]
    const char* zrvIni;       // section [DOCUMENT]; none: no Zrv.ini
  } cases[] = {
      {"DT_ИМ40=10/ИY 20/YES\r\n"_w, nullptr},  // Latin Y after Cyrillic И
      {"DT_ИМ40=10/БН\r\n"_w, "DT_ИМ40=10/ИY 20/YES\r\n"_w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zrvIni ? c.zrvIni : c.documentIni);
    DocumentIni(std::string("[GTD]\r\n") + c.documentIni);
    if (c.zrvIni) ZrvIni(std::string("[DOCUMENT]\r\n") + c.zrvIni);
    else rt.ZrvIniPath.clear();
    Read("QV_ИМ40"_w);
    EXPECT_EQ(unit.FillPayments, std::string("10/ИУ 20/YES"_w));
  }
}

TEST_F(FillBoxesTest, ZrvIniReplacesTheBoxesEvenOverANotToFillList) {
  DocumentIni("[GTD]\r\nQV_ИМ40=!44\r\nNTC_ИМ40=YES\r\n"_w);
  ZrvIni("[GTD]\r\nQV_ИМ40=1,2\r\n[DOCUMENT]\r\nDT_ИМ40=10/ИУ\r\nNTC_ИМ40=no\r\nETC_ИМ40=yes\r\n"_w);
  Read("QV_ИМ40"_w);
  EXPECT_EQ(unit.FillBoxes, "1,2");
  EXPECT_EQ(unit.FillPayments, std::string("10/ИУ"_w));
  EXPECT_FALSE(unit.VatOnConditionalDuties);
  EXPECT_TRUE(unit.ExciseOnConditionalDuties);
}

// The box list of Zrv.ini reads as Document.ini's does, as every kind reads
// it: a Latin look-alike inside a Cyrillic word is the Cyrillic letter, a
// Latin word stays.
TEST_F(FillBoxesTest, ZrvIniBoxListReadsLookalikesAsDocumentIni) {
  DocumentIni("[GTD]\r\nQV_ИМ40=1,ДOП B\r\n"_w);  // Latin O in a Cyrillic word
  Read("QV_ИМ40"_w);
  EXPECT_EQ(unit.FillBoxes, std::string("1,ДОП B"_w));
  ZrvIni("[GTD]\r\nQV_ИМ40=2,ДOП B\r\n"_w);
  Read("QV_ИМ40"_w);
  EXPECT_EQ(unit.FillBoxes, std::string("2,ДОП B"_w));
}

TEST_F(FillBoxesTest, ZrvIniNotToFillListIsTakenAgainstAllBoxes) {
  DocumentIni("[GTD]\r\nQV_ИМ40=1,2,44\r\n"_w);
  ZrvIni("[GTD]\r\nQV_ИМ40=!44\r\n"_w);
  Read("QV_ИМ40"_w);
  EXPECT_EQ(unit.FillBoxes, AllBut({"44"}));
  // A list in Zrv.ini: the total line names the boxes it leaves.
  EXPECT_NE(NewLog().find("\r\nИтого заполнямые графы : "_w + AllBut({"44"}) + "\r\n"), std::string::npos);
}

TEST_F(FillBoxesTest, ZrvIniKeyIsNotShortened) {
  DocumentIni("[GTD]\r\nQV_ИМ40=1,2\r\n"_w);
  ZrvIni("[GTD]\r\nQV_ИМ=3\r\n[DOCUMENT]\r\nDT_ИМ=10/ИУ\r\n"_w);
  Read("QV_ИМ40"_w);
  EXPECT_EQ(unit.FillBoxes, "1,2");
  EXPECT_EQ(unit.FillPayments, std::string(kImport));
}

TEST_F(FillBoxesTest, MissingZrvIniOrSettingOffIsSilent) {
  DocumentIni("[GTD]\r\nQV_ИМ40=1,2\r\n"_w);
  Read("QV_ИМ40"_w);  // no Zrv.ini
  EXPECT_EQ(NewLog().find("Zrv.ini"), std::string::npos);
  ZrvIni("[GTD]\r\nQV_ИМ40=3\r\n"_w);
  rt.settings.UseZrvGraf = false;
  Read("QV_ИМ40"_w);
  EXPECT_EQ(unit.FillBoxes, "1,2");
  EXPECT_EQ(NewLog().find("Zrv.ini"), std::string::npos);
}

TEST_F(FillBoxesTest, LogLines) {
  DocumentIni("[GTD]\r\nQV_ИМ=!44 47\r\n"_w);
  ZrvIni("[DOCUMENT]\r\nETC_ИМ40=yes\r\n"_w);
  Read("QV_ИМ40"_w);
  const std::string now = LogNowText(rt);
  const std::string expected =
      "\r\nВыбор граф и платежей из Document.ini\r\nСтарт "_w + now +
      "\r\nПолучаем заполняемые графы по режиму: QV_ИМ40\r\n   Графы: \r\n"_w
      "   Указано не заполнять графы, изменяем\r\n   "_w +
      AllBut({"44", "47"}) + "\r\nСтоп "_w + now +
      "\r\n\r\nПолучаем платежи по режиму\r\nСтарт "_w + now + "\r\nПлатежи: "_w + std::string(kImport) + "\r\nСтоп "_w +
      now + "\r\n\r\nАкциза и НДС для усл. нач.пошлин\r\nСтарт "_w + now +
      "\r\nНДС усл.: Нет\r\nАкциз усл.: Нет\r\nСтоп "_w + now +
      // No list in Zrv.ini: no total line, as every kind logs it.
      "\r\n\r\nКорректируем заполняемые графы по Zrv.ini\r\nВ Zrv.ini граф по режиму нет\r\n"_w
      "\r\nКорректируем платежи по Zrv.ini\r\nВ Zrv.ini платежей по режиму нет\r\n\r\n"_w
      "Корректируем Акциза и НДС для усл. нач.пошлин по Zrv.ini\r\nВ Zrv.ini настройки по НДС нет\r\n"_w
      "Акциз усл.: Да\r\n\r\n"_w;
  EXPECT_EQ(NewLog(), expected);
}

TEST_F(FillBoxesTest, BinaryAndOverlongDocumentIniGivesDefaults) {
  std::string bytes = "[GTD]\r\n";
  bytes += std::string("\x01\x02\xfe=\0\0 junk\r\n", 13);
  bytes += "QV_ИМ40="_w + std::string(100000, '1') + "\r\n";
  bytes.push_back('\0');
  bytes += "\x1a\x1a[GTD\r\n=\r\n";
  dir.Write("zrv/Document.ini", bytes);
  Read("QV_ЭК10"_w);
  EXPECT_EQ(unit.FillBoxes, kGtdBoxes);
  EXPECT_EQ(unit.FillPayments, std::string(kExport));
  Read("QV_ИМ40"_w);  // the long line is read whole
  EXPECT_EQ(unit.FillBoxes.size(), 100000u);
}
