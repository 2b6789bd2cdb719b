/*
 * Compiles a readable outline of commodity codes into the binary tables that the nomenclature
 * lookup reads, and can wrap the result in a ZIP archive with every byte combined with a key. The
 * text is parsed statement by statement into a flat node list and a list of distinct units; the
 * image is laid out from them only after the whole text has been accepted, because node numbers
 * and table offsets depend on the final counts. The byte layout is shared with TNomenclature in
 * tnved.cpp, so a change on one side needs the same change on the other.
 */
#include "checklib/nomenclature/tnfkit.h"

#include <zlib.h>

#include <map>
#include <memory>

#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/nomenclature/zipfile.h"
#include "core/files/fileio.h"
#include "core/text/text.h"

namespace ferian {

namespace {

constexpr int kSectionCount = 21;
constexpr std::size_t kMaxNodes = 65535;

// Parent and Children hold indexes into nodes_, not the node numbers of the image, which Image
// assigns later. The defaults also describe an empty section.
struct TKitNode {
  int Level = 0;
  int Parent = -1;  // index in the description's order
  std::vector<int> Children;
  int Chapter = 0;
  int Heading = 0;
  std::uint32_t Position = 0;
  int Declarable = 0;
  std::string Text;  // code page 866
  std::string Note;
  // Unit record numbers count from 1; 0 means no unit.
  int Unit1 = 0;
  int Unit2 = 0;
  bool IsLeaf = false;
};

// Appends the lowest width bytes, least significant first: 300 in width 2 gives 2C 01. Higher
// bytes are dropped without notice, so the caller keeps the value in range.
void PutLe(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Overwrites bytes already in the string, which must reach at least to at + width.
void SetLe(std::string& out, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The result has one byte per character, so size limits checked after this call count characters,
// not UTF-8 bytes.
std::string To866(std::string_view utf8) { return AnsiToOemText(Utf8ToWin1251(utf8)); }

// Call Read first, and Image only if it returned true: Image relies on limits enforced while
// reading, such as at most 21 sections.
class TKitReader {
 public:
  bool Read(std::string_view description, std::string& error) {
    int lineNo = 0;
    for (std::size_t start = 0; start < description.size();) {
      std::size_t end = description.find('\n', start);
      if (end == std::string_view::npos) end = description.size();
      std::string line(description.substr(start, end - start));
      start = end + 1;
      // Blank and comment lines count too, so the number in a message is the line's true place in
      // the text.
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Measured before trimming, since the indentation gives the node its level. Only blanks
      // count; a tab ends the count.
      std::size_t indent = 0;
      while (indent < line.size() && line[indent] == ' ') ++indent;
      const std::string body = Trim(line);
      if (body.empty() || body[0] == '#') continue;
      std::string problem;
      if (!Statement(body, static_cast<int>(indent), problem)) {
        error = "line " + IntToStr(lineNo) + ": " + problem;
        return false;
      }
    }
    return true;
  }

  std::string Image() const;

 private:
  bool Statement(const std::string& body, int indent, std::string& problem) {
    const std::size_t space = body.find(' ');
    const std::string keyword = body.substr(0, space);
    const std::string args = space == std::string::npos ? std::string() : Trim(body.substr(space + 1));
    if (keyword == "note" || keyword == "unit" || keyword == "unit2") return Attribute(keyword, args, problem);
    if (keyword != "section" && keyword != "chapter" && keyword != "heading" && keyword != "group" &&
        keyword != "leaf") {
      problem = "unknown statement \"" + keyword + "\"";
      return false;
    }
    const std::size_t bar = args.find('|');
    if (bar == std::string::npos) {
      problem = "a node needs \" | TEXT\"";
      return false;
    }
    // A section has nothing before the bar, so its code comes out empty.
    const std::vector<std::string> words = SplitText(Trim(args.substr(0, bar)), " ");
    TKitNode node;
    node.Text = To866(Trim(args.substr(bar + 1)));
    node.Level = indent / 2;
    if (indent % 2 != 0) {
      problem = "indentation must be two blanks per level";
      return false;
    }
    const std::string code = words.empty() ? std::string() : words[0];
    const std::size_t wanted = keyword == "chapter" ? 2 : keyword == "heading" ? 4 : 0;
    if (keyword == "section") {
      if (node.Level != 0 || !code.empty()) {
        problem = "a section stands at the margin and has no code";
        return false;
      }
      if (sections_ == kSectionCount) {
        problem = "more than 21 sections";
        return false;
      }
      ++sections_;
    } else {
      // The length is checked before the padding below, where 10 - code.size() would wrap around
      // for a longer code.
      if (!AllDigits(code) || (wanted != 0 && code.size() != wanted) || code.size() > 10 || code.size() < 2) {
        problem = "bad code \"" + code + "\"";
        return false;
      }
      // The inequality refuses both a chapter away from level 1 and any other keyword at level 1.
      if ((keyword == "chapter") != (node.Level == 1) || node.Level < 1) {
        problem = "chapters stand at level 1, headings, groups and leaves below them";
        return false;
      }
      // 010121 becomes 0101210000: chapter 1, heading 1, position 210000. The lookup pads and
      // splits the code it is given in the same way, so the numbers can be compared directly.
      const std::string padded = code + std::string(10 - code.size(), '0');
      node.Chapter = static_cast<int>(StrToIntDef(padded.substr(0, 2), 0));
      node.Heading = static_cast<int>(StrToIntDef(padded.substr(2, 2), 0));
      node.Position = static_cast<std::uint32_t>(StrToIntDef(padded.substr(4), 0));
      // A second word that is no number becomes -1 and fails the range check; without one the
      // value stays 0.
      if (keyword == "group" && words.size() > 1) node.Declarable = static_cast<int>(StrToIntDef(words[1], -1));
      if (node.Declarable < 0 || node.Declarable > 9) {
        problem = "declarable digits must be 1 to 9";
        return false;
      }
      node.IsLeaf = keyword == "leaf";
    }
    // the parent: the nearest node one level up
    if (node.Level > 0) {
      // Steps back over nodes of the same or a deeper level. The first shallower node must be
      // exactly one level up: a level 3 node right after a level 1 node is refused.
      int parent = static_cast<int>(nodes_.size()) - 1;
      while (parent >= 0 && nodes_[static_cast<std::size_t>(parent)].Level >= node.Level) --parent;
      if (parent < 0 || nodes_[static_cast<std::size_t>(parent)].Level != node.Level - 1) {
        problem = "no parent one level up";
        return false;
      }
      if (nodes_[static_cast<std::size_t>(parent)].IsLeaf) {
        problem = "a leaf has no children";
        return false;
      }
      node.Parent = parent;
      nodes_[static_cast<std::size_t>(parent)].Children.push_back(static_cast<int>(nodes_.size()));
    }
    // The image holds all 21 section slots even when few are described, so they are added in full.
    // This keeps node numbers within the 16-bit links.
    if (nodes_.size() + static_cast<std::size_t>(kSectionCount) >= kMaxNodes) {
      problem = "too many nodes";
      return false;
    }
    nodes_.push_back(std::move(node));
    return true;
  }

  // Works on the last node read, so an attribute must come before the next node; a repeated one
  // replaces the earlier value.
  bool Attribute(const std::string& keyword, const std::string& args, std::string& problem) {
    if (nodes_.empty()) {
      problem = keyword + " before any node";
      return false;
    }
    TKitNode& node = nodes_.back();
    if (keyword == "note") {
      node.Note = To866(args);
      if (node.Note.size() > 255) {
        problem = "a note holds at most 255 characters";
        return false;
      }
      return true;
    }
    const std::size_t space = args.find(' ');
    const std::string code = To866(args.substr(0, space));
    const std::string name = space == std::string::npos ? std::string() : To866(Trim(args.substr(space + 1)));
    // The limits are those of the 18-byte unit record: a length byte, 3 bytes of code, a length
    // byte and 13 bytes of name.
    if (code.empty() || code.size() > 3 || name.size() > 13) {
      problem = "a unit is a code of at most 3 and a name of at most 13 characters";
      return false;
    }
    if (!node.IsLeaf) {
      problem = "units belong to leaves";
      return false;
    }
    // Leaves with the same code and name share one record, numbered by first use.
    const auto key = std::make_pair(code, name);
    auto found = units_.find(key);
    int record = 0;
    if (found != units_.end()) {
      record = found->second;
    } else {
      record = static_cast<int>(units_.size()) + 1;
      if (record > 255) {
        problem = "more than 255 units";
        return false;
      }
      units_.emplace(key, record);
      unitOrder_.push_back(key);
    }
    // Byte 13 of a node has two uses: a second unit's record number in a leaf, a digit character
    // in a group. Characters start at '0', which is 48, so record numbers must stay below that.
    // Units meant as second ones therefore have to appear early in the description.
    if (keyword == "unit2" && record > 47) {
      problem = "a second unit must be one of the first 47 unit records";
      return false;
    }
    (keyword == "unit" ? node.Unit1 : node.Unit2) = record;
    return true;
  }

  std::vector<TKitNode> nodes_;
  int sections_ = 0;
  std::map<std::pair<std::string, std::string>, int> units_;
  std::vector<std::pair<std::string, std::string>> unitOrder_;
};

// The fixed part, header to unit records, is sized first; texts and notes are appended behind it
// and their offsets written back into the tables.
std::string TKitReader::Image() const {
  // node numbers: the 21 sections first, then the others in the description's order
  std::vector<int> number(nodes_.size(), 0);
  std::vector<int> order;  // description index of node n (-1: an empty section)
  int section = 0;
  // Sections take numbers 0 to 20 wherever they stand in the description, as the lookup expects.
  // Number 0 is thus never a child or sibling, and a link of 0 can mean none.
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].Level == 0) number[i] = section++;
  order.assign(kSectionCount, -1);
  for (std::size_t i = 0, s = 0; i < nodes_.size(); ++i)
    if (nodes_[i].Level == 0) order[s++] = static_cast<int>(i);
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].Level > 0) {
      number[i] = static_cast<int>(order.size());
      order.push_back(static_cast<int>(i));
    }
  const std::size_t count = order.size();

