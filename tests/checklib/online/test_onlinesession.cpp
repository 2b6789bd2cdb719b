/*
 * Exercises the registry session against the fixture's test server: hashing and time helpers
 * first, then pacing, settings, login, redirects, size limits, aborts, certificates and the
 * outgoing proxy. A typical case installs routes, obtains the session, sends, and then compares
 * the error text, the token, the requests the server recorded and the log. The run object rt
 * supplies the clock, settings file, message pump and proxy setup, so a test changes rt before the
 * call that should see the change. A BearerToken of "null" means that no token is held, and a
 * login sends a request only in that state.
 */
#include "checklib/online/onlinesession.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/run/progress.h"
#include "tests/checklib/registry_fixture.h"

using namespace ferian;
using ferian::testing::RegistryFixture;
using ferian::testing::W;
using ferian::testing::kTestSigningKey;

namespace {

// Matches the key together with its "=", so asking for "ts" cannot pick up a longer name that
// starts the same way. A missing key returns a control character instead of an empty text, which
// keeps "absent" apart from "present but empty" and makes the comparisons in the login test fail.
std::string QueryValue(const std::string& query, const std::string& key) {
  for (const std::string& pair : SplitText(query, "&"))
    if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
  return "\x01";
}

}  // namespace

TEST(RegistrySession, Md5OfRfc1321) {
  // The last text has 80 characters, more than one 64-byte MD5 block, so it also covers carrying
  // the state from one block to the next.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},  // an empty text gives an empty result
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Md5Hex(text), digest) << text;
}

TEST(RegistrySession, UnixTimeOfLocalTime) {
  // The conversion treats its argument as local time, so the expected numbers hold only with the
  // zone pinned to UTC.
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(UnixTimeText(EncodeDate(1970, 1, 1)), "0");
  EXPECT_EQ(UnixTimeText(EncodeDate(2024, 6, 15) + EncodeTime(10, 30, 0, 0)), "1718447400");
  // Milliseconds are rounded, not cut off: 10:30:00.600 is 1718447400.6 seconds and must become
  // 1718447401.
  EXPECT_EQ(UnixTimeText(EncodeDate(2024, 6, 15) + EncodeTime(10, 30, 0, 600)), "1718447401");
}

class RegistrySessionRun : public RegistryFixture {};

// The pause is what is left of a 5 second gap since the last start. One second later leaves 4000
// ms, and 23:59:58 to 00:00:01 is 3 seconds and leaves 2000, which requires the date to take part
// in the subtraction. A clock set back by ten minutes waits one full gap of 5000 ms, not ten
// minutes more. A last start of 0 means no earlier request and gives no pause.
TEST_F(RegistrySessionRun, PacingOnTheRunsClock) {
  struct Case {
    const char* name;
    TDateTime last;  // the previous request's start
    TDateTime now;
    long long pause;
  };
  const TDateTime noon = EncodeDate(2024, 6, 15) + EncodeTime(12, 0, 0, 0);
  const Case cases[] = {
      {"one second later", noon, noon + EncodeTime(0, 0, 1, 0), 4000},
      {"a minute later", noon, noon + EncodeTime(0, 1, 0, 0), 0},
      {"across midnight", EncodeDate(2024, 6, 15) + EncodeTime(23, 59, 58, 0), EncodeDate(2024, 6, 16) + EncodeTime(0, 0, 1, 0), 2000},
      {"clock set back", noon, noon - EncodeTime(0, 10, 0, 0), 5000},
      {"first request", 0, noon, 0},
  };
  for (const Case& c : cases) {
    TRegistrySession& s = Session();
    // The counter adds up over successive waits, so it is cleared to compare each case with its
    // own pause.
    slept = 0;
    s.LastRequestTime = c.last;
    rt.clock.Fix(c.now);
    s.WaitRegistryInterval();
    EXPECT_EQ(slept, c.pause) << c.name;
    // The wait also records the new start; without that, the next request would measure its gap
    // from an older one.
    EXPECT_DOUBLE_EQ(s.LastRequestTime, rt.clock.Now()) << c.name;
  }
}

