/*
 * Looks up a declared conformity or registration document in the online registries, and the
 * certification body coded in its number in the registry of accredited persons. CheckDocInRegistry
 * picks the registries by document code and number shape, searches them or takes a cached answer,
 * then compares number, dates and country with the declared ones and records findings.
 * CheckCertificationBody is handed a registry result, cuts the body's code out of the number and
 * merges the accreditation statuses into bit flags. Both share the run state, which holds the
 * cached answers and a failure flag for each registry; a registry whose flag is set is not asked
 * again.
 */
#include "checklib/online/onlinecheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "checklib/goods/conformity.h"
#include "checklib/online/onlinesearch.h"
#include "checklib/online/onlinesession.h"
#include "checklib/online/onlinestate.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A box argument: the box's value (a field the table lacks reads blank), or
// a literal value itself, which names no box.
struct TBoxArg {
  std::string Box;    // the box id, empty when the argument was a value
  std::string Value;
};

TBoxArg ReadBoxArg(TRuntime& rt, const TRefKey& arg) {
  // A literal has no box to attach a finding to: the empty Box suppresses the number, date and
  // status findings later, while a difference still changes the result code.
  if (!arg.IsBox()) return {"", arg.Text};
  return {arg.Text, RefKeyValue(rt, arg)};
}

// Dots plus one: "RU.77.99" has two dots and gives 3, and an empty text gives 1.
int CountParts(std::string_view number) { return static_cast<int>(std::count(number.begin(), number.end(), '.')) + 1; }

bool Contains(const std::vector<std::string>& list, std::string_view code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// The origin's alphabetic code for the comparison with the number's country.
// The registry check is handed the digital code (the manufacturer's countries
// come as digital codes), while a number writes its country in letters: the
// digital code is turned into its letters through the country reference; a
// code the reference lacks gives no country. A code already in letters stays.
std::string AlphabeticOrigin(TRuntime& rt, std::string_view origin) {
  // One character that is not a digit, a space included, makes the code count as alphabetic, so
  // the origin has to arrive trimmed.
  const bool digital = std::all_of(origin.begin(), origin.end(), [](char c) { return IsDigitChar(c); });
  if (!digital) return std::string(origin);
  return Trim(GetRefFieldValue(rt, "Countrs.dbf", {"Code"}, {LiteralKey(origin)}, "Alfa2"));
}

// The country written in the registry's number and the word the findings
// name the document with.
void CheckRegistryNumberCountry(TRuntime& rt, const std::string& registryNumber, std::string_view origin,
                                const std::string& box) {
  // A reference into the shared check state: the word must be in place before CheckNumberCountry
  // and AddError run, and it is cleared at the end so that it does not linger for a later finding.
  std::string& objectText = rt.CheckState.ObjectText;
  objectText = "сертификата"_w;
  std::string number = registryNumber;
  const int scheme = ClassifyConformityNumber(number, TConformityStrip::Restore);
  const std::string declarationWord = "декларации"_w;
  const char de = "Д"_w[0];
  std::string part;
  switch (scheme) {
    case kSchemeFireSafety:
      part = Copy(number, 6, 2);
      objectText = "пожарного сертификата"_w;
      break;
    case kSchemeNational:
      part = Copy(number, 6, 2);
      // The size test has to come first, because index 13 exists only in a number that long.
      if (number.size() > 14 && number[13] == de) objectText = declarationWord;
      break;
    case kSchemeRailway:
      part = Copy(number, 7, 2);
      if (number.size() == 22 && number[21] == de) objectText = declarationWord;
      break;
    case kSchemeUnionNoPrefix:
    case kSchemeTypeApproval:
    case kSchemeUnion:
    case kSchemeNationalUnion:
    case kSchemeVp: {
      // In these schemes the country is the two characters after the first hyphen, and the letter
      // before the hyphen marks a declaration: "Д-RU" gives the part "RU" and the word for a
      // declaration. Without a hyphen the part stays empty and no country is compared.
      const size_t dash = number.find('-');
      if (dash != std::string::npos) {
        part = number.substr(dash + 1, 2);
        if (dash > 0 && number[dash - 1] == de) objectText = declarationWord;
      }
      break;
    }
    default:
      break;
  }
  if (!part.empty()) {
    int code = 0;
    std::string text;
    CheckNumberCountry(rt, part, AlphabeticOrigin(rt, origin), code, text);
    if (code != 0) AddError(rt, box, code);
  }
  rt.CheckState.ObjectText.clear();
}

// The texts are joined as given, without trimming or normalising, so the same date written in
// another form makes a different key.
std::string CacheKey(std::string_view number, std::string_view date) {
  return std::string(number) + "|" + std::string(date);
}

// The name's characters that may stand in a file name.
std::string SafeFileNamePart(std::string_view text) {
  // Each other character becomes one underscore, so "10/5.a" gives "10_5_a": slashes and dots of a
  // document key never reach the path.
  std::string out;
  for (char c : text)
    out += (IsLatinLetter(c) || IsCyrillicLetter(c) || IsDigitChar(c) || c == '-' || c == '_') ? c : '_';
  return out;
}

}  // namespace

