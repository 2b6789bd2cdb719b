/*
 * Runs the online registry checks against a scripted server and compares the returned status, the
 * findings, the requests made and the logs. A typical case scripts the replies with Routes, puts
 * one record into the boxes with Doc, starts a new registry declaration, empties the findings and
 * calls the check. The runtime holds the state that the checks share: the answer cache and the
 * failure flags last for one declaration, so a case that must not see its predecessor's answers
 * starts a new one. The OnlineSearch tests call the parsers and table scanners directly and need
 * no server. Expected texts are written in UTF-8 and converted to Windows-1251 where the checked
 * code works in that encoding.
 */
#include "checklib/online/onlinecheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "checklib/online/onlinesearch.h"
#include "core/run/progress.h"
#include "tests/checklib/registry_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::RegistryFixture;
using ferian::testing::W;

namespace {

const char* kCertSearchPath = "/decl-proxy/api/v1/rss/common/certificates/get";
// The last segment is the id the search reply gives for the certificate: the replies built below
// carry "id": 5002, and the two must stay equal for the detail request to meet its route.
const char* kCertDetailPath = "/decl-proxy/api/v1/rss/common/certificates/5002";
const char* kAccreditedPath = "/decl-proxy/api/v1/ral/common/showcases/get";

// Keeps the UTF-8 bytes as they are, for kit descriptions, JSON routes and request bodies. W is
// the counterpart that converts to Windows-1251; mixing the two up makes comparisons of Cyrillic
// text fail.
std::string U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Adds to the registry fixture a small country reference and helpers that fill the three boxes,
// run the check and read back its traces. A declaration is already started when a test body
// begins.
class OnlineCheck : public RegistryFixture {
 protected:
  OnlineCheck() {
    // ALFA2 and CODE tie the letters in a certificate number to the digital origin code, for
    // instance CN to 156. The cases rely on what is absent too: KR and 999 have no row here, so
    // adding them would change the expected findings.
    Table("ref/Countrs.dbf",
          std::u8string_view(u8"field ALFA2 C 2\nfield CODE C 3\nfield KRNAME C 20\nfield NAME C 40\nfield NAME_ENG C 40\n"
                             u8"row RU | 643 | РОССИЯ | РОССИЙСКАЯ ФЕДЕРАЦИЯ | RUSSIA\n"
                             u8"row CN | 156 | КИТАЙ | КИТАЙСКАЯ НАРОДНАЯ РЕСПУБЛИКА | CHINA\n"
                             u8"row DE | 276 | ГЕРМАНИЯ | ГЕРМАНИЯ | GERMANY\n"));
    StartRegistryDeclaration(rt);
  }

  // The goods item's box-44 document (UTF-8 texts).
  void Doc(const std::string& number, const std::string& date, const std::string& endDate) {
    // The values go unescaped into one kit row with | as separator, so they must hold neither |
    // nor a line break. An empty date leaves its box blank. One row is enough, because Document
    // moves to record 1.
    Document("field G442 C 60\nfield G443 C 10\nfield G447 C 10\nrow " + number + " | " + date + " | " +
             endDate + "\n");
    Session();
  }

  // Results as the cases below show them: 1 found and valid, 2 found but suspended or annulled, 3
  // found with data that differs, 0 not found or not searched, -1 cancelled, -2 no access to the
  // registry. The origin is a digital country code.
  int Check(const char* code, const char* origin = "") {
    return CheckDocInRegistry(rt, true, code, BoxKey("G442"), BoxKey("G443"), BoxKey("G447"), origin);
  }

  // Adds the comparison as 0 or 1 for each recorded request. Tests use the count to tell a cache
  // hit, which leaves it unchanged, from a new request.
  int CountPath(const std::string& path) {
    int n = 0;
    for (const auto& r : Server().Requests()) n += r.Path == path;
    return n;
  }

  // The log name is built in Windows-1251, while the file on disk is found under its UTF-8 form,
  // hence the conversion. The folder must be the one a test puts into ReestrLogPath. The bytes
  // returned are Windows-1251, so they are compared with _w or W texts.
  std::string LogFile() {
    std::string bytes;
    ReadWholeFile(dir.File("reestr/") + Win1251ToUtf8(RegistryLogFileName(rt)), bytes);
    return bytes;
  }
};

}  // namespace

