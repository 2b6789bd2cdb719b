// A run for the online registry checks: the number checks' run (catalogue,
// log, fixed clock, a document under check) with the local registry server,
// Parvek.ini's [Registry] pointing at it, the test CA trusted through CAFile,
// and a fake pause that moves the run's clock instead of waiting.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "applib/system.h"
#include "checklib/online/onlinesession.h"
#include "checklib/online/onlinestate.h"
#include "tests/checklib/numbers_fixture.h"
#include "tests/support/registry_server.h"

namespace ferian::testing {

inline constexpr const char* kTestSigningKey = "k3YsH4r3dW1thTh3Pr0xyS3rv1c3xyz";

class RegistryFixture : public NumbersFixture {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    server_ = new RegistryServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  RegistryFixture() {
    EXPECT_TRUE(server_->Started()) << server_->Error();
    server_->ClearRequests();
    server_->SetScript("{\"routes\": []}");
    WriteSettings("");
  }

  // Parvek.ini with [Registry] aimed at the server, plus extra lines.
  void WriteSettings(const std::string& extra) {
    const std::string text = "[Registry]\r\nPublicRegistry=https://registry.invalid\r\nProxyService=" +
                             server_->BaseUrl() + "\r\nUnionPortal=" + server_->BaseUrl() +
                             "\r\nRegisterSite=" + server_->BaseUrl() + "\r\nCAFile=" + server_->CAFile() +
                             "\r\nSigningKey=" + applib::ScramblePassword(kTestSigningKey) + "\r\n" + extra;
    rt.SettingsFile = dir.Write("Parvek.ini", text);
  }

  // The run's session, its pause moving the clock; its watchdog waits ten
  // minutes for the local server, which a loaded machine may keep waiting
  // (a test of the watchdog itself sets its own).
  TRegistrySession& Session() {
    TRegistrySession& s = RegistrySession(rt);
    s.WatchdogInterval = std::chrono::minutes(10);
    s.Sleep = [this](long long ms) {
      slept += ms;
      rt.clock.Fix(rt.clock.Now() + static_cast<double>(ms) / 86400000.0);
    };
    return s;
  }

  // The reply script: routes as JSON objects joined with ",".
  void Routes(const std::string& routes) { server_->SetScript("{\"routes\": [" + routes + "]}"); }

  static std::string LoginRoute(const std::string& token = "tok-123") {
    return R"({"path": "/decl-proxy/login", "method": "POST", "headers": {"Authorization": "Bearer )" + token +
           R"("}, "body": "{}"})";
  }

  RegistryServer& Server() { return *server_; }

  long long slept = 0;
  static inline RegistryServer* server_ = nullptr;
};

}  // namespace ferian::testing