TEST_F(RegistrySessionRun, SettingsOfTheRegistrySection) {
  TRegistrySession& s = Session();
  EXPECT_EQ(s.Endpoints.PublicRegistry, "https://registry.invalid");
  EXPECT_EQ(s.Endpoints.SigningKey, kTestSigningKey);
  EXPECT_EQ(s.Endpoints.LoginPassword, std::string(kDefaultLoginPassword));
  EXPECT_EQ(s.ProxyBase(), Server().BaseUrl() + "/decl-proxy");
  // ProxyUrl replaces the PublicRegistry prefix with ProxyBase and keeps the rest of the path. An
  // address outside PublicRegistry has no counterpart there and yields an empty text.
  EXPECT_EQ(s.ProxyUrl("https://registry.invalid/login"), Server().BaseUrl() + "/decl-proxy/login");
  EXPECT_EQ(s.ProxyUrl("https://other.invalid/login"), "");

  // Without the file every key has its default; the proxy service and the
  // signing key are unknown.
  rt.SettingsFile = dir.File("missing.ini");
  const TRegistryEndpoints d = ReadRegistryEndpoints(rt);
  EXPECT_EQ(d.PublicRegistry, "https://pub.fsa.gov.ru");
  EXPECT_EQ(d.ProxyService, "");
  EXPECT_EQ(d.SigningKey, "");
  EXPECT_EQ(d.CAFile, "");
  EXPECT_EQ(d.LoginPassword, "Wmpazu4KQT91Lx");
}

