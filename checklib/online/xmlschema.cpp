#include "checklib/online/xmlschema.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "checklib/online/onlinelibs.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/findings/checkstate.h"
#include "core/run/checkrun.h"
#include "core/run/xmlconvert.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// The folder the schema and its includes must lie in, for the entity loader
// (libxml2 asks it without a context of its own; one check runs at a time).
std::string g_schemaFolder;
xmlExternalEntityLoader g_previousLoader = nullptr;

bool HasScheme(const char* url) {
  const char* colon = std::strchr(url, ':');
  if (!colon) return false;
  for (const char* p = url; p < colon; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-' && *p != '.') return false;
  return colon - url > 1;  // "C:" style drive letters are no scheme, but they lie outside anyway
}

// Only plain files inside the schema folder are read: no URL, nothing outside.
xmlParserInputPtr GuardedLoader(const char* url, const char* id, xmlParserCtxtPtr context) {
  (void)id;
  if (!url || HasScheme(url) || g_schemaFolder.empty()) return nullptr;
  const std::string path = AbsolutePath(url);
  if (path.compare(0, g_schemaFolder.size(), g_schemaFolder) != 0 || !FileExists(path)) return nullptr;
  return LibXml().xmlNewInputFromFile(context, path.c_str());
}

struct TCollected {
  std::string document;
  std::vector<std::string> lines;
};

void CollectError(void* data, const xmlError* error) {
  if (!data || !error || !error->message) return;
  auto* collected = static_cast<TCollected*>(data);
  if (collected->lines.size() >= 1000) return;
  std::string message = Utf8ToWin1251(Trim(error->message));
  if (error->line > 0) message = "строка "_w + std::to_string(error->line) + ": " + message;
  collected->lines.push_back(collected->document + ":" + message);
}

void CollectErrorMutable(void* data, xmlErrorPtr error) { CollectError(data, error); }

// The first error libxml2 reports, with its line and column.
void KeepFirstError(void* data, const xmlError* error) {
  auto* first = static_cast<std::string*>(data);
  if (!first || !first->empty() || !error || !error->message) return;
  *first = "строка "_w + std::to_string(error->line) + ", столбец "_w + std::to_string(error->int2) + ": " +
           Utf8ToWin1251(Trim(error->message));
}

void KeepFirstErrorMutable(void* data, xmlErrorPtr error) { KeepFirstError(data, error); }

// The first start tag of the text with more than kMaxXmlAttributes
// attributes: "строка <line>: элемент <name> ...". libxml2 compares every
// attribute of an element with those before it, and its schema check walks
// the element's list for each attribute: the cost grows with the square of
// their number, so such a document is refused before libxml2 reads it.
// Empty when there is none. One pass; comments, CDATA sections,
// instructions and declarations are passed over.
std::string CrowdedStartTag(std::string_view text) {
  const auto skipTo = [&](std::size_t from, std::string_view end) {
    const std::size_t at = text.find(end, from);
    return at == std::string_view::npos ? text.size() : at + end.size();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos || lt + 1 >= text.size()) break;
    const std::string_view rest = text.substr(lt);
    if (rest.starts_with("<!--")) {
      pos = skipTo(lt + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      pos = skipTo(lt + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      pos = skipTo(lt + 2, "?>");
    } else if (rest[1] == '!' || rest[1] == '/') {
      pos = skipTo(lt + 2, ">");
    } else {
      // A start tag: its attributes are its '=' outside quoted values.
      int attributes = 0;
      char quote = '\0';
      std::size_t at = lt + 1;
      for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != '\0') {
          if (c == quote) quote = '\0';
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          ++attributes;
        } else if (c == '>') {
          break;
        }
      }
      if (attributes > kMaxXmlAttributes) {
        const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", lt + 1);
        const std::string name(text.substr(lt + 1, std::min(nameEnd, text.size()) - lt - 1));
        const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lt), '\n') + 1;
        return "строка "_w + std::to_string(line) + ": элемент "_w + Utf8ToWin1251(name.substr(0, 255)) +
               " имеет больше "_w + std::to_string(kMaxXmlAttributes) + " атрибутов"_w;
      }
      pos = at + 1;
    }
  }
  return {};
}

