/*
 * Carries out the HTTP exchanges with the online registries through libcurl: it reads the
 * addresses and keys from the settings, signs addresses, logs in for a bearer token, paces
 * requests and returns the replies as text. A signed registry request goes through
 * SignRegistryUrl, SetupRegistryClient and Send, in that order, because Send uses the address and
 * proxy that the setup left in the session. Send adds pacing and logging around Perform, while
 * LoadPage calls Perform directly for ordinary pages. Perform runs one transfer in a loop that
 * keeps window messages moving, so the form, the run's abort flag or the phase watchdog can end
 * it. Sessions live in the run's state, tied to the current check form when there is one, and keep
 * their token and last request time between requests.
 */
#include "checklib/online/onlinesession.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "applib/system.h"
#include "checklib/online/onlinestate.h"
#include "checklib/online/onlinelibs.h"
#include "checklib/online/onlinestate.h"
#include "core/files/inifile.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The settings of the client that never change.
constexpr const char* kAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
// Applies only to requests without a body and without the token, since the others follow no
// redirection at all.
constexpr long kMaxRedirects = 5;
// An answer larger than this is refused (a registry answers a few kilobytes);
// the log shows only its head and size.
constexpr std::size_t kMaxReplyBytes = 16u << 20;
// Also caps the redirection address that Perform writes to the log.
constexpr std::size_t kRefusedReplyHead = 256;
// A request outside a watched phase still ends after this time.
constexpr long kSafetyLimitMs = 120000;

