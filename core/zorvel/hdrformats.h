// The document formats of the declaration program: for each format the kinds
// it serves and the names of its reference-structure tables in the HDR
// folder, from [Formats] and [CurrentFormats] of ChkDoc.ini and the
// declaration program's Formats.exp. The structure check compares each
// document table with the table of the same name in that list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;

struct TARMFormat {
  std::string Name;
  std::vector<std::string> Tables;  // HDR table file names
  std::vector<std::string> Kinds;   // upper case
};

struct TARMFormats {
  bool Loaded = false;  // LoadFormats ran
  bool Usable = false;  // at least one format: structure checks can run
  std::string Folder;   // the declaration program's folder they were read from
  std::vector<TARMFormat> Formats;
};

// Whether LoadFormats says why no format can be used: Quiet when the same
// folder is read again (its box came when it was first read).
enum class TFormatsMessage { Say, Quiet };
// Reads the formats of the declaration program's folder now set into
// rt.ArmFormats; false when none can be used (with the message, unless the
// run writes a ".~GT" protocol or Quiet is asked).
bool LoadFormats(TRuntime& rt, TFormatsMessage message = TFormatsMessage::Say);
// The table names of a format version section of Formats.exp.
std::vector<std::string> ReadFormatTables(const std::string& formatsExp, std::string_view name,
                                          std::string_view prefix);
// The HDR table names of the first format serving the kind (empty when none).
std::vector<std::string> FindFormatForKind(TRuntime& rt, std::string_view kind);

}  // namespace ferian
