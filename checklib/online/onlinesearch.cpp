/*
 * Searches registries for a document number and reduces the answer to a status, number, dates and
 * country codes. SearchRegistry sends a JSON search through the shared session; ParseSearchReply
 * picks a row, and that row's id leads to a second request, which ParseDetailReply and
 * CollectAddressCountries read for countries. For register pages, RegisterPageQuery builds the
 * address, ParseHtmlPage turns the bytes into tables, FindResultTable picks one by its position
 * and ReadResultTable scans its rows. The number passed in is the text sought, and a match
 * replaces it with the registry's own. Text is handled in Windows-1251 and converted where it
 * meets JSON or libxml2.
 */
#include "checklib/online/onlinesearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "applib/codepage.h"
#include "checklib/online/onlinelibs.h"
#include "checklib/online/onlinesession.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// 8 MiB (8388608 bytes). The limit also keeps the page size within the int that htmlReadMemory
// takes.
constexpr std::size_t kMaxPageBytes = 8u << 20;

// Where one registry kind is searched. The search path serves the list request with the suffix
// after it, and the detail request with "/" and a document id instead.
struct TKindPaths {
  int endpoint;  // 0 public registry, 1 register site, 2 union portal
  const char* search;
  const char* page;
  const char* suffix;
};
// RegistryUrls indexes this table by the kind itself, so the order of the rows is fixed and must
// agree with the case numbers in RegistryName.
constexpr TKindPaths kKindPaths[kRegistryKinds] = {
    {0, "/api/v1/rss/common/certificates", "/rss/certificate", "/get"},
    {0, "/api/v1/rds/common/declarations", "/rds/declaration", "/get"},
    {1, "/evrazes/", "/evrazes/?type=max", ""},
    {2, "/portal/api/dictionaries/1995/get-list-data", "/portal/1995", ""},
    {1, "/service/", "/fr/?type=max", ""},
    {0, "/api/v1/ral/common/showcases", "/ral", "/get"},
};

// A member as text in Windows-1251: a string as it is, a number or a Boolean
// in its JSON form, anything else empty.
std::string JText(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return Utf8ToWin1251(it->get<std::string>());
  if (it->is_number() || it->is_boolean()) return it->dump();
  return {};
}

// An absent, null, fractional or otherwise unusable member gives def; a string of digits is read
// as a number by JsonWholeNumber.
long long JInt(const json& object, const char* key, long long def) {
  if (!object.is_object()) return def;
  auto it = object.find(key);
  if (it == object.end()) return def;
  return JsonWholeNumber(*it, def);
}

// Empty pieces are dropped, so a non-empty result has a real first and last word for the country
// lookup.
std::vector<std::string> Words(std::string_view text, std::string_view delims) {
  std::vector<std::string> words;
  for (std::string& w : SplitText(text, delims))
    if (!w.empty()) words.push_back(std::move(w));
  return words;
}

// The word NULL counts as absent too, so that it is not taken for a country code or looked up as
// an address.
bool IsEmptyOrNull(std::string_view text) { return text.empty() || SameText(text, "NULL"); }

