/*
 * Turns a folder of DBF tables into one nested XML document, and their structures into a schema
 * for it. Both jobs read the mapping first, open tables through a shared cache and find their way
 * by block paths: one lookup gives the tables at a path, another the block names just below it.
 * The document is built from the root's record, then its blocks, then the rows that carry the
 * goods number of the block around them. Output is gathered in a string and written last, so an
 * earlier error leaves the target file untouched.
 */
#include "tools/kitbuild/goodskit/xmltwin.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/run/xmlconvert.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// Works byte by byte on UTF-8: the bytes of multi-byte characters are all above 0x7F and cannot be
// mistaken for markup.
std::string Escaped(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A stored value in its XML form: dates as YYYY-MM-DD, texts in UTF-8.
std::string XmlValue(const TFieldRec& field, const std::string& value) {
  const std::string v = Trim(value);
  // "05.03.2024" becomes "2024-03-05"; date text of another shape goes on as ordinary text. The
  // length test comes first because it makes the index accesses valid.
  if (field.Type == 'D' && v.size() == 10 && v[2] == '.' && v[5] == '.')
    return v.substr(6, 4) + "-" + v.substr(3, 2) + "-" + v.substr(0, 2);
  return Escaped(Win1251ToUtf8(v));
}

// Keeps each table open once, under its table name alone, so one instance must serve a single
// folder. The runtime is declared before the map and thus outlives the files built on it. Returned
// pointers stay valid as long as the instance, but users of the same table share its current
// record.
struct TTables {
  TRuntime rt;
  std::map<std::string, std::unique_ptr<TDBFFile>> open;
  TDBFFile* Open(const std::string& folder, const std::string& table, std::string& error) {
    auto& slot = open[table];
    if (!slot) {
      slot = std::make_unique<TDBFFile>(rt);
      const std::string path = ResolvePathCase(folder + table);
      if (!FileExists(path) || !slot->OpenTable(path, false)) {
        error = "no table " + table + " in " + folder;
        // The empty slot makes a later call try again instead of returning a file that did not
        // open.
        slot.reset();
        return nullptr;
      }
    }
    return slot.get();
  }
};

bool ReadMapping(const std::string& file, TXmlMapping& mapping, std::string& error) {
  std::string text;
  if (!ReadWholeFile(file, text)) {
    error = "cannot read " + file;
    return false;
  }
  if (!ParseXmlMapping(text, mapping, error)) {
    error = file + ": " + error;
    return false;
  }
  return true;
}

// "g071 + G072" gives G071 and G072; empty parts are dropped. The names are later compared exactly
// with the field names, hence the trimming and upper case.
std::vector<std::string> KeyFieldsOf(const std::string& keyFields) {
  std::vector<std::string> keys;
  for (const std::string& key : SplitText(keyFields, "+"))
    if (!Trim(key).empty()) keys.push_back(AnsiUpperCase(Trim(key)));
  return keys;
}

// The tables whose block path is the path given.
std::vector<const TXmlTableMap*> TablesAt(const TXmlMapping& mapping, const std::vector<std::string>& path) {
  // The pointers lead into mapping.Tables, so the mapping must stay unchanged while they are used.
  // An empty path finds the tables of the root.
  std::vector<const TXmlTableMap*> found;
  for (const TXmlTableMap& t : mapping.Tables)
    if (t.BlockPath == path) found.push_back(&t);
  return found;
}

// The child block names directly below a path, in mapping order.
std::vector<std::string> ChildNames(const TXmlMapping& mapping, const std::vector<std::string>& path) {
  std::vector<std::string> names;
  for (const TXmlTableMap& t : mapping.Tables) {
    // Only paths exactly one level deeper count, so a block two levels down is reached only if
    // some table is mapped to the level between.
    if (t.BlockPath.size() != path.size() + 1) continue;
    if (!std::equal(path.begin(), path.end(), t.BlockPath.begin())) continue;
    // Several tables may share a block, whose name is wanted once; the linear search keeps the
    // mapping's order, which a set would lose.
    if (std::find(names.begin(), names.end(), t.BlockPath.back()) == names.end()) names.push_back(t.BlockPath.back());
  }
  return names;
}

std::string Indent(std::size_t depth) { return std::string(2 * depth, ' '); }

// The fields of the current record of a table as elements.
std::string FieldElements(TDBFFile& dbf, const TXmlTableMap& table, const TXmlMapping& mapping,
                          const std::vector<std::string>& keys, bool main, std::size_t depth) {
  std::string out;
  for (const TFieldRec& field : dbf.Fields()) {
    // For a table without a goods field this name is empty and excludes nothing.
    if (field.Name == table.GoodsField) continue;
    if (!main && std::find(keys.begin(), keys.end(), field.Name) != keys.end()) continue;
    // A blank number is a value the declaration leaves out, not a 0.
    const std::string_view record = dbf.CurrentRecordBytes();
    // The offset test keeps substr from throwing on a record shorter than the structure says.
    if ((field.Type == 'N' || field.Type == 'F') && field.Offset < record.size() &&
        Trim(record.substr(field.Offset, field.Length)).empty())
      continue;
    const std::string value = XmlValue(field, dbf.GetFieldText(field.Name));
    if (value.empty()) continue;
    // Only the last name of the path is written here; the caller writes the enclosing block's
    // tags.
    const std::vector<std::string> path = mapping.PathOf(table, field.Name);
    out += Indent(depth) + "<" + path.back() + ">" + value + "</" + path.back() + ">\n";
  }
  return out;
}

}  // namespace

