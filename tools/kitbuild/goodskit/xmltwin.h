// The XML twin of a declaration kept as DBF tables, written through the
// converter's mapping in reverse (core/run/xmlconvert.h), and the schema of
// that XML form made from the tables' structures, so that the kit's XML and
// DBF declarations stay twins and the schema fits both.
#pragma once

#include <string>

namespace ferian {

// Writes the tables of the folder as one XML document (UTF-8): the main
// table's record as the root's fields, every other mapped table's records
// as blocks along their paths, the goods tables' records under their goods
// item. Key fields and goods numbers come from the root and the goods item,
// so they are not repeated (keyFields: the kind's key fields joined by '+');
// empty values are left out. False with the reason when a table is missing
// or a record belongs to no goods item.
bool WriteXmlTwin(const std::string& mappingFile, const std::string& tableFolder, const std::string& keyFields,
                  const std::string& xmlFile, std::string& error);

// Writes the schema of the mapping's XML form: every block a sequence of its
// table's fields (each optional; texts, decimals or dates by the field's
// type) followed by its child blocks (optional, repeated).
bool WriteXmlSchemaOf(const std::string& mappingFile, const std::string& tableFolder, const std::string& xsdFile,
                      std::string& error);

}  // namespace ferian
