/*
 * Makes short-lived certificates with openssl, starts a python3 server that uses them, and
 * exchanges data with it through files in the temporary folder. The constructor works in a fixed
 * order: certificates, a first script and an empty request log, then the server, whose port file
 * it polls. After that SetScript replaces the script and Requests parses the log afresh at each
 * call. A step that fails leaves its reason in error_ and ends the constructor early, without an
 * exception. The destructor stops the child and reaps it.
 */
#include "tests/support/registry_server.h"
#include "tests/support/test_paths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace ferian::testing {

namespace {

// Runs a program from an argument vector and waits for it; its exit status.
int RunProgram(const std::vector<std::string>& args, pid_t* keep = nullptr) {
  std::vector<char*> argv;
  // The spawn call wants char* but leaves the texts alone; the pointers stay good because args
  // outlives the call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  // With keep the program runs on: 0 then means only that it was started, and the caller has to
  // wait for the pid itself.
  if (keep) {
    *keep = pid;
    return 0;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // An end by a signal counts as a failure like any other, so -1 covers both that and a failed
  // start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that does not exist reads as an empty text, which the wait for the port file depends on.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

RegistryServer::RegistryServer(const std::string& proxyUser, const std::string& proxyPassword) {
  const std::string d = dir_.Path();
  // Must be there before the last openssl step, which reads it. The address is listed as an IP
  // entry since clients check an address in a URL against those, not against the DNS names.
  dir_.Write("ext.cnf", "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       d + "ca.key", "-out", d + "ca.pem", "-days", "2", "-subj", "/CN=Registry Test CA"},
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       d + "other-ca.key", "-out", d + "other-ca.pem", "-days", "2", "-subj", "/CN=Other Test CA"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       d + "server.key", "-out", d + "server.csr", "-subj", "/CN=127.0.0.1"},
      {"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
       "-CAcreateserial", "-out", d + "server.pem", "-days", "2", "-extfile", d + "ext.cnf"},
  };
  // The order matters: the last step signs the request of the third with the CA of the first. The
  // second CA signs nothing here.
  for (const auto& step : steps) {
    if (RunProgram(step) != 0) {
      // step[1] is the openssl subcommand, so a failed signing reads "openssl failed: x509".
      error_ = "openssl failed: " + step[1];
      return;
    }
  }
  // Both files exist before the server that is given their paths starts.
  SetScript("{\"routes\": []}");
  dir_.Write("requests.jsonl", "");
  const std::vector<std::string> args = {"python3",
                                         std::string(FERIAN_SOURCE_DIR) + "/tests/support/registry_server.py",
                                         "--cert", d + "server.pem", "--key", d + "server.key",
                                         "--script", d + "script.json",
                                         "--data", std::string(FERIAN_TEST_DATA) + "/registry",
                                         "--requests", d + "requests.jsonl",
                                         "--port-file", d + "port", "--second-port-file", d + "secondport", "--proxy-port-file", d + "proxyport",
                                         "--proxy-user", proxyUser, "--proxy-password", proxyPassword};
  if (RunProgram(args, &pid_) != 0) {
    error_ = "python3 could not be started";
    return;
  }
  // Until the server names its port or ends; python3 starts slowly on a
  // loaded machine, so only a server that never gets there (a hang) is given
  // up on, after five minutes.
  for (int i = 0; i < 30000 && port_ == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string text = ReadText(d + "port");
    // A text that does not begin with a number gives 0, and the loop goes on.
    if (!text.empty()) port_ = std::atoi(text.c_str());
    int status = 0;
    // WNOHANG gives 0 while the server runs. Once its pid comes back it has been reaped, so pid_
    // is reset: the system may give that number to another process, which the destructor must not
    // signal.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the registry server ended at once";
      return;
    }
  }
  // These two are read once, without polling, so the server has to write them before the port
  // file; a missing file gives 0.
  proxyPort_ = std::atoi(ReadText(d + "proxyport").c_str());
  secondPort_ = std::atoi(ReadText(d + "secondport").c_str());
  if (port_ == 0) error_ = "the registry server did not start";
}

RegistryServer::~RegistryServer() {
  // The test also keeps kill() from getting -1, which would signal every process the user may
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string RegistryServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

void RegistryServer::SetScript(const std::string& json) {
  dir_.Write("script.json.tmp", json);
  // The rename replaces the script in one step, so the server reads either the old text or the new
  // one, never half of it.
  std::rename(dir_.File("script.json.tmp").c_str(), dir_.File("script.json").c_str());
}

std::vector<TRecordedRequest> RegistryServer::Requests() const {
  std::vector<TRecordedRequest> out;
  std::istringstream lines(ReadText(dir_.File("requests.jsonl")));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // Parsing without exceptions: a line caught while it is still being written is skipped, and a
    // later call reads it whole.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    TRecordedRequest r;
    r.Method = j.value("method", "");
    r.Path = j.value("path", "");
    r.Query = j.value("query", "");
    r.Body = j.value("body", "");
    r.Authorized = j.value("authorized", false);
    r.Port = j.value("port", 0);
    if (j.contains("headers"))
      for (const auto& [k, v] : j["headers"].items()) {
        std::string name = k;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Names that differ only in case fall together here, and the last one's value stays.
        r.Headers[name] = v.get<std::string>();
      }
    out.push_back(std::move(r));
  }
  return out;
}

void RegistryServer::ClearRequests() {
  // Opening with trunc empties the file in place, and the unnamed stream closes it at the end of
  // the statement.
  std::ofstream(dir_.File("requests.jsonl"), std::ios::trunc);
}

}  // namespace ferian::testing
