// Lookups in the electronic documents (ED-2) that box 44 of a declaration
// links: one archive document is kept open, so that several lookups of one
// document in a row read it once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ferian {

class TRuntime;
class TDocument;

// The run state of the electronic-document checks: the one archive document
// held open and the reference it was opened for.
struct TEd2LookupState {
  std::unique_ptr<TDocument> CachedEd2Doc;
  std::string CachedGuid;
};

// The document of a reference: through the declaration program's database
// when it is connected, else a file of that name in the documents folder;
// none when it cannot be read.
std::unique_ptr<TDocument> OpenEdDocumentByReference(TRuntime& rt, std::string_view reference);

// Makes the document of a reference (a GUID, with or without an extension,
// or a file name) the open one; true when a document is open afterwards.
bool OpenEd2Doc(TRuntime& rt, std::string_view reference);
// The value at a path of the document; empty when it cannot be opened.
std::string GetEd2DocField(TRuntime& rt, std::string_view reference, std::string_view path);
// The contract number of an electronic contract: the first entry with code
// "03031" of its text list, its first word when that has the deal passport
// layout, else its second word when that has it, else empty.
std::string GetEd2ContractNumber(TRuntime& rt, std::string_view reference);

}  // namespace ferian