// Bases are kept without a closing slash because paths such as "/login" are appended to them, and
// UnderBase expects the slash right after the base.
std::string TrimSlash(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// ---- MD5 (RFC 1321) ----
struct TMd5 {
  // The starting state of RFC 1321. Block carries the state on from block to block, so every
  // message needs a fresh object.
  std::uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

  // The counts used here run from 4 to 23, so neither shift reaches 32 bits, which would be
  // undefined.
  static std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

  // Mixes one block into the state; p must point to 64 readable bytes, so the caller pads the
  // message first.
  void Block(const unsigned char* p) {
    static constexpr std::uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    std::uint32_t m[16];
    // Words are put together byte by byte, low byte first, so the result does not depend on the
    // machine's byte order or on the alignment of p. The bytes 01 02 00 00 give 513.
    for (int i = 0; i < 16; ++i)
      m[i] = std::uint32_t(p[i * 4]) | (std::uint32_t(p[i * 4 + 1]) << 8) | (std::uint32_t(p[i * 4 + 2]) << 16) |
             (std::uint32_t(p[i * 4 + 3]) << 24);
    std::uint32_t aa = a, bb = b, cc = c, dd = d;
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      // Index of the message word used in this step; each group of 16 steps visits all 16 words in
      // its own order. Step 17 takes word (5*17+1) % 16 = 6, step 33 word (3*33+5) % 16 = 8, step
      // 49 word (7*49) % 16 = 7.
      int g;
      if (i < 16) {
        f = (bb & cc) | (~bb & dd);
        g = i;
      } else if (i < 32) {
        f = (dd & bb) | (~dd & cc);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = bb ^ cc ^ dd;
        g = (3 * i + 5) % 16;
      } else {
        f = cc ^ (bb | ~dd);
        g = (7 * i) % 16;
      }
      // The old dd must be saved before the shift overwrites it, and bb is changed last because cc
      // takes its old value and the sum still needs the old aa.
      const std::uint32_t next = dd;
      dd = cc;
      cc = bb;
      bb = bb + Rotl(aa + f + k[i] + m[g], r[i]);
      aa = next;
    }
    // The block's result is added to the state it started from, not stored over it, as the
    // algorithm requires.
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
};

// ---- libcurl callbacks ----
struct TTransfer {
  std::string body;
  // Header lines of the last answer only, without their line ends.
  std::vector<std::string> headers;
  bool tooLarge = false;
  size_t received = 0;  // bytes of the body that arrived, the refused piece included
};

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error;
// tooLarge lets Perform tell this refusal from other failures. A body of exactly the limit is
// still accepted.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  t->received += n;
  if (t->body.size() + n > kMaxReplyBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A new status line starts the headers of the next answer (a redirection).
  if (line.rfind("HTTP/", 0) == 0) t->headers.clear();
  // The blank line that closes the headers is skipped, and the cap of 1000 lines bounds the memory
  // a long header block can take.
  if (!line.empty() && t->headers.size() < 1000) t->headers.push_back(line);
  // The full size is returned even for a line that was not kept, since any other value would make
  // libcurl abort the transfer.
  return n;
}

// The answer's bytes as text lines joined with CR LF.
std::string JoinLines(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t start = 0;
  bool first = true;
  // A line end closing the text adds no empty last line, while empty lines in between stay:
  // "a\n\nb\n" becomes a, an empty line and b.
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    if (!first) out += "\r\n";
    out.append(bytes.substr(start, end - start));
    first = false;
    // CR LF counts as one line end; without this step it would yield an extra empty line.
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

// The address of the proxy service's requests begins with its base.
bool UnderBase(std::string_view url, std::string_view base) {
  // An empty base matches nothing, so without a proxy service no address qualifies for the token.
  if (base.empty() || url.size() < base.size() || url.substr(0, base.size()) != base) return false;
  // The match must end at a path or query boundary: a base ending in "/api" covers "/api/x" and
  // "/api?x" but not "/apix".
  return url.size() == base.size() || url[base.size()] == '/' || url[base.size()] == '?';
}

}  // namespace

// ---- settings ----------------------------------------------------------------

TRegistryEndpoints ReadRegistryEndpoints(const TRuntime& rt) {
  TRegistryEndpoints e;
  e.PublicRegistry = std::string(kDefaultPublicRegistry);
  e.UnionPortal = std::string(kDefaultUnionPortal);
  e.RegisterSite = std::string(kDefaultRegisterSite);
  e.LoginPassword = std::string(kDefaultLoginPassword);
  // Without a readable settings file the defaults stand, and the proxy service and signing key
  // stay empty. ProxyUrl and SignRegistryUrl then return empty addresses, which RegistryLogin
  // reports as unset.
  if (rt.SettingsFile.empty()) return e;
  const TIniFile ini(rt.SettingsFile);
  if (!ini.Loaded()) return e;
  const char* s = "Registry";
  e.PublicRegistry = TrimSlash(Trim(ini.ReadString(s, "PublicRegistry", e.PublicRegistry)));
  e.ProxyService = TrimSlash(Trim(ini.ReadString(s, "ProxyService", "")));
  e.UnionPortal = TrimSlash(Trim(ini.ReadString(s, "UnionPortal", e.UnionPortal)));
  e.RegisterSite = TrimSlash(Trim(ini.ReadString(s, "RegisterSite", e.RegisterSite)));
  e.CAFile = Trim(ini.ReadString(s, "CAFile", ""));
  e.SigningKey = applib::UnscramblePassword(Trim(ini.ReadString(s, "SigningKey", "")));
  // The default password is used as it is, while a stored one has to be unscrambled, so the key's
  // presence decides. A key that is present replaces the default even when its value is empty.
  if (ini.ValueExists(s, "LoginPassword"))
    e.LoginPassword = applib::UnscramblePassword(Trim(ini.ReadString(s, "LoginPassword", "")));
  return e;
}

std::string RegistryUnsetMessage() {
  return "Не заданы адрес прокси-сервиса реестров или ключ подписи запросов (Parvek.ini, [Registry])"_w;
}

std::string Md5Hex(std::string_view bytes) {
  // Empty input gives an empty text here, not the digest of an empty message.
  if (bytes.empty()) return {};
  TMd5 md5;
  std::string data(bytes);
  // The length is taken before padding, because the digest covers the length of the message
  // itself.
  const std::uint64_t bitLength = std::uint64_t(bytes.size()) * 8;
  // Padding is one marker byte, then zeros up to 56 modulo 64, which leaves 8 bytes for the
  // length. A message of 60 bytes grows to 61, then to 120, and with the length to 128, that is
  // two blocks.
  data += '\x80';
  while (data.size() % 64 != 56) data += '\0';
  for (int i = 0; i < 8; ++i) data += char((bitLength >> (8 * i)) & 0xff);
  for (size_t i = 0; i < data.size(); i += 64) md5.Block(reinterpret_cast<const unsigned char*>(data.data() + i));
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each state word is written low byte first, so 0x67452301 would appear as 01234567.
  for (std::uint32_t word : {md5.a, md5.b, md5.c, md5.d})
    for (int i = 0; i < 4; ++i) {
      const unsigned byte = (word >> (8 * i)) & 0xff;
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  return out;
}

// Turns a local time into whole seconds since 1970 by the computer's time zone. The milliseconds
// are rounded after the conversion, so 12:59:59.500 needs no carry into minutes and hours by hand.
std::string UnixTimeText(TDateTime localTime) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(localTime, year, month, day);
  DecodeTime(localTime, hour, minute, second, msec);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets the C library decide whether summer time applied on that date.
  tm.tm_isdst = -1;
  long long seconds = static_cast<long long>(std::mktime(&tm));
  if (msec >= 500) ++seconds;
  return std::to_string(seconds);
}

// ---- the session ----------------------------------------------------------------

TRegistrySession::TRegistrySession(TRuntime& rt) : rt_(rt) {
  Endpoints = ReadRegistryEndpoints(rt);
  Now = [&rt] { return rt.clock.Now(); };
  Sleep = [](long long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

// The form's abort callback points to this session; if the session ends during a request, the
// callback is cleared so that it cannot call into a destroyed object.
TRegistrySession::~TRegistrySession() {
  if (!pending_) return;
  if (TCheckForm* form = CurrentCheckForm(rt_)) form->AbortPendingRequest = nullptr;
}

void TRegistrySession::SetupRegistryClient(std::string_view url) {
  // Everything is reset first, so no proxy data of an earlier request remains when the proxy is
  // switched off. Port 8080 then still shows in the log but has no effect, as Perform uses the
  // port only with a host.
  proxy_.clear();
  proxyPort_ = "8080";
  proxyUser_.clear();
  proxyPass_.clear();
  proxyAuth_ = 0;
  url_ = std::string(url);
  rt_.WriteLog(" Настройка SslHttpCli:"_w);
  rt_.WriteLog(" Адрес : "_w + url_);
  if (rt_.GTDSetup.Proxy.Enabled) {
    ApplyProxySettings();
    rt_.WriteLog(" Proxy: Да"_w);
  }
  rt_.WriteLog(" Proxy host: " + proxy_);
  rt_.WriteLog(" Proxy port: " + proxyPort_);
  rt_.WriteLog(" Proxy login: " + proxyUser_);
  rt_.WriteLog(proxyPass_.empty() ? " Proxy pass: нет"_w : " Proxy pass: есть"_w);
}

void TRegistrySession::ApplyProxySettings() {
  const TProxySettings& p = rt_.GTDSetup.Proxy;
  proxy_ = p.Host;
  proxyPort_ = p.Port;
  proxyUser_ = p.Login;
  proxyPass_ = p.Password;
  // 1 means basic and 2 NTLM authentication in Perform; 0, which also replaces values out of
  // range, sends no proxy name or password.
  proxyAuth_ = (p.Auth >= 0 && p.Auth <= 2) ? p.Auth : 0;
}

// Goes past Send, so a page load neither waits for the registry interval nor moves
// LastRequestTime, and its text comes back as the raw bytes received.
bool TRegistrySession::LoadPage(std::string_view url, TRegistryReply& reply, std::string& error) {
  url_ = std::string(url);
  proxy_.clear();
  proxyPort_ = "8080";
  proxyUser_.clear();
  proxyPass_.clear();
  proxyAuth_ = 0;
  if (rt_.GTDSetup.Proxy.Enabled) ApplyProxySettings();
  // The token hook is off for this request only, and the previous setting is restored whatever the
  // outcome.
  const bool hook = bearerHook_;
  bearerHook_ = false;
  const bool ok = Perform(false, {}, reply, error, TRequestKind::Page);
  bearerHook_ = hook;
  return ok;
}

std::string TRegistrySession::ProxyBase() const {
  if (Endpoints.ProxyService.empty()) return {};
  return TrimSlash(Endpoints.ProxyService) + std::string(kProxyServicePath);
}

// Swaps the public registry's base for the proxy service's and keeps the rest, so the base
// followed by "/login" becomes ProxyBase followed by "/login". An address outside the public
// registry gives an empty text.
std::string TRegistrySession::ProxyUrl(std::string_view registryUrl) const {
  const std::string base = ProxyBase();
  if (base.empty() || !UnderBase(registryUrl, Endpoints.PublicRegistry)) return {};
  return base + std::string(registryUrl.substr(Endpoints.PublicRegistry.size()));
}

std::string TRegistrySession::SignRegistryUrl(std::string_view url, std::string_view body,
                                              std::string_view serial, int timeout) const {
  if (Endpoints.SigningKey.empty() || url.empty()) return {};
  const std::string ts = UnixTimeText(Now());
  // The hash covers body, timestamp and key joined by colons, so body must be exactly the bytes
  // sent later and the same ts must appear in the query. The key enters only the hash, not the
  // address.
  const std::string hash = Md5Hex(std::string(body) + ":" + ts + ":" + Endpoints.SigningKey);
  // The parameters start with "?", so url must not carry a query of its own.
  return std::string(url) + "?ts=" + ts + "&hash=" + hash + "&serial=" + std::string(serial) +
         "&timeout=" + std::to_string(timeout);
}

void TRegistrySession::WaitRegistryInterval() {
  if (LastRequestTime != 0) {
    // Times are in days, and a day has 86400000 ms. With an interval of 1000 ms, a difference of
    // 0.00001 day is 864 ms and leaves 136 ms to sleep.
    long long elapsed = std::llround((Now() - LastRequestTime) * 86400000.0);
    // A clock set back gives a negative difference; as 0 it costs one full interval instead of a
    // longer wait.
    if (elapsed < 0) elapsed = 0;
    if (elapsed < RequestIntervalMs) Sleep(RequestIntervalMs - elapsed);
  }
  // Stamped after the wait and before sending, so the interval runs from start to start of
  // requests, not from the end of a reply.
  LastRequestTime = Now();
}

void TRegistrySession::EnableTimer() {
  // A phase already running keeps its start, so a nested call cannot extend the time allowed for
  // it.
  if (timerEnabled_) return;
  timerEnabled_ = true;
  timerFires_ = 0;
  phaseStart_ = std::chrono::steady_clock::now();
}

void TRegistrySession::DisableTimer() { timerEnabled_ = false; }

void TRegistrySession::AbortPendingRequest() {
  if (pending_) abortRequested_ = true;
}

bool TRegistrySession::Send(bool post, std::string_view body, std::string_view logTag, TRegistryReply& reply,
                            std::string& error, TRequestKind kind) {
  // Cleared here because an aborted Perform leaves the reply untouched, and the log lines below
  // test its fields.
  reply = TRegistryReply{};
  if (kind == TRequestKind::Registry) WaitRegistryInterval();
  const std::string tag = logTag.empty() ? " Запрос: "_w : " Запрос("_w + std::string(logTag) + "): ";
  rt_.WriteLog(" " + LogNowText(rt_) + tag + url_);
  const bool ok = Perform(post, body, reply, error, kind);
  // Status 0 means there is no answer to show. A reply refused for its size keeps its status, so
  // its head is logged.
  if (reply.HttpStatus != 0 && kind == TRequestKind::Registry)
    rt_.WriteLog(" Ответ сервера: "_w + std::to_string(reply.HttpStatus) + "\r\n " + reply.Text);
  if (reply.RefusedSize != 0)
    rt_.WriteLog(" Ответ отклонён: получено "_w + std::to_string(reply.RefusedSize) + " байт при пределе "_w +
                 std::to_string(kMaxReplyBytes) + ", выше показано его начало"_w);
  return ok;
}

bool TRegistrySession::Perform(bool post, std::string_view body, TRegistryReply& reply, std::string& error,
                               TRequestKind kind) {
  error.clear();
  const TLibCurl* loaded = nullptr;
  // A missing libcurl becomes an ordinary error text, so callers need no handler for it.
  try {
    loaded = &LibCurl();
  } catch (const ELibraryMissing& e) {
    error = std::string("HTTPS client could not be created: ") + e.what();
    return false;
  }
  const TLibCurl& curl = *loaded;
  CURL* easy = curl.curl_easy_init();
  CURLM* multi = curl.curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl.curl_easy_cleanup(easy);
    if (multi) curl.curl_multi_cleanup(multi);
    error = "HTTPS client could not be created";
    return false;
  }
  TTransfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  headers = curl.curl_slist_append(headers, "Accept: */*; q=0.01");
  headers = curl.curl_slist_append(headers, "Accept-Language: en-US,en;q=0.5");
  headers = curl.curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl.curl_slist_append(headers, "Pragma: no-cache");
  headers = curl.curl_slist_append(headers, "Connection: Keep-Alive");
  if (post) headers = curl.curl_slist_append(headers, "Content-Type: application/json");
  // OnBeforeHeaderSend: the bearer token, only to the proxy service.
  std::string bearer;
  if (bearerHook_ && BearerToken != "null" && UnderBase(url_, ProxyBase())) {
    bearer = "Authorization: Bearer " + BearerToken;
    headers = curl.curl_slist_append(headers, bearer.c_str());
  }
  // libcurl does not copy the data given as CURLOPT_POSTFIELDS, so this copy must live until the
  // transfer ends.
  const std::string bodyCopy(body);
  curl.curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl.curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
  // several threads.
  curl.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
  curl.curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl.curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // A request that carries a body (the login's password) or the bearer token
  // follows no redirection: a 307 or 308 would send both on to whatever host
  // it names.
  const bool guarded = post || !bearer.empty();
  curl.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, guarded ? 0L : 1L);
  curl.curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl.curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  // The registries are reached over HTTPS only; the register pages of the
  // older site are plain HTTP as well.
  const char* protocols = kind == TRequestKind::Registry ? "https" : "http,https";
  curl.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  curl.curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!Endpoints.CAFile.empty()) curl.curl_easy_setopt(easy, CURLOPT_CAINFO, Endpoints.CAFile.c_str());
  // The proxy of the declaration program's settings, else none (not even one
  // of the environment).
  const std::string proxyAddress = proxy_.empty() ? std::string() : proxy_ + ":" + proxyPort_;
  curl.curl_easy_setopt(easy, CURLOPT_PROXY, proxyAddress.c_str());
  if (!proxy_.empty()) {
    curl.curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // Even plain HTTP pages pass the proxy through a CONNECT tunnel.
    curl.curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (proxyAuth_ == 1 || proxyAuth_ == 2) {
      curl.curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser_.c_str());
      curl.curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPass_.c_str());
      curl.curl_easy_setopt(easy, CURLOPT_PROXYAUTH, proxyAuth_ == 1 ? CURLAUTH_BASIC : CURLAUTH_NTLM);
    }
  }
  if (post) {
    curl.curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyCopy.c_str());
    curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyCopy.size()));
  } else {
    curl.curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  curl.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl.curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl.curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl.curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  // Pages are bounded by PageWait; registry requests normally end by the watchdog of their phase,
  // with this limit behind it.
  const long limit = kind == TRequestKind::Page ? static_cast<long>(PageWait.count()) : kSafetyLimitMs;
  curl.curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limit);
  curl.curl_multi_add_handle(multi, easy);

  // The request waits here; window messages are processed meanwhile, so the
  // Cancel logic and the watchdog can abort it.
  pending_ = true;
  abortRequested_ = false;
  TCheckForm* form = CurrentCheckForm(rt_);
  // The callback only sets a flag through AbortPendingRequest; the loop below sees it after its
  // next round of messages, so no handle is closed from inside a message handler.
  if (form) form->AbortPendingRequest = [this] { AbortPendingRequest(); };
  enum class TAbort { None, User, Watchdog } aborted = TAbort::None;
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    curl.curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl.curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    // Waits at most 10 ms for network activity, which keeps the window responsive and aborts
    // prompt.
    curl.curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    if (rt_.pump) rt_.pump->ProcessMessages();
    if (timerEnabled_) {
      // Due times count from the phase's start, not from the last firing: with an interval of 30 s
      // the first falls at 30 s and, if the phase goes on, the next at 60 s. Several requests of
      // one phase thus share its time.
      const auto due = phaseStart_ + WatchdogInterval * (timerFires_ + 1);
      if (std::chrono::steady_clock::now() >= due) {
        ++timerFires_;
        aborted = TAbort::Watchdog;
        break;
      }
    }
    if (abortRequested_ || rt_.CheckAborted) {
      aborted = TAbort::User;
      break;
    }
  }
  pending_ = false;
  abortRequested_ = false;
  // Messages processed during the wait may have changed the current form, so the saved pointer is
  // used only if it is still the current one.
  if (form && CurrentCheckForm(rt_) == form) form->AbortPendingRequest = nullptr;

  bool ok = false;
  if (aborted == TAbort::Watchdog) {
    error = "Превышено время ожидания ответа сервера"_w;
  } else if (aborted == TAbort::User) {
    error = "Запрос прерван пользователем"_w;
  } else if (result != CURLE_OK) {
    error = transfer.tooLarge ? std::string("Reply too large")
                              : std::string(curl.curl_easy_strerror(result)) +
                                    (errorBuffer[0] ? std::string(": ") + errorBuffer : std::string());
    long status = 0;
    curl.curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Other transport failures report status 0, even if a status line had arrived, so that a
    // broken answer is not taken for a reply.
    reply.HttpStatus = transfer.tooLarge ? status : 0;
  } else {
    long status = 0;
    curl.curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    reply.HttpStatus = status;
    ok = status > 0 && status < 400;
    // A status of 3xx would pass the test above, but here the redirection was not followed, so the
    // request did not reach its goal and counts as failed.
    if (guarded && status >= 300 && status < 400) {
      ok = false;
      char* location = nullptr;
      // The text belongs to the easy handle, so it is copied into the log before the cleanup
      // below.
      curl.curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
      rt_.WriteLog(" Перенаправление запроса с данными не выполнено: "_w + std::to_string(status) + " " +
                   (location ? std::string(location).substr(0, kRefusedReplyHead) : std::string()));
    }
    if (!ok) error = "HTTP/1.1 " + std::to_string(status);
  }
  if (transfer.tooLarge) {
    // Only the head of a refused answer is kept, so that it cannot flood the log.
    transfer.body.resize(std::min(transfer.body.size(), kRefusedReplyHead));
    reply.RefusedSize = transfer.received;
  }
  if (reply.HttpStatus != 0) {
    reply.Headers = std::move(transfer.headers);
    // Registry replies become Windows-1251 text with uniform line ends; pages keep their bytes, as
    // their encoding is not known here.
    reply.Text = kind == TRequestKind::Registry ? Utf8ToWin1251(JoinLines(transfer.body)) : transfer.body;
  }
  // The easy handle leaves the multi handle before either is closed, and the header list is freed
  // last because the easy handle refers to it.
  curl.curl_multi_remove_handle(multi, easy);
  curl.curl_easy_cleanup(easy);
  curl.curl_multi_cleanup(multi);
  curl.curl_slist_free_all(headers);
  return ok;
}