// Checks which registry item is chosen for a declared number and date, and which box gets a
// finding when the data disagree. Expected findings read box:code:required value, so
// G443:101:10.01.2023 means that the registry holds 10.01.2023 for box G443.
TEST_F(OnlineCheck, CertificatesAndDeclarations) {
  struct Case {
    const char* name;
    const char* code;
    std::u8string number;
    const char* date;
    const char* endDate;
    const char* origin;
    std::string detail;  // detail reply body (JSON), empty: none scripted
    int result;
    std::vector<std::string> findings;  // UTF-8
  };
  // Two manufacturers that differ only in country. Against origin 156 the first agrees and the
  // result stays 1; the second has 276, which gives finding 721 and result 3.
  const std::string cnDetail = R"({"manufacturer": {"idLegalSubjectType": 1, "fullName": "M", "addresses": [{"idCodeOksm": "156"}]}})";
  const std::string deDetail = R"({"manufacturer": {"idLegalSubjectType": 1, "fullName": "M", "addresses": [{"idCodeOksm": "276"}]}})";
  const std::vector<Case> cases = {
      {"valid, all agrees", "01191", u8"ТС RU С-CN.АБ12.В.00001", "10.01.2023", "09.01.2026", "", "", 1, {}},
      {"the valid item of two is chosen, begin date differs", "01191", u8"ТС RU С-CN.АБ12.В.00001", "01.01.2023",
       "09.01.2026", "", "", 3, {"G443:101:10.01.2023"}},
      {"declared date empty", "01191", u8"ТС RU С-CN.АБ12.В.00001", "", "09.01.2026", "", "", 3,
       {"G443:1:10.01.2023"}},
      {"the registry's number has a prefix", "01191", u8"С-CN.АБ12.В.00001", "10.01.2023", "09.01.2026", "", "",
       3, {U(u8"G442:101:ТС RU С-CN.АБ12.В.00001")}},
      {"the item of the declared date is chosen: suspended", "01191", u8"ТС RU С-CN.АБ12.В.00001", "01.03.2022",
       "28.02.2025", "", "", 2, {"G442:771"}},
      {"not in the registry", "01191", u8"ТС RU С-CN.АБ12.В.99999", "10.01.2023", "", "", "", 0, {}},
      {"manufacturer in the origin country", "01191", u8"ТС RU С-CN.АБ12.В.00001", "10.01.2023", "09.01.2026",
       "156", cnDetail, 1, {}},
      {"manufacturer elsewhere", "01191", u8"ТС RU С-CN.АБ12.В.00001", "10.01.2023", "09.01.2026", "156", deDetail,
       3, {"G442:721"}},
      {"countries with 000: the number's country instead", "01191", u8"ТС RU С-CN.АБ12.В.00001", "10.01.2023",
       "09.01.2026", "156", "@cert_detail.json", 1, {}},
      {"declaration annulled on the declared date", "01401", u8"ЕАЭС N RU Д-CN.РА01.В.12345/23", "01.02.2023",
       "31.01.2028", "", "", 2, {"G442:771"}},
      {"type approval is not searched", "01191", u8"ТС RU Е-CN.АБ12.В.00001", "10.01.2023", "", "", "", 0, {}},
      // The date box is read whatever it holds: a text that is no date is none.
      {"declared date typed as NOT_FOUND", "01191", u8"ТС RU С-CN.АБ12.В.00001", "NOT_FOUND", "09.01.2026", "", "",
       3, {"G443:1:10.01.2023"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string detail;
    // The fragment starts with a comma, so an empty detail leaves the route list valid. A leading
    // @ names a body file: @cert_detail.json becomes body_file cert_detail.json. Any other text is
    // dumped as a JSON string, which escapes its inner quotes.
    if (!c.detail.empty())
      detail = c.detail[0] == '@' ? R"(, {"path": ")" + std::string(kCertDetailPath) + R"(", "method": "GET", "body_file": ")" +
                                        c.detail.substr(1) + "\"}"
                                  : R"(, {"path": ")" + std::string(kCertDetailPath) + R"(", "method": "GET", "body": )" +
                                        nlohmann::json(c.detail).dump() + "}";
    // Both the certificate and the declaration search are scripted for each case, so the choice of
    // register is left to the checked code and its document code.
    Routes(LoginRoute() + R"(, {"path": ")" + kCertSearchPath + R"(", "body_file": "cert_search.json"},
           {"path": "/decl-proxy/api/v1/rds/common/declarations/get", "body_file": "decl_search.json"})" + detail);
    Doc(U(c.number.c_str()), c.date, c.endDate);
    // Several cases declare the same number and begin date. Without a new declaration a later one
    // could be answered from the cache and its own detail reply would not be asked for.
    StartRegistryDeclaration(rt);
    ClearFindings();
    EXPECT_EQ(Check(c.code, c.origin), c.result);
    std::vector<std::string> expected;
    for (const auto& f : c.findings) expected.push_back(Utf8ToWin1251(f));
    EXPECT_EQ(Findings(), expected);
    // EXPECT_EQ lets the case go on after a mismatch, so the real count is tested as well before
    // index 0 is read.
    if (!expected.empty() && FindingCount() > 0) {
      // Every finding links to the registry's page.
      const TDocError& e = Finding(0);
      // ASSERT leaves the test here, because the next line dereferences Order.
      ASSERT_TRUE(e.Order);
      EXPECT_NE(e.Order->Code.find("https://registry.invalid/r"), std::string::npos);
      // The manufacturer's countries are no object text of the finding.
      if (e.Code == 721) {
        EXPECT_NE(e.Message.find("по реестру ()"_w), std::string::npos) << Win1251ToUtf8(e.Message);
      }
      if (e.Code == 771) {
        // Code 771 covers both states, and only the word in the message tells them apart: annulled
        // for the declaration case, suspended for the certificate. The code goes through
        // std::string because == on two char pointers would compare addresses.
        EXPECT_NE(e.Message.find(c.code == std::string("01401") ? "аннулирован"_w : "приостановлен"_w), std::string::npos)
            << e.Message;
      }
    }
  }
  // The search body of a certificate: compact, in order, the last word.
  const auto requests = Server().Requests();
  // Only the first recorded certificate search is compared. The flag also proves that there was
  // one; without it the loop would pass with no search made.
  bool seen = false;
  for (const auto& r : requests)
    if (r.Path == kCertSearchPath && !seen) {
      seen = true;
      // The whole body is compared as text, so the order of the keys and the absence of blanks
      // count, not just the values. The declared "ТС RU С-CN.АБ12.В.00001" is searched by its last
      // word alone.
      EXPECT_EQ(r.Body,
                U(u8R"({"size":100,"page":0,"filter":{"status":[],"idCertType":[],"idCertObjectType":[],"idProductType":[],)"
                  u8R"("idGroupEEU":[],"idGroupRU":[],"idTechReg":[],"idApplicantType":[],"regDate":{"minDate":null,"maxDate":null},)"
                  u8R"("endDate":{"minDate":null,"maxDate":null},"awaitForApprove":null,"expiredInspectionControl":null,"editApp":null,)"
                  u8R"("columnsSearch":[{"column":"number","search":"С-CN.АБ12.В.00001"}]},"columnsSort":[{"column":"date","sort":"DESC"}]})"));
      EXPECT_EQ(r.Headers.at("authorization"), "Bearer tok-123");
    }
  EXPECT_TRUE(seen);
}

// The manufacturer's countries hold "000": the country written in the
// registry's number stands against the origin, whose digital code is read
// in letters through the country reference.
TEST_F(OnlineCheck, CountryOfTheRegistryNumberAgainstTheOrigin) {
  struct Case {
    const char* name;
    const char8_t* number;  // the registry's number (UTF-8)
    const char* origin;     // digital code
    std::vector<std::string> findings;
  };
  // Origin 156 reads as CN and equals the CN in the number. Origin 276 reads as DE, so the two
  // differ and finding 30 follows. KR has no row in the reference, which gives 29. Origin 999 has
  // no letters to compare with, so no finding is made.
  const std::vector<Case> cases = {
      {"same country", u8"ТС RU С-CN.АБ12.В.00001", "156", {}},
      {"another country of origin", u8"ТС RU С-CN.АБ12.В.00001", "276", {"G442:30"}},
      {"the number's country is no country", u8"ТС RU С-KR.АБ12.В.00001", "156", {"G442:29"}},
      {"an origin the reference lacks", u8"ТС RU С-CN.АБ12.В.00001", "999", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = U(c.number);
    // The reply repeats the declared number and dates, with 2023-01-10 standing for 10.01.2023,
    // and has a status that counts as valid. No other difference can then add a finding, and only
    // the country comparison is left to show.
    const std::string search = R"({"items": [{"id": 5002, "number": ")" + number +
                               R"(", "idStatus": 6, "date": "2023-01-10", "endDate": "2026-01-09"}]})";
    const std::string detail = R"({"manufacturer": {"idLegalSubjectType": 1, "fullName": "M", "addresses": [{"idCodeOksm": "000"}]}})";
    Routes(LoginRoute() + R"(, {"path": ")" + kCertSearchPath + R"(", "body": )" + nlohmann::json(search).dump() +
           R"(}, {"path": ")" + kCertDetailPath + R"(", "method": "GET", "body": )" + nlohmann::json(detail).dump() + "}");
    Doc(number, "10.01.2023", "09.01.2026");
    StartRegistryDeclaration(rt);
    ClearFindings();
    // Findings 29 and 30 leave the result at 1, unlike the manufacturer mismatch 721, which turns
    // it into 3.
    EXPECT_EQ(Check("01191", c.origin), 1);
    EXPECT_EQ(Findings(), c.findings);
    EXPECT_EQ(rt.CheckState.ObjectText, "");
  }
}

