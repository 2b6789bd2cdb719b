// A run with a reference folder of kit-built tariff tables, a run log, a
// declaration under check and a chooser that answers the questions as a
// test tells it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/libstate.h"
#include "checklib/tariff/tariff.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"
#include "tests/support/u8_text.h"

namespace ferian::testing {

// Answers each question with the grid line it is given; remembers the questions.
class TFakeChooser : public IRefRowChooser {
 public:
  int ChooseAnswerRow(const TRefRowQuestion& question) override {
    ++Asked;
    Last = question;
    LastAnswers = question.Answers ? *question.Answers : std::vector<TAnswer>{};
    Last.Answers = &LastAnswers;
    return Line;
  }
  int Line = 0;
  int Asked = 0;
  TRefRowQuestion Last;
  std::vector<TAnswer> LastAnswers;
};

// The columns of every tariff table of the tests.
inline const char* kTariffFields =
    "field MinCode C 12\n"
    "field MaxCode C 12\n"
    "field Name C 120\n"
    "field Order C 20\n"
    "field Ref C 30\n"
    "field _date1 D\n"
    "field _date2 D\n"
    "field Condition C 60\n"
    "field MSG C 20\n"
    "field Code C 10\n";

class TariffFixture : public ::testing::Test {
 protected:
  TariffFixture() {
    rt.RefDir = dir.File("ref/");
    rt.TempDir = dir.File("tmp/");
    rt.DocBaseDir = dir.File("docs/");
    ForceDirectories(rt.RefDir);
    ForceDirectories(rt.TempDir);
    ForceDirectories(rt.DocBaseDir);
    rt.log.Open(dir.File("Dolmex.log"));
    rt.GTDSetup.Index999 = true;
    rt.GTDSetup.Index999Ex = "PREFER,PLACE_IMP";
    rt.settings.RefAskId = 0;
    rt.settings.RefAskOnce = true;
    rt.settings.UseZrvAsk = true;
    AddCatalogue(26, "Не найден тарифный справочник %R"_w, "1");
    rt.ErrorStrings.ReindexCodes();
    auto chooser = std::make_unique<TFakeChooser>();
    fake = chooser.get();
    rt.refChooser = std::move(chooser);
  }

  void AddCatalogue(int code, const std::string& text, const char* level) {
    rt.ErrorStrings.Codes.push_back(IntToStr(code));
    rt.ErrorStrings.Templates.push_back(text);
    rt.ErrorStrings.Levels.push_back(level);
    rt.ErrorStrings.Enabled.push_back("1");
  }

  // A tariff table of the reference folder: the common columns (plus extra
  // field lines) and the rows (UTF-8 kit statements).
  std::string Tariff(std::string_view name, std::string_view rows, std::string_view extraFields = {}) {
    std::string description = std::string(kTariffFields) + std::string(extraFields) + std::string(rows);
    std::string bytes;
    std::string error;
    EXPECT_TRUE(BuildDbfFromText(description, bytes, error)) << error;
    return dir.Write("ref/" + std::string(name), bytes);
  }

  // A goods declaration under check, with its data holder.
  void Declaration() {
    doc.KindCode = "GTD";
    doc.Holder = std::make_unique<TGtdInfo>();
    rt.CheckState.StartDocument(&doc);
  }

  static TGtdTovar Goods(int number, std::string_view code, std::string_view description = {}) {
    TGtdTovar goods;
    goods.GoodsNo = number;
    goods.TnvedCode = std::string(code);
    goods.Description = std::string(description);
    return goods;
  }

  TRefInfo& Info() { return CurrentRefInfo(rt); }
  TTariffState& State() { return rt.State<TCheckLibState>().Tariff; }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }
  static bool Has(const std::string& text, std::string_view what) {
    return text.find(what) != std::string::npos;
  }

  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;
  TFakeChooser* fake = nullptr;
};

}  // namespace ferian::testing
