// Whole-text regular-expression tests (user criteria, permit-number masks,
// register numbers). Patterns run through PCRE2 on the UTF-8 form of the
// text, with match and depth limits, so that a pattern from a settings or
// criteria file cannot hang a check.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ferian {

enum class TRegexOutcome { Match, NoMatch, BadPattern, LimitReached };

class TRegexCache {
 public:
  TRegexCache();
  ~TRegexCache();
  TRegexCache(const TRegexCache&) = delete;
  TRegexCache& operator=(const TRegexCache&) = delete;

  // Tests whether the whole text matches the pattern (wrapped as "^(" pattern ")$").
  // Both are Windows-1251 texts. Compiled patterns stay for the run.
  TRegexOutcome Match(std::string_view pattern, std::string_view text);
  // The error text of the last BadPattern or LimitReached outcome.
  const std::string& LastError() const { return lastError_; }

 private:
  struct Compiled;
  std::unordered_map<std::string, std::unique_ptr<Compiled>> cache_;
  std::string lastError_;
};

// MatchRegExpr: true only for a whole-text match; a bad pattern or a reached
// limit counts as no match.
bool MatchRegExpr(TRegexCache& cache, std::string_view pattern, std::string_view text);

// Delphi-style mask: "*" any run, "?" one character, "[abc]", "[a-z]" and
// "[!abc]" character sets; without regard to case (Latin and Cyrillic).
bool MatchesMaskWithSets(std::string_view text, std::string_view mask);

}  // namespace ferian
