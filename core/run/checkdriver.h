// The check driver: takes the prepared context of a document, optionally asks
// for the check criteria, checks the main document and then its linked
// documents by handing each to the checker of its kind, runs the check
// scripts, and imports the findings the declaration program left in
// ExportErr.$$$. A second, smaller driver checks the maker's XML electronic
// documents held as a document model.
//
// Checkers are not known to the core: each checker library registers its
// entry for its kind codes in the runtime's TCheckerRegistry at start-up.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ferian {

class TRuntime;
class TCheckDoc;
class TDocument;

// The abort exception: ends the check of one document quietly (a critical
// user criterion raises it); its findings stay and the driver goes on with
// the next document. Every other exception is a failure.
class ECheckAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "check of the document aborted"; }
};

using TDocChecker = std::function<void(TRuntime&, TCheckDoc&)>;
using TModelChecker = std::function<void(TRuntime&, TDocument&)>;

class TCheckerRegistry {
 public:
  // The checker of a document kind ("GTD", "DS1".."DS4", "TD1", "OPN", "KUT").
  void Register(std::string_view kindCode, TDocChecker checker);
  // The checker of an electronic-document kind name ("STATICFORM", ...).
  void RegisterModel(std::string_view kindName, TModelChecker checker);
  // Kind codes compare exactly; none when the kind has no checker.
  const TDocChecker* Find(std::string_view kindCode) const;
  const TModelChecker* FindModel(std::string_view kindName) const;

  // The check scripts of a kind code (or a model's kind name) with the model
  // or none, and the freeing of the scripts' caches at the end of a run.
  std::function<void(TRuntime&, const std::string& kind, TDocument* model)> RunDocumentScripts;
  std::function<void(TRuntime&)> FreeScriptCaches;
  // The check-criteria window for the main context: 1 when confirmed. Without
  // a window the run goes on as confirmed.
  std::function<int(TRuntime&, TCheckDoc&)> AskCheckMode;

 private:
  std::unordered_map<std::string, TDocChecker> checkers_;
  std::unordered_map<std::string, TModelChecker> modelCheckers_;
};

// True when the check ran, false when the criteria window was declined.
bool RunDocumentCheck(TRuntime& rt, TCheckDoc& main);
// Checks one document (the main one, or a linked one).
void CheckOneDocument(TRuntime& rt, TCheckDoc& doc, bool isMain);
// Reads ExportErr.$$$ of the documents folder whole (a run does so once, at
// its start); a file that cannot be read whole is logged and left alone.
void ReadExportErrors(TRuntime& rt);
// Appends the entries of ExportErr.$$$ as the run's start read them (read
// now when the run read nothing yet) to the main document's list. A file read
// whole is remembered for deletion: its entries exist nowhere else, so it goes
// only once a protocol holds them.
void ImportExportErrors(TRuntime& rt, TCheckDoc& main);
// Deletes the ExportErr.$$$ that the last import took its entries from (the
// protocol is written), unless it is no longer the file read: replaced or
// changed since, it holds entries no protocol has.
void DeleteImportedExportErrors(TRuntime& rt);
// The documents folder of the run (DocBaseDir, or the folder of a document file).
std::string DocumentsFolder(const TRuntime& rt);
// True when the check ran to its end, false when the abort exception stopped it.
bool RunXmlDocumentCheck(TRuntime& rt, TCheckDoc& doc);

// The date and time of the driver's log lines.
std::string DriverDateTimeText(TRuntime& rt);

}  // namespace ferian