// Gives the tail of the summary line in the log. Status 10, which CheckDocInRegistry maps to a
// result of its own, gets the default text here like any other unlisted value.
std::string RegistryStatusText(int status) {
  switch (status) {
    case -2: return " - Ошибка доступа к реестрам"_w;
    case -1: return " - Проверка прервана пользователем"_w;
    case 0: return " - Не найен в реестрах"_w;
    case 1: return " - Найден, действует"_w;
    case 2: return " - Найден, приостановлен"_w;
    case 3: return " - Найден, аннулирован"_w;
    case 4: return " - Найден, не действует"_w;
    case 5: return " - Найден, удален"_w;
    case 6: return " - Найден, недействителен"_w;
    default: return " - Найден, статус неизвестен"_w;
  }
}

// The key and today's date make up the name, so repeated checks of one document on one day append
// to the same file. Without a current document the key part is empty.
std::string RegistryLogFileName(TRuntime& rt) {
  std::string key = rt.CheckState.CurrentDoc ? rt.CheckState.CurrentDoc->KeyText : std::string();
  return "Проверка_по_реестрам_ДТ_"_w + SafeFileNamePart(key) + "_" + DateToYmd(rt.clock.Today()) + ".txt";
}

// A log that is switched off, has no folder or cannot be opened is skipped silently, so logging
// trouble does not stop the check.
void AppendRegistryLogFile(TRuntime& rt, std::string_view summary, std::string_view searchLog) {
  if (!rt.settings.ReestrLog) return;
  std::string folder = rt.settings.ReestrLogPath.empty() ? rt.UserDir : rt.Native(rt.settings.ReestrLogPath);
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  // Only the name is converted to UTF-8, for the file system; the log text below is written
  // unconverted.
  const std::string path = folder + Win1251ToUtf8(RegistryLogFileName(rt));
  // O_APPEND keeps the earlier entries, O_NOFOLLOW refuses a name that is a symbolic link, and
  // mode 0600 limits a newly created file to its owner. The folder is not created here, so a
  // missing one makes the open fail.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = std::string(summary) + "\r\n\r\n" + std::string(searchLog) +
                           "-----------------------------------\r\n\r\n";
  size_t done = 0;
  // write may take only part of the text, so the loop continues after the bytes already done; an
  // error or a zero count ends it and leaves the entry cut short.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// Returns 0 for a blank number or a document not found, 1 when it is found without differences, 2
// for statuses 2 to 6, 3 when the number, a date or the country list differs, 5 for status 10, -1
// after an abort and -2 when a registry could not be reached. The status rules run last, so 2 or 5
// replaces a 3. The report flag governs the findings, not the result.
int CheckDocInRegistry(TRuntime& rt, bool report, std::string_view docCode, const TRefKey& numberBox,
                       const TRefKey& dateBox, const TRefKey& endDateBox, std::string_view originCountry) {
  const TBoxArg numberArg = ReadBoxArg(rt, numberBox);
  const TBoxArg dateArg = ReadBoxArg(rt, dateBox);
  const TBoxArg endArg = ReadBoxArg(rt, endDateBox);
  // A blank number ends the check before the cache, the log or any registry is touched.
  if (Trim(numberArg.Value).empty()) return 0;

  TRegistryRunState& state = RegistryRunState(rt);
  const std::string written = numberArg.Value;
  const std::string code = Trim(docCode);
  // The working values start as the declared texts and the search may overwrite them. Whatever the
  // registry does not supply therefore compares equal later and raises no difference.
  std::string number = written, date = dateArg.Value, endDate = endArg.Value;
  int status = 0;
  bool anyFailed = false;
  int lastKind = -1;
  std::shared_ptr<std::vector<std::string>> countries;

  // The lookup uses the declared date, while the entry is stored under the date the search ended
  // with. If 01.02.2020 is declared and the registry says 03.02.2020, a second item with
  // 01.02.2020 misses and searches again, and one with 03.02.2020 hits.
  const auto hit = state.RegistryCache.find(CacheKey(written, dateArg.Value));
  const bool fromCache = hit != state.RegistryCache.end();
  if (fromCache) {
    status = hit->second.Status;
    number = hit->second.RegistryNumber;
    date = hit->second.BeginDate;
    endDate = hit->second.EndDate;
    countries = hit->second.Countries;
  } else {
    std::string summary = LogNowText(rt) + " Проверка документа "_w + code + " " + written;
    std::string searchLog;
    std::vector<int> kinds;
    const std::string wrongNumber = "Ошибочный номер документа, проверка не производилась!\r\n"_w;
    if (code == "01206" || code == "01411") {
      rt.WriteLog(LogNowText(rt) + " Проверка по Реестру свидетельств о государственной регистрации..."_w);
      summary += " - свидетельство о государственной регистрации\r\n"_w;
      // Nine parts mean eight dots. A number of another shape adds no registry, so the status
      // stays 0 and the log says that no check was made.
      if (CountParts(written) == 9)
        kinds.push_back(StartsStr("RU.", written) ? kRegistryStateRegPage : kRegistryUnionPortal);
      else
        summary += wrongNumber;
    } else if (code == "01205") {
      rt.WriteLog(LogNowText(rt) + " Проверка по Реестру Санитарно-эпидемиологических заключений на продукцию..."_w);
      summary += " - Санитарно-эпидемиологическое заключение\r\n"_w;
      if (CountParts(written) == 8)
        kinds.push_back(kRegistrySanitaryPage);
      else
        summary += wrongNumber;
    } else {
      rt.WriteLog(LogNowText(rt) + " Проверка по Реестрам Росаккредитации..."_w);
      switch (GetConformityDocType(written)) {
        case 1:
          summary += " - Сертификат соответствия\r\n"_w;
          kinds.push_back(kRegistryCertificates);
          break;
        case 2:
          summary += " - Декларация о соответствии\r\n"_w;
          kinds.push_back(kRegistryDeclarations);
          break;
        case 3:
          summary += " - Одобрение типа транспортного средства\r\nПроверка не производилась!\r\n"_w;
          break;
        default:
          summary += " - неизвестный тип документа\r\nПроверка не производилась!\r\n"_w;
          break;
      }
    }
    rt.WriteLog(" Документ "_w + written);

    TRegistrySession& session = RegistrySession(rt);
    // The loop goes by index and rereads the size because the body may append a registry to the
    // list; a range-for would be left with invalid iterators after the push_back.
    for (size_t k = 0; k < kinds.size(); ++k) {
      const int kind = kinds[k];
      lastKind = kind;
      const std::string searchUrl = RegistryUrls(session.Endpoints, kind).Search;
      const std::string pageUrl = RegistryPageAddress(session.Endpoints, kind);
      std::string error;
      // A failure recorded earlier in the run skips the request but still counts as a failure for
      // this document.
      bool failed = state.RegistryFailed[static_cast<size_t>(kind)];
      if (kind == kRegistryStateRegPage || kind == kRegistrySanitaryPage) {
        if (!failed) {
          rt.WriteLog(" Ресурс "_w + searchUrl);
          searchLog += "Поиск в "_w + RegistryName(kind) + " (" + pageUrl + ")\r\n";
          TRegistryReply reply;
          if (!session.LoadPage(RegisterPageQuery(session.Endpoints, kind, written), reply, error)) {
            failed = true;
          } else if (!rt.CheckAborted) {
            THtmlPage page;
            const bool parsed = ParseHtmlPage(reply.Text, page);
            std::string pageText;
            // A page that could not be parsed is passed as null. The call may also set failed, in
            // which case pageText becomes the error text; no table without a failure leaves the
            // status at 0, not found.
            const int table = FindResultTable(parsed ? &page : nullptr, kind, failed, pageText);
            if (table >= 0)
              ReadResultTable(number, page.Tables[static_cast<size_t>(table)], date, kind, status, endDate);
            else if (failed)
              error = pageText;
          }
        }
        // The abort is tested before the failure, because an interrupted load can also return
        // false and must end as -1, not as the access error -2.
        if (rt.CheckAborted) {
          rt.WriteLog(" User Break!");
          searchLog += "Поиск прерван пользователем\r\n"_w;
          error.clear();
          status = -1;
        } else if (failed) {
          rt.WriteLog(" TimeOut!\r\n Текст ошибки: "_w + error);
          status = -2;
          searchLog += "Превышен интервал ожидания ("_w + error + ")\r\n";
        }
      } else {
        if (!failed) {
          rt.WriteLog(" Ресурс "_w + searchUrl);
          searchLog += "Поиск в "_w + RegistryName(kind) + " (" + pageUrl + ")\r\n";
          // The country list is collected only when there is an origin to compare. It is shared,
          // so the cache entry and this call hold the same list; otherwise the search gets a null
          // pointer.
          if (!Trim(originCountry).empty()) countries = std::make_shared<std::vector<std::string>>();
          status = SearchRegistry(rt, number, kind, date, endDate, failed, error, searchLog, countries.get());
        }
        if (rt.CheckAborted)
          rt.WriteLog(" User Break!");
        else if (failed)
          rt.WriteLog(" TimeOut! \r\n Текст ошибки: "_w + error);
      }
      rt.WriteLog(" Статус - "_w + std::to_string(status));
      searchLog += "Статус поиска в реестре: "_w + std::to_string(status) + "\r\n";
      state.RegistryFailed[static_cast<size_t>(kind)] = failed;
      anyFailed = anyFailed || failed;
      // A state registration not found on the register site is looked up in
      // the Eurasian register.
      if (kind == kRegistryStateRegPage && status == 0 && !rt.CheckAborted) kinds.push_back(kRegistryUnionPortal);
    }

    // A not-found answer is cached as well, but one from an aborted or failed search is incomplete
    // and must not be reused.
    if (!rt.CheckAborted && !anyFailed) {
      // Kept under the begin date the search ended with (the registry's when
      // it found one): a goods item that declares another date asks again,
      // and its findings link to the registry's page.
      state.RegistryCache[CacheKey(written, date)] = TRegistryCacheEntry{status, date, endDate, number, countries};
    }
    summary += "Итоговый статус документа: "_w + std::to_string(status) + RegistryStatusText(status);
    AppendRegistryLogFile(rt, summary, searchLog);
  }

  // The link to the registry searched last; none on a cache hit.
  TOrder link;
  // lastKind stays -1 when the document's type or number shape selected no registry, and the link
  // is then empty too.
  if (!fromCache && lastKind >= 0) {
    const TRegistryEndpoints& endpoints = RegistrySession(rt).Endpoints;
    link.Code = RegistryPageAddress(endpoints, lastKind);
    link.Title = RegistryName(lastKind);
  }
  int result;
  if (PollAbort(rt)) {
    result = -1;
  } else if (status < 0) {
    result = status;
  } else if (status == 0) {
    // A registry skipped because of an earlier failure leaves the status at 0, so anyFailed is
    // what separates "could not ask" (-2) from "not found" (0).
    result = anyFailed ? -2 : 0;
  } else {
    result = 1;
    const bool recordBoxed = report;
    // The registry's spelling of the number replaced the declared one during the search; finding
    // 101 carries it as the value to use.
    if (number != written) {
      if (recordBoxed && !numberArg.Box.empty()) AddError(rt, numberArg.Box, 101, number, CopyOrder(&link));
      result = 3;
    }
    // An unreadable registry date is not compared. Otherwise equal days pass whatever their
    // spelling, a different day gives finding 101, and an unreadable or blank declared date gives
    // finding 1, both carrying the registry's date. Either finding case makes the result 3, even
    // when nothing is recorded.
    const auto compareDate = [&](const std::string& registryDate, const TBoxArg& declared) {
      if (!IsValidDateText(registryDate)) return;
      if (IsValidDateText(declared.Value)) {
        if (DateTextToYmd(declared.Value) == DateTextToYmd(registryDate)) return;
        if (recordBoxed && !declared.Box.empty()) AddError(rt, declared.Box, 101, registryDate, CopyOrder(&link));
      } else if (recordBoxed && !declared.Box.empty()) {
        AddError(rt, declared.Box, 1, registryDate, CopyOrder(&link));
      }
      result = 3;
    };
    compareDate(date, dateArg);
    compareDate(endDate, endArg);
    const std::string origin = Trim(originCountry);
    if (!origin.empty()) {
      // The registry's own country list decides when it is present, not empty and free of "000".
      // In the other cases the country is taken from the number, and a mismatch there records a
      // finding without changing the result.
      if (countries && !countries->empty() && !Contains(*countries, "000")) {
        if (!Contains(*countries, origin)) {
          if (report) AddError(rt, numberArg.Box, 721, {}, CopyOrder(&link));
          result = 3;
        }
      } else if (report) {
        CheckRegistryNumberCountry(rt, number, origin, numberArg.Box);
      }
    }
    if (status == 10) {
      result = 5;
    } else if (status >= 2 && status <= 6) {
      // Indexed by status minus 2: status 2 takes the first word and status 6 the fifth, so the
      // range test above must match the length of the array.
      static const char8_t* texts[] = {u8"приостановлен", u8"аннулирован", u8"не действует", u8"удален",
                                       u8"недействителен"};
      if (report && !numberArg.Box.empty()) {
        // The word has to be set before AddError and cleared after it, as it sits in state shared
        // with other findings.
        rt.CheckState.ObjectText = Utf8ToWin1251(reinterpret_cast<const char*>(texts[status - 2]));
        AddError(rt, numberArg.Box, 771, {}, CopyOrder(&link));
        rt.CheckState.ObjectText.clear();
      }
      result = 2;
    }
  }
  rt.WriteLog(LogNowText(rt) + " Проверка по Реестрам закончена. Итоговый статус документа - "_w +
              std::to_string(status));
  rt.WriteLog("");
  return result;
}

// ---- the certification body ---------------------------------------------------------

std::string CertBodyFlagsText(int flags) {
  if (flags == -1) return " - Обработка прервана пользователем"_w;
  if (flags == -2) return " - Ошибка доступа к реестрам"_w;
  if (flags == 0) return " - Не найен в реестрах"_w;
  if (flags == 1) return " - Найден, действует"_w;
  // With flags 3 an active record stands beside a suspended one, hence "possibly"; 2, 4 or 6 has
  // no active record. Flags 8 and 9 have neither suspension bit and fall through to the unknown
  // status.
  if (flags > 0 && (flags & 6)) {
    return (flags & 1) ? " - Возможно аккредитация преостановлена"_w
                       : " - Аккредитация приостановлена/аннулирован и т.д."_w;
  }
  return " - Найден, статус неизвестен"_w;
}

// The positions are counted in the text as the classifier leaves it, not in the number as
// declared. A scheme not listed gives an empty code, which CheckCertificationBody takes as nothing
// to check.
std::string CertBodyCode(std::string_view number) {
  std::string stripped(number);
  const int scheme = ClassifyConformityNumber(stripped, TConformityStrip::KeepStripped);
  switch (scheme) {
    case kSchemeUnionNoPrefix:
    case kSchemeTypeApproval:
    case kSchemeUnion:
    case kSchemeNationalUnion:
    case kSchemeVp:
      return Copy(stripped, 6, 4);
    case kSchemeNational:
      return Copy(stripped, 9, 4);
    default:
      return {};
  }
}

// On a miss flags keeps the caller's value, so the return value has to be tested; a cached 0 means
// the body was looked up and not found.
bool LookupCertBodyCache(TRuntime& rt, std::string_view code, int& flags) {
  const TRegistryRunState& state = RegistryRunState(rt);
  const auto it = state.CertBodyCache.find(std::string(code));
  if (it == state.CertBodyCache.end()) return false;
  flags = it->second;
  return true;
}

// Returns 0 for a blank reply, a reply that is no object, or one without records, and -2 with the
// error text for malformed JSON. Otherwise the result is the union of the bits of the records.
int ParseAccreditedReply(std::string_view reply, std::string& error, std::string& searchLog) {
  if (Trim(reply).empty()) return 0;
  nlohmann::json root;
  try {
    // The JSON parser expects UTF-8, so the Windows-1251 text is converted first.
    root = nlohmann::json::parse(Win1251ToUtf8(reply));
  } catch (const nlohmann::json::exception& e) {
    error = std::string(e.what()) + "\r\n" + std::string(reply);
    searchLog += "Превышен интервал ожидания ("_w + error + ")\r\n";
    return -2;
  }
  if (!root.is_object()) return 0;
  int flags = 0;
  const auto items = root.find("items");
  if (items != root.end() && items->is_array()) {
    for (const auto& item : *items) {
      long long id = -1;
      if (item.is_object() && item.contains("idStatus")) id = JsonWholeNumber(item["idStatus"], -1);
      // Status 6 sets bit 1, status 1 sets bit 2, statuses 14, 15 and 19 set bit 4, and anything
      // else, a missing status included, sets bit 8. Records with statuses 6 and 1 together give 1
      // | 2 = 3.
      flags |= id == 6 ? 1 : id == 1 ? 2 : (id == 14 || id == 15 || id == 19) ? 4 : 8;
    }
  }
  searchLog += "Стаус: "_w + std::to_string(flags) + "\r\n";
  return flags;
}

int SearchAccreditedPersons(TRuntime& rt, std::string_view code, bool& failed, std::string& error,
                            std::string& searchLog) {
  TRegistrySession& session = RegistrySession(rt);
  // The hook is off just for the login and goes back on before the early returns below, so none of
  // them leaves it off.
  session.SetBearerHook(false);
  session.RegistryLogin(error);
  session.SetBearerHook(true);
  int flags = 0;
  auto failOutside = [&](const std::string& message) {
    flags = -2;
    error = message;
    searchLog += "Превышен интервал ожидания ("_w + message + ")\r\n";
  };
  // No token: an access failure without a request; the error text is the
  // login's own, and the search log names settings that lack the proxy
  // service or the signing key.
  if (session.BearerToken == "null") {
    failed = true;
    if (!session.CanSignRequests()) failOutside(RegistryUnsetMessage());
    return -2;
  }
  nlohmann::ordered_json column;
  column["name"] = "regNumber";
  column["search"] = Win1251ToUtf8(code);
  column["type"] = 0;
  nlohmann::ordered_json body;
  body["columns"] = nlohmann::ordered_json::array({column});
  body["sort"] = nlohmann::ordered_json::array({"-id"});
  body["limit"] = 10;
  body["offset"] = 0;
  // The body is serialised once, so that the text handed to the signing call is exactly the text
  // sent.
  const std::string bodyText = body.dump();
  const TRegistryUrls urls = RegistryUrls(session.Endpoints, kRegistryAccredited);
  const std::string address = session.SignRegistryUrl(session.ProxyUrl(urls.Search + urls.Suffix), bodyText, "0", 60);
  if (address.empty()) {
    failOutside(RegistryUnsetMessage());
    failed = true;
    return flags;
  }
  session.SetUrl(address);
  session.EnableTimer();
  TRegistryReply reply;
  // Up to three attempts, repeated only when Send succeeds but the reply has HTTP status 0; a
  // failed Send ends the loop at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string message;
    if (!session.Send(true, bodyText, std::to_string(attempt), reply, message)) {
      if (rt.CheckAborted) {
        flags = -1;
        error.clear();
        searchLog += "Поиск прерван пользователем\r\n"_w;
      } else {
        flags = -2;
        error = message;
        searchLog += "Превышен интервал ожидания ("_w + message + ")\r\n";
      }
      break;
    }
    if (reply.HttpStatus != 0) break;
  }
  session.DisableTimer();
  // The reply is parsed only if no abort or send error has set flags, which would otherwise be
  // overwritten.
  if (flags == 0) flags = ParseAccreditedReply(reply.Text, error, searchLog);
  failed = flags < 0;
  return flags;
}