// Follows the registry answer through several checks of one declaration: what is cached and under
// which date, what the log file says, and what is dropped when the next declaration starts. The
// checks before the scope below deliberately share one declaration.
TEST_F(OnlineCheck, CacheAndLogFileOverGoodsItems) {
  rt.settings.ReestrLog = true;
  // Must be the folder that LogFile reads, and ends in a slash because the file name is appended
  // directly.
  rt.settings.ReestrLogPath = dir.File("reestr/");
  ForceDirectories(rt.settings.ReestrLogPath);
  doc.KeyText = "10702010/150624/0001234";
  Routes(LoginRoute() + R"(, {"path": ")" + kCertSearchPath + R"(", "body_file": "cert_search.json"})");
  Doc(U(u8"ТС RU С-CN.АБ12.В.00001"), "01.01.2023", "09.01.2026");
  EXPECT_EQ(Check("01191"), 3);
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G443:101:10.01.2023"}));
  // The answer is kept under the registry's begin date only: the next goods
  // item with the same declared date asks the registry again, and its
  // finding links to the registry's page.
  ClearFindings();
  EXPECT_EQ(Check("01191"), 3);
  EXPECT_EQ(CountPath(kCertSearchPath), 2);
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G443:101:10.01.2023"}));
  ASSERT_EQ(FindingCount(), 1);
  ASSERT_TRUE(Finding(0).Order);
  EXPECT_NE(Finding(0).Order->Code.find("https://registry.invalid/r"), std::string::npos);
  // A goods item that declares the registry's begin date is answered from
  // the cache; its finding's link is empty on a cache hit.
  Doc(U(u8"ТС RU С-CN.АБ12.В.00001"), "10.01.2023", "01.01.2026");
  ClearFindings();
  EXPECT_EQ(Check("01191"), 3);
  EXPECT_EQ(CountPath(kCertSearchPath), 2);
  // A cached answer is still compared with the boxes: the declared end date 01.01.2026 differs
  // from the registry's 09.01.2026, so G447 gets 101, while the begin date now agrees.
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G447:101:09.01.2026"}));
  ASSERT_EQ(FindingCount(), 1);
  ASSERT_TRUE(Finding(0).Order);
  EXPECT_EQ(Finding(0).Order->Code, "");

  // The name joins the declaration number, its slashes turned into underscores, with the day of
  // the fixed clock: 10702010/150624/0001234 on 15 June 2024 ends in
  // 10702010_150624_0001234_20240615.
  EXPECT_EQ(RegistryLogFileName(rt), "Проверка_по_реестрам_ДТ_10702010_150624_0001234_20240615.txt"_w);
  const std::string file = LogFile();
  // The log gives the document's state in the registry, 1, although the check returned 3 for the
  // begin date that differs.
  const std::string head = std::string("15.06.24 10:30:00 Проверка документа 01191 ТС RU С-CN.АБ12.В.00001 - "_w) +
                           "Сертификат соответствия\r\n"_w + "Итоговый статус документа: 1 - Найден, действует\r\n\r\n"_w +
                           "Поиск в Реестр сертификатов соответствия (https://registry.invalid/rss/certificate)\r\n"_w;
  // rfind with position 0 can match only at the very start, so this tests a prefix: the first
  // check's entry must open the file.
  EXPECT_EQ(file.rfind(head, 0), 0u) << file;
  EXPECT_NE(file.find("Найдена строка с номером документа. Порядковый номер строки 1, id документа 5002"_w), std::string::npos);
  EXPECT_NE(file.find("Статус поиска в реестре: 1\r\n-----------------------------------\r\n\r\n"_w), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((dir.File("reestr/") + Win1251ToUtf8(RegistryLogFileName(rt))).c_str(), &st), 0);
  // The mask keeps the permission bits alone; 0600 means that only the owner may read and write
  // the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string log = Log();
  EXPECT_NE(log.find(" Проверка по Реестрам закончена. Итоговый статус документа - 1"_w), std::string::npos);

  // The next declaration starts with empty caches and no failure flags.
  {
    TRegistryDeclarationScope next(rt);
    // The checks above filled the cache, so an empty one here shows that the scope dropped the
    // previous declaration's answers.
    EXPECT_TRUE(RegistryRunState(rt).RegistryCache.empty());
  }
  EXPECT_TRUE(RegistryRunState(rt).RegistryCache.empty());

  // A blank number: nothing searched, nothing logged.
  const size_t logSize = Log().size();
  Doc("  ", "01.01.2023", "");
  EXPECT_EQ(Check("01191"), 0);
  EXPECT_EQ(Log().size(), logSize);
}

