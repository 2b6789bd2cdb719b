/*
 * Answers two kinds of text test: PCRE2 regular expressions and simple masks with stars, question
 * marks and sets. A regular expression is compiled on first use and kept in the cache under its
 * Windows-1251 bytes; later calls go straight to matching. A mask is not cached: each call turns
 * it into steps, then walks text and steps together. Both return plain outcomes, and the
 * regular-expression side also leaves an error text in lastError_.
 */
#include "core/text/regexpr.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <vector>

#include "core/text/text.h"

namespace ferian {

namespace {
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;
}  // namespace

// Holds either a compiled pattern or, with code null, the reason it failed; it owns code and frees
// it.
struct TRegexCache::Compiled {
  pcre2_code* code = nullptr;
  std::string error;
  ~Compiled() {
    if (code) pcre2_code_free(code);
  }
};

// Defined here because destroying the map's unique_ptr values needs the complete Compiled type.
TRegexCache::TRegexCache() = default;
TRegexCache::~TRegexCache() = default;

TRegexOutcome TRegexCache::Match(std::string_view pattern, std::string_view text) {
  auto it = cache_.find(std::string(pattern));
  if (it == cache_.end()) {
    auto compiled = std::make_unique<Compiled>();
    // The group keeps both anchors on every alternative: "a|b" becomes "^(a|b)$", while "^a|b$"
    // would accept "ax".
    const std::string wrapped = "^(" + Win1251ToUtf8(pattern) + ")$";
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // The UTF check can be skipped since Win1251ToUtf8 writes only well-formed UTF-8.
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(wrapped.data()), wrapped.size(),
                                   PCRE2_UTF | PCRE2_NO_UTF_CHECK, &errorCode, &errorOffset, nullptr);
    if (!compiled->code) {
      PCRE2_UCHAR buffer[256];
      pcre2_get_error_message(errorCode, buffer, sizeof(buffer));
      compiled->error = Utf8ToWin1251(reinterpret_cast<const char*>(buffer));
    }
    // A failed compile is stored too, so a bad pattern is compiled once and later calls reuse its
    // error.
    it = cache_.emplace(std::string(pattern), std::move(compiled)).first;
  }
  const Compiled& c = *it->second;
  if (!c.code) {
    // lastError_ is written only on failure; a later Match or NoMatch leaves the old text in
    // place.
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
  // Every PCRE2 error except "no match" arrives here, with its text kept for LastError.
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
  // The search starts after any '!', so "[]" is an empty set that matches nothing and "[!]" takes
  // any character.
  const std::size_t close = mask.find(']', i);
  if (close == std::string_view::npos) return false;
  bool in = false;
  const char c = UpCaseChar(ch);
  for (std::size_t k = i; k < close; ++k) {
    const char lo = UpCaseChar(mask[k]);
    // A range needs a character on both sides: in "[a-]" the '-' stands for itself.
    if (k + 2 < close && mask[k + 1] == '-') {
      const char hi = UpCaseChar(mask[k + 2]);
      // Compared unsigned, because Cyrillic bytes are above 0x7F and would be negative as signed
      // char.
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

// One position of a mask: a run of stars, or a test of exactly one character.
struct TMaskStep {
  enum TKind { Star, Any, Set, Char } Kind = Char;
  std::size_t From = 0;  // Set: the '[' of the set in the mask
  char Upper = 0;        // Char: the character upper-cased
};

std::vector<TMaskStep> MaskSteps(std::string_view mask) {
  std::vector<TMaskStep> steps;
  steps.reserve(mask.size());
  for (std::size_t m = 0; m < mask.size();) {
    const char mc = mask[m];
    if (mc == '*') {
      if (steps.empty() || steps.back().Kind != TMaskStep::Star) steps.push_back({TMaskStep::Star});
      ++m;
      continue;
    }
    if (mc == '?') {
      steps.push_back({TMaskStep::Any});
      ++m;
      continue;
    }
    if (mc == '[') {
      std::size_t next = m;
      bool hit = false;
      // The blank is only a placeholder: parsing needs the set's end, and hit is ignored.
      if (MatchSet(mask, next, ' ', hit)) {  // a well-formed set; '[' alone is literal
        steps.push_back({TMaskStep::Set, m});
        m = next;
        continue;
      }
    }
    steps.push_back({TMaskStep::Char, 0, UpCaseChar(mc)});
    ++m;
  }
  return steps;
}

// The mask must be the one the steps were built from, as a set is read again from its '['. Stars
// are handled by the caller.
bool StepMatches(const TMaskStep& step, std::string_view mask, char ch) {
  switch (step.Kind) {
    case TMaskStep::Any: return true;
    case TMaskStep::Char: return step.Upper == UpCaseChar(ch);
    case TMaskStep::Set: {
      std::size_t at = step.From;
      bool hit = false;
      MatchSet(mask, at, ch, hit);
      return hit;
    }
    case TMaskStep::Star: return false;
  }
  return false;
}

}  // namespace

// Every step but a star takes exactly one character, so the usual walk that
// goes back only to the last star seen decides the match: time at most
// text length × mask length, however many stars the mask holds.
bool MatchesMaskWithSets(std::string_view text, std::string_view mask) {
  const std::vector<TMaskStep> steps = MaskSteps(mask);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t t = 0, m = 0, starStep = kNone, starText = 0;
  while (t < text.size()) {
    if (m < steps.size() && steps[m].Kind == TMaskStep::Star) {
      // The star first takes nothing; starText marks where the text after it begins.
      starStep = m++;
      starText = t;
    } else if (m < steps.size() && StepMatches(steps[m], mask, text[t])) {
      ++t;
      ++m;
    } else if (starStep != kNone) {
      // Lets the last star take one more character and retries the steps after it. With "*ab" on
      // "abab", the steps run out at t = 2, so starText moves to 1, fails on 'b', moves to 2 and
      // matches to the end.
      m = starStep + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (m < steps.size() && steps[m].Kind == TMaskStep::Star) ++m;
  // Any step left other than a star still needs a character, so an empty mask matches only an
  // empty text.
  return m == steps.size();
}

}  // namespace ferian