void AddUnique(std::vector<std::string>& list, const std::string& code) {
  if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

// "yyyy-mm-dd" as a display date; another length gives an empty date.
std::string RegistryDate(const std::string& text, bool throughYmd) {
  if (text.size() != 10) return {};
  if (throughYmd) return YmdToDisplayDate(DateTextToYmd(text));
  // Cut by position, without a look at the characters: "2024-03-15" gives 15, 03 and 2024, joined
  // by kDateSeparator.
  return text.substr(8, 2) + kDateSeparator + text.substr(5, 2) + kDateSeparator + text.substr(0, 4);
}

// An invalid declared date or an empty registry date is never a match, so two blanks do not count
// as equal and cannot end a scan early.
bool SameValidDate(std::string_view declared, std::string_view other) {
  return IsValidDateText(declared) && !other.empty() && DateTextToYmd(declared) == DateTextToYmd(other);
}

// One row of a search reply. While matches is false the other fields hold their defaults and carry
// no information.
struct TSearchItem {
  bool matches = false;
  int status = 0;
  std::string number, id, date, endDate;
};

// Reads one item of the reply. ParseSearchReply calls it twice for the row it chooses, the second
// time with log off, so that the search log gets each row once.
TSearchItem ReadSearchItem(const json& item, size_t index, int kind, std::string_view sought, bool log,
                           std::string& searchLog) {
  TSearchItem r;
  const std::string number = JText(item, "number");
  // A substring test without regard to case, so the registry's number may have more text around
  // the one sought. An empty sought text is found in every number.
  if (AnsiUpperCase(number).find(AnsiUpperCase(sought)) == std::string::npos) return r;
  r.matches = true;
  r.number = number;
  r.id = JText(item, "id");
  if (log)
    searchLog += "Найдена строка с номером документа. Порядковый номер строки "_w + std::to_string(index) +
                 ", id документа "_w + r.id + ", номер в реестре "_w + r.number + "\r\n";
  // A missing idStatus is read as -1, which RegistryStatusOfId turns into 10.
  r.status = RegistryStatusOfId(JInt(item, "idStatus", -1));
  if (log) searchLog += "Стаус: "_w + std::to_string(r.status) + "\r\n";
  // The certificate registry names its date members differently; any other kind is read by the
  // names of the declarations.
  if (kind == kRegistryCertificates) {
    r.date = RegistryDate(JText(item, "date"), false);
    r.endDate = RegistryDate(JText(item, "endDate"), true);
  } else {
    r.date = RegistryDate(JText(item, "declDate"), false);
    r.endDate = RegistryDate(JText(item, "declEndDate"), false);
  }
  if (log)
    searchLog += "Дата начала действия: "_w + r.date + "\r\nДата окончания действия: "_w + r.endDate + "\r\n";
  return r;
}

// The request attempts of one phase; false when an attempt failed (status,
// error and search log set as the search's failure).
bool RunAttempts(TRuntime& rt, TRegistrySession& session, bool post, const std::string& body,
                 TRegistryReply& reply, std::string& error, std::string& searchLog, int& status,
                 const std::function<void(const TRegistryReply&)>& onAnswer = {}) {
  // Only an answer with HTTP status 0 leads to another attempt. A failed Send ends the phase at
  // once, while three answers with status 0 still return true with the last reply.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string message;
    if (!session.Send(post, body, std::to_string(attempt), reply, message)) {
      // A user's stop gives -1 and no error text, a failed request -2 and its message.
      // SearchRegistry reports both as failed, since both are negative.
      if (rt.CheckAborted) {
        status = -1;
        error.clear();
        searchLog += "Поиск прерван пользователем\r\n"_w;
      } else {
        status = -2;
        error = message;
        searchLog += std::to_string(reply.HttpStatus) + " Превышен интервал ожидания ("_w + message + ")\r\n";
      }
      return false;
    }
    // Called for every answer, also for one with HTTP status 0 that is about to be asked again.
    if (onAnswer) onAnswer(reply);
    if (reply.HttpStatus != 0) break;
  }
  return true;
}

}  // namespace

// ---- the registries --------------------------------------------------------------

TRegistryUrls RegistryUrls(const TRegistryEndpoints& endpoints, int kind) {
  // Guards the index into kKindPaths; an unknown kind gets three empty strings.
  if (kind < 0 || kind >= kRegistryKinds) return {};
  const TKindPaths& k = kKindPaths[kind];
  const std::string& base = k.endpoint == 0   ? endpoints.PublicRegistry
                            : k.endpoint == 1 ? endpoints.RegisterSite
                                              : endpoints.UnionPortal;
  return {base + k.search, base + k.page, k.suffix};
}

// Empty only for an unknown kind, where both addresses are empty, provided the kind's row has its
// paths filled in as all have now.
std::string RegistryPageAddress(const TRegistryEndpoints& endpoints, int kind) {
  const TRegistryUrls urls = RegistryUrls(endpoints, kind);
  return urls.Page.empty() ? urls.Search : urls.Page;
}

// The numbers are the rows of kKindPaths; an unknown kind has an empty name.
std::string RegistryName(int kind) {
  switch (kind) {
    case 0: return "Реестр сертификатов соответствия"_w;
    case 1: return "Реестр деклараций о соответствии"_w;
    case 2:  // the Latin "C" in "ТC" belongs to the name
      return std::string("Реестр свидетельств о государственной регистрации (единая форма Т"_w) + "C" +
             ", российская часть)"_w;
    case 3: return "Единый реестр свидетельств о государственной регистрации (ЕЭК)"_w;
    case 4:
      return std::string("Реестр Санитарно-эпидемиологических заключений на продукцию, прошедшую "_w) +
             "санитарно-эпидемиологическую экспертизу"_w;
    case 5: return "Реестр аккредитованных лиц"_w;
    default: return {};
  }
}

// Takes what follows the last blank: "N ABC.12" gives "ABC.12". Trimming comes first, since a
// trailing blank would otherwise leave an empty word.
std::string RegistrySearchWord(std::string_view number) {
  const std::string trimmed = Trim(number);
  const size_t blank = trimmed.find_last_of(' ');
  return blank == std::string::npos ? trimmed : trimmed.substr(blank + 1);
}

