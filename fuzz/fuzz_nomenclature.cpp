// Feeds arbitrary bytes as the file TN2.TNF to the nomenclature reader and
// walks it for a few commodity codes: every input must give a result code,
// never a crash, a sanitizer report or a hang (links that point back or past
// the table end the walk).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "checklib/libstate.h"
#include "checklib/nomenclature/tnved.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"

using namespace ferian;

namespace {

class TSilentMessages : public IMessageUi {
 public:
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult defaultAnswer) override { return defaultAnswer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRuntime rt;
  static const bool silenced = (rt.messages = std::make_unique<TSilentMessages>(), true);
  (void)silenced;
  std::string& image = rt.State<TCheckLibState>().NomenclatureImage;
  if (!NomenclatureImageFromFile(std::string_view(reinterpret_cast<const char*>(data), size), image)) return 0;
  // Codes of the kit's nomenclature, and one made of the input's last bytes,
  // so that the fuzzer can steer the walk.
  std::string ownCode;
  for (std::size_t i = 0; i < 10 && i < size; ++i) ownCode += static_cast<char>('0' + data[size - 1 - i] % 10);
  const std::string codes[] = {"8471300000", "8517130000", "0303890000", "03039", "84", "0805100000", ownCode};
  std::string code, name, description;
  std::string units[4];
  const TCommodityFields fields{&code, &name, &description, units};
  for (const std::string& chosen : codes)
    for (const char* date : {"20.01.2026", "15.06.2025"})
      for (int required : {10, 6})
        LookupCommodityCode(rt, LiteralKey(chosen), date, &fields, required, false, TMergeFinding::Never);
  return 0;
}
