// Feeds arbitrary bytes to the reader of binary document files: every input
// must give true or false, never a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/documents/document.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"

using namespace ferian;

namespace {

// Messages go nowhere: a long run shows millions of them.
class TSilentMessages : public IMessageUi {
 public:
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult defaultAnswer) override { return defaultAnswer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRuntime rt;
  static const bool silenced = (rt.messages = std::make_unique<TSilentMessages>(), true);
  (void)silenced;
  TDocument doc(rt, "");  // an unknown kind: the signature "Nolabel"
  // The signature is put in front, so that the reader gets past it.
  std::string bytes = doc.Signature();
  bytes.append(reinterpret_cast<const char*>(data), size);
  if (!doc.LoadFromStream(bytes, "fuzz", true, TDocSource::File)) return 0;

  // Walk what was read the way the checkers do.
  for (const auto& block : doc.DataBlocks()) {
    doc.SetCurrentBlock(block);
    if (block->FieldBlock == nullptr) continue;
    for (int i = 0; i < block->FieldBlock->Count(); ++i) doc.GetValueByPath(block->FieldBlock->FieldName(i), true);
    doc.GetValueByPath("MAIN\\" + block->Name, false);
  }
  doc.SetCurrentBlock(doc.Root());
  doc.GetDocNumber();
  return 0;
}