// Builds the JSON text that is both signed and sent. ordered_json keeps the members in the order
// they are added here, where plain json would sort them by name.
std::string RegistrySearchBody(int kind, std::string_view number, double today) {
  const json emptyArray = json::array();
  ordered_json body;
  if (kind == kRegistryCertificates) {
    ordered_json filter;
    for (const char* key : {"status", "idCertType", "idCertObjectType", "idProductType", "idGroupEEU",
                            "idGroupRU", "idTechReg", "idApplicantType"})
      filter[key] = ordered_json::array();
    filter["regDate"] = ordered_json{{"minDate", nullptr}, {"maxDate", nullptr}};
    filter["endDate"] = ordered_json{{"minDate", nullptr}, {"maxDate", nullptr}};
    filter["awaitForApprove"] = nullptr;
    filter["expiredInspectionControl"] = nullptr;
    filter["editApp"] = nullptr;
    ordered_json column;
    column["column"] = "number";
    // dump() throws on a string that is not valid UTF-8, so the Windows-1251 number has to be
    // converted before it goes in.
    column["search"] = Win1251ToUtf8(RegistrySearchWord(number));
    filter["columnsSearch"] = ordered_json::array({column});
    // One request takes the first 100 rows with the latest date first, and SearchRegistry asks for
    // no further page.
    body["size"] = 100;
    body["page"] = 0;
    body["filter"] = filter;
    ordered_json sort;
    sort["column"] = "date";
    sort["sort"] = "DESC";
    body["columnsSort"] = ordered_json::array({sort});
  } else if (kind == kRegistryDeclarations) {
    ordered_json filter;
    for (const char* key : {"status", "idDeclType", "idCertObjectType", "idProductType", "idGroupRU",
                            "idGroupEEU", "idTechReg", "idApplicantType"})
      filter[key] = ordered_json::array();
    filter["regDate"] = ordered_json{{"minDate", nullptr}, {"maxDate", nullptr}};
    filter["endDate"] = ordered_json{{"minDate", nullptr}, {"maxDate", nullptr}};
    ordered_json column;
    // The column is given under "name" here but under "column" for certificates, and the sort
    // member differs too, so the two filters cannot be swapped.
    column["name"] = "number";
    column["search"] = Win1251ToUtf8(RegistrySearchWord(number));
    column["type"] = 0;
    column["translated"] = false;
    filter["columnsSearch"] = ordered_json::array({column});
    for (const char* key : {"idProductEEU", "idProductRU", "idDeclScheme"}) filter[key] = ordered_json::array();
    filter["awaitForApprove"] = nullptr;
    filter["editApp"] = nullptr;
    filter["violationSendDate"] = nullptr;
    body["size"] = 100;
    body["page"] = 0;
    body["filter"] = filter;
    ordered_json sort;
    sort["column"] = "declDate";
    sort["sort"] = "DESC";
    body["columnsSort"] = ordered_json::array({sort});
  } else if (kind == kRegistryUnionPortal) {
    const std::string ymd = DateToYmd(today);
    // Cuts the eight digits by position: "20240315" becomes "2024-03-15".
    body["date"] = ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2);
    body["offset"] = 0;
    body["limit"] = 9;
    ordered_json item;
    item["code"] = "NUMB_DOC";
    // The whole number is sent here, not just its last word as for certificates and declarations.
    item["value"] = Win1251ToUtf8(number);
    item["conditionType"] = "like";
    body["filter"] = ordered_json::array({item});
    body["sort"] = ordered_json::array();
  } else {
    // Other kinds have no body. The register pages take their search from the address that
    // RegisterPageQuery builds.
    return {};
  }
  return body.dump();
}

// Builds the address of a register page search by spreading the dot-separated parts of the number
// over the form's fields.
std::string RegisterPageQuery(const TRegistryEndpoints& endpoints, int kind, std::string_view number) {
  const std::vector<std::string> parts = SplitText(number, ".");
  // keys[i] goes with take[i], so both lists below must keep seven entries in this order.
  static const char* keys[] = {"&text_n_state=", "&text_n_org=",      "&text_n_otdel=", "&text_n_okp=",
                               "&text_n_currnumb=", "&text_n_char=", "&text_n_year="};
  std::vector<int> take;
  std::string query = RegistryUrls(endpoints, kind).Search;
  if (kind == kRegistryStateRegPage) {
    query += "?oper=s&type=max&text_prodnm=&text_ff_firm=&text_firmget=&text_firmmade=&text_usearea=&text_gighark=";
    take = {2, 3, 4, 5, 7, 8, 9};
  } else {
    query += "?oper=s&type=max&text_prodnm=&text_ff_firm=&text_gighark=";
    // This form starts with the first part: "A.B.C.D.E.F.G.H" sends A, B, C, D, F, G and H and
    // leaves out E.
    take = {1, 2, 3, 4, 6, 7, 8};
  }
  for (size_t i = 0; i < take.size(); ++i) {
    const size_t part = static_cast<size_t>(take[i]);
    query += keys[i];
    // A number with too few parts leaves the key with an empty value, so the query has all its
    // keys whatever the number looks like.
    if (part <= parts.size()) query += applib::UrlEncode(parts[part - 1]);
  }
  return query;
}

