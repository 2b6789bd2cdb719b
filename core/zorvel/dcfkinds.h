// The document kinds of the declaration program: every kind of document it
// writes is described in an INI-form ".dcf" file (section KIND.HEADER with the
// file signature, extension, XML root name, names, main block, key and date
// fields; section KIND.Fields with the field types). The start-up reads them
// once into the registry held by the runtime; documents are then recognised by
// extension, found by kind name or XML root name, and typed when read from XML.
//
// The same start-up reads where the electronic-document formats lie
// (ReadEdSettings): their version, their folder and the declaration types
// that have electronic documents.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferian {

class TRuntime;

// One kind of document as its ".dcf" file describes it.
struct TDCFDocInfo {
  std::string DcfFile;       // the file that described the kind
  std::string DocFileLabel;  // signature at the start of the kind's binary files
  std::string DocFileExt;    // file extension, upper case
  std::string Prefix;        // XML root element name, upper case, without namespace
  std::string ShortName;
  std::string FullName;
  std::string XmlType;
  std::string MainBlock;
  std::string KeyField;
  std::string DateField;
  // The names of the kind's ".Fields" section, sorted without regard to case,
  // and their type descriptions in the same order; read on first use.
  bool FieldsLoaded = false;
  std::vector<std::string> FieldNames;
  std::vector<std::string> FieldValues;
};

// The registry of document kinds. Registration order is reading order; the
// first description of a kind wins. Every lookup accepts a kind name, a file
// extension or an XML root name (FindDocKind).
class DocKindRegistry {
 public:
  // Reads every ".HEADER" section of one ".dcf" file.
  void ReadDcfFile(std::string_view path);
  // Reads the folder's ".dcf" files in name order, except "ZORVEL.DCF"
  // (the caller reads that one first).
  void ReadDcfFolder(std::string_view folder);
  // Forgets every kind.
  void FreeDocKinds();

  int Count() const { return static_cast<int>(kinds_.size()); }
  // The registered kind names (upper case) in registration order.
  const std::vector<std::string>& KindNames() const { return kinds_; }
  const TDCFDocInfo& Info(int index) const { return infos_[static_cast<std::size_t>(index)]; }

  // An extension first, then a kind name (both without regard to case), then
  // an XML root name compared exactly; -1 when nothing matches.
  int FindDocKind(std::string_view name) const;

  // The registered kind name; the argument when unknown.
  std::string GetDocKindName(std::string_view name) const;
  // The XML root name; the argument when unknown. "TD1" stands for "ESADOUT_CU".
  std::string GetDocKindXmlName(std::string_view name) const;
  std::string GetDocKindShortName(std::string_view name) const;  // argument when unknown
  std::string GetDocKindFullName(std::string_view name) const;   // argument when unknown
  std::string GetDocKindFileExt(std::string_view name) const;    // argument when unknown
  // The signature of the kind's binary files; "Nolabel" when unknown.
  std::string GetDocKindLabel(std::string_view name) const;
  std::string GetDocKindKeyField(std::string_view name) const;   // empty when unknown
  std::string GetDocKindDateField(std::string_view name) const;  // empty when unknown
  std::string GetDocKindMainBlock(std::string_view name) const;  // empty when unknown
  std::string GetDocKindDcfFile(std::string_view name) const;    // empty when unknown

  // The kind's field names and type descriptions, read from the section
  // name + ".Fields" of its ".dcf" file on first use; nullptr for an unknown
  // kind or one whose file is gone. The pointer stays valid until FreeDocKinds.
  const TDCFDocInfo* GetDocKindFields(std::string_view name);

 private:
  std::vector<std::string> kinds_;  // upper case
  std::vector<std::string> exts_;   // upper case, same positions
  std::vector<TDCFDocInfo> infos_;  // same positions
  std::unordered_map<std::string, int> kindIndex_;
  std::unordered_map<std::string, int> extIndex_;     // first kind of each extension
  std::unordered_map<std::string, int> prefixIndex_;  // first kind of each root name
};

// Reads ed.exp of the declaration program's folder and Edinfo.dat of the
// format folder: sets rt.EdVersion, rt.EdDir and rt.EdGtdTypes. rt.EdVersion
// holds beforehand the version the declaration program's settings name
// ("AUTO" when they name none). zrvPath is the declaration program's folder.
void ReadEdSettings(TRuntime& rt, std::string_view zrvPath);

// The version as a number for comparisons: "5_22_0" gives 5220, "AUTO" 0.
int GetEdVersionNumber(std::string_view edVersion);

// Builds the registry of rt: zorvel.dcf of the Data folder, the other ".dcf"
// files of that folder, then those of the format folder rt.EdDir. Writes its
// progress to the run log.
void LoadDcfKinds(TRuntime& rt, std::string_view zrvPath);

}  // namespace ferian
