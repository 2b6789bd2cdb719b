#include "core/text/regexpr.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/text/text.h"

namespace ferian {

namespace {
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;
}  // namespace

struct TRegexCache::Compiled {
  pcre2_code* code = nullptr;
  std::string error;
  ~Compiled() {
    if (code) pcre2_code_free(code);
  }
};

TRegexCache::TRegexCache() = default;
TRegexCache::~TRegexCache() = default;

TRegexOutcome TRegexCache::Match(std::string_view pattern, std::string_view text) {
  auto it = cache_.find(std::string(pattern));
  if (it == cache_.end()) {
    auto compiled = std::make_unique<Compiled>();
    const std::string wrapped = "^(" + Win1251ToUtf8(pattern) + ")$";
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(wrapped.data()), wrapped.size(),
                                   PCRE2_UTF | PCRE2_NO_UTF_CHECK, &errorCode, &errorOffset, nullptr);
    if (!compiled->code) {
      PCRE2_UCHAR buffer[256];
      pcre2_get_error_message(errorCode, buffer, sizeof(buffer));
      compiled->error = Utf8ToWin1251(reinterpret_cast<const char*>(buffer));
    }
    it = cache_.emplace(std::string(pattern), std::move(compiled)).first;
  }
  const Compiled& c = *it->second;
  if (!c.code) {
    lastError_ = c.error;
    return TRegexOutcome::BadPattern;
  }
  const std::string subject = Win1251ToUtf8(text);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(c.code, nullptr);
  pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(ctx, kMatchLimit);
  pcre2_set_depth_limit(ctx, kDepthLimit);
  const int rc = pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data, ctx);
  pcre2_match_context_free(ctx);
  pcre2_match_data_free(data);
  if (rc >= 0) return TRegexOutcome::Match;
  if (rc == PCRE2_ERROR_NOMATCH) return TRegexOutcome::NoMatch;
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(rc, buffer, sizeof(buffer));
  lastError_ = Utf8ToWin1251(reinterpret_cast<const char*>(buffer));
  return TRegexOutcome::LimitReached;
}

bool MatchRegExpr(TRegexCache& cache, std::string_view pattern, std::string_view text) {
  return cache.Match(pattern, text) == TRegexOutcome::Match;
}

namespace {

// Matches one set "[...]" at mask[m] against ch; sets m past the set.
// Returns false for a malformed set (no closing bracket): then '[' is literal.
bool MatchSet(std::string_view mask, std::size_t& m, char ch, bool& hit) {
  std::size_t i = m + 1;
  bool negate = false;
  if (i < mask.size() && mask[i] == '!') {
    negate = true;
    ++i;
  }
  const std::size_t close = mask.find(']', i);
  if (close == std::string_view::npos) return false;
  bool in = false;
  const char c = UpCaseChar(ch);
  for (std::size_t k = i; k < close; ++k) {
    const char lo = UpCaseChar(mask[k]);
    if (k + 2 < close && mask[k + 1] == '-') {
      const char hi = UpCaseChar(mask[k + 2]);
      const auto uc = static_cast<unsigned char>(c);
      if (uc >= static_cast<unsigned char>(lo) && uc <= static_cast<unsigned char>(hi)) in = true;
      k += 2;
    } else if (lo == c) {
      in = true;
    }
  }
  hit = negate ? !in : in;
  m = close + 1;
  return true;
}

bool MaskFrom(std::string_view text, std::size_t t, std::string_view mask, std::size_t m, int depth) {
  if (depth > 64) return false;
  while (m < mask.size()) {
    const char mc = mask[m];
    if (mc == '*') {
      while (m < mask.size() && mask[m] == '*') ++m;
      if (m == mask.size()) return true;
      for (std::size_t k = t; k <= text.size(); ++k)
        if (MaskFrom(text, k, mask, m, depth + 1)) return true;
      return false;
    }
    if (t >= text.size()) return false;
    if (mc == '?') {
      ++t;
      ++m;
      continue;
    }
    if (mc == '[') {
      std::size_t next = m;
      bool hit = false;
      if (MatchSet(mask, next, text[t], hit)) {
        if (!hit) return false;
        ++t;
        m = next;
        continue;
      }
    }
    if (UpCaseChar(mc) != UpCaseChar(text[t])) return false;
    ++t;
    ++m;
  }
  return t == text.size();
}

}  // namespace

bool MatchesMaskWithSets(std::string_view text, std::string_view mask) { return MaskFrom(text, 0, mask, 0, 0); }

}  // namespace ferian