// Reads a whole number from an integer, a float without a fraction or a string, and gives def when
// the value does not fit or is no number.
long long JsonWholeNumber(const json& value, long long def) {
  // Tested before is_number_integer, which is true for unsigned values as well; a value above the
  // signed range must give def and not wrap to a negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<unsigned long long>();
    return number <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())
               ? static_cast<long long>(number)
               : def;
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number()) {
    // 2^63 is the first double beyond the range; -2^63 is within it.
    const double number = value.get<double>();
    // Checked before the cast, because converting a double outside the range is undefined
    // behaviour. 3.0 passes and gives 3, while 3.5 gives def.
    if (!std::isfinite(number) || number != std::floor(number) || number >= 9223372036854775808.0 ||
        number < -9223372036854775808.0)
      return def;
    return static_cast<long long>(number);
  }
  if (value.is_string()) return StrToIntDef(Trim(value.get<std::string>()), def);
  return def;
}

// Folds the registry's ids into the statuses used here: 3, 6 and 16 all give 1. An id not listed
// gives 10, for which SearchRegistry still asks for the details.
int RegistryStatusOfId(long long idStatus) {
  switch (idStatus) {
    case 3: case 6: case 16: return 1;
    case 5: case 10: case 15: return 2;
    case 14: return 3;
    case 1: return 4;
    case 11: return 6;
    default: return 10;
  }
}

// ---- JSON searches -----------------------------------------------------------------

int SearchRegistry(TRuntime& rt, std::string& number, int kind, std::string& date, std::string& endDate,
                   bool& failed, std::string& error, std::string& searchLog, std::vector<std::string>* countries) {
  // number and date are input and output: on entry the text sought and the declared date, after a
  // match the registry's values. The result is 0 when nothing was found and negative on failure.
  TRegistrySession& session = RegistrySession(rt);
  int status = 0;
  // The session outlives this call and may have its hook on from an earlier search, so it is
  // switched off first; only the branch with a login switches it on again.
  session.SetBearerHook(false);
  const TRegistryUrls urls = RegistryUrls(session.Endpoints, kind);
  // Built once, because the same text is signed into the address and then sent by RunAttempts.
  const std::string body = RegistrySearchBody(kind, number, rt.clock.Today());
  const std::string address = urls.Search + urls.Suffix;
  // Records a failure that happened before any request was sent, in the form RunAttempts uses for
  // a failed one.
  auto failOutside = [&](const std::string& message) {
    status = -2;
    error = message;
    searchLog += "Превышен интервал ожидания ("_w + message + ")\r\n";
  };
  // The union portal is asked directly; the other registries need a login first and then a signed
  // address through the proxy.
  if (kind != kRegistryUnionPortal) {
    session.RegistryLogin(error);
    session.SetBearerHook(true);
    // No token: an access failure without a request; the error text is the
    // login's own. Settings that name no proxy service or signing key are
    // the broker's to mend: the search log names them, as it names a
    // request that failed.
    if (session.BearerToken == "null") {
      failed = true;
      if (!session.CanSignRequests()) failOutside(RegistryUnsetMessage());
      // Returned as a number, because status is still 0 when the login failed although requests
      // can be signed.
      return -2;
    }
    const std::string signedUrl = session.SignRegistryUrl(session.ProxyUrl(address), body, "0", 60);
    if (signedUrl.empty()) {
      failOutside(RegistryUnsetMessage());
      failed = true;
      return status;
    }
    session.SetUrl(signedUrl);
  } else {
    session.SetupRegistryClient(address);
  }

  session.EnableTimer();
  TRegistryReply reply;
  RunAttempts(rt, session, true, body, reply, error, searchLog, status);
  session.DisableTimer();

  std::string id;
  // A status other than 0 is a failure from RunAttempts, which parsing must not overwrite.
  if (status == 0 && kind != kRegistryUnionPortal)
    status = ParseSearchReply(reply.Text, kind, number, date, endDate, id, error, searchLog);

  // The second request is made only for a caller that wants countries, and only for a chosen row
  // that has an id and status 1 or 10.
  if ((status == 1 || status == 10) && !id.empty() && countries) {
    // Signed with an empty body, since the detail request below is sent without one.
    const std::string detailUrl = session.SignRegistryUrl(session.ProxyUrl(urls.Search + "/" + id), "", "0", 60);
    // Without a signed address the details are left out and the status of the search stands.
    if (!detailUrl.empty()) {
      session.SetUrl(detailUrl);
      session.EnableTimer();
      for (int attempt = 0; attempt < 3; ++attempt) {
        TRegistryReply detail;
        std::string message;
        // A failure here leaves status alone: the document stays found and failed stays false,
        // while the error text and the logs tell what happened.
        if (!session.Send(false, {}, std::to_string(attempt), detail, message)) {
          const std::string code = std::to_string(detail.HttpStatus);
          if (rt.CheckAborted) {
            error.clear();
            searchLog += "Поиск прерван пользователем\r\n"_w;
            rt.WriteLog(" Ошибка: "_w + code + " Поиск прерван пользователем\r\n"_w);
          } else {
            error = message;
            searchLog += "Превышен интервал ожидания ("_w + message + ")\r\n";
            rt.WriteLog(" Ошибка: "_w + code + " Превышен интервал ожидания ("_w + message + ")\r\n");
          }
          break;
        }
        // Parsed before the HTTP status is looked at. Blank text is ignored there, and AddUnique
        // keeps a repeated reply from adding a code twice.
        ParseDetailReply(rt, detail.Text, *countries, searchLog);
        if (detail.HttpStatus != 0) break;
      }
      session.DisableTimer();
    }
  }
  failed = status < 0;
  return status;
}

