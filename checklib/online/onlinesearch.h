// The exchanges with each online registry: the JSON searches of the public
// registry of conformity documents (certificates, declarations, through the
// maker's proxy service) and of the Eurasian register portal, the detail
// request that yields the countries of a certificate's manufacturer, the
// query addresses of the register pages of state registrations and sanitary
// conclusions and the reading of their result tables.
//
// Request bodies are compact JSON with their members in a fixed order and
// their values escaped as JSON requires. Register pages are parsed by
// libxml2's HTML parser without network access and with a size limit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "checklib/online/onlinestate.h"

namespace ferian {

class TRuntime;
struct TRegistryEndpoints;

// ---- the registries ----------------------------------------------------------

// Search address, page address and search suffix of a registry kind (0..5).
struct TRegistryUrls {
  std::string Search;
  std::string Page;
  std::string Suffix;
};
TRegistryUrls RegistryUrls(const TRegistryEndpoints& endpoints, int kind);
// The page address, or the search address when the kind has no page address.
std::string RegistryPageAddress(const TRegistryEndpoints& endpoints, int kind);
// The registry's name as the search log and the protocol's link show it.
std::string RegistryName(int kind);

// The search word of kinds 0 and 1: the last blank-separated word of the
// number (Windows-1251).
std::string RegistrySearchWord(std::string_view number);
// The compact JSON body of a search (UTF-8); empty for kinds without one.
// today is the run's date (kind 3).
std::string RegistrySearchBody(int kind, std::string_view number, double today);
// The query address of a register page (kinds 2 and 4) for a number of 9 or 8
// parts separated by "."; every part URL-encoded.
std::string RegisterPageQuery(const TRegistryEndpoints& endpoints, int kind, std::string_view number);

// The document status of a registry's "idStatus".
int RegistryStatusOfId(long long idStatus);
// A whole number of a reply: a JSON integer, a number without a fraction or
// a text of a whole number, within the range of long long; def for anything
// else (6.7 is no whole number, 1e30 none in range).
long long JsonWholeNumber(const nlohmann::json& value, long long def);

// ---- JSON searches -----------------------------------------------------------

// Searches the number in a JSON registry (kinds 0, 1, 3). On entry number and
// dates are the declaration's; on a find they become the registry's. With a
// country list, the manufacturer's countries of a found document are read.
int SearchRegistry(TRuntime& rt, std::string& number, int kind, std::string& date, std::string& endDate,
                   bool& failed, std::string& error, std::string& searchLog, std::vector<std::string>* countries);

// Reads a search reply (Windows-1251 text of JSON).
int ParseSearchReply(std::string_view reply, int kind, std::string& number, std::string& date,
                     std::string& endDate, std::string& id, std::string& error, std::string& searchLog);

// Reads a detail reply: the manufacturer's, the product's and the branches'
// countries.
void ParseDetailReply(TRuntime& rt, std::string_view reply, std::vector<std::string>& countries,
                      std::string& searchLog);

// The countries of an array of addresses; defaultCode is added for an address
// without a country when given.
void CollectAddressCountries(TRuntime& rt, const nlohmann::json& addresses, long long subjectType,
                             std::string_view defaultCode, std::vector<std::string>& countries,
                             std::string& searchLog);

// ---- register pages ------------------------------------------------------------

struct THtmlCell {
  std::string Text;  // the cell's text, blanks collapsed (Windows-1251)
  std::string Html;  // the cell's inner markup
};
struct THtmlRow {
  std::vector<THtmlCell> Cells;
};
struct THtmlTable {
  std::vector<THtmlRow> Rows;
};
// What the registry check reads of a loaded page.
struct THtmlPage {
  std::string Title;
  std::string BodyText;
  std::vector<THtmlTable> Tables;  // every TABLE element in document order
};

// Parses an HTML page (at most 8 MB; no network, no scripts). False when the
// bytes give no document.
bool ParseHtmlPage(std::string_view bytes, THtmlPage& page);

// The result table of a page of the kind (its index among the tables), or -1.
// Without a page, or without the table on a page the browser could not show,
// the page counts as failed; the page text becomes the body's text.
int FindResultTable(const THtmlPage* page, int kind, bool& pageFailed, std::string& pageText);

// The status, number and dates of the result table (kind 2: state
// registrations, otherwise sanitary conclusions).
void ReadResultTable(std::string& number, const THtmlTable& table, std::string& date, int kind, int& status,
                     std::string& endDate);
void ScanStateRegTable(const THtmlTable& table, std::string& number, std::string& date, int& status);
void ScanSanitaryTable(const THtmlTable& table, std::string& number, std::string& date, std::string& endDate,
                       int& status);

}  // namespace ferian
