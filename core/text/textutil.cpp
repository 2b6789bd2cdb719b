/*
 * Works on Windows-1251 texts one byte per character, polls for a stop request and walks folder
 * trees. Word access rests on one scan: a word is a maximal run of non-delimiters, and both the
 * counting and the locating code must keep to that rule, because loops count the words first and
 * then fetch each by its number. Those fetches rescan the text from its start. The folder search
 * passes a callback down a recursive walk; the callback's true ends the whole walk, and one set of
 * visited folders is shared by all its levels.
 */
#include "core/text/textutil.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/findings/checkdoc.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/startup/stopsignal.h"
#include "core/text/filetree.h"
#include "core/text/text.h"

namespace ferian {

// Messages are pumped before the flag is read, so a Cancel handled during this call already shows
// in its result. The flag is only raised here, never cleared, and without a pump that step is
// skipped.
bool PollAbort(TRuntime& rt) {
  if (rt.pump) rt.pump->ProcessMessages();
  // A stop signal of a batch run stops the check as Cancel does.
  if (StopSignal() != 0) rt.CheckAborted = true;
  return rt.CheckAborted;
}

// ---- words ------------------------------------------------------------------

bool LocateWord(int n, std::string_view text, const TCharSet& delims, std::size_t& start, std::size_t& end) {
  if (n < 1) return false;
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && delims.Has(text[i])) ++i;
    // Only delimiters were left. Without this exit "a,," would yield an empty second word at the
    // end of the text.
    if (i >= text.size()) break;
    const std::size_t wordStart = i;
    while (i < text.size() && !delims.Has(text[i])) ++i;
    if (++count == n) {
      // For "AB, CD" split at comma and blank, word 2 gives start 4 and end 6, end being one past
      // the word. Both outputs stay untouched when the result is false.
      start = wordStart;
      end = i;
      return true;
    }
  }
  return false;
}

namespace {

// The characters that may stand beside a whole word.
bool IsWordBoundary(char c) {
  // Tabs and line breaks are not in the set, so a word beside one of them does not count as
  // standing alone.
  static const TCharSet boundary(" \"!%(),-./:;?[\\]");
  return boundary.Has(c);
}

}  // namespace

int CountWords(std::string_view text, const TCharSet& delims) {
  int count = 0;
  bool inWord = false;
  for (char c : text) {
    const bool delim = delims.Has(c);
    // A word is counted at its first character, so leading, doubled and trailing delimiters add
    // nothing: ",a,,b" has 2 words.
    if (!delim && !inWord) ++count;
    inWord = !delim;
  }
  return count;
}

