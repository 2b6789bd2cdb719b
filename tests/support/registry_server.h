// The local stand-in of the online registries for tests: a certificate
// authority and a certificate for 127.0.0.1 made by openssl in a temporary
// folder, and tests/support/registry_server.py started on 127.0.0.1 with a
// port of the system's choice (and a CONNECT proxy beside it). Replies are
// scripted per path; every request is recorded. Nothing leaves 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace ferian::testing {

struct TRecordedRequest {
  std::string Method;
  std::string Path;
  std::string Query;
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
  bool Authorized = false;  // CONNECT: the proxy's credentials were right
  int Port = 0;             // the port the request came to
};

class RegistryServer {
 public:
  // Starts the server; false from Started() when openssl or python3 failed.
  RegistryServer(const std::string& proxyUser = "proxyuser", const std::string& proxyPassword = "proxypass");
  ~RegistryServer();
  RegistryServer(const RegistryServer&) = delete;
  RegistryServer& operator=(const RegistryServer&) = delete;

  bool Started() const { return port_ > 0; }
  int Port() const { return port_; }
  int ProxyPort() const { return proxyPort_; }
  // The second port of the same server: another origin for redirects.
  int SecondPort() const { return secondPort_; }
  // "https://127.0.0.1:<port>"
  std::string BaseUrl() const;
  // The CA that signed the server's certificate, and another one that did not.
  std::string CAFile() const { return dir_.File("ca.pem"); }
  std::string OtherCAFile() const { return dir_.File("other-ca.pem"); }
  // The reply script (JSON text, see registry_server.py).
  void SetScript(const std::string& json);
  // The requests received so far, in order; ClearRequests forgets them.
  std::vector<TRecordedRequest> Requests() const;
  void ClearRequests();
  const std::string& Error() const { return error_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int proxyPort_ = 0;
  int secondPort_ = 0;
  std::string error_;
};

}  // namespace ferian::testing
