// The run state of the check scripts: what one script run leaves for the
// next (the table current when it began, the table a script selected last),
// which document a script reads, and the caches of the sums and values over
// the linked electronic documents with their log Ed2Sum.log, which live for
// the whole check run. One struct in the runtime's state slot, dropped with
// the run.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ferian {
class TRuntime;
class TDBFFile;
class TDocument;
}  // namespace ferian

namespace ferian::script {

// A list of name=value lines in the order added, found by name through a
// hashed index; names are kept as given (callers upper-case them).
class TScriptCache {
 public:
  // The value of a name; none when the name is absent.
  const std::string* Find(std::string_view name) const;
  // Adds the name with the value, or replaces the value of a present name.
  void Set(std::string_view name, std::string_view value);
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

struct TScriptCheckState {
  TScriptCheckState();
  ~TScriptCheckState();
  TScriptCheckState(const TScriptCheckState&) = delete;
  TScriptCheckState& operator=(const TScriptCheckState&) = delete;

  // The code of the findings with the script's own text while the scripts of
  // a side run: kEd2TextCode for the maker's, kPlainTextCode for the user's.
  int ScriptCode = 0;
  // The linked electronic document under check (none for DBF documents).
  TDocument* EdDocument = nullptr;
  // The document that OpenDoc opened for a document that is no linked
  // context (owned by the script's TVornDoc, so it expires with that object
  // whether CloseDoc or Free ends it); cleared at every run and by CloseDoc.
  std::weak_ptr<TDocument> OtherDocument;
  // The table current when the last run began, and its record.
  TDBFFile* StartTable = nullptr;
  int StartRecord = 0;
  // The table and record saved by the last table selection of a script.
  TDBFFile* RememberedTable = nullptr;
  int RememberedRecord = 0;
  // "<KIND>|<SUMSPEC>[|<CONDITION>]" = "?" or the result, and
  // "<KIND>|<PATH>" = "?" or the values; none until a pre-scan finds a call.
  std::unique_ptr<TScriptCache> SumCache;
  std::unique_ptr<TScriptCache> FieldCache;
  // Ed2Sum.log, -1 while it is not open.
  int SumLogHandle = -1;
  // The lines a batch run said on stderr of scripts that did not run to
  // their end: each once a run.
  std::set<std::string> SaidOnStderr;
  // The linked documents the passes over the document list have read, by
  // their GUID (upper case): each is fetched and parsed once per run.
  std::unordered_map<std::string, std::unique_ptr<TDocument>> PassDocuments;
};

TScriptCheckState& ScriptCheckState(TRuntime& rt);

}  // namespace ferian::script