  // 5 bytes of signature, 2 of zero and four 4-byte offsets make 23. With 21 empty sections and no
  // units, the other tables start at 317, 401 and 485.
  const std::size_t nodeTable = 23;
  const std::size_t textTable = nodeTable + 14 * count;
  const std::size_t noteTable = textTable + 4 * count;
  const std::size_t unitTable = noteTable + 4 * count;
  std::string image = kNomenclatureSignature;
  PutLe(image, 0, 2);
  PutLe(image, nodeTable, 4);
  PutLe(image, textTable, 4);
  PutLe(image, noteTable, 4);
  PutLe(image, unitTable, 4);
  // The zero fill is relied on: links, note offsets and units not set later read as none.
  image.resize(unitTable + 1 + 18 * unitOrder_.size(), '\0');

  for (std::size_t u = 0; u < unitOrder_.size(); ++u) {
    const std::size_t at = unitTable + 1 + 18 * u;
    const auto& [code, name] = unitOrder_[u];
    image[at] = static_cast<char>(code.size());
    image.replace(at + 1, code.size(), code);
    image[at + 4] = static_cast<char>(name.size());
    image.replace(at + 5, name.size(), name);
  }

  for (std::size_t n = 0; n < count; ++n) {
    static const TKitNode emptySection;
    const TKitNode& node = order[n] < 0 ? emptySection : nodes_[static_cast<std::size_t>(order[n])];
    const std::size_t at = nodeTable + 14 * n;
    image[at] = static_cast<char>(node.Level);
    int next = 0;
    // The last child keeps 0, and so does a section, since the lookup counts through the sections
    // by number.
    if (node.Parent >= 0) {
      const auto& siblings = nodes_[static_cast<std::size_t>(node.Parent)].Children;
      for (std::size_t s = 0; s + 1 < siblings.size(); ++s)
        if (siblings[s] == order[n]) next = number[static_cast<std::size_t>(siblings[s + 1])];
    }
    SetLe(image, at + 2, static_cast<std::uint64_t>(next), 2);
    SetLe(image, at + 4, node.Children.empty() ? 0 : static_cast<std::uint64_t>(number[static_cast<std::size_t>(node.Children[0])]), 2);
    image[at + 6] = static_cast<char>(node.Chapter);
    image[at + 7] = static_cast<char>(node.Heading);
    SetLe(image, at + 8, node.Position, 4);
    image[at + 12] = static_cast<char>(node.Unit1);
    // A group declarable at 4 digits stores '4', which is 52; a leaf stores 0 to 47.
    image[at + 13] = static_cast<char>(node.IsLeaf ? node.Unit2 : node.Declarable > 0 ? '0' + node.Declarable : '0');

    // the text record: 14 bytes not read, the length, the text (a long one ends with a byte 255)
    SetLe(image, textTable + 4 * n, image.size(), 4);
    image.append(14, '\0');
    std::string text = node.Text.substr(0, 1000);
    // Length byte 254 marks a long text, whose end the reader seeks from position 254 on. A text
    // of 300 bytes is written as 254, the text, 255; one of 1000 needs no end mark, because the
    // reader stops there.
    if (text.size() < 254) {
      image += static_cast<char>(text.size());
      image += text;
    } else {
      image += static_cast<char>(254);
      image += text;
      if (text.size() < 1000) image += static_cast<char>(255);
    }
    if (!node.Note.empty()) {
      SetLe(image, noteTable + 4 * n, image.size(), 4);
      image += static_cast<char>(node.Note.size());
      image += node.Note;
    }
  }
  return image;
}

}  // namespace