// The libxml2 state of one check, restored on every way out.
struct TLibXmlGuard {
  const TLibXml& lib;
  xmlDocPtr doc = nullptr;
  xmlSchemaParserCtxtPtr parser = nullptr;
  xmlSchemaPtr schema = nullptr;
  xmlSchemaValidCtxtPtr valid = nullptr;
  explicit TLibXmlGuard(const TLibXml& l, const std::string& folder) : lib(l) {
    g_schemaFolder = folder;
    g_previousLoader = lib.xmlGetExternalEntityLoader();
    lib.xmlSetExternalEntityLoader(GuardedLoader);
  }
  ~TLibXmlGuard() {
    if (valid) lib.xmlSchemaFreeValidCtxt(valid);
    if (schema) lib.xmlSchemaFree(schema);
    if (parser) lib.xmlSchemaFreeParserCtxt(parser);
    if (doc) lib.xmlFreeDoc(doc);
    lib.xmlSetStructuredErrorFunc(nullptr, nullptr);
    lib.xmlSetExternalEntityLoader(g_previousLoader);
    g_schemaFolder.clear();
  }
  TLibXmlGuard(const TLibXmlGuard&) = delete;
  TLibXmlGuard& operator=(const TLibXmlGuard&) = delete;
};

enum class TSchemaRun { Valid, Invalid, Undone };

TSchemaRun Validate(TRuntime& rt, const std::string& file, TCollected& collected) {
  const std::string folder = AbsolutePath(XmlMappingFolder(rt));
  std::string text;
  if (!ReadWholeFile(file, text)) return TSchemaRun::Undone;
  if (const std::string crowded = CrowdedStartTag(text); !crowded.empty()) {
    collected.lines.push_back(collected.document + ":" + crowded);
    return TSchemaRun::Invalid;
  }
  TLibXmlGuard xml(LibXml(), folder);
  xml.lib.xmlSetStructuredErrorFunc(&collected, CollectErrorMutable);
  // No network, no entity substitution, no DTD: the document only.
  xml.doc = xml.lib.xmlReadMemory(text.data(), static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX)),
                                  nullptr, nullptr, XML_PARSE_NONET);
  if (!xml.doc) return collected.lines.empty() ? TSchemaRun::Undone : TSchemaRun::Invalid;
  const xmlNode* root = xml.lib.xmlDocGetRootElement(xml.doc);
  if (!root || !root->name) return TSchemaRun::Invalid;
  std::vector<std::string> mappingErrors;
  const std::string rootName = AnsiUpperCase(reinterpret_cast<const char*>(root->name));
  std::string schemaFile;
  for (const TXmlMapping& mapping : ReadXmlMappings(folder, mappingErrors))
    if (mapping.Root == rootName) schemaFile = mapping.Schema;
  if (schemaFile.empty() || !FileExists(folder + schemaFile)) {
    rt.WriteLog("  Нет XSD схемы для документа "_w + rootName);
    return TSchemaRun::Undone;
  }
  collected.lines.clear();
  xml.parser = xml.lib.xmlSchemaNewParserCtxt((folder + schemaFile).c_str());
  if (!xml.parser) return TSchemaRun::Undone;
  xml.lib.xmlSchemaSetParserStructuredErrors(xml.parser, CollectErrorMutable, &collected);
  xml.schema = xml.lib.xmlSchemaParse(xml.parser);
  if (!xml.schema) {
    for (const std::string& line : collected.lines) rt.WriteLog("  " + line);
    collected.lines.clear();
    return TSchemaRun::Undone;
  }
  xml.valid = xml.lib.xmlSchemaNewValidCtxt(xml.schema);
  if (!xml.valid) return TSchemaRun::Undone;
  xml.lib.xmlSchemaSetValidStructuredErrors(xml.valid, CollectErrorMutable, &collected);
  const int result = xml.lib.xmlSchemaValidateDoc(xml.valid, xml.doc);
  if (result < 0) return TSchemaRun::Undone;
  return result == 0 ? TSchemaRun::Valid : TSchemaRun::Invalid;
}

}  // namespace