// Returns the accreditation flags, 0 when the number yields no body code or nothing was found, and
// a negative value when the check was not made or not finished.
int CheckCertificationBody(TRuntime& rt, const TRefKey& numberBox, int registryResult) {
  // A document that was not found, or was found with one of the statuses 2 to 6, gets no check of
  // its body.
  if (registryResult == 0 || registryResult == 2) return -1;
  const TBoxArg numberArg = ReadBoxArg(rt, numberBox);
  const std::string code = CertBodyCode(numberArg.Value);
  if (Trim(code).empty()) return 0;
  TRegistryRunState& state = RegistryRunState(rt);
  int flags = 0;
  // When the registry had already failed, no request is made and flags stays 0; failedNow then
  // tells this from a body not found and selects finding 796 instead of 795.
  bool failedNow = false;
  const bool fromCache = LookupCertBodyCache(rt, code, flags);
  if (!fromCache) {
    std::string summary = LogNowText(rt) + " Проверка органа по сертификации.\r\nДокумент "_w + numberArg.Value +
                          "\r\nКод органа по сертификации "_w + code + "\r\n";
    rt.WriteLog(LogNowText(rt) + " Проверка Органа по сертификации..."_w);
    rt.WriteLog(" Код органа по сертификации "_w + code);
    std::string searchLog, error;
    bool failed = state.RegistryFailed[kRegistryAccredited];
    if (!failed) {
      const TRegistryEndpoints& endpoints = RegistrySession(rt).Endpoints;
      searchLog = "Поиск в "_w + RegistryName(kRegistryAccredited) + " (" +
                  RegistryPageAddress(endpoints, kRegistryAccredited) + ")\r\n";
      flags = SearchAccreditedPersons(rt, code, failed, error, searchLog);
      state.RegistryFailed[kRegistryAccredited] = failed;
    }
    if (rt.CheckAborted)
      rt.WriteLog(" User Break!");
    else if (failed)
      rt.WriteLog(" TimeOut! \r\n Текст ошибки: "_w + error);
    rt.WriteLog(" Статус - "_w + std::to_string(flags));
    searchLog += "Статус поиска в реестре: "_w + std::to_string(flags) + "\r\n";
    // Only a completed search is kept, so a cached value is never one of the negative codes.
    if (!rt.CheckAborted && !failed) state.CertBodyCache[code] = flags;
    summary += "Итоговый статус проверки органа: "_w + std::to_string(flags) + CertBodyFlagsText(flags);
    AppendRegistryLogFile(rt, summary, searchLog);
    rt.WriteLog(LogNowText(rt) + " Проверка по Реестрам закончена. Итоговый статус органа  - "_w +
                std::to_string(flags));
    rt.WriteLog("");
    failedNow = failed;
  }
  TOrder link;
  // A cache hit leaves the address empty, but the title is set in both cases.
  if (!fromCache) link.Code = RegistryPageAddress(RegistrySession(rt).Endpoints, kRegistryAccredited);
  link.Title = "Реестр аккредитованных лиц"_w;
  if (!rt.CheckAborted && !numberArg.Box.empty()) {
    // The level is 2 when the document itself was found, with or without differences, and 0 after
    // an abort, an access failure or result 5.
    const std::uint8_t level = (registryResult == 1 || registryResult == 3) ? 2 : 0;
    // Flags 1, 8 and 9 record nothing. Flags 3 give finding 794, since an active record exists
    // too, and flags 2 give 793.
    if (flags <= 0)
      AddError(rt, numberArg.Box, failedNow ? 796 : 795, {}, CopyOrder(&link), level);
    else if (flags & 6)
      AddError(rt, numberArg.Box, (flags & 1) ? 794 : 793, {}, CopyOrder(&link), level);
  }
  return flags;
}

}  // namespace ferian