// Picks the best matching row and copies its values out. A blank reply, or one without an items
// array, counts as not found (0), malformed JSON as -2; in these cases number and the dates keep
// their values.
int ParseSearchReply(std::string_view reply, int kind, std::string& number, std::string& date,
                     std::string& endDate, std::string& id, std::string& error, std::string& searchLog) {
  id.clear();
  if (Trim(reply).empty()) return 0;
  json root;
  try {
    root = json::parse(Win1251ToUtf8(reply));
  } catch (const json::exception& e) {
    error = std::string(e.what()) + "\r\n" + std::string(reply);
    searchLog += "Ошибка обработки Json ("_w + error + ")\r\n";
    return -2;
  }
  if (!root.is_object()) return 0;
  const auto items = root.find("items");
  if (items == root.end() || !items->is_array()) return 0;
  const std::string sought = number;
  int chosen = -1;
  for (size_t i = 0; i < items->size(); ++i) {
    const TSearchItem item = ReadSearchItem((*items)[i], i, kind, sought, true, searchLog);
    if (!item.matches) continue;
    const bool sameDate = SameValidDate(date, item.date);
    // The first match is taken, then replaced by a later one with status 1 or the declared date.
    // Rows with statuses 2, 1 and 1 and other dates move the choice from 0 to 1 to 2; if row 1 has
    // the declared date, the scan ends there.
    if (chosen < 0 || item.status == 1 || sameDate) chosen = static_cast<int>(i);
    if (sameDate) break;
  }
  if (chosen < 0) return 0;
  // The chosen row was logged in the loop, so it is read again with logging off.
  std::string quiet;
  const TSearchItem item = ReadSearchItem((*items)[static_cast<size_t>(chosen)], static_cast<size_t>(chosen), kind,
                                          sought, false, quiet);
  number = item.number;
  id = item.id;
  date = item.date;
  endDate = item.endDate;
  return item.status;
}

// Gathers country codes from three places in turn: the manufacturer's addresses, the product's
// origin, the branches. The order matters, because the later two depend on whether the list is
// still empty.
void ParseDetailReply(TRuntime& rt, std::string_view reply, std::vector<std::string>& countries,
                      std::string& searchLog) {
  if (Trim(reply).empty()) return;
  try {
    const json root = json::parse(Win1251ToUtf8(reply));
    if (!root.is_object()) return;
    long long subjectType = 0;
    const auto manufacturer = root.find("manufacturer");
    if (manufacturer != root.end() && manufacturer->is_object()) {
      // Kept for the branches too, whose addresses are read with the manufacturer's subject type;
      // it stays 0 without a manufacturer.
      subjectType = JInt(*manufacturer, "idLegalSubjectType", 0);
      searchLog += "Найден производитель "_w + JText(*manufacturer, "fullName") + "(" + std::to_string(subjectType) +
                   ")\r\n";
      if (manufacturer->contains("addresses"))
        CollectAddressCountries(rt, (*manufacturer)["addresses"], subjectType, "", countries, searchLog);
    }
    const auto product = root.find("product");
    // The product's origin is a fallback, used only while no code is known.
    if (countries.empty() && product != root.end() && product->is_object()) {
      searchLog += "Найдены сведения о товаре "_w + JText(*product, "fullName") + "\r\n";
      const std::string origin = Trim(JText(*product, "idProductOrigin"));
      if (!IsEmptyOrNull(origin)) {
        AddUnique(countries, origin);
        searchLog += "Код страны происхождения "_w + origin + "\r\n";
      } else {
        searchLog += std::string("Код страны происхождения отсутствует"_w) + "\r\n";
      }
    }
    const auto filials = root.find("manufacturerFilials");
    if (filials != root.end() && filials->is_array()) {
      for (const json& filial : *filials) {
        // Branches only add to a list that already has a code; they never supply the first one.
        if (!filial.is_object() || countries.empty()) continue;
        searchLog += "Найден филиал "_w + JText(filial, "fullName") + "\r\n";
        // A branch address without a recognisable country adds "000", while such an address of the
        // manufacturer adds nothing.
        if (filial.contains("addresses"))
          CollectAddressCountries(rt, filial["addresses"], subjectType, "000", countries, searchLog);
      }
    }
  } catch (const json::exception& e) {
    // Codes gathered before the exception stay in the list.
    searchLog += std::string("Ошибка обработки Json "_w) + e.what() + "\r\n" + std::string(reply) + "\r\n";
  }
}

