#include "script/checks/checkbuiltins.h"

#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "checklib/criteria/usercriteria.h"
#include "script/checks/docobjects.h"
#include "script/checks/scriptstate.h"
#include "script/engine/engine.h"
#include "script/engine/registry.h"

namespace ferian::script {

namespace {

// The platform's test of a number: the ordinal and the floating types.
bool IsNumericVariant(const Variant& value) {
  switch (value.Type()) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return true;
    default:
      return false;
  }
}

// Puts back a text of the current-check state when the routine ends.
class TTextKeeper {
 public:
  explicit TTextKeeper(std::string& text) : text_(text), saved_(text) {}
  ~TTextKeeper() { text_ = saved_; }
  TTextKeeper(const TTextKeeper&) = delete;
  TTextKeeper& operator=(const TTextKeeper&) = delete;
  const std::string& Saved() const { return saved_; }

 private:
  std::string& text_;
  std::string saved_;
};

}  // namespace

void ScriptSetError(TRuntime& rt, std::string_view path, const Variant& codeOrText, const Variant& value,
                    const Variant& level) {
  TCheckState& check = rt.CheckState;
  TScriptCheckState& state = ScriptCheckState(rt);
  const TTextKeeper goodsLabel(check.GoodsLabel);
  const bool catalogue = IsNumericVariant(codeOrText);
  const int code = catalogue ? codeOrText.AsInteger() : state.ScriptCode;
  const std::string message = catalogue ? std::string() : codeOrText.AsString();
  const std::string savedText = check.ObjectText;
  check.ObjectText = value.AsString();
  int errorLevel = level.AsInteger();
  if (errorLevel < 0 || errorLevel > 5) errorLevel = 4;

  std::string box;
  std::string tablePath;
  if (state.EdDocument && state.StartTable) {
    // A finding of an electronic document stays at the record the run began
    // with; the goods label may carry its box ("G...|label").
    if (StartsStr("G", check.GoodsLabel)) {
      const std::size_t bar = check.GoodsLabel.find('|');
      const std::string label = check.GoodsLabel;
      box = label.substr(0, bar);
      check.GoodsLabel = bar == std::string::npos ? std::string() : label.substr(bar + 1);
    } else if (check.CurrentDoc && GetCheckedDocKindOf(*check.CurrentDoc) == "OPN") {
      box = "G442";
    }
    tablePath = ExtractFileNameNoExt(state.StartTable->FileName()) + "\\" + std::to_string(state.StartRecord);
  } else {
    const std::size_t last = path.rfind('\\');
    box = std::string(last == std::string_view::npos ? path : path.substr(last + 1));
    std::string folder(last == std::string_view::npos ? std::string_view() : path.substr(0, last));
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    tablePath = Trim(folder);
  }

  if (!SelectTableFromPath(rt, tablePath)) {
    // No such table or record: no finding, and %TXT as it was.
    check.ObjectText = savedText;
    return;
  }
  TDocument* document = state.EdDocument ? state.EdDocument : state.OtherDocument;
  const std::string edGuid = document ? document->SourceId() : std::string();
  if (box.empty() && check.GoodsLabel.empty() && document)
    check.GoodsLabel =
        Trim(rt.DocKinds.GetDocKindShortName(document->KindName()) + " " + document->GetDocNumber());

  const TTextKeeper boxLabel(check.BoxLabel);
  const std::int32_t goodsNo = check.GoodsNo;
  std::string label;
  if (check.CurrentTable) label = FindBoxByField(rt, ExtractFileName(check.CurrentTable->FileName()), box);
  if (label.empty()) label = box;
  if (!label.empty()) check.BoxLabel = label;
  check.GoodsNo = static_cast<std::int32_t>(StrToIntDef(GetFieldValue(rt, "G32"), 0));

  std::string third;
  if (code != state.ScriptCode) {
    third = check.ObjectText;
    check.ObjectText = savedText;
  } else {
    third = message;
  }
  AddError(rt, box, code, third, nullptr, static_cast<std::uint8_t>(errorLevel), edGuid, false);
  check.GoodsNo = goodsNo;
  RestorePreviousTable(rt);
}

void RegisterCheckBuiltins(TScriptEngine& engine, TRuntime& rt) {
  RegisterScriptObjectClasses(engine);
  TRuntime* runtime = &rt;
  RegisterProc(
      engine.Functions, "SETERROR",
      [runtime](TObjectRef, std::string&, TArgs& args, Variant&) {
        ScriptSetError(*runtime, args[0].AsString(), args[1], args[2], args[3]);
      },
      {pkValue, pkValue, pkValue, pkValue}, 3);
}

}  // namespace ferian::script
