// Feeds arbitrary condition texts of the user's error criteria to the
// condition evaluator over a small table: every text must give held, not held
// or invalid, never a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checklib/criteria/usercond.h"
#include "core/text/regexpr.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

// The table DBR with one current record and a reference Countrs.
class TFuzzSource : public TCriteriaSource {
 public:
  bool HasCurrentTable() const override { return true; }
  bool FieldValue(std::string_view table, std::string_view field, std::string& value, char& type) override {
    if (AnsiUpperCase(table) != "DBR") return false;
    static const std::map<std::string, std::pair<std::string, char>> fields = {
        {"G33", {"8471300000", 'C'}}, {"G32", {"1", 'N'}},  {"G42", {"1250.50", 'N'}},
        {"G542", {"05.03.2021", 'D'}}, {"G15A", {"CN", 'C'}}, {"G31_1", {"", 'C'}}};
    const auto it = fields.find(AnsiUpperCase(field));
    if (it == fields.end()) {
      value.clear();
      type = 0;
    } else {
      value = it->second.first;
      type = it->second.second;
    }
    return true;
  }
  bool ColumnSum(std::string_view table, std::string_view, double& sum) override {
    sum = 12.5;
    return AnsiUpperCase(table) == "DBR";
  }
  bool InReference(std::string_view, std::string_view, std::string_view value) override { return value == "RU"; }
  bool ReferenceValue(std::string_view, const std::vector<std::pair<std::string, std::string>>& keys,
                      std::string_view, std::string& value) override {
    value = keys.empty() ? std::string() : keys.front().second;
    return !keys.empty();
  }
  std::string UsdText() const override { return "90.5"; }
  std::string EurText() const override { return "100"; }
  void Log(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRegexCache* regex = new TRegexCache;
  TFuzzSource source;
  TUserCondition condition(source, *regex);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  condition.Evaluate(text);
  std::string left, op, right;
  if (TUserCondition::SplitCondition(text, left, op, right)) condition.EvalCondition(left, op, right);
  condition.CalcExpression(text);
  return 0;
}
