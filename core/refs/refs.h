// Reference tables: where a table named by its file name ("Tam.Dbf",
// "Valuta.Dbf") is found, opening it once for the run, and the validity
// columns of a table.
//
// Search order: a table of that name in the document under check (or its
// linked documents); the participants table Reg_TI.dbf in the documents
// folder; the reference folder and its sub-folders; the additional references
// and their sub-folders; the declaration program's own REF folder for the
// currency tables and the references of its profile; last, the program's
// re-links of a reference to another file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/refs/refkey.h"

namespace ferian {

class TDBFFile;
class TDriveMap;
class TRuntime;

// The folders and settings that decide where references are found.
struct TRefLocations {
  std::string RefDir;      // the reference folder
  std::string AddRefDir;   // the program's additional references
  std::string ZrvPath;     // the declaration program's folder (its REF sub-folder)
  std::string DocBaseDir;  // the documents folder (or a document in it)
  bool FindRegTiInBase = true;
  bool GtProtocolMode = false;
  std::string ProfileRef;               // comma list of references taken from ZrvPath REF
  std::vector<std::string> RefReLinks;  // lines name=file

  bool operator==(const TRefLocations&) const = default;
};

// The locations of the run, from its settings.
TRefLocations RefLocationsOf(const TRuntime& rt);

// The search itself over given locations; tableInCheck says whether the
// document under check carries a table of that name (then the name stays bare).
bool FindReferenceFileIn(const TRefLocations& where, const TDriveMap& drives, std::string& name,
                         bool tableInCheck);
// FindReferenceFile: true when the reference exists; the name becomes the path
// to open (or stays unchanged for a table of the document under check). When
// nothing finds it, the name is the last path formed.
bool FindReferenceFile(TRuntime& rt, std::string& name);

// OpenReference: the table to read, from the document under check, from the
// cache, or read now and cached. A table that cannot be read is logged and
// tried again at its next use.
bool OpenReference(TRuntime& rt, const std::string& name, TDBFFile*& table);

// The columns that bound a row's validity in the table of this file name.
void GetValidityFields(std::string_view fileName, std::string& fromColumn, std::string& toColumn);

// The date of the first record of Valuta.Dbf (empty when it cannot be read).
std::string GetValutaFirstDate(TRuntime& rt);
// Rates before the first date of Valuta.Dbf live in Valuta_arch.dbf: sets the
// name by the key value of the field DATA.
void ChooseValutaTable(TRuntime& rt, const std::vector<std::string>& fields, const TRefKeys& values,
                       std::string& name);

// The base name of a reference: its file name up to the first ".".
std::string RefBaseName(std::string_view name);

// Frees the reference tables and the lookup answers at the end of the run.
void FreeReferences(TRuntime& rt);

}  // namespace ferian
