// A declaration or an inventory given as one XML file is checked from the
// declaration program's tables: the converter copies the empty structure
// tables of the kinds' document formats into a folder of its own inside the
// work folder and fills them from the XML through a mapping of ours.
//
// The mapping files and what they say are described in docs/xmlconv.md.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferian {

class TRuntime;
class TDocument;

struct TXmlTableMap {
  std::string Table;                    // upper case, with its extension
  std::vector<std::string> BlockPath;   // upper case; empty for the root
  std::string GoodsField;               // upper case; empty when none
  std::vector<std::pair<std::string, std::vector<std::string>>> Fields;  // field -> block path + element
};

struct TXmlMapping {
  std::string Root;    // upper case
  std::string Schema;  // a file name inside the mapping folder
  std::vector<TXmlTableMap> Tables;

  const TXmlTableMap* FindTable(std::string_view table) const;
  // The element path of a table's field relative to its record's block.
  std::vector<std::string> PathOf(const TXmlTableMap& table, std::string_view field) const;
};

// Parses one mapping; false with the line and reason in error.
bool ParseXmlMapping(std::string_view text, TXmlMapping& mapping, std::string& error);
// The mappings of every "*.map" file of the folder, in file-name order; a
// file that cannot be parsed is skipped with its reason added to errors.
std::vector<TXmlMapping> ReadXmlMappings(const std::string& folder, std::vector<std::string>& errors);
// The program's mapping and schema folder.
std::string XmlMappingFolder(const TRuntime& rt);

// Fills the tables of the folder (empty structure tables, named as the
// mapping's tables) from the document through the mapping. Values cut to
// their field are logged. keyFields: the kind's key fields ("G071+G072+G073").
// False with the reason when a mapped table is missing or cannot be saved.
bool FillTablesFromXml(TRuntime& rt, TDocument& doc, const TXmlMapping& mapping, const std::string& folder,
                       const std::string& keyFields, std::string& error);

// Converts the XML document into the tables of a folder made for this run
// inside the work folder (tablesDir, ending with '/'); false, with its message
// box and log lines, when it cannot be converted (tablesDir then names nothing
// to check, and any folder made is removed).
bool ConvertXmlToDbf(TRuntime& rt, const std::string& xmlFile, std::string& tablesDir);
// The schema error of an XML document whose schema check could not run.
const std::string& XmlSchemaNotCheckedText();

// Removes the folder a conversion made, with its tables.
void RemoveConvertedTables(const std::string& tablesDir);

}  // namespace ferian
