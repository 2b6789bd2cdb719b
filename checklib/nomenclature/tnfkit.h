// The kit's nomenclature builder: turns a readable description of a
// commodity nomenclature (UTF-8 text) into the image of TN2.TNF, plain or in
// the distributed form (a ZIP archive written with zlib, every byte combined
// with kNomenclatureKey). tools/kitbuild writes the sample kit's file with
// it, and the tests build their images from the same text form.
//
// The description, one statement per line ('#' starts a comment line, blank
// lines are skipped). A node's depth is its indentation: two blanks per
// level (sections 0, chapters 1, headings 2, groups and leaves deeper);
// its parent is the nearest node above it one level up.
//
//   section | TEXT                 one of the 21 sections (missing ones are empty)
//   chapter CC | TEXT              a chapter (two digits)
//   heading CCHH | TEXT            a heading (four digits)
//   group CODE [DIGITS] | TEXT     a group (up to ten digits), declarable at DIGITS
//   leaf CODE | TEXT               a code of ten digits (shorter ones are padded with 0)
//   note TEXT                      the note (the nomenclature name) of the node above
//   unit CODE NAME                 the first additional unit of the leaf above
//   unit2 CODE NAME                the second additional unit of the leaf above
//
// Texts are stored in DOS code page 866; a text may begin with a validity
// period ("<ПО 31.12.2025> ...") or hold dated alternatives ("[С date] A [ПО date] B").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

// The image of the description; false with a message naming the line.
bool BuildNomenclatureFromText(std::string_view description, std::string& image, std::string& error);

// A ZIP archive of the entries (name, contents), each deflated with zlib.
std::string WriteZipArchive(const std::vector<std::pair<std::string, std::string>>& entries);

// The distributed form of an image.
std::string PackNomenclature(std::string_view image);

// Reads the description file and writes TN2.TNF (distributed form when packed).
enum class TNomenclatureForm { Plain, Distributed };
bool BuildNomenclatureFile(const std::string& descriptionPath, const std::string& target, TNomenclatureForm form,
                           std::string& error);

}  // namespace ferian