bool WriteXmlTwin(const std::string& mappingFile, const std::string& tableFolder, const std::string& keyFields,
                  const std::string& xmlFile, std::string& error) {
  const std::vector<std::string> keys = KeyFieldsOf(keyFields);
  TXmlMapping mapping;
  if (!ReadMapping(mappingFile, mapping, error)) return false;
  const std::string folder = IncludeTrailingPathDelimiter(tableFolder);
  TTables tables;
  for (const TXmlTableMap& t : mapping.Tables) {
    // The loops below go two levels deep and tie the second level to its parent by goods number
    // alone, so deeper blocks, or second-level ones without that field, are refused.
    if (t.BlockPath.size() > 2 || (t.BlockPath.size() == 2 && t.GoodsField.empty())) {
      error = "the twin writer knows blocks of the root and of a goods item only: " + t.Table;
      return false;
    }
    // Opening every table now lets the later lookups in tables.open rely on a file being there.
    if (!tables.Open(folder, t.Table, error)) return false;
  }
  const std::vector<const TXmlTableMap*> mains = TablesAt(mapping, {});
  if (mains.size() != 1) {
    error = "one main table expected";
    return false;
  }
  TDBFFile& head = *tables.open[mains[0]->Table];
  if (!head.GoToRecord(1)) {
    error = "the main table has no record";
    return false;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + mapping.Root + ">\n";
  out += FieldElements(head, *mains[0], mapping, keys, true, 1);
  std::set<std::pair<std::string, int>> placed;  // (table, record)
  for (const std::string& name : ChildNames(mapping, {})) {
    for (const TXmlTableMap* t : TablesAt(mapping, {name})) {
      TDBFFile& dbf = *tables.open[t->Table];
      for (int r = 1; r <= dbf.RecordCount(); ++r) {
        dbf.GoToRecord(r);
        const int goodsNo = t->GoodsField.empty() ? 0 : static_cast<int>(StrToIntDef(Trim(dbf.GetFieldText(t->GoodsField)), 0));
        // The goods number is not written, so the block's position has to express it: record 3
        // must hold item 3. An unreadable number counts as 0 and fails, since records start at 1.
        if (!t->GoodsField.empty() && goodsNo != r) {
          error = t->Table + ": record " + std::to_string(r) + " holds goods item " + std::to_string(goodsNo);
          return false;
        }
        out += Indent(1) + "<" + name + ">\n" + FieldElements(dbf, *t, mapping, keys, false, 2);
        // The goods item's own rows of the tables below it.
        for (const std::string& child : ChildNames(mapping, {name})) {
          for (const TXmlTableMap* sub : TablesAt(mapping, {name, child})) {
            TDBFFile& rows = *tables.open[sub->Table];
            // The whole table is scanned for each parent block, so its rows may stand in any
            // order; those of one item keep their table order.
            for (int s = 1; s <= rows.RecordCount(); ++s) {
              rows.GoToRecord(s);
              // The default of -1 keeps a row with an unreadable number from matching the 0 used
              // for parents without a goods field.
              if (StrToIntDef(Trim(rows.GetFieldText(sub->GoodsField)), -1) != goodsNo) continue;
              placed.insert({sub->Table, s});
              out += Indent(2) + "<" + child + ">\n" + FieldElements(rows, *sub, mapping, keys, false, 3) + Indent(2) +
                     "</" + child + ">\n";
            }
          }
        }
        out += Indent(1) + "</" + name + ">\n";
      }
    }
  }
  // A row numbered 7 in a declaration of 5 items was matched by no parent above. It is reported
  // here, before the file is written, rather than silently lost.
  for (const TXmlTableMap& t : mapping.Tables) {
    if (t.BlockPath.size() != 2) continue;
    TDBFFile& rows = *tables.open[t.Table];
    for (int s = 1; s <= rows.RecordCount(); ++s)
      if (!placed.count({t.Table, s})) {
        error = t.Table + ": record " + std::to_string(s) + " belongs to no goods item";
        return false;
      }
  }
  out += "</" + mapping.Root + ">\n";
  if (!WriteFileAtomic(xmlFile, out)) {
    error = "cannot write " + xmlFile;
    return false;
  }
  return true;
}

bool WriteXmlSchemaOf(const std::string& mappingFile, const std::string& tableFolder, const std::string& xsdFile,
                      std::string& error) {
  TXmlMapping mapping;
  if (!ReadMapping(mappingFile, mapping, error)) return false;
  const std::string folder = IncludeTrailingPathDelimiter(tableFolder);
  TTables tables;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" elementFormDefault=\"qualified\">\n";
  // One element per block: the fields of its tables, then its child blocks.
  std::function<bool(const std::vector<std::string>&, std::size_t, bool)> block =
      [&](const std::vector<std::string>& path, std::size_t depth, bool root) -> bool {
    // The root's path is empty and has no last element, so its name comes from the mapping.
    const std::string name = root ? mapping.Root : path.back();
    // The root is a global element of the schema, where occurrence limits are not allowed.
    out += Indent(depth) + "<xs:element name=\"" + name + "\"" +
           (root ? std::string() : std::string(" minOccurs=\"0\" maxOccurs=\"unbounded\"")) + ">\n";
    out += Indent(depth + 1) + "<xs:complexType>\n" + Indent(depth + 2) + "<xs:sequence>\n";
    std::set<std::string> seen;
    for (const TXmlTableMap* t : TablesAt(mapping, path)) {
      TDBFFile* dbf = tables.Open(folder, t->Table, error);
      if (!dbf) return false;
      // Fields are declared in structure order, the order in which the twin writes them, because
      // xs:sequence fixes it. Key fields of lower tables are declared too; being optional, they
      // may be missing from the twin.
      for (const TFieldRec& field : dbf->Fields()) {
        if (field.Name == t->GoodsField) continue;
        const std::string element = mapping.PathOf(*t, field.Name).back();
        // When fields of a block share an element name, it is declared once, with the type of the
        // first.
        if (!seen.insert(element).second) continue;
        const char* type = field.Type == 'N' || field.Type == 'F' ? "xs:decimal"
                           : field.Type == 'D'                     ? "xs:date"
                                                                   : "xs:string";
        out += Indent(depth + 3) + "<xs:element name=\"" + element + "\" type=\"" + type + "\" minOccurs=\"0\"/>\n";
      }
    }
    for (const std::string& child : ChildNames(mapping, path)) {
      // Each child extends its own copy, so siblings start from the same parent path.
      std::vector<std::string> childPath = path;
      childPath.push_back(child);
      if (!block(childPath, depth + 3, false)) return false;
    }
    out += Indent(depth + 2) + "</xs:sequence>\n" + Indent(depth + 1) + "</xs:complexType>\n" + Indent(depth) +
           "</xs:element>\n";
    return true;
  };
  if (!block({}, 1, true)) return false;
  out += "</xs:schema>\n";
  if (!WriteFileAtomic(xsdFile, out)) {
    error = "cannot write " + xsdFile;
    return false;
  }
  return true;
}

}  // namespace ferian