// On failure the image is left untouched and only error is set.
bool BuildNomenclatureFromText(std::string_view description, std::string& image, std::string& error) {
  TKitReader reader;
  if (!reader.Read(description, error)) return false;
  image = reader.Image();
  return true;
}

std::string WriteZipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string archive, central;
  for (const auto& [name, data] : entries) {
    z_stream zs{};
    // Negative window bits give a raw deflate stream without the zlib header, as ZIP requires.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets a single deflate call with Z_FINISH complete the stream.
    std::string packed(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);

    const std::uint32_t crc = ZipCrc32(data);
    // Taken before the entry is appended, since the central directory must point at its local
    // header.
    const std::size_t offset = archive.size();
    std::string common;  // version needed to name length, alike in both headers
    PutLe(common, 20, 2);
    PutLe(common, 0, 2);
    PutLe(common, 8, 2);
    // The low half is the time, the high half the date: 0x0021 is month 1 times 32 plus day 1, in
    // year 0 from 1980.
    PutLe(common, 0x00210000, 4);  // 01.01.1980 00:00
    PutLe(common, crc, 4);
    PutLe(common, packed.size(), 4);
    PutLe(common, data.size(), 4);
    PutLe(common, name.size(), 2);
    PutLe(common, 0, 2);
    PutLe(archive, kLocalHeaderSig, 4);
    archive += common + name + packed;
    PutLe(central, kCentralHeaderSig, 4);
    PutLe(central, 20, 2);
    central += common;
    central.append(10, '\0');  // comment length, disk, internal and external attributes
    PutLe(central, offset, 4);
    central += name;
  }
  const std::size_t centralOffset = archive.size();
  archive += central;
  PutLe(archive, kEndRecordSig, 4);
  PutLe(archive, 0, 4);
  PutLe(archive, entries.size(), 2);
  PutLe(archive, entries.size(), 2);
  PutLe(archive, central.size(), 4);
  PutLe(archive, centralOffset, 4);
  PutLe(archive, 0, 2);
  return archive;
}

// The XOR undoes itself, so NomenclatureImageFromFile recovers the archive with the same key. It
// then reads entry 0, whatever its name, so the image must stay the first entry.
std::string PackNomenclature(std::string_view image) {
  std::string packed = WriteZipArchive({{kNomenclatureFile, std::string(image)}});
  for (char& c : packed) c = static_cast<char>(static_cast<unsigned char>(c) ^ kNomenclatureKey);
  return packed;
}

bool BuildNomenclatureFile(const std::string& descriptionPath, const std::string& target, TNomenclatureForm form,
                           std::string& error) {
  std::string description, image;
  if (!ReadWholeFile(descriptionPath, description)) {
    error = "cannot read " + descriptionPath;
    return false;
  }
  if (!BuildNomenclatureFromText(description, image, error)) {
    error = descriptionPath + ": " + error;
    return false;
  }
  // Reached only once the whole image is built, so a faulty description leaves the target as it
  // was.
  if (!WriteFileAtomic(target, form == TNomenclatureForm::Plain ? image : PackNomenclature(image))) {
    error = "cannot write " + target;
    return false;
  }
  return true;
}

}  // namespace ferian
