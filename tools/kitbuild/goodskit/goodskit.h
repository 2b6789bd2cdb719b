// A declaration for goods of any size made from a small one: its goods
// records repeated, in turn, until the goods table holds the number of goods
// items asked for, and the rows of its goods sub-tables (rows with the goods
// number in G32) repeated with their goods records. Every copy is renumbered
// (G32; the sheet number G031 of the goods table follows the item), so a
// fault of a goods item stays a fault of each of its copies and nothing else
// changes. Rows of no goods item (G32 = 0) stay once. For the benchmarks and
// for tests of large declarations.
#pragma once

#include <string>

namespace ferian {

struct TGoodsKitOptions {
  int GoodsCount = 1;     // goods items of the new declaration
  bool Unsorted = false;  // sub-table rows not in goods-number order
};

// Writes the declaration of the source folder (its DBF tables, DBR.DBF the
// header and DBRTOVAR.DBF the goods; or, for a customs value declaration,
// SBRHEAD.DBF and SBRSSTC.DBF, whose sheet CH and place CH1 follow the item)
// with the goods count of the options into the target folder; other files
// are copied as they are. False with the reason in error.
bool ExpandGoodsDeclaration(const std::string& sourceFolder, const std::string& targetFolder,
                            const TGoodsKitOptions& options, std::string& error);

}  // namespace ferian
