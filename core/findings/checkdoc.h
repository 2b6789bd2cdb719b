// The context of one document under check: its kind, key and number, its
// tables or document model, the contexts of its linked documents and its
// protocol. The main window creates it; the check driver works on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/findings/errlist.h"

namespace ferian {

class TDBFBase;
class TDocument;
struct TDocInfo;

// The declaration data holder that a kind's checker creates (the main
// parameters of the declaration gathered at the start of its check).
class TDocHolder {
 public:
  virtual ~TDocHolder() = default;
};

// An owning pointer whose deleter comes from the code that created the object,
// so that the context can hold types it does not need to know in full.
template <class T>
using TOwnedPtr = std::unique_ptr<T, void (*)(T*)>;

template <class T, class... Args>
TOwnedPtr<T> MakeOwned(Args&&... args) {
  return TOwnedPtr<T>(new T(std::forward<Args>(args)...), [](T* p) { delete p; });
}

class TCheckDoc {
 public:
  TCheckDoc();
  ~TCheckDoc();
  TCheckDoc(const TCheckDoc&) = delete;
  TCheckDoc& operator=(const TCheckDoc&) = delete;

  TCheckDoc* Parent = nullptr;          // the main document's context; none for the main one
  const TDocInfo* Kind = nullptr;       // the checkable kind; none for a model document
  std::string KeyText;                  // key of the document
  std::string NumberText;               // number shown in progress lines and headings
  std::string Guid;                     // identifier in the declaration database, no braces
  std::int32_t EdStat = 0;              // status of the electronic document there
  std::unique_ptr<TDocHolder> Holder;   // the kind's declaration data holder
  TOwnedPtr<TDBFBase> Tables{nullptr, nullptr};  // the document's tables, main table first
  TOwnedPtr<TDocument> Model{nullptr, nullptr};  // the document model of an XML document
  std::vector<std::string> FileNames;   // the document's table files
  std::vector<std::unique_ptr<TCheckDoc>> Linked;  // linked documents, in the order found
  TErrorsList Errors;                   // the document's protocol
  // What the reading of its tables was told of a save of their folder cut
  // short that no one there could complete or undo (the document may be
  // saved in part); empty where none. Every protocol form but the
  // machine-readable one names it before the findings.
  std::string SaveNotice;

  // Kind code and short name of a document held only as a model (its
  // model kind's XML name and short name); the checkable kind's when Kind is set.
  std::string KindCode;
  std::string KindShortName;
};

// The code of a context's kind: its checkable kind's code, else its model's
// kind name, else empty.
std::string GetCheckedDocKindOf(const TCheckDoc& doc);
// The short name of a context's kind: its checkable kind's, else its model
// kind's, else empty.
std::string GetCheckedDocShortNameOf(const TCheckDoc& doc);

// Counts over a context and, depth first in list order, its linked contexts.
int CountDocErrors(const TCheckDoc& doc);
int CountStructErrors(const TCheckDoc& doc);
int CountXmlErrors(const TCheckDoc& doc);
void CollectStructErrors(const TCheckDoc& doc, std::vector<const THdrError*>& target);
void CollectXmlErrors(const TCheckDoc& doc, std::vector<const TXMLError*>& target);

}  // namespace ferian
