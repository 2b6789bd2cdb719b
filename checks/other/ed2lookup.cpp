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
#include "core/text/textutil.h"

namespace ferian {

namespace {

// The element name that begins at a position of an upper-cased text.
std::string ElementNameAt(std::string_view text, std::size_t at) {
  const std::size_t end = text.find_first_of(" \t\r\n/>", at);
  return std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// The kind of an XML document file: by its extension ("<GUID>.<kind>"), else
// by its root element: "<VORN" + kind in the declaration program's own form,
// the kind's root name otherwise. Empty when no kind answers.
std::string KindOfXmlFile(TRuntime& rt, const std::string& name, std::string_view head, bool ownForm) {
  std::string ext = ExtractFileExt(name);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (!ext.empty() && rt.DocKinds.FindDocKind(ext) >= 0) return rt.DocKinds.GetDocKindName(ext);
  std::size_t at = std::string_view::npos;
  if (ownForm) {
    at = head.find("<VORN");
    if (at != std::string_view::npos) at += 5;
  } else {
    // The first element that is no declaration or comment.
    for (std::size_t lt = head.find('<'); lt != std::string_view::npos; lt = head.find('<', lt + 1)) {
      if (lt + 1 < head.size() && head[lt + 1] != '?' && head[lt + 1] != '!') {
        at = lt + 1;
        break;
      }
    }
  }
  if (at == std::string_view::npos) return {};
  std::string root = ElementNameAt(head, at);
  const std::size_t colon = root.find(':');
  if (colon != std::string::npos) root.erase(0, colon + 1);
  return rt.DocKinds.FindDocKind(root) >= 0 ? rt.DocKinds.GetDocKindName(root) : std::string();
}

}  // namespace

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
    const std::string head = AnsiUpperCase(text.substr(0, 4096));
    const bool ownForm = head.find("<VORN") != std::string::npos;
    auto doc = std::make_unique<TDocument>(rt, KindOfXmlFile(rt, name, head, ownForm));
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
    // Words are runs of characters between blanks: "No  12345678/..." with
    // two blanks still has the number as its second word.
    static const TCharSet kBlank(" ");
    const std::string text = doc.GetValueByPath("Doc", false);
    for (int w = 1; w <= 2; ++w) {
      const std::string word = GetWordAt(w, text, kBlank, TWordDelims::Strip);
      if (IsDealPassportLayout(word, TPassportDigits::LettersAllowed)) return word;
    }
    return {};
  }
  return {};
}

}  // namespace ferian
