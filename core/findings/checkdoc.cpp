/*
 * Answers questions about a tree of document contexts: kind lookups try the checkable kind first,
 * while counters and collectors take a context's own errors, then recurse into its linked ones.
 */
#include "core/findings/checkdoc.h"

#include "core/dbf/dbfbase.h"
#include "core/zorvel/docslist.h"
#include "core/documents/document.h"

namespace ferian {

// The list reads its kind code through this pointer whenever it records an error.
TCheckDoc::TCheckDoc() { Errors.Owner = this; }
TCheckDoc::~TCheckDoc() = default;

std::string GetCheckedDocKindOf(const TCheckDoc& doc) {
  if (doc.Kind) return doc.Kind->Code;
  // The model is asked only when KindCode is empty.
  if (doc.KindCode.empty() && doc.Model) return doc.Model->KindName();
  return doc.KindCode;
}

std::string GetCheckedDocShortNameOf(const TCheckDoc& doc) {
  return doc.Kind ? doc.Kind->ShortName : doc.KindShortName;
}

int CountDocErrors(const TCheckDoc& doc) {
  // Findings removed by merging are already left out, even while their slots stand empty.
  int n = doc.Errors.DocErrorCount();
  for (const auto& linked : doc.Linked) n += CountDocErrors(*linked);
  return n;
}

int CountStructErrors(const TCheckDoc& doc) {
  int n = doc.Errors.HdrErrorCount();
  for (const auto& linked : doc.Linked) n += CountStructErrors(*linked);
  return n;
}

int CountXmlErrors(const TCheckDoc& doc) {
  int n = doc.Errors.XmlErrorCount();
  for (const auto& linked : doc.Linked) n += CountXmlErrors(*linked);
  return n;
}

void CollectStructErrors(const TCheckDoc& doc, std::vector<const THdrError*>& target) {
  // These pointers lead into the list's own vector: adding or clearing structure errors later can
  // invalidate them.
  doc.Errors.CopyHdrErrors(target);
  for (const auto& linked : doc.Linked) CollectStructErrors(*linked, target);
}

void CollectXmlErrors(const TCheckDoc& doc, std::vector<const TXMLError*>& target) {
  doc.Errors.CopyXmlErrors(target);
  for (const auto& linked : doc.Linked) CollectXmlErrors(*linked, target);
}

}  // namespace ferian