// Gets a token only while BearerToken is "null", so one successful login serves the whole session
// and a failed one is tried again on the next call. The watchdog phase covers the whole attempt.
void TRegistrySession::RegistryLogin(std::string& error) {
  EnableTimer();
  error.clear();
  if (BearerToken == "null") {
    // The ordered type keeps username before password; the plain json type would sort the members
    // by name. Its texts must be UTF-8, hence the conversion of the password.
    nlohmann::ordered_json login;
    login["username"] = "anonymous";
    login["password"] = Win1251ToUtf8(Endpoints.LoginPassword);
    const std::string body = login.dump();
    // The body is serialized once, and the same text is signed here and sent below; any difference
    // would make the hash wrong.
    const std::string address = SignRegistryUrl(ProxyUrl(Endpoints.PublicRegistry + "/login"), body, "0", 60);
    if (address.empty()) {
      error = RegistryUnsetMessage();
      rt_.WriteLog(" " + error);
    } else {
      SetupRegistryClient(address);
      TRegistryReply reply;
      const bool hook = bearerHook_;
      bearerHook_ = false;
      if (Send(true, body, "", reply, error)) {
        for (const std::string& line : reply.Headers) {
          if (line.rfind("Authorization: Bearer", 0) != 0) continue;
          // The prefix is 21 characters long, and the token follows it. An empty token leaves
          // BearerToken at "null".
          std::string token = Trim(Copy(line, 22, 1000));
          if (!token.empty()) BearerToken = token;
          break;
        }
        // The token itself is a secret: the log shows only whether one came.
        rt_.WriteLog(" Получен Token: "_w +
                     (BearerToken == "null" ? std::string("null")
                                            : "<"_w + std::to_string(BearerToken.size()) + " симв.>"_w));
      }
      bearerHook_ = hook;
    }
  }
  DisableTimer();
}