std::string GetWordAt(int n, std::string_view text, const TCharSet& delims, TWordDelims trailing) {
  std::size_t start = 0, end = 0;
  if (!LocateWord(n, text, delims, start, end)) return {};
  // With Keep, word 1 of "a, b" is "a, "; with Strip it is "a".
  if (trailing == TWordDelims::Keep)
    while (end < text.size() && delims.Has(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

int FindWordIndex(std::string_view text, std::string_view word, const TCharSet& delims) {
  const std::string upperText = AnsiUpperCase(text);
  // The delimiters are tested against the upper-cased text, so a lower-case letter among them
  // would never split it.
  const std::string upperWord = AnsiUpperCase(word);
  const int count = CountWords(upperText, delims);
  for (int n = 1; n <= count; ++n)
    if (GetWordAt(n, upperText, delims, TWordDelims::Strip) == upperWord) return n;
  return 0;
}

bool ContainsWholeWord(std::string_view word, std::string_view text) {
  const int at = Pos(AnsiUpperCase(word), AnsiUpperCase(text));
  if (at == 0) return false;
  // Upper-casing keeps the length, so a position found in the upper-cased copy also holds in text.
  // For "ab" in "No. AB-1" Pos gives 5, before is 4 and after is 6; the blank at 3 and the "-" at
  // 6 make it a whole word.
  const std::size_t before = static_cast<std::size_t>(at) - 1;  // 0-based start
  const std::size_t after = before + word.size();
  const bool leftFree = before == 0 || IsWordBoundary(text[before - 1]);
  const bool rightFree = after >= text.size() || IsWordBoundary(text[after]);
  return leftFree && rightFree;
}

// ---- simple transformations -------------------------------------------------------

std::string UpperText(std::string_view text) { return AnsiUpperCase(text); }
std::string TrimText(std::string_view text) { return Trim(text); }

int PosFrom(std::string_view sub, std::string_view text, int start) {
  if (start < 1 || static_cast<std::size_t>(start) > text.size() || sub.empty()) return -1;
  // The result counts from the beginning of the text, not from start: ";" in "a;b;c" from 3 gives
  // 4.
  const std::size_t at = text.find(sub, static_cast<std::size_t>(start - 1));
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

std::string BlankControlChars(std::string_view text) {
  std::string out(text);
  // The cast matters where char is signed: Cyrillic bytes would be negative there, fall below 32
  // and be blanked.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return Trim(out);
}

std::string RemoveSubstring(std::string_view text, std::string_view sub) {
  if (text.empty()) return {};
  if (sub.empty()) return Trim(text);
  return Trim(StringReplace(text, sub, "", ReplaceFlags::All));
}

std::string RemoveBlanks(std::string_view text) { return RemoveSubstring(text, " "); }

std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText) {
  // An empty newText leaves the occurrences in place; deleting is the work of RemoveSubstring.
  if (text.empty() || oldText.empty() || newText.empty() || oldText == newText) return Trim(text);
  return Trim(StringReplace(text, oldText, newText, ReplaceFlags::All));
}

std::string ReplaceCharsWith(std::string_view text, std::string_view chars, char ch) {
  // With chars ",;" and ch ";" the text "a,b" therefore keeps its comma.
  if (chars.find(ch) != std::string_view::npos) return std::string(text);
  std::string out(text);
  for (char& c : out)
    if (chars.find(c) != std::string_view::npos) c = ch;
  return out;
}

std::string RemoveChar(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ch) out.push_back(c);
  return out;
}

std::string TextBeforeSemicolon(std::string_view line) {
  const std::size_t at = line.find(';');
  return Trim(at == std::string_view::npos ? line : line.substr(0, at));
}

std::string TextAfterSemicolon(std::string_view line) {
  // Only the first semicolon splits: "k=1; note; x" gives "note; x" here and "k=1" from
  // TextBeforeSemicolon.
  const std::size_t at = line.find(';');
  return Trim(at == std::string_view::npos ? line : line.substr(at + 1));
}

int CountChar(std::string_view text, char ch) {
  return static_cast<int>(std::count(text.begin(), text.end(), ch));
}

int NthCharPos(std::string_view text, char ch, int n) {
  if (n <= 0) {
    const std::size_t at = text.rfind(ch);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
  }
  // For '/' in "a/b/c" with n = 2 the second hit is at index 3, so the result is 4.
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == ch && ++seen == n) return static_cast<int>(i) + 1;
  return 0;
}

std::string RepeatChar(char ch, int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ch) : std::string(); }

std::string DigitsOnly(std::string_view text) {
  std::string out;
  for (char c : text)
    if (IsDigitChar(c)) out.push_back(c);
  return out;
}

// ---- lists --------------------------------------------------------------------

void SplitCommaList(std::string_view text, std::vector<std::string>& items) {
  // The list is emptied before the text is read, so text must not be a view into one of its items.
  items.clear();
  std::size_t start = 0;
  for (std::size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start)) {
    items.push_back(AnsiUpperCase(Trim(text.substr(start, comma - start))));
    start = comma + 1;
  }
  // What follows the last comma, or the whole text when there is none. An empty text gives no
  // items, and "a," gives just "A".
  std::string last = Trim(text.substr(start));
  if (!last.empty()) items.push_back(std::move(last));
}

void AddMissingWords(std::string_view text, std::string& list, char delim) {
  if (Trim(text).empty()) return;
  const TCharSet delims(std::string_view(&delim, 1));
  const int count = CountWords(text, delims);
  for (int n = 1; n <= count; ++n) {
    const std::string word = Trim(GetWordAt(n, text, delims, TWordDelims::Strip));
    if (word.empty()) continue;
    // The test runs against the list as it grows, so a word repeated in the text is also compared
    // with the copy just added.
    if (ListMatch(word, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed)) continue;
    list += delim;
    list += word;
  }
  // Words are appended with delim in front, so "A;B" added to an empty list first makes ";A;B".
  if (!list.empty() && list.front() == delim) list.erase(0, 1);
}

// ---- numbers and codes ----------------------------------------------------------

