// The structure check: every DBF table of a document (and of its linked
// documents) is compared with the reference table of the same name in the
// declaration program's HDR folder. Each difference becomes a structure error
// of the document's protocol. Only the field descriptors are compared.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
class TCheckDoc;
class TDBFFile;

// The tables of a document and, depth first, its linked documents; true when
// everything matches.
bool CheckDocStructure(TRuntime& rt, TCheckDoc& doc);
// The tables of one document.
bool CheckDocTables(TRuntime& rt, TCheckDoc& doc);
// Compares the given tables of the document (CheckDocTables with the tables
// of the document's table set).
bool CheckTablesOf(TRuntime& rt, TCheckDoc& doc, const std::vector<TDBFFile*>& tables);
// The reference table for a document table: found through the document's
// list of table file names, opened from the HDR folder; none when the name is
// not in the list or the file does not open (its error shown, when asked).
std::unique_ptr<TDBFFile> OpenHdrTable(TRuntime& rt, const TCheckDoc& doc, std::string_view tablePath,
                                       bool showErrors = true);
// Records the differences of two tables' fields; true when they match.
bool CheckTableStructure(TRuntime& rt, TCheckDoc& doc, const TDBFFile& reference,
                         const TDBFFile& table);

}  // namespace ferian
