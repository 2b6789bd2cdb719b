// The HTTPS session of the online registry checks: the client (libcurl) with
// its request settings and proxy, the anonymous login to the public registry
// of conformity documents that yields a bearer token, the rewriting and
// signing of every request to that registry for the maker's proxy service,
// the pacing of requests at least 5 seconds apart and the watchdog that
// aborts a request 15 seconds after its phase began.
//
// One session belongs to the progress window of a check run, so every run
// starts with the token "null" and no last request time; a call made without
// a progress window gets a session of its own (RegistrySession).
//
// Security: TLS is always verified (peer and host name, TLS 1.2 at least);
// the bearer header goes only to the proxy service's host; a request with a
// body or the bearer header follows no redirection (its answer 3xx is a
// failure); the token and the passwords are never logged; an answer over
// 16 MB is refused and only its head reaches the log.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/datetime.h"

namespace ferian {

class TRuntime;
class TCheckForm;

// The endpoints and secrets of the registries: section [Registry] of
// Parvek.ini. The two secrets are kept there in scrambled form.
struct TRegistryEndpoints {
  std::string PublicRegistry;  // base address of the public registry of conformity documents
  std::string ProxyService;    // the maker's proxy service (scheme and host); empty: unknown
  std::string UnionPortal;     // the Eurasian Economic Union's register portal
  std::string RegisterSite;    // the register site of state registrations and sanitary conclusions
  std::string CAFile;          // an extra CA bundle; empty: the system's store
  std::string SigningKey;      // shared with the proxy service; empty: unknown
  std::string LoginPassword;   // the anonymous login's password
};

// Defaults of [Registry].
inline constexpr std::string_view kDefaultPublicRegistry = "https://pub.fsa.gov.ru";
inline constexpr std::string_view kDefaultUnionPortal = "https://portal.eaeunion.org";
inline constexpr std::string_view kDefaultRegisterSite = "http://fp.crc.ru";
inline constexpr std::string_view kDefaultLoginPassword = "Wmpazu4KQT91Lx";
// The path of the proxy service under its host.
inline constexpr std::string_view kProxyServicePath = "/decl-proxy";

// Reads [Registry] of the run's settings file (rt.SettingsFile); missing keys
// take the defaults; SigningKey and LoginPassword are unscrambled.
TRegistryEndpoints ReadRegistryEndpoints(const TRuntime& rt);

// The reason no request to the public registry can be made: the proxy
// service's address or the signing key is not set.
std::string RegistryUnsetMessage();

// The MD5 digest (RFC 1321) of the bytes as 32 lower-case hexadecimal digits;
// an empty text gives an empty result.
std::string Md5Hex(std::string_view bytes);

// Seconds since 1970-01-01 00:00 UTC of a local date and time (the system's
// time-zone rules), to the nearest second, as decimal text.
std::string UnixTimeText(TDateTime localTime);

// One answer of a request.
struct TRegistryReply {
  long HttpStatus = 0;               // 0 when nothing was received
  std::string Text;                  // the answer's lines joined with CR LF, in Windows-1251
  std::vector<std::string> Headers;  // the answer's header lines, as received
  // An answer refused as too large: the bytes received up to the refusal
  // (more than the limit); Text then holds only the answer's head.
  std::size_t RefusedSize = 0;
};

// How a request is made: through the paced client (every registry request) or
// as a page load of a register site (not paced, the page wait as its limit).
enum class TRequestKind { Registry, Page };

class TRegistrySession {
 public:
  explicit TRegistrySession(TRuntime& rt);
  ~TRegistrySession();
  TRegistrySession(const TRegistrySession&) = delete;
  TRegistrySession& operator=(const TRegistrySession&) = delete;

  // ---- state of the run ----
  std::string BearerToken = "null";
  TDateTime LastRequestTime = 0;
  TRegistryEndpoints Endpoints;

  // ---- what tests replace ----
  // "Now" as local date and time (the runtime's clock).
  std::function<TDateTime()> Now;
  // The blocking pause of the pacing.
  std::function<void(long long ms)> Sleep;
  // The watchdog's interval and the wait for a register page.
  std::chrono::milliseconds WatchdogInterval{15000};
  std::chrono::milliseconds PageWait{15552};
  // The least time between the starts of two registry requests.
  long long RequestIntervalMs = 5000;

  // ---- the client ----
  // Applies the client settings for a request to the address and logs them.
  void SetupRegistryClient(std::string_view url);
  // The address for the next request without the log of the settings.
  void SetUrl(std::string_view url) { url_ = std::string(url); }
  const std::string& Url() const { return url_; }
  // Attaches or detaches the bearer header hook (OnBeforeHeaderSend).
  void SetBearerHook(bool on) { bearerHook_ = on; }
  bool BearerHook() const { return bearerHook_; }

  // The proxy service's base address ("" while its host is unknown) and a
  // registry address rewritten for it; empty when the address does not lie
  // under the public registry's base or the proxy service is unknown.
  std::string ProxyBase() const;
  std::string ProxyUrl(std::string_view registryUrl) const;
  // The address followed by ts, hash, serial and timeout. Empty while the
  // signing key is unknown.
  std::string SignRegistryUrl(std::string_view url, std::string_view body, std::string_view serial,
                              int timeout) const;
  // Whether the public registry can be asked at all: the proxy service's
  // address and the signing key are both set ([Registry] of Parvek.ini).
  bool CanSignRequests() const { return !ProxyBase().empty() && !Endpoints.SigningKey.empty(); }

  // Keeps at least RequestIntervalMs between the starts of two requests.
  void WaitRegistryInterval();

  // The watchdog: enabled at the start of a request phase, disabled at its end.
  void EnableTimer();
  void DisableTimer();
  bool TimerEnabled() const { return timerEnabled_; }

  // Sends one request to Url() (POST with a body, GET without one): pacing,
  // the log lines of the request and of the answer. logTag is "" for
  // " Запрос: " or the attempt number for " Запрос(n): ". False with the
  // failure's message (no connection, TLS, an HTTP error status, an abort).
  bool Send(bool post, std::string_view body, std::string_view logTag, TRegistryReply& reply,
            std::string& error, TRequestKind kind = TRequestKind::Registry);

  // Loads a register page: no pacing, no bearer header, the page wait as its
  // limit, the registry proxy of the declaration program's settings.
  bool LoadPage(std::string_view url, TRegistryReply& reply, std::string& error);

  // Makes sure a bearer token is held; the error text is empty or the message
  // of the failure.
  void RegistryLogin(std::string& error);

  // Aborts the request that is pending (the Cancel logic and the watchdog).
  void AbortPendingRequest();

 private:
  void ApplyProxySettings();
  bool Perform(bool post, std::string_view body, TRegistryReply& reply, std::string& error,
               TRequestKind kind);

  TRuntime& rt_;
  std::string url_;
  std::string proxy_, proxyPort_ = "8080", proxyUser_, proxyPass_;
  int proxyAuth_ = 0;
  bool bearerHook_ = false;
  bool timerEnabled_ = false;
  std::chrono::steady_clock::time_point phaseStart_{};
  long long timerFires_ = 0;
  bool abortRequested_ = false;
  bool pending_ = false;
};

// The session of the current progress window (made on first use for that
// window), or the run's own session when no progress window exists.
TRegistrySession& RegistrySession(TRuntime& rt);

}  // namespace ferian
