// Feeds arbitrary bytes as a description file and a form file (split at the
// first NUL byte) to the reader of the electronic view's document structure,
// and as a palette file to the palette reader, then walks the fields: every
// input must end in a structure (viewable or not), never a crash, a sanitizer
// report or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/run/docview.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "core/zorvel/docslist.h"

using namespace ferian;

namespace {

class TSilentMessages : public IMessageUi {
 public:
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult defaultAnswer) override { return defaultAnswer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRuntime rt;
  static const bool ready = [] {
    rt.messages = std::make_unique<TSilentMessages>();
    TDocInfo gtd;
    gtd.Code = "GTD";
    gtd.Files = {"DBR.DBF", "DBRTOVAR.DBF", "DBRG44.DBF"};
    gtd.ArmShowId = "GTD";
    gtd.ArmShowF = "GTD";
    rt.DocsList.Kinds = {gtd};
    return true;
  }();
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view dcf = bytes.substr(0, nul);
  const std::string_view form = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
  const std::vector<std::string> formLines = SplitFileLines(form);
  TDocStruct ds;
  ds.LoadDocStruct(rt, SplitFileLines(dcf), "GTD", 150, 75, &formLines);
  // A place per block, then a walk over every field both ways.
  std::int32_t top = 1;
  for (const auto& b : ds.Blocks) {
    auto p = std::make_unique<TBlockPlace>();
    p->Top = top;
    p->RecordNo = 1;
    p->Block = b.get();
    top += PlaceStep(*p, 150);
    ds.Places.push_back(std::move(p));
  }
  if (!ds.Places.empty()) {
    TFieldRef f = SelectNextField(ds, ds.Places.front().get(), nullptr);
    for (int i = 0; i < 10000 && f.Valid(); ++i) {
      const TFieldRef next = SelectNextField(ds, f.Place, f.Field);
      if (next.Field == f.Field) break;
      f = next;
    }
    (void)VisiblePlaces(ds, 0, 1000, 150);
    (void)FollowLink(ds, "MAIN|1|G44");
  }
  (void)ReadPalette(SplitFileLines(bytes), 96);
  return 0;
}
