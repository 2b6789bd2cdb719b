#include "checks/other/ed2lookup.h"

#include <vector>

#include "checklib/numbers/chartests.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/files/fileio.h"
#include "core/run/checkdriver.h"
#include "core/run/checkrun.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

std::unique_ptr<TDocument> OpenEdDocumentByReference(TRuntime& rt, std::string_view reference) {
  if (rt.OpenEdDocument) return rt.OpenEdDocument(rt, std::string(), std::string(reference));
  // Without the database layer only files of the documents folder are read;
  // a reference never leads out of that folder.
  const std::string name = ExtractFileName(rt.Native(reference));
  const std::string folder = DocumentsFolder(rt);
  if (name.empty() || name == "." || name == ".." || folder.empty()) return nullptr;
  const std::string path = ResolvePathCase(folder + name);
  if (!FileExists(path)) return nullptr;
  // Documents of any extension may be written in XML.
  std::string text;
  if (ReadWholeFile(path, text) && Trim(text.substr(0, 64)).rfind('<', 0) == 0) {
    auto doc = std::make_unique<TDocument>(rt, std::string());
    const bool ownForm = AnsiUpperCase(text.substr(0, 4096)).find("<VORN") != std::string::npos;
    if (!doc->LoadFromXml(std::move(text), path, false, ownForm)) return nullptr;
    return doc;
  }
  return OpenEdDocumentFile(rt, std::string(), path);
}

bool OpenEd2Doc(TRuntime& rt, std::string_view reference) {
  TEd2LookupState& state = rt.State<TEd2LookupState>();
  const std::string guid = GuidFromFileName(reference);
  if (state.CachedEd2Doc && !guid.empty() && state.CachedGuid == guid) return true;
  state.CachedEd2Doc.reset();
  state.CachedGuid.clear();
  if (Trim(reference).empty()) return false;
  state.CachedEd2Doc = OpenEdDocumentByReference(rt, reference);
  if (state.CachedEd2Doc) state.CachedGuid = guid;
  return state.CachedEd2Doc != nullptr;
}

std::string GetEd2DocField(TRuntime& rt, std::string_view reference, std::string_view path) {
  if (!OpenEd2Doc(rt, reference)) return {};
  return rt.State<TEd2LookupState>().CachedEd2Doc->GetValueByPath(path, false);
}

std::string GetEd2ContractNumber(TRuntime& rt, std::string_view reference) {
  if (!OpenEd2Doc(rt, reference)) return {};
  TDocument& doc = *rt.State<TEd2LookupState>().CachedEd2Doc;
  doc.SelectBlock(nullptr, "Main", 1);
  const TDataBlock* main = doc.FindBlock(nullptr, "Main", 1);
  const int count = doc.GetBlockCount("TXT");
  for (int n = 1; n <= count; ++n) {
    doc.SelectBlock(main, "txt", n);
    if (doc.GetValueByPath("Code", false) != "03031") {
      doc.SelectBlock(nullptr, "Main", 1);
      continue;
    }
    const std::vector<std::string> words = SplitText(Trim(doc.GetValueByPath("Doc", false)), " ");
    for (std::size_t w = 0; w < words.size() && w < 2; ++w)
      if (IsDealPassportLayout(words[w], TPassportDigits::LettersAllowed)) return words[w];
    return {};
  }
  return {};
}

int CheckLinkedEd2Doc(TRuntime& rt, std::string_view fileName, std::string_view docCode,
                      std::string_view numberBoxes, std::string& name, std::string& date, std::string& number,
                      std::string_view dateBox) {
  (void)rt, (void)fileName, (void)docCode, (void)numberBoxes, (void)dateBox;
  name.clear();
  date.clear();
  number.clear();
  return -1;
}

}  // namespace ferian