// Whatever the kind of failure, the result is -2 with no finding, the reason goes to the log file,
// and the registry is left alone until the next declaration.
TEST_F(OnlineCheck, FailuresOfTheRegistry) {
  struct Case {
    const char* name;
    std::string route;
    const char8_t* searchLogText;
    std::string settings;  // Parvek.ini; empty: [Registry] aimed at the server
  };
  // The route texts are fields placed inside the search route, after its path. The last case has a
  // good reply scripted but settings without ProxyService and SigningKey, so it must fail on the
  // settings and not on the answer.
  const Case cases[] = {
      {"malformed JSON", R"("body": "{\"items\": [")", u8"Ошибка обработки Json (", ""},
      {"HTTP 500", R"("status": 500, "body": "oops")", u8"500 Превышен интервал ожидания (HTTP/1.1 500)", ""},
      {"dropped connection", R"("mode": "drop")", u8"0 Превышен интервал ожидания (", ""},
      {"no proxy service nor signing key set", R"("body_file": "cert_search.json")",
       u8"Превышен интервал ожидания (Не заданы адрес прокси-сервиса реестров или ключ подписи запросов "
       u8"(Parvek.ini, [Registry]))\r\n",
       "[Registry]\r\nPublicRegistry=https://registry.invalid\r\nCAFile=" + Server().CAFile() + "\r\n"},
  };
  rt.settings.ReestrLog = true;
  rt.settings.ReestrLogPath = dir.File("reestr/");
  ForceDirectories(rt.settings.ReestrLogPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.settings.empty())
      WriteSettings("");
    else
      rt.SettingsFile = dir.Write("Parvek.ini", c.settings);
    rt.ResetStates();
    // A failure stops further requests within its declaration. Without a new one the next case
    // would return -2 because of its predecessor and not because of its own route.
    StartRegistryDeclaration(rt);
    // The log name is the same for each case, so text left by an earlier case could satisfy the
    // searches below.
    std::remove((dir.File("reestr/") + Win1251ToUtf8(RegistryLogFileName(rt))).c_str());
    Routes(LoginRoute() + R"(, {"path": ")" + kCertSearchPath + "\", " + c.route + "}");
    Doc(U(u8"ТС RU С-CN.АБ12.В.00001"), "10.01.2023", "");
    ClearFindings();
    Server().ClearRequests();
    EXPECT_EQ(Check("01191"), -2);
    EXPECT_TRUE(Findings().empty());
    EXPECT_NE(LogFile().find(W(c.searchLogText)), std::string::npos) << LogFile();
    EXPECT_NE(LogFile().find(" - Ошибка доступа к реестрам"_w), std::string::npos);
    // The registry is not asked again in this declaration, for any number.
    Doc(U(u8"ТС RU С-CN.АБ12.В.00002"), "10.01.2023", "");
    // The second number was not asked before, so no cached answer can serve it. The result -2 with
    // an unchanged request count therefore shows that the earlier failure alone decides.
    const size_t asked = Server().Requests().size();
    EXPECT_EQ(Check("01191"), -2);
    EXPECT_EQ(Server().Requests().size(), asked);
  }
  EXPECT_NE(Log().find(" TimeOut! \r\n Текст ошибки: "_w), std::string::npos);
}

