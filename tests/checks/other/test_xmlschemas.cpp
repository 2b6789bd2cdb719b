// The XML electronic documents of the kit and of the tests against schemas
// of our own (tests/data/xsd/), so that a fixture keeps to the elements the
// checks read. libxml2 validates, loaded as the program loads it, with the
// network and entity loading off.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include "tests/support/test_paths.h"

namespace {

// The few routines of libxml2 the validation needs; its pointers stay opaque.
struct TSchemaValidator {
  void* library = nullptr;
  void* (*NewParserCtxt)(const char*) = nullptr;
  void* (*Parse)(void*) = nullptr;
  void (*FreeParserCtxt)(void*) = nullptr;
  void* (*NewValidCtxt)(void*) = nullptr;
  int (*ValidateDoc)(void*, void*) = nullptr;
  void (*FreeValidCtxt)(void*) = nullptr;
  void (*FreeSchema)(void*) = nullptr;
  void* (*ReadFile)(const char*, const char*, int) = nullptr;
  void (*FreeDoc)(void*) = nullptr;

  TSchemaValidator() {
    library = ::dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    Bind(NewParserCtxt, "xmlSchemaNewParserCtxt");
    Bind(Parse, "xmlSchemaParse");
    Bind(FreeParserCtxt, "xmlSchemaFreeParserCtxt");
    Bind(NewValidCtxt, "xmlSchemaNewValidCtxt");
    Bind(ValidateDoc, "xmlSchemaValidateDoc");
    Bind(FreeValidCtxt, "xmlSchemaFreeValidCtxt");
    Bind(FreeSchema, "xmlSchemaFree");
    Bind(ReadFile, "xmlReadFile");
    Bind(FreeDoc, "xmlFreeDoc");
  }
  ~TSchemaValidator() {
    if (library != nullptr) ::dlclose(library);
  }
  template <class F>
  void Bind(F& function, const char* name) {
    function = reinterpret_cast<F>(::dlsym(library, name));
  }
  bool Usable() const { return library != nullptr && ReadFile != nullptr && ValidateDoc != nullptr; }

  // 0 when the document is valid against the schema; -1 when either cannot be read.
  int Validate(const std::string& schemaFile, const std::string& documentFile) const {
    // XML_PARSE_NONET (2048): nothing from the network; no XML_PARSE_NOENT: entities stay unloaded.
    constexpr int kNoNetwork = 2048;
    void* parser = NewParserCtxt(schemaFile.c_str());
    void* schema = parser ? Parse(parser) : nullptr;
    if (parser) FreeParserCtxt(parser);
    if (schema == nullptr) return -1;
    int result = -1;
    if (void* doc = ReadFile(documentFile.c_str(), nullptr, kNoNetwork)) {
      void* validator = NewValidCtxt(schema);
      result = ValidateDoc(validator, doc);
      FreeValidCtxt(validator);
      FreeDoc(doc);
    }
    FreeSchema(schema);
    return result;
  }
};

}  // namespace

TEST(XmlSchemas, EveryElectronicDocumentOfTheKitAndTheTestsIsValid) {
  TSchemaValidator validator;
  ASSERT_TRUE(validator.Usable()) << "libxml2 is needed";
  const std::string xsd = std::string(FERIAN_TEST_DATA) + "/xsd/";
  const struct {
    const char* schema;
    std::string document;
  } cases[] = {
      {"appreleasegoodsbeforedt.xsd", std::string(FERIAN_SOURCE_DIR) + "/samples/docs/arg1/application.xml"},
      {"staticform.xsd", std::string(FERIAN_TEST_DATA) + "/xmldoc/staticform_goods.xml"},
      {"staticform.xsd", std::string(FERIAN_TEST_DATA) + "/xmldoc/staticform_nogoods.xml"},
      {"expresscargodeclaration.xsd", std::string(FERIAN_SOURCE_DIR) + "/samples/docs/ecd1/register.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(validator.Validate(xsd + c.schema, c.document), 0) << c.document;
  // A document of the other kind fails its schema.
  EXPECT_GT(validator.Validate(xsd + "staticform.xsd", cases[0].document), 0);
}
