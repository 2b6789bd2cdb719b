// The table builder: a readable UTF-8 description of a DBF table (its fields
// and rows) turned into the DBF file itself, in code page Windows-1251 or DOS
// 866. It makes the test fixtures and the sample kit; the command-line form
// is tools/kitbuild. The format is described in tools/kitbuild/README.md:
//
//   # goods of one declaration
//   codepage 866
//   field G32  N 3
//   field G33  C 10
//   field G072 D
//   row 1 | 8471300000 | 05.03.2021
//   deleted 2 | 8471490000 | 20210306
//
// The builder writes what it is told, also tables that are malformed on
// purpose (wrong counts, odd header lengths, missing end marks), so that the
// readers can be tested against them.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

// Builds the DBF bytes; false with a message naming the line when the
// description is wrong.
bool BuildDbfFromText(std::string_view description, std::string& dbfBytes, std::string& error);
// Reads a description file and writes the DBF file (replacing it).
bool BuildDbfFile(std::string_view descriptionPath, std::string_view dbfPath, std::string& error);

}  // namespace ferian