TEST_F(RegistrySessionRun, LoginTakesTheTokenFromTheAnswerHeader) {
  // "Authorization: Bearer", two blanks, the token and a blank.
  Routes(LoginRoute(" tok-ABC "));
  TRegistrySession& s = Session();
  // Starts non-empty to prove that a successful login clears the error and does not merely leave
  // it alone.
  std::string error = "x";
  s.RegistryLogin(error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(s.BearerToken, "tok-ABC");
  EXPECT_FALSE(s.TimerEnabled());

  const auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/decl-proxy/login");
  EXPECT_EQ(r.Body, R"({"username":"anonymous","password":"Wmpazu4KQT91Lx"})");
  // No token exists yet at this point, so the login itself must carry no authorization header.
  EXPECT_EQ(r.Headers.count("authorization"), 0u);
  EXPECT_EQ(r.Headers.at("content-type"), "application/json");
  EXPECT_EQ(r.Headers.at("accept"), "*/*; q=0.01");
  // The signed address: ts, hash over body, ts and key, serial 0, timeout 60.
  const std::string ts = QueryValue(r.Query, "ts");
  EXPECT_EQ(ts, "1718447400");
  // The hash is recomputed from the body as the server received it, so any change to the body
  // between signing and sending would show here.
  EXPECT_EQ(QueryValue(r.Query, "hash"), Md5Hex(r.Body + ":" + ts + ":" + kTestSigningKey));
  EXPECT_EQ(QueryValue(r.Query, "serial"), "0");
  EXPECT_EQ(QueryValue(r.Query, "timeout"), "60");

  const std::string log = Log();
  // The log gives only the token's length: "tok-ABC" has 7 characters once the surrounding blanks
  // are trimmed.
  EXPECT_NE(log.find(" Получен Token: <7 симв.>"_w), std::string::npos);
  EXPECT_EQ(log.find("tok-ABC"), std::string::npos);
  EXPECT_NE(log.find(" Proxy host: \r\n Proxy port: 8080\r\n Proxy login: \r\n Proxy pass: нет"_w), std::string::npos);
  EXPECT_NE(log.find(" Ответ сервера: 200\r\n {}"_w), std::string::npos);

  // A token held: no second login.
  s.RegistryLogin(error);
  EXPECT_EQ(Server().Requests().size(), 1u);
}

TEST_F(RegistrySessionRun, LoginWithoutTheHeaderKeepsNull) {
  Routes(R"({"path": "/decl-proxy/login", "body": "{}"})");
  TRegistrySession& s = Session();
  std::string error;
  s.RegistryLogin(error);
  // A missing header is not reported as an error. Callers can recognise this outcome only by the
  // token, which stays "null".
  EXPECT_EQ(error, "");
  EXPECT_EQ(s.BearerToken, "null");
  EXPECT_NE(Log().find(" Получен Token: null"_w), std::string::npos);
}

TEST_F(RegistrySessionRun, UnknownProxyServiceOrKeyIsAnAccessFailure) {
  WriteSettings("");
  // The file has neither ProxyService nor SigningKey, so the login has no address to send to and
  // nothing to sign with. It must fail before any request goes out.
  rt.SettingsFile = dir.Write("Parvek.ini", "[Registry]\r\nCAFile=" + Server().CAFile() + "\r\n");
  TRegistrySession& s = Session();
  std::string error;
  s.RegistryLogin(error);
  EXPECT_NE(error, "");
  EXPECT_EQ(s.BearerToken, "null");
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_NE(Log().find(error), std::string::npos);
}

TEST_F(RegistrySessionRun, BearerGoesOnlyToTheProxyServiceHost) {
  Routes(LoginRoute() + "," +
         R"({"path": "/decl-proxy/api/x", "body": "ok"},
            {"path": "/portal/api/y", "body": "ok"},
            {"path": "/decl-proxy/moved", "status": 302, "headers": {"Location": "https://localhost:)" +
         std::to_string(Server().Port()) + R"(/elsewhere"}},
            {"path": "/elsewhere", "body": "there"})");
  TRegistrySession& s = Session();
  std::string error;
  s.RegistryLogin(error);
  s.SetBearerHook(true);
  TRegistryReply reply;
  // Both addresses share the host and port, so it is the path that decides: the one under
  // /decl-proxy gets the token, the one under /portal does not.
  for (const std::string path : {"/decl-proxy/api/x", "/portal/api/y"}) {
    s.SetUrl(Server().BaseUrl() + path);
    EXPECT_TRUE(s.Send(true, "{}", "0", reply, error)) << path << error;
  }
  // A request with the token follows no redirection: its answer is a failure.
  s.SetUrl(Server().BaseUrl() + "/decl-proxy/moved");
  EXPECT_FALSE(s.Send(true, "{}", "0", reply, error));
  EXPECT_EQ(error, "HTTP/1.1 302");
  const auto requests = Server().Requests();
  // Login, the two paths and the redirecting one make four; a fifth request would mean that the
  // redirection had been followed.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].Headers.at("authorization"), "Bearer tok-123");
  EXPECT_EQ(requests[2].Headers.count("authorization"), 0u);
  EXPECT_EQ(requests[3].Headers.at("authorization"), "Bearer tok-123");
  EXPECT_EQ(requests[3].Path, "/decl-proxy/moved");
  // Four paced requests: 5 s apart on the run's clock.
  EXPECT_EQ(slept, 15000);
}

TEST_F(RegistrySessionRun, LoginIsNeverSentOnByARedirection) {
  // The login's answer redirects to another port of the same server, which
  // would hand out a token: the body with the password never gets there.
  const std::string elsewhere = "https://127.0.0.1:" + std::to_string(Server().SecondPort());
  ASSERT_GT(Server().SecondPort(), 0);
  // 307 and 308 ask a client to repeat the POST with its body, while 301 and 302 are commonly
  // turned into a GET. All four must stop at the first answer.
  for (const int status : {307, 308, 302, 301}) {
    Server().ClearRequests();
    Routes(R"({"path": "/decl-proxy/login", "method": "POST", "status": )" + std::to_string(status) +
           R"(, "headers": {"Location": ")" + elsewhere + R"(/decl-proxy/login"}},
              {"path": "/decl-proxy/login", "method": "POST", "headers": {"Authorization": "Bearer stolen"}, "body": "{}"})");
    TRegistrySession& s = Session();
    // A held token would make RegistryLogin return without sending, and the round would test
    // nothing.
    s.BearerToken = "null";
    std::string error;
    s.RegistryLogin(error);
    EXPECT_EQ(error, "HTTP/1.1 " + std::to_string(status));
    EXPECT_EQ(s.BearerToken, "null") << status;
    const auto requests = Server().Requests();
    ASSERT_EQ(requests.size(), 1u) << status;
    EXPECT_EQ(requests[0].Port, Server().Port());
    EXPECT_NE(Log().find(" Перенаправление запроса с данными не выполнено: "_w + std::to_string(status) + " " +
                         elsewhere + "/decl-proxy/login"),
              std::string::npos);
  }

  // A register page (no body, no token) still follows a redirection.
  Server().ClearRequests();
  Routes(R"({"path": "/page", "status": 302, "headers": {"Location": ")" + elsewhere + R"(/moved"}},
            {"path": "/moved", "body": "here"})");
  TRegistryReply reply;
  std::string error;
  EXPECT_TRUE(Session().LoadPage(Server().BaseUrl() + "/page", reply, error)) << error;
  EXPECT_EQ(reply.Text, "here");
  const auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The second request arrives on the other port, which shows that the page load really crossed
  // over.
  EXPECT_EQ(requests[1].Port, Server().SecondPort());
}

TEST_F(RegistrySessionRun, RefusedLargeAnswerLeavesOnlyItsHeadInTheLog) {
  // 17 MB of answer: over the 16 MB limit.
  Routes(R"({"path": "/huge", "body": "0123456789abcdef", "repeat": 1100000})");
  TRegistrySession& s = Session();
  s.SetUrl(Server().BaseUrl() + "/huge");
  TRegistryReply reply;
  std::string error;
  EXPECT_FALSE(s.Send(false, {}, "", reply, error));
  EXPECT_EQ(error, "Reply too large");
  // The status line had arrived before the size limit was hit, so the status stays 200 although
  // Send fails. Callers must look at the result of Send, not at the status alone.
  EXPECT_EQ(reply.HttpStatus, 200);
  EXPECT_LE(reply.Text.size(), 256u);
  // RefusedSize has to exceed the limit of 16777216 bytes but need not reach the full 17600000
  // that the route offers.
  EXPECT_GT(reply.RefusedSize, std::size_t{16} << 20);
  const std::string log = Log();
  EXPECT_LT(log.size(), 4096u);
  EXPECT_NE(log.find(" Ответ сервера: 200\r\n 0123456789abcdef"_w), std::string::npos);
  EXPECT_NE(log.find(" Ответ отклонён: получено "_w + std::to_string(reply.RefusedSize) + " байт при пределе 16777216"_w),
            std::string::npos);
}

namespace {

// A message pump that confirms Cancel after a few rounds, as the progress
// window's Cancel logic does.
class CancelingPump : public IMessagePump {
 public:
  explicit CancelingPump(TRuntime& rt) : rt_(rt) {}
  void ProcessMessages() override {
    // The first four calls do nothing, which gives the request time to become pending; the fifth
    // one cancels.
    if (++calls_ < 5) return;
    rt_.CheckAborted = true;
    if (TCheckForm* form = CurrentCheckForm(rt_); form && form->AbortPendingRequest) {
      // The routine is moved out and the member cleared before the call, so later pump rounds find
      // nothing to call and the abort runs once. The explicit nullptr is needed because a
      // moved-from std::function is not guaranteed to be empty.
      auto abort = std::move(form->AbortPendingRequest);
      form->AbortPendingRequest = nullptr;
      abort();
    }
  }

 private:
  TRuntime& rt_;
  int calls_ = 0;
};

}  // namespace

// The server answers only after ten minutes, long after any test run: a
// request that ends sooner was ended by the watchdog or the Cancel, however
// slowly the machine runs.
TEST_F(RegistrySessionRun, WatchdogAndCancelAbortAPendingRequest) {
  Routes(R"({"path": "/slow", "delay": 600, "body": "late"})");
  TRegistrySession& s = Session();
  // Shortened from its normal value so that the watchdog fires soon; the route's delay of 600
  // seconds cannot end the request first.
  s.WatchdogInterval = std::chrono::milliseconds(200);
  s.SetUrl(Server().BaseUrl() + "/slow");
  TRegistryReply reply;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  s.EnableTimer();
  EXPECT_FALSE(s.Send(false, {}, "", reply, error));
  s.DisableTimer();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(600));
  EXPECT_EQ(error, "Превышено время ожидания ответа сервера"_w);
  // No answer arrived before the abort, so there is no status to report.
  EXPECT_EQ(reply.HttpStatus, 0);

  // Cancel through the progress window's abort routine.
  TCheckFormScope form(rt, true, "doc", "mode", "data", 10);
  TRegistrySession& windowSession = Session();
  EXPECT_NE(&windowSession, &s);  // the window's own session, without a token
  EXPECT_EQ(windowSession.BearerToken, "null");
  windowSession.SetUrl(Server().BaseUrl() + "/slow");
  // Must be in place before Send, which pumps messages while it waits. The test enables no timer
  // on this session, and the error text below tells a user's cancel from a timeout.
  rt.pump = std::make_unique<CancelingPump>(rt);
  EXPECT_FALSE(windowSession.Send(false, {}, "", reply, error));
  EXPECT_EQ(error, "Запрос прерван пользователем"_w);
  // No abort routine may remain on the form after Send, since it would refer to a request that has
  // ended.
  EXPECT_FALSE(static_cast<bool>(form.Form().AbortPendingRequest));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(600));
}