// Covers documents looked up on HTML pages, where the number is split at its dots into separate
// form fields, and the move to the Eurasian register when the page does not show the document.
TEST_F(OnlineCheck, RegisterPages) {
  struct Case {
    const char* name;
    const char* code;
    std::u8string number;
    const char* date;
    const char* endDate;
    std::string routes;
    int result;
    std::vector<std::string> findings;
    const char* requestPath;   // a request that must have been made
    const char* queryPart;     // and part of its query or body
  };
  // For RU.77.01.34.001.E.000123.01.15 the parts after RU fill state 77, org 01, otdel 34, okp
  // 001, currnumb 000123, char 01 and year 15; the letter E is not sent between okp and currnumb.
  // The last case has eight parts instead of nine, so nothing is requested. The date 2024-06-15 in
  // the register's request is the fixed clock's day.
  const std::vector<Case> cases = {
      {"state registration found", "01206", u8"RU.77.01.34.001.E.000123.01.15", "20.01.2015", "",
       R"({"path": "/evrazes/", "body_file": "statereg_page.html"})", 1, {}, "/evrazes/",
       "oper=s&type=max&text_prodnm=&text_ff_firm=&text_firmget=&text_firmmade=&text_usearea=&text_gighark="
       "&text_n_state=77&text_n_org=01&text_n_otdel=34&text_n_okp=001&text_n_currnumb=000123&text_n_char=01&text_n_year=15"},
      {"not on the page: the Eurasian register", "01206", u8"RU.77.01.34.001.E.000555.01.15", "20.01.2015", "",
       R"({"path": "/evrazes/", "body_file": "statereg_page.html"}, {"path": "/portal/api/dictionaries/1995/get-list-data", "body": "{}"})",
       0, {}, "/portal/api/dictionaries/1995/get-list-data",
       R"({"date":"2024-06-15","offset":0,"limit":9,"filter":[{"code":"NUMB_DOC","value":"RU.77.01.34.001.E.000555.01.15","conditionType":"like"}],"sort":[]})"},
      {"a page without result table", "01206", u8"RU.77.01.34.001.E.000123.01.15", "20.01.2015", "",
       R"({"path": "/evrazes/", "body_file": "empty_page.html"}, {"path": "/portal/api/dictionaries/1995/get-list-data", "body": "{}"})",
       0, {}, "/evrazes/", "text_n_year=15"},
      {"a page the browser cannot show", "01206", u8"RU.77.01.34.001.E.000123.01.15", "20.01.2015", "",
       R"({"path": "/evrazes/", "body_file": "error_page.html"})", -2, {}, "/evrazes/", ""},
      {"sanitary conclusion suspended", "01205", u8"77.01.12.515.П.001234.01.15", "15.01.2015", "15.01.2020",
       R"({"path": "/service/", "body_file": "sanitary_page.html"})", 2, {"G442:771"}, "/service/",
       "oper=s&type=max&text_prodnm=&text_ff_firm=&text_gighark=&text_n_state=77&text_n_org=01&text_n_otdel=12"
       "&text_n_okp=515&text_n_currnumb=001234&text_n_char=01&text_n_year=15"},
      {"wrong count of parts", "01206", u8"RU.77.01.34.001.E.000123.01", "20.01.2015", "", "", 0, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three cases declare the same number and date but script different pages, and one of them
    // ends in an access failure. Each needs its own declaration so that neither a kept answer nor
    // a failure carries over.
    StartRegistryDeclaration(rt);
    Server().ClearRequests();
    Routes(c.routes);
    Doc(U(c.number.c_str()), c.date, c.endDate);
    ClearFindings();
    EXPECT_EQ(Check(c.code), c.result);
    EXPECT_EQ(Findings(), c.findings);
    // The sanitary row's orange mark: suspended.
    if (FindingCount() > 0 && Finding(0).Code == 771) {
      EXPECT_NE(Finding(0).Message.find("приостановлен"_w), std::string::npos);
    }
    // A case without a request path expects that the server was not asked at all. Otherwise one
    // request must match both path and content: a query by a part of it, a body as a whole.
    if (*c.requestPath) {
      bool found = false;
      for (const auto& r : Server().Requests())
        if (r.Path == c.requestPath && (r.Query.find(c.queryPart) != std::string::npos || r.Body == c.queryPart)) found = true;
      EXPECT_TRUE(found);
    } else {
      EXPECT_TRUE(Server().Requests().empty());
    }
  }
}

// The page would come only after ten minutes: the check ends by the Cancel.
TEST_F(OnlineCheck, CancelWhileThePageLoads) {
  Routes(R"({"path": "/evrazes/", "delay": 600, "body_file": "statereg_page.html"})");
  Doc("RU.77.01.34.001.E.000123.01.15", "20.01.2015", "");
  TCheckFormScope form(rt, true, "doc", "mode", "data", 10);
  // Plays the user who presses Cancel while the check waits and pumps messages. The first four
  // calls do nothing, which gives the request time to get under way; the fifth and later ones
  // cancel.
  struct Pump : IMessagePump {
    explicit Pump(TRuntime& r) : rt(r) {}
    void ProcessMessages() override {
      if (++calls < 5) return;
      // The flag is set before the request is aborted, so the check already sees the break when
      // the request returns.
      rt.CheckAborted = true;
      // There may be no current form, and its abort callback is empty when none is set, so both
      // are tested before the call.
      if (auto* f = CurrentCheckForm(rt); f && f->AbortPendingRequest) f->AbortPendingRequest();
    }
    TRuntime& rt;
    int calls = 0;
  };
  rt.pump = std::make_unique<Pump>(rt);
  Session();
  // A cancelled check returns -1, not the -2 of an unreachable registry, although the request was
  // broken off in both cases.
  EXPECT_EQ(Check("01206"), -1);
  EXPECT_NE(Log().find(" User Break!"), std::string::npos);
}

TEST(OnlineSearch, RepliesWithoutNetwork) {
  // These variables are passed by reference and can take over the registry's values, so the loop
  // checks that a reply without a match leaves the declared date alone.
  std::string number = W(u8"ТС RU С-CN.АБ12.В.00001"), date = "10.01.2023", end, id, error, log;
  // Not an object, no items, nothing matching: status 0, values unchanged.
  for (const char* reply : {"", "[1,2]", "{}", R"({"items": [{"number": "X"}]})"}) {
    EXPECT_EQ(ParseSearchReply(reply, 0, number, date, end, id, error, log), 0) << reply;
    EXPECT_EQ(date, "10.01.2023");
  }
  // The search word is what follows the last blank; a number without blanks is used whole.
  EXPECT_EQ(RegistrySearchWord(W(u8"ТС RU С-CN.АБ12.В.00001")), W(u8"С-CN.АБ12.В.00001"));
  EXPECT_EQ(RegistrySearchWord("ABC"), "ABC");
  // Each pair is the registry's status id and the status it is reduced to. Several ids share one
  // status: 3, 6 and 16 all count as 1, and 5, 10 and 15 as 2.
  const std::pair<int, int> statuses[] = {{3, 1}, {6, 1}, {16, 1}, {5, 2}, {10, 2}, {15, 2}, {14, 3}, {1, 4}, {11, 6}, {2, 10}};
  for (auto [id2, status] : statuses) EXPECT_EQ(RegistryStatusOfId(id2), status) << id2;
  // The whole numbers of a reply: a real with a fraction, out of range or
  // not finite, is none.
  const std::pair<const char*, long long> wholes[] = {
      {"6", 6},          {"6.0", 6},        {"\" 6\"", 6},  {"6.7", -1},
      {"-6.5", -1},      {"1e30", -1},      {"-1e30", -1},  {"\"6.7\"", -1},
      {"true", -1},      {"null", -1},      {"18446744073709551615", -1},
      {"9223372036854775807", std::numeric_limits<long long>::max()},
      {"-9223372036854775808", std::numeric_limits<long long>::min()},
      {"9223372036854775808.0", -1}};
  for (auto [text, whole] : wholes) EXPECT_EQ(JsonWholeNumber(nlohmann::json::parse(text), -1), whole) << text;
  // A manufacturer of legal subject type 3 with "643" falls back to the address text.
}

TEST_F(OnlineCheck, DetailRepliesAndAddresses) {
  std::vector<std::string> countries;
  std::string log;
  std::string detail;
  ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/registry/cert_detail.json", detail);
  ParseDetailReply(rt, Utf8ToWin1251(detail), countries, log);
  // The manufacturer supplies 156. The branch's country NOWHERE is missing from the reference and
  // stands in the list as 000, the entry that sends the check to the country in the certificate
  // number.
  EXPECT_EQ(countries, (std::vector<std::string>{"156", "000"}));
  EXPECT_NE(log.find("Найден производитель Shenzhen Example Co., Ltd.(3)\r\nКод страны происхождения 156\r\n"_w), std::string::npos) << log;
  EXPECT_NE(log.find("Найден филиал Example Branch\r\nКод страны происхождения (NOWHERE) не найден в справочнике\r\n"_w), std::string::npos);

  // Without a manufacturer's country the product's origin; branches are read
  // only once a country is known.
  countries.clear();
  log.clear();
  // The text "NULL" counts as no origin. No country is known then, so the branch is not read and
  // its 276 stays out of the list.
  ParseDetailReply(rt, R"({"product": {"fullName": "P", "idProductOrigin": "NULL"}, "manufacturerFilials": [{"fullName": "B", "addresses": [{"idCodeOksm": "276"}]}]})",
                   countries, log);
  EXPECT_TRUE(countries.empty());
  EXPECT_NE(log.find("Код страны происхождения отсутствует\r\n"_w), std::string::npos);
  EXPECT_EQ(log.find("Найден филиал"_w), std::string::npos);

  // Malformed JSON only adds to the log.
  log.clear();
  ParseDetailReply(rt, "{\"manufacturer\":", countries, log);
  EXPECT_EQ(log.rfind("Ошибка обработки Json "_w, 0), 0u);
}

TEST_F(OnlineCheck, CertificationBody) {
  // The body's code is the part between the first and the second dot, whatever stands before it; a
  // number without dots has none.
  const std::pair<const char8_t*, const char8_t*> codes[] = {
      {u8"ТС RU С-CN.АБ12.В.00001", u8"АБ12"}, {u8"РОСС CN.АЯ46.Д00001", u8"АЯ46"}, {u8"12345", u8""}};
  for (auto [number, code] : codes) EXPECT_EQ(CertBodyCode(W(number)), W(code));

  struct Case {
    const char* name;
    std::string reply;  // route fields of the search
    int registryResult;
    // As the cases show, the answer adds up bits: 1 for a valid entry, 4 for one suspended or
    // ended, 8 for an unknown status. A valid and a suspended entry together give 1 + 4 = 5. No
    // entry gives 0, and a failed request -2.
    int flags;
    std::vector<std::string> findings;
    int level;
  };
  const Case cases[] = {
      {"valid and suspended", R"("body_file": "accredited_mixed.json")", 1, 5, {"G442:794"}, 2},
      {"only ended", R"("body": "{\"items\": [{\"idStatus\": 19}]}")", 5, 4, {"G442:793"}, 1},
      {"not found", R"("body": "{\"items\": []}")", 3, 0, {"G442:795"}, 2},
      {"valid", R"("body": "{\"items\": [{\"idStatus\": 6}]}")", 1, 1, {}, 0},
      {"valid, status written as a real", R"("body": "{\"items\": [{\"idStatus\": 6.0}]}")", 1, 1, {}, 0},
      {"valid, status written as a text", R"("body": "{\"items\": [{\"idStatus\": \" 6\"}]}")", 1, 1, {}, 0},
      {"ended, status written as a text", R"("body": "{\"items\": [{\"idStatus\": \"19\"}]}")", 5, 4, {"G442:793"}, 1},
      // A status that is no whole number in range is no known status.
      {"status 6.7", R"("body": "{\"items\": [{\"idStatus\": 6.7}]}")", 1, 8, {}, 0},
      {"status beyond the whole numbers", R"("body": "{\"items\": [{\"idStatus\": 1e30}]}")", 1, 8, {}, 0},
      {"unreachable", R"("status": 500)", -2, -2, {"G442:796"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the body code АБ12, so without a new declaration the first answer would
    // serve the later ones from the cache.
    StartRegistryDeclaration(rt);
    Routes(LoginRoute() + R"(, {"path": ")" + kAccreditedPath + "\", " + c.reply + "}");
    Doc(U(u8"ТС RU С-CN.АБ12.В.00001"), "10.01.2023", "");
    ClearFindings();
    EXPECT_EQ(CheckCertificationBody(rt, BoxKey("G442"), c.registryResult), c.flags);
    EXPECT_EQ(Findings(), c.findings);
    // Level 2 when the document itself was found valid, else the catalogue's.
    if (!c.findings.empty() && FindingCount() > 0) {
      EXPECT_EQ(Finding(0).Level, c.level);
    }
  }
  // After the failure: another body gets 796 without a request.
  Doc(U(u8"ТС RU С-CN.ЖЖ99.В.00001"), "10.01.2023", "");
  Server().ClearRequests();
  ClearFindings();
  // Relies on the unreachable case being last in the table, since its failure is still in force
  // here. The call that meets the failure returns -2; later calls in the declaration return 0 but
  // still give 796.
  EXPECT_EQ(CheckCertificationBody(rt, BoxKey("G442"), 1), 0);
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G442:796"}));
  EXPECT_TRUE(Server().Requests().empty());

  // Cache, a registry result that skips the check, a number given as a value.
  StartRegistryDeclaration(rt);
  Routes(LoginRoute() + R"(, {"path": ")" + kAccreditedPath + R"(", "body_file": "accredited_mixed.json"})");
  Doc(U(u8"ТС RU С-CN.АБ12.В.00001"), "10.01.2023", "");
  ClearFindings();
  Server().ClearRequests();
  EXPECT_EQ(CheckCertificationBody(rt, BoxKey("G442"), 1), 5);
  ClearFindings();
  // The cached answer must raise the finding again, because each goods item needs its own.
  // Findings were emptied in between, so the 794 below can only come from this call.
  EXPECT_EQ(CheckCertificationBody(rt, BoxKey("G442"), 1), 5);
  EXPECT_EQ(CountPath(kAccreditedPath), 1);
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G442:794"}));
  EXPECT_EQ(Server().Requests().back().Body, U(u8R"({"columns":[{"name":"regNumber","search":"АБ12","type":0}],"sort":["-id"],"limit":10,"offset":0})"));
  const size_t logSize = Log().size();
  // Results 0 and 2, a document not found or not in force, skip the body check: it returns -1 and
  // writes nothing to the log.
  EXPECT_EQ(CheckCertificationBody(rt, BoxKey("G442"), 0), -1);
  EXPECT_EQ(CheckCertificationBody(rt, BoxKey("G442"), 2), -1);
  EXPECT_EQ(Log().size(), logSize);
  ClearFindings();
  // The code ВГ34 is new, so the registry is asked and the same mixed reply gives 5. The number is
  // a value and not a box, and no finding is made, unlike the 794 for G442 above.
  EXPECT_EQ(CheckCertificationBody(rt, LiteralKey(W(u8"ТС RU С-CN.ВГ34.В.00001")), 1), 5);
  EXPECT_TRUE(Findings().empty());
  EXPECT_NE(Log().find(" Код органа по сертификации "_w + W(u8"ВГ34")), std::string::npos);
}

// A login that leaves no token is an access failure without a request: the
// error text is the login's own (none when it was answered without a token)
// and the search log gets nothing of it.
TEST_F(OnlineCheck, LoginWithoutTokenAsksNothing) {
  struct Case {
    const char* name;
    std::string login;
    std::string error;
  };
  const Case cases[] = {
      {"answered without a token", R"({"path": "/decl-proxy/login", "body": "{}"})", ""},
      {"refused", R"({"path": "/decl-proxy/login", "status": 500, "body": "oops"})", "HTTP/1.1 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.ResetStates();
    Session();
    Routes(c.login);
    Server().ClearRequests();
    // The error starts as "before" so that an untouched argument is noticed: a login answered
    // without a token must empty it, not leave it as it was.
    std::string number = "RU C-CN.AB12.B.00001", date = "10.01.2023", endDate, error = "before", searchLog;
    bool failed = false;
    EXPECT_EQ(SearchRegistry(rt, number, 0, date, endDate, failed, error, searchLog, nullptr), -2);
    EXPECT_TRUE(failed);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(searchLog, "");
    // Both arguments are set back, so the second search has to report the failure itself and
    // cannot pass on what the first one left.
    failed = false;
    error = "before";
    EXPECT_EQ(SearchAccreditedPersons(rt, "AB12", failed, error, searchLog), -2);
    EXPECT_TRUE(failed);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(searchLog, "");
    // Only the logins reached the server.
    for (const auto& r : Server().Requests()) EXPECT_EQ(r.Path, "/decl-proxy/login");
  }
}

TEST_F(OnlineCheck, UntrustedServerOrUnknownProxyServiceIsAnAccessFailure) {
  struct Case {
    const char* name;
    std::string settings;
  };
  // In the first case the server's certificate does not chain to the configured CA, so the TLS
  // handshake fails before any HTTP request is sent. In the second there is no ProxyService, hence
  // no address to connect to.
  const Case cases[] = {
      {"certificate of an unknown CA",
       "[Registry]\r\nPublicRegistry=https://registry.invalid\r\nProxyService=" + Server().BaseUrl() + "\r\nCAFile=" +
           Server().OtherCAFile() + "\r\nSigningKey=" + applib::ScramblePassword(ferian::testing::kTestSigningKey) + "\r\n"},
      {"proxy service unknown", "[Registry]\r\nPublicRegistry=https://registry.invalid\r\nCAFile=" + Server().CAFile() + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.ResetStates();
    rt.SettingsFile = dir.Write("Parvek.ini", c.settings);
    StartRegistryDeclaration(rt);
    Server().ClearRequests();
    Routes(LoginRoute() + R"(, {"path": ")" + kCertSearchPath + R"(", "body_file": "cert_search.json"})");
    Doc(U(u8"ТС RU С-CN.АБ12.В.00001"), "10.01.2023", "");
    ClearFindings();
    EXPECT_EQ(Check("01191"), -2);
    // Returns -2, not the 0 that follows an earlier failure of its own, so the failed certificate
    // search does not count against the body search.
    EXPECT_EQ(CheckCertificationBody(rt, BoxKey("G442"), 1), -2);
    EXPECT_EQ(Findings(), (std::vector<std::string>{"G442:796"}));
    // Nothing reached the server: no body, no token.
    EXPECT_TRUE(Server().Requests().empty());
  }
  EXPECT_NE(Log().find(" TimeOut! \r\n Текст ошибки: "_w), std::string::npos);
}

// A result-table row with fewer cells than its reader needs (a heading or a
// note spanning the columns) is passed over; a later row is still found.
TEST(OnlineSearch, ShortResultRowsArePassedOver) {
  THtmlTable sanitary;
  sanitary.Rows.push_back({{{"header", ""}}});  // one cell only
  // Each cell is a pair of text and markup. The row holds the mark, the number, the begin date and
  // the end date; the orange image in the first cell is what makes the status 2.
  sanitary.Rows.push_back({{{"", "<img class=\"orange\">"}, {"77.01.02.000.M.000001.01.21", ""},
                            {"10.01.2021", ""}, {"10.01.2026", ""}}});
  std::string number = "77.01.02.000.M.000001.01.21", date, end;
  // A start value that no case expects, so the scan has to set the status itself.
  int status = -5;
  ScanSanitaryTable(sanitary, number, date, end, status);
  EXPECT_EQ(status, 2);

  THtmlTable stateReg;
  stateReg.Rows.push_back({{{"h1", ""}, {"h2", ""}}});
  stateReg.Rows.push_back({{{"only one", ""}}});
  // Number and date share the second cell, joined by "от", and both agree with the declared
  // values. The one-cell row before it has no second cell to read.
  stateReg.Rows.push_back({{{"1", ""}, {W(u8"RU.77.01.34.001.E.000123.01.15 от 20.01.2015"), ""}}});
  number = "RU.77.01.34.001.E.000123.01.15";
  date = "20.01.2015";
  ScanStateRegTable(stateReg, number, date, status);
  // The variable still held 2 from the sanitary scan, so 1 proves that this scan found its row.
  EXPECT_EQ(status, 1);
}