// Adds at most one code for each address. It tries the address's own code, then the first and last
// word of the full address, then the last word of the district, and last the default code.
void CollectAddressCountries(TRuntime& rt, const json& addresses, long long subjectType,
                             std::string_view defaultCode, std::vector<std::string>& countries,
                             std::string& searchLog) {
  if (!addresses.is_array()) return;
  // Tries the name columns in the given order and returns the first CODE that is not blank.
  // Callers pass the word in upper case.
  auto lookup = [&rt](const std::string& word, std::initializer_list<const char*> columns) {
    if (word.empty()) return std::string();
    for (const char* column : columns) {
      const std::string code = Trim(GetRefFieldValue(rt, "Countrs.dbf", {column}, {LiteralKey(word)}, "CODE"));
      if (!code.empty()) return code;
    }
    return std::string();
  };
  for (const json& address : addresses) {
    // A null or empty entry is passed over without a log line and without the default code.
    if (address.is_null() || (address.is_object() && address.empty())) continue;
    try {
      // Thrown to the handler at the end of the loop body, which logs the entry and lets the
      // remaining addresses be read.
      if (!address.is_object()) throw std::runtime_error("address");
      std::string code = Trim(JText(address, "idCodeOksm"));
      // For subject type 3 the code 643 is not accepted as it stands; the address text below
      // decides instead.
      if (subjectType == 3 && code == "643") code.clear();
      if (!IsEmptyOrNull(code)) {
        AddUnique(countries, code);
        searchLog += "Код страны происхождения "_w + code + "\r\n";
        continue;
      }
      std::string found;
      const std::string fullAddress = JText(address, "fullAddress");
      if (!IsEmptyOrNull(fullAddress)) {
        const std::vector<std::string> words = Words(fullAddress, " ,;");
        if (!words.empty()) {
          // The country may stand at either end: for "Berlin, Germany" BERLIN is looked up first,
          // and GERMANY only if that finds nothing.
          found = lookup(AnsiUpperCase(Trim(words.front())), {"KRNAME", "NAME", "NAME_ENG"});
          if (found.empty()) found = lookup(AnsiUpperCase(Trim(words.back())), {"KRNAME", "NAME", "NAME_ENG"});
        }
      }
      // Holds the district as received and then the word looked up from it, so that the log line
      // below can name what was not found.
      std::string lastTried = JText(address, "foreignDistrict");
      if (found.empty() && !IsEmptyOrNull(lastTried)) {
        const std::vector<std::string> words = Words(lastTried, " ");
        lastTried = words.empty() ? std::string() : AnsiUpperCase(Trim(words.back()));
        found = lookup(lastTried, {"NAME_ENG"});
      }
      if (!found.empty()) {
        AddUnique(countries, found);
        searchLog += "Код страны происхождения "_w + found + "\r\n";
        continue;
      }
      if (!IsEmptyOrNull(lastTried))
        searchLog += "Код страны происхождения ("_w + lastTried + ") не найден в справочнике"_w + "\r\n";
      else
        searchLog += std::string("Код страны происхождения отсутствует"_w) + "\r\n";
      if (!defaultCode.empty()) AddUnique(countries, std::string(defaultCode));
    } catch (const std::exception&) {
      searchLog += std::string("Код страны происхождения отсутствует"_w) + "\r\n";
    }
  }
}

// ---- register pages -------------------------------------------------------------------

namespace {

// The node type is tested first, because libxml2 gives text nodes a name as well. A null node is
// no element.
bool IsElement(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->name &&
         SameText(reinterpret_cast<const char*>(node->name), name);
}

// Appends the text of the node and all its following siblings, so callers pass a first child. The
// added blanks keep neighbours apart: cells "12" and "34" give "12 34 " and not "1234".
void AppendText(const xmlNode* node, std::string& out) {
  for (const xmlNode* n = node; n; n = n->next) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      if (n->content) out += reinterpret_cast<const char*>(n->content);
    } else if (n->type == XML_ELEMENT_NODE) {
      if (IsElement(n, "script") || IsElement(n, "style")) continue;
      if (IsElement(n, "br") || IsElement(n, "p") || IsElement(n, "div") || IsElement(n, "tr")) out += ' ';
      AppendText(n->children, out);
      if (IsElement(n, "td") || IsElement(n, "th")) out += ' ';
    }
  }
}

