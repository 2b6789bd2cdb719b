// The condition evaluator as the tariff lookups use it: a set of tariff-style
// conditions of two to four terms (procedure, commodity code, country types,
// feature part of box 37, user definitions), evaluated over the declaration's
// holders (object mode) and over header and goods tables (table mode).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "checklib/declaration/condition.h"
#include "checklib/declaration/holders.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

using namespace ferian;

namespace {

// Conditions as the tariff tables write them; some hold, some fail early.
const std::vector<std::string>& Conditions() {
  // Built on the first call and shared by both benchmarks, which call this before their timed
  // loops, so forming the texts is not measured.
  static const std::vector<std::string> conditions = {
      "1_1=ИМ&1_2=40,51"_w,
      "1_1=ИМ&33_1=8703*&34_1=РАЗВИВ"_w,
      "1_2=40&COPY(37_1,5,2)=000&34_1!=ЕЭК,СНГ&11_1=EU"_w,
      "33_1=8471*,8517*|1_1=ЭК&1_2=10"_w,
      "%USERDEFS_DOG=1&1_3=ВДТ,НВТ&34_1=CN"_w,
      "COPY(33_1,1,4)=8703&1_2!=51&MYCOUNTRY=RU&TODAY>=01.01.2024"_w,
  };
  return conditions;
}

// The runtime and the declaration's holders, filled with values that the conditions name. Table
// mode takes only the runtime from here and reads the rest from its tables.
struct TObjectData {
  TObjectData() {
    // The entry that the condition on %USERDEFS_DOG=1 asks for.
    rt.GTDSetup.UserDefValues = {"DOG=1"};
    info.Direction = "ИМ"_w;
    info.Procedure = "40";
    info.DeclType = "ВДТ"_w;
    info.DeclDate = "15.03.2024";
    info.TradingCountry.Code = "DE";
    info.TradingCountry.Eu = true;
    // Begins with 8703, the digits that the second and the last condition compare with.
    goods.TnvedCode = "8703231940";
    goods.ProcedureCode = "4000000";
    goods.Origin.Code = "CN";
    goods.Origin.Group = 3;
  }
  TRuntime rt;
  TGtdInfo info;
  TGtdTovar goods;
};

// The results are summed into held and handed to DoNotOptimize, so the evaluations cannot be
// dropped as unused work. One iteration goes through the whole set, and the item rate therefore
// counts conditions, not passes.
void BM_ConditionObjectMode(benchmark::State& state) {
  TObjectData data;
  const auto& conditions = Conditions();
  std::uint32_t kinds = 0;
  std::size_t held = 0;
  for (auto _ : state) {
    for (const std::string& condition : conditions)
      held += EvaluateCondition(data.rt, condition, &data.info, &data.goods, kinds, TConditionOptions{});
  }
  benchmark::DoNotOptimize(held);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(conditions.size()));
}
BENCHMARK(BM_ConditionObjectMode);

// Header and goods tables of a declaration in a scratch folder.
class TTables {
 public:
  explicit TTables(TRuntime& rt) : header(rt), goods(rt) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ferian-bench-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer ending in a null; the
    // iterators of tmpl leave that null out.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    folder_ = std::string(::mkdtemp(buf.data())) + "/";
    // The row's values follow the order of the fields: G011 is ИМ, G0121 is 40, and nothing
    // follows the last bar, so G17A stays empty.
    Build("DBR.DBF",
          u8"field G011 C 2\nfield G0121 C 2\nfield G07 C 3\nfield G11 C 2\nfield G15A C 2\n"
          u8"field G17A C 2\nrow ИМ | 40 | ВДТ | DE | CN |\n",
          header);
    Build("DBRTOVAR.DBF", u8"field G33 C 10\nfield G34 C 2\nfield G37 C 7\nrow 8703231940 | CN | 4000000\n", goods);
  }
  ~TTables() { std::filesystem::remove_all(folder_); }

  TDBFFile header;
  TDBFFile goods;

 private:
  void Build(const std::string& name, std::u8string_view description, TDBFFile& table) {
    std::string bytes, error;
    // The u8 literals consist of char8_t, so the same bytes are viewed as char without conversion.
    BuildDbfFromText(std::string_view(reinterpret_cast<const char*>(description.data()), description.size()),
                     bytes, error);
    WriteFileAtomic(folder_ + name, bytes);
    table.OpenTable(folder_ + name, false);
    // Records count from 1, and each table has a single row, which stays current for the whole
    // run.
    table.GoToRecord(1);
  }
  std::string folder_;
};

void BM_ConditionTableMode(benchmark::State& state) {
  TObjectData data;
  // Built from the runtime in data, so data is declared first and destroyed last.
  TTables tables(data.rt);
  const auto& conditions = Conditions();
  std::uint32_t kinds = 0;
  std::size_t held = 0;
  for (auto _ : state) {
    for (const std::string& condition : conditions)
      held += EvaluateCondition(data.rt, condition, &tables.header, &tables.goods, kinds, TConditionOptions{});
  }
  benchmark::DoNotOptimize(held);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(conditions.size()));
}
BENCHMARK(BM_ConditionTableMode);

}  // namespace
