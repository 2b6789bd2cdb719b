// Feeds arbitrary texts to the XML reader, in the maker's own form (typed by a
// kind's field list) and as any other XML: every input must give true or
// false, never a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "core/documents/xmldoc.h"

using namespace ferian;

namespace {

// Messages go nowhere: a long run shows millions of them.
class TSilentMessages : public IMessageUi {
 public:
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult defaultAnswer) override { return defaultAnswer; }
};

}  // namespace

namespace {

TRuntime& Runtime() {
  static TRuntime* rt = [] {
    auto* runtime = new TRuntime;
    runtime->messages = std::make_unique<TSilentMessages>();
    char folder[] = "/tmp/ferian-fuzz-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      const std::string dcf = std::string(folder) + "/zorvel.dcf";
      WriteFileAtomic(dcf,
                      "[GTD.HEADER]\r\nDocFileExt=GTD\r\nDocFileLabel=VRNGTD01\r\nKeyField=RegNum\r\n"
                      "[GTD.Fields]\r\nG542=D\r\nB_FLAG=L\r\nG22.G221=C\r\nG22.G222=N\r\nG23=M\r\n");
      runtime->DocKinds.ReadDcfFile(dcf);
    }
    return runtime;
  }();
  return *rt;
}

void Walk(TDocument& doc) {
  for (const auto& block : doc.DataBlocks()) {
    doc.SetCurrentBlock(block);
    if (block->FieldBlock != nullptr)
      for (int i = 0; i < block->FieldBlock->Count(); ++i) {
        const std::string& field = block->FieldBlock->FieldName(i);
        doc.GetValueByPath(field, true);
        BuildFieldPath(doc, field);
      }
    doc.GetBlockCount(block->Name);
  }
  doc.SetCurrentBlock(doc.Root());
  doc.GetValueByPath("7_1.DATE", true);
  doc.GetValueByPath("G44=2\\G441", true);
  doc.GetDocNumber();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TRuntime& rt = Runtime();
  // The first byte chooses the form and the kind.
  const std::uint8_t mode = data[0] % 3;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  TDocument doc(rt, mode == 2 ? "" : "GTD");
  if (doc.LoadFromXml(text, "fuzz.xml", true, mode == 0)) Walk(doc);
  DecodeXmlEntities(text);
  DecodeXmlValue(text, 'D');
  GuidFromFileName(text);
  return 0;
}