// The text of the node's children, blanks collapsed and trimmed, in Windows-1251.
std::string NodeText(const xmlNode* node) {
  std::string raw;
  AppendText(node ? node->children : nullptr, raw);
  std::string out;
  // A blank is only remembered here and written before the next visible character, so none is left
  // at either end: " a \n b " gives "a b".
  bool blank = false;
  for (char c : raw) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  // Non-breaking blanks (U+00A0) become blanks as the browser's text shows them.
  return Trim(StringReplace(Utf8ToWin1251(out), "\xA0", " "));
}

// The markup inside a node, without its own tag. ReadSanitaryRow needs it, since the status colour
// is in the markup and not in the text.
std::string NodeHtml(xmlDoc* doc, const xmlNode* node) {
  const TLibXml& xml = LibXml();
  // The deleter is the pointer from the loaded library, so the buffer is freed by the library that
  // made it.
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xml.xmlBufferCreate(), xml.xmlBufferFree);
  if (!buffer) return {};
  for (const xmlNode* n = node->children; n; n = n->next) xml.htmlNodeDump(buffer.get(), doc, const_cast<xmlNode*>(n));
  return Utf8ToWin1251(reinterpret_cast<const char*>(xml.xmlBufferContent(buffer.get())));
}

// Takes only the table's own rows, directly or inside its sections. Rows of a table nested in a
// cell are left out; Walk gives that table its own entry.
void CollectRows(xmlDoc* doc, const xmlNode* table, THtmlTable& out) {
  auto addRow = [&](const xmlNode* tr) {
    THtmlRow row;
    for (const xmlNode* c = tr->children; c; c = c->next)
      if (IsElement(c, "td") || IsElement(c, "th")) row.Cells.push_back({NodeText(c), NodeHtml(doc, c)});
    out.Rows.push_back(std::move(row));
  };
  for (const xmlNode* n = table->children; n; n = n->next) {
    if (IsElement(n, "tr")) addRow(n);
    if (IsElement(n, "thead") || IsElement(n, "tbody") || IsElement(n, "tfoot"))
      for (const xmlNode* tr = n->children; tr; tr = tr->next)
        if (IsElement(tr, "tr")) addRow(tr);
  }
}

// Visits the elements in document order, an outer table before those nested in it. FindResultTable
// picks tables by this order, so a change here would shift its indexes.
void Walk(xmlDoc* doc, const xmlNode* node, THtmlPage& page) {
  for (const xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (IsElement(n, "title") && page.Title.empty()) page.Title = NodeText(n);
    if (IsElement(n, "body") && page.BodyText.empty()) page.BodyText = NodeText(n);
    if (IsElement(n, "table")) {
      page.Tables.emplace_back();
      // The reference to the last table stays valid because CollectRows adds no tables; nested
      // ones are added only by the recursion below.
      CollectRows(doc, n, page.Tables.back());
    }
    Walk(doc, n->children, page);
  }
}

// The row readers: whether the row matches, and its values.
struct TPageRow {
  bool matches = false;
  int status = 0;
  std::string number, date, endDate;
};

// Splits "77.01 от 15.03.2024" into "77.01" and "15.03.2024". Without the separator both outputs
// get the whole trimmed text.
void SplitNumberDate(const std::string& text, std::string& number, std::string& date) {
  // The position is found in the upper-case copy and used on the original, which works because
  // Windows-1251 has one byte per letter; the separator is four bytes long.
  const size_t at = AnsiUpperCase(text).find(" ОТ "_w);
  if (at == std::string::npos) {
    number = Trim(text);
    date = number;
    return;
  }
  number = Trim(text.substr(0, at));
  date = Trim(text.substr(at + 4));
}

// The second cell holds number and date together. The row gives no status of its own, so any match
// has status 1.
TPageRow ReadStateRegRow(const THtmlRow& row, std::string_view sought) {
  TPageRow r;
  if (row.Cells.size() < 2) return r;
  SplitNumberDate(row.Cells[1].Text, r.number, r.date);
  r.matches = r.number.find(sought) != std::string::npos;
  if (r.matches) r.status = 1;
  return r;
}