std::string XmlFaultPlace(const std::string& text) {
  if (std::string crowded = CrowdedStartTag(text); !crowded.empty()) return crowded;
  std::string first;
  try {
    TLibXmlGuard xml(LibXml(), std::string());
    xml.lib.xmlSetStructuredErrorFunc(&first, KeepFirstErrorMutable);
    // No network, no entity substitution, no DTD: the text only.
    xml.doc = xml.lib.xmlReadMemory(text.data(), static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX)),
                                    nullptr, nullptr, XML_PARSE_NONET);
  } catch (const ELibraryMissing&) {
    return {};
  }
  return first;
}

std::string SchemaErrorLine(const std::string& line, std::string_view document) {
  // The document's own name may hold a colon: its prefix goes whole.
  if (!document.empty() && line.size() > document.size() && line.compare(0, document.size(), document) == 0 &&
      line[document.size()] == ':')
    return line.substr(document.size() + 1);
  const std::size_t colon = line.find(':');
  return colon == std::string::npos ? line : line.substr(colon + 1);
}

bool CheckXmlSchema(TRuntime& rt, TCheckDoc& doc) {
  rt.WriteLog("");
  rt.WriteLog("Проверка XML файла по XSD схеме"_w);
  rt.WriteLog("");
  const std::string& file = rt.XmlFileName;
  bool undone = true;
  if (!FileExists(file)) {
    ShowNoCheck(rt, "Файл "_w + file + " не найден"_w, TMsgKind::Error);
    rt.WriteLog("Отсутствует файл "_w + file);
  } else {
    bool loaded = true;
    try {
      (void)LibXml();
    } catch (const ELibraryMissing&) {
      loaded = false;
      ShowNoCheck(rt, "Ошибка загрузки библиотеки xmlconv.dll"_w, TMsgKind::Error);
      rt.WriteLog("  Ошибка загрузки библиотеки "_w + rt.WorkDir + "xmlconv.dll: не получить Handle"_w);
    }
    if (loaded) {
      rt.WriteLog("  Загрузили библиоткеку "_w + rt.WorkDir + "xmlconv.dll: Ok");
      rt.CheckState.CrashPhase = TCrashPhase::CheckingXsd;
      rt.CheckState.CrashObject = file;
      TCollected collected;
      collected.document = ExtractFileName(file);
      TSchemaRun run = TSchemaRun::Undone;
      try {
        run = Validate(rt, file, collected);
        // A document found invalid without a line of its own never passes:
        // it counts as not checked and gets the general line.
        if (run == TSchemaRun::Invalid && collected.lines.empty()) run = TSchemaRun::Undone;
        if (run == TSchemaRun::Undone) {
          rt.WriteLog("  Проверка не выполнена, были ошибки"_w);
        } else {
          rt.WriteLog("  Проверка выполнена"_w);
          for (const std::string& line : collected.lines) doc.Errors.AddXmlError(SchemaErrorLine(line, collected.document));
          undone = false;
        }
      } catch (const std::exception&) {
        ShowNoCheck(rt, "Ошибка при обращении к функции CheckXSD)"_w, TMsgKind::Error);
        rt.WriteLog("  Ошибка при обращении к функции CheckXSD"_w);
      }
      rt.CheckState.CrashPhase = TCrashPhase::None;
      rt.CheckState.CrashObject.clear();
    }
  }
  if (undone) doc.Errors.AddXmlError(XmlSchemaNotCheckedText());
  return doc.Errors.XmlErrorCount() == 0;
}

}  // namespace ferian
