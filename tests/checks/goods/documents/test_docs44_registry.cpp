// The registry rules of box 44 against the local registry server over HTTPS:
// a conformity certificate the registry holds (its dates compared, the
// layout rules skipped), one it does not hold (773, the layout rules run) and
// the registry down (787, asked once per declaration, the layout rules run).
#include <gtest/gtest.h>

#include <cstdlib>

#include "applib/system.h"
#include "checklib/online/onlinesession.h"
#include "checklib/online/onlinestate.h"
#include "checks/goods/documents/docs44.h"
#include "tests/checks/goods/documents/docs44_fixture.h"
#include "tests/support/registry_server.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

const char* kCertSearchPath = "/decl-proxy/api/v1/rss/common/certificates/get";
const char* kCertDetailPath = "/decl-proxy/api/v1/rss/common/certificates/5002";

using Lines = std::vector<std::string>;

class Docs44RegistryTest : public Docs44Fixture {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    server_ = new RegistryServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  Docs44RegistryTest() {
    EXPECT_TRUE(server_->Started()) << server_->Error();
    server_->ClearRequests();
    const std::string text = "[Registry]\r\nPublicRegistry=https://registry.invalid\r\nProxyService=" +
                             server_->BaseUrl() + "\r\nUnionPortal=" + server_->BaseUrl() +
                             "\r\nRegisterSite=" + server_->BaseUrl() + "\r\nCAFile=" + server_->CAFile() +
                             "\r\nSigningKey=" + applib::ScramblePassword("k3YsH4r3dW1thTh3Pr0xyS3rv1c3xyz") + "\r\n";
    rt.SettingsFile = dir.Write("Parvek.ini", text);
    rt.settings.CheckReestr = true;
    RefTable("Countrs.dbf", U8(u8"field ALFA2 C 2\nfield CODE C 3\nfield KRNAME C 20\nfield NAME C 40\n"
                               u8"row RU | 643 | РОССИЯ | РОССИЯ\nrow CN | 156 | КИТАЙ | КИТАЙ\n"));
    for (int code : {32, 721, 771, 772}) AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
  }

  // The search of certificates and the detail of the one found, behind the
  // proxy's login; or the search failing with the route's reply.
  void Routes(const std::string& searchReply) {
    const std::string login =
        R"({"path": "/decl-proxy/login", "method": "POST", "headers": {"Authorization": "Bearer tok-1"}, "body": "{}"})";
    const std::string detail =
        R"({"manufacturer": {"idLegalSubjectType": 1, "fullName": "M", "addresses": [{"idCodeOksm": "156"}]}})";
    server_->SetScript(R"({"routes": [)" + login + R"(, {"path": ")" + kCertSearchPath + "\", " + searchReply +
                       R"(}, {"path": ")" + kCertDetailPath + R"(", "method": "GET", "body": )" +
                       "\"" + EscapeJson(detail) + "\"}]}");
  }
  static std::string EscapeJson(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
  }

  // A declaration of one item with one certificate (UTF-8 number).
  void Certificate(const char8_t* number, const char* date) {
    Docs(std::string("row 1 | 01191 | ") + U8(number) + " | " + date + " | | | | 09.01.2026\n");
    Start();
    StartRegistryDeclaration(rt);
    RegistrySession(rt).Sleep = [this](long long ms) {
      rt.clock.Fix(rt.clock.Now() + static_cast<double>(ms) / 86400000.0);
    };
    Entry(1);
    ClearFindings();
  }

  // Field, code and required value of the findings of the entry's boxes.
  Lines Checked() {
    CheckDocNumberGTD(rt, unit, Item(), "01191");
    Lines out;
    for (const std::string& line : Found()) out.push_back(line.substr(0, line.find(" L")));
    return out;
  }

  int Searches() const {
    int n = 0;
    for (const auto& r : server_->Requests()) n += r.Path == kCertSearchPath;
    return n;
  }

  static inline RegistryServer* server_ = nullptr;
};

}  // namespace

TEST_F(Docs44RegistryTest, CertificateFoundInTheRegistry) {
  Routes(R"("body_file": "cert_search.json")");
  Certificate(u8"ТС RU С-CN.АБ12.В.00001", "10.01.2023");
  EXPECT_EQ(Checked(), Lines{});
  EXPECT_EQ(Searches(), 1);
  // The registry's begin date stands against the declared one.
  server_->ClearRequests();
  Certificate(u8"ТС RU С-CN.АБ12.В.00001", "01.01.2023");
  EXPECT_EQ(Checked(), Lines{"G443 101 10.01.2023"});
  EXPECT_EQ(Searches(), 1);
}

TEST_F(Docs44RegistryTest, CertificateTheRegistryLacks) {
  Routes(R"("body_file": "cert_search.json")");
  Certificate(u8"ТС RU С-CN.АБ12.В.99999", "10.01.2023");
  const Lines found = Checked();
  EXPECT_EQ(Searches(), 1);
  // Not found: 773, and the layout rules run as without the registry.
  rt.settings.CheckReestr = false;
  Certificate(u8"ТС RU С-CN.АБ12.В.99999", "10.01.2023");
  Lines expected = Checked();
  EXPECT_FALSE(expected.empty());
  expected.push_back("G442 773");
  EXPECT_EQ(found, expected);
}

TEST_F(Docs44RegistryTest, RegistryDownIsAskedOncePerDeclaration) {
  rt.settings.CheckReestr = false;
  Certificate(u8"ТС RU С-CN.АБ12.В.00001", "01.01.2023");
  Lines layout = Checked();
  EXPECT_FALSE(layout.empty());
  layout.push_back("G442 787");
  rt.settings.CheckReestr = true;
  Routes(R"("status": 500, "body": "oops")");
  Certificate(u8"ТС RU С-CN.АБ12.В.00001", "01.01.2023");
  // The registry unavailable (787), the dates not compared with a reply:
  // the layout rules run.
  EXPECT_EQ(Checked(), layout);
  const int asked = Searches();
  EXPECT_GE(asked, 1);
  // The next entry of the same declaration does not ask again.
  Entry(1);
  ClearFindings();
  EXPECT_EQ(Checked(), layout);
  EXPECT_EQ(Searches(), asked);
}
