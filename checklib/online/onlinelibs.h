// libcurl and libxml2, loaded with the first registry request or page, not
// with the program: with their TLS, ICU and compression libraries they would
// cost the start-up of every batch run, and most runs ask no registry.
#pragma once

#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK
#endif
#include <curl/curl.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>

#include <stdexcept>

namespace ferian {

#define FERIAN_CURL_FUNCTIONS(X)                                                                              \
  X(curl_global_init)                                                                                         \
  X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_easy_cleanup)      \
  X(curl_multi_init) X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform)               \
  X(curl_multi_info_read) X(curl_multi_poll) X(curl_multi_cleanup) X(curl_slist_append) X(curl_slist_free_all)

#define FERIAN_XML_FUNCTIONS(X)                                                                               \
  X(htmlReadMemory) X(htmlNodeDump) X(xmlFreeDoc) X(xmlDocGetRootElement) X(xmlBufferCreate) X(xmlBufferFree) \
  X(xmlBufferContent) X(xmlReadMemory) X(xmlSchemaNewParserCtxt) X(xmlSchemaSetParserStructuredErrors)           \
  X(xmlSchemaParse) X(xmlSchemaFreeParserCtxt) X(xmlSchemaFree) X(xmlSchemaNewValidCtxt) X(xmlSchemaFreeValidCtxt) \
  X(xmlSchemaSetValidStructuredErrors) X(xmlSchemaValidateDoc) X(xmlSetExternalEntityLoader)                       \
  X(xmlGetExternalEntityLoader) X(xmlNewInputFromFile) X(xmlSetStructuredErrorFunc)

#define FERIAN_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
struct TLibCurl {
  FERIAN_CURL_FUNCTIONS(FERIAN_DECLARE_FUNCTION)
};
struct TLibXml {
  FERIAN_XML_FUNCTIONS(FERIAN_DECLARE_FUNCTION)
};
#undef FERIAN_DECLARE_FUNCTION

// A library that cannot be loaded throws this, with the reason.
class ELibraryMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loaded once for the process (libcurl's global initialisation included).
const TLibCurl& LibCurl();
const TLibXml& LibXml();

}  // namespace ferian