// ---- the session of the run ------------------------------------------------------

TRegistryRunState::TRegistryRunState() = default;
TRegistryRunState::~TRegistryRunState() = default;

TRegistryRunState& RegistryRunState(TRuntime& rt) {
  auto& lib = OnlineRunState(rt);
  if (!lib.Registry) lib.Registry = std::make_shared<TRegistryRunState>();
  return *lib.Registry;
}

// A new form gets a new session, with its own settings, token and pacing, and the old form's
// session is destroyed, so references to it must not be kept. Without a form one separate session
// serves the run.
TRegistrySession& RegistrySession(TRuntime& rt) {
  TRegistryRunState& state = RegistryRunState(rt);
  if (TCheckForm* form = CurrentCheckForm(rt)) {
    if (!state.FormSession || state.SessionForm != form) {
      state.FormSession = std::make_unique<TRegistrySession>(rt);
      state.SessionForm = form;
    }
    return *state.FormSession;
  }
  if (!state.OwnSession) state.OwnSession = std::make_unique<TRegistrySession>(rt);
  return *state.OwnSession;
}

// Clears failure marks and cached replies of the previous declaration; the sessions stay, so the
// token and the request interval carry over.
void StartRegistryDeclaration(TRuntime& rt) {
  TRegistryRunState& state = RegistryRunState(rt);
  state.RegistryFailed.fill(false);
  state.RegistryCache.clear();
  state.CertBodyCache.clear();
}

void EndRegistryDeclaration(TRuntime& rt) {
  // Looks the state up without creating it, so ending a declaration that made no online check
  // allocates nothing.
  if (auto* lib = FindOnlineRunState(rt); lib && lib->Registry) {
    lib->Registry->RegistryCache.clear();
    lib->Registry->CertBodyCache.clear();
    lib->Registry->RegistryFailed.fill(false);
  }
}

}  // namespace ferian