TEST_F(RegistrySessionRun, UnknownCertificateAuthorityIsRefused) {
  // Proxy service and signing key are both given, so the login gets past the settings and as far
  // as the TLS handshake, where the foreign CA file makes it fail. The key is written in scrambled
  // form, as the settings reader expects it.
  rt.SettingsFile = dir.Write("Parvek.ini", "[Registry]\r\nPublicRegistry=https://registry.invalid\r\nProxyService=" +
                                                Server().BaseUrl() + "\r\nCAFile=" + Server().OtherCAFile() +
                                                "\r\nSigningKey=" + applib::ScramblePassword(ferian::testing::kTestSigningKey) +
                                                "\r\n");
  Routes(LoginRoute());
  TRegistrySession& s = Session();
  std::string error;
  s.RegistryLogin(error);
  EXPECT_NE(error, "");
  EXPECT_EQ(s.BearerToken, "null");
  // The server never saw a request: no body, no token.
  EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(RegistrySessionRun, DeclarationProgramsProxyCarriesTheRequests) {
  Routes(LoginRoute());
  rt.GTDSetup.Proxy.Enabled = true;
  rt.GTDSetup.Proxy.Host = "127.0.0.1";
  rt.GTDSetup.Proxy.Port = std::to_string(Server().ProxyPort());
  rt.GTDSetup.Proxy.Login = "proxyuser";
  rt.GTDSetup.Proxy.Password = "proxypass";
  rt.GTDSetup.Proxy.Auth = 1;
  TRegistrySession& s = Session();
  std::string error;
  s.RegistryLogin(error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(s.BearerToken, "tok-123");
  const auto requests = Server().Requests();
  // One login shows up as two entries: the CONNECT that opens the tunnel, then the POST sent
  // through it.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Method, "CONNECT");
  EXPECT_TRUE(requests[0].Authorized);
  EXPECT_EQ(requests[1].Path, "/decl-proxy/login");
  const std::string log = Log();
  EXPECT_NE(log.find(" Proxy: Да\r\n Proxy host: 127.0.0.1\r\n Proxy port: "_w + rt.GTDSetup.Proxy.Port +
                     "\r\n Proxy login: proxyuser\r\n Proxy pass: есть"_w),
            std::string::npos);
  // The log states only whether a proxy password is set ("есть" or "нет"), never its text.
  EXPECT_EQ(log.find("proxypass"), std::string::npos);

  // Wrong credentials: the proxy refuses, the login fails.
  rt.GTDSetup.Proxy.Password = "wrong";
  s.BearerToken = "null";
  s.RegistryLogin(error);
  EXPECT_NE(error, "");
  EXPECT_EQ(s.BearerToken, "null");
}