// Needs four cells: the coloured mark, the number, the date and the end date. A shorter row does
// not match.
TPageRow ReadSanitaryRow(const THtmlRow& row, std::string_view sought) {
  TPageRow r;
  if (row.Cells.size() < 4) return r;
  const std::string& mark = row.Cells[0].Html;
  std::string dateAfter;
  SplitNumberDate(row.Cells[1].Text, r.number, dateAfter);
  r.date = row.Cells[2].Text;
  // The date from the number cell is used only if the separator is there, since otherwise
  // dateAfter is just the number again, and only if the date cell has no valid date.
  if (AnsiUpperCase(row.Cells[1].Text).find(" ОТ "_w) != std::string::npos && !IsValidDateText(r.date))
    r.date = dateAfter;
  r.endDate = row.Cells[3].Text;
  r.matches = r.number.find(sought) != std::string::npos;
  if (!r.matches) return r;
  // The first colour word found decides, in this order: a mark with both "orange" and "red" gives
  // 2. A mark with none of them gives 10.
  r.status = mark.find("green") != std::string::npos    ? 1
             : mark.find("orange") != std::string::npos ? 2
             : mark.find("red") != std::string::npos    ? 3
             : mark.find("purple") != std::string::npos ? 4
                                                        : 10;
  return r;
}

}  // namespace

// Fills page from raw HTML. It is cleared first, so a false result leaves it empty and not with an
// earlier page's tables.
bool ParseHtmlPage(std::string_view bytes, THtmlPage& page) {
  page = THtmlPage{};
  if (bytes.empty() || bytes.size() > kMaxPageBytes) return false;
  const TLibXml* xml = nullptr;
  try {
    xml = &LibXml();
  } catch (const ELibraryMissing&) {
    // A missing libxml2 is reported like a page that cannot be parsed, so callers need not catch
    // the exception.
    return false;
  }
  // NONET keeps the parser from fetching anything, and RECOVER still yields a tree from malformed
  // markup.
  const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xml->htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options), xml->xmlFreeDoc);
  if (!doc) return false;
  Walk(doc.get(), xml->xmlDocGetRootElement(doc.get()), page);
  return true;
}

// Returns the index of the result table, or -1. pageFailed is only ever set here, so the caller
// must start it as false; -1 without it means the page came but lacks the table, and pageText then
// holds its text.
int FindResultTable(const THtmlPage* page, int kind, bool& pageFailed, std::string& pageText) {
  if (!page) {
    pageFailed = true;
    return -1;
  }
  // The result table is known only by its place: the third table for state registrations, the
  // second for sanitary conclusions, the fourth otherwise.
  const size_t index = kind == kRegistryStateRegPage ? 2 : kind == kRegistrySanitaryPage ? 1 : 3;
  if (page->Tables.size() > index) return static_cast<int>(index);
  const std::string title = AnsiUpperCase(page->Title);
  // Titles of pages shown in place of the registry's own. They are in upper case because the title
  // was converted above.
  for (const char* sign : {"ПЕРЕХОД ОТМЕНЕН"_w, "НЕ УДАЕТСЯ ОТОБРАЗИТЬ ЭТУ СТРАНИЦУ"_w,
                                  "НЕ УДАЕТСЯ ОТКРЫТЬ ЭТУ СТРАНИЦУ"_w})
    if (title.find(sign) != std::string::npos) pageFailed = true;
  pageText = page->BodyText;
  return -1;
}

void ReadResultTable(std::string& number, const THtmlTable& table, std::string& date, int kind, int& status,
                     std::string& endDate) {
  if (kind == kRegistryStateRegPage)
    ScanStateRegTable(table, number, date, status);
  else
    ScanSanitaryTable(table, number, date, endDate, status);
}

// Row 0 is taken as the header and skipped. Every match has status 1, so the last match wins
// unless a row has the declared date, which ends the scan. Without a match number and date stay as
// they were.
void ScanStateRegTable(const THtmlTable& table, std::string& number, std::string& date, int& status) {
  status = 0;
  if (table.Rows.size() < 2) return;
  // A copy, because number is overwritten with the registry's text once a row is chosen.
  const std::string sought = number;
  int chosen = -1;
  for (size_t i = 1; i < table.Rows.size(); ++i) {
    const TPageRow row = ReadStateRegRow(table.Rows[i], sought);
    if (!row.matches) continue;
    const bool sameDate = SameValidDate(date, row.date);
    if (chosen < 0 || row.status == 1 || sameDate) chosen = static_cast<int>(i);
    if (sameDate) break;
  }
  if (chosen < 0) return;
  const TPageRow row = ReadStateRegRow(table.Rows[static_cast<size_t>(chosen)], sought);
  status = row.status;
  number = row.number;
  date = row.date;
}

// The first matching row wins and the declared date plays no part. Row 0 is read like the others,
// and without a match the status is 0 and the other values are unchanged.
void ScanSanitaryTable(const THtmlTable& table, std::string& number, std::string& date, std::string& endDate,
                       int& status) {
  status = 0;
  if (table.Rows.size() < 2) return;
  const std::string sought = number;
  for (const THtmlRow& htmlRow : table.Rows) {
    const TPageRow row = ReadSanitaryRow(htmlRow, sought);
    if (!row.matches) continue;
    status = row.status;
    number = row.number;
    date = row.date;
    endDate = row.endDate;
    return;
  }
}

}  // namespace ferian