std::string ShortenRegNumber(bool shorten, std::string_view number) {
  if (!shorten) return std::string(number);
  const std::vector<std::string> parts = SplitText(number, "/");
  if (parts.size() < 3) return std::string(number);
  std::string date = parts[1];
  // "20240131" becomes "31" + "01" + "24", so "10/20240131/0001" ends as "10/310124/0001". A
  // second part of any other length, such as a date already shortened, is kept as it is.
  if (date.size() == 8) date = date.substr(6, 2) + date.substr(4, 2) + date.substr(2, 2);
  return parts[0] + "/" + date + "/" + parts[2];
}

bool HasCodePrefix(std::string_view code, std::string_view list) {
  const std::string upperCode = AnsiUpperCase(code);
  // The slash closes the code, so "123" does not match an item "1234/5".
  const std::string full = upperCode + "/";
  const std::string shortPrefix = upperCode.size() == 3 ? upperCode.substr(0, 2) + "/" : std::string();
  for (const std::string& raw : SplitText(list, " ")) {
    const std::string item = AnsiUpperCase(RemoveChar(raw, ' '));
    if (StartsStr(full, item)) return true;
    // Code "abc" also accepts "ab/5" through "AB/". The emptiness test is needed because every
    // item starts with an empty prefix.
    if (!shortPrefix.empty() && StartsStr(shortPrefix, item)) return true;
  }
  return false;
}

// ---- references ------------------------------------------------------------------

std::string GetReferenceTitle(const TRuntime& rt, std::string_view fileName) {
  // The file's name after its folder (either separator) without its extension;
  // the list finds it in any case.
  std::string_view name = FileNamePart(fileName);
  // Only the last extension goes: "a.b.dbf" gives "a.b". Without a dot rfind returns npos and
  // substr keeps the whole name.
  name = name.substr(0, name.rfind('.'));
  if (name.empty()) return {};
  return rt.ErrorStrings.ReferenceTitle(name);
}

bool IsTableOpenInCheck(const TRuntime& rt, std::string_view fileName) {
  // Linked documents are searched one level deep; their own links are not followed.
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  if (!doc) return false;
  if (doc->Tables && doc->Tables->FindTable(fileName)) return true;
  for (const auto& linked : doc->Linked)
    if (linked && linked->Tables && linked->Tables->FindTable(fileName)) return true;
  return false;
}

// ---- files --------------------------------------------------------------------------

namespace {

using TVisited = std::set<std::pair<dev_t, ino_t>>;

bool WalkTree(bool testFiles, const std::string& folder, const TFolderVisit& visit, TVisited& visited) {
  struct stat st{};
  // Device and inode identify a folder whatever path led to it, which also ends cycles made by
  // links. A folder that cannot be read by stat gives false, so the walk goes on with its
  // neighbours.
  if (::stat(folder.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) return false;
  // Files and sub-folders in one name order, as a directory walk meets them.
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  for (std::string& name : ListFolders(folder)) entries.emplace_back(std::move(name), true);
  const std::vector<std::string> files = ListFiles(folder);
  // The names are copied, not moved, because visit later receives the complete files list.
  for (const std::string& name : files) entries.emplace_back(name, false);
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, isFolder] : entries) {
    if (isFolder) {
      if (name.front() == '.') continue;
      // Sub-folders always have their files tested; the caller's testFiles governs the top folder
      // alone. A true result unwinds through every level.
      if (WalkTree(true, folder + name + "/", visit, visited)) return true;
    } else if (testFiles) {
      // With "a/", "b.txt" and "c/" the order is the tree under a, this folder's files, then the
      // tree under c. A folder without files gets no visit.
      if (visit(folder, files)) return true;
      testFiles = false;  // the folder's files are visited once, where the first of them stands
    }
  }
  return false;
}

}  // namespace

bool WalkFileTree(TTreeTop top, std::string_view folder, const TFolderVisit& visit) {
  if (folder.empty()) return false;
  TVisited visited;
  // Names are appended directly to the folder, so it must end with the delimiter before the walk
  // starts.
  return WalkTree(top == TTreeTop::TestFiles, IncludeTrailingPathDelimiter(folder), visit, visited);
}

bool FindFileInTree(TTreeTop top, std::string_view folder, std::string& foundFolder, std::string_view fileName) {
  if (folder.empty() || fileName.empty()) return false;
  return WalkFileTree(top, folder, [&](const std::string& at, const std::vector<std::string>&) {
    const std::string found = FindNameInFolder(at, fileName);
    // A name that is missing or is not an existing file lets the walk continue. foundFolder is
    // written only on success and otherwise keeps its old value.
    if (found.empty() || !FileExists(at + found)) return false;
    foundFolder = at;
    return true;
  });
}

}  // namespace ferian
