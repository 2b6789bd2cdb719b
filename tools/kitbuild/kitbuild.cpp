// kitbuild: turns readable descriptions of DBF tables into DBF files, for the
// test fixtures and the sample kit.
//
//   kitbuild DESCRIPTION.txt TABLE.DBF     one table
//   kitbuild -d SOURCE_FOLDER TARGET_FOLDER
//                                          every NAME.txt of the folder becomes
//                                          TARGET_FOLDER/NAME (so "DBR.DBF.txt"
//                                          gives "DBR.DBF"; a name without a dot
//                                          before ".txt" gets ".DBF")
//   kitbuild --tnf DESCRIPTION.nom TN2.TNF
//   kitbuild --tnf-packed DESCRIPTION.nom TN2.TNF
//                                          a commodity nomenclature from its
//                                          readable description (see
//                                          checklib/nomenclature/tnfkit.h), plain or in the
//                                          distributed form
//   kitbuild --goods N [--unsorted] SOURCE_FOLDER TARGET_FOLDER
//                                          the declaration for goods of the
//                                          source folder (DBF tables) with N
//                                          goods items: goods records and their
//                                          sub-table rows repeated and
//                                          renumbered (see goodskit/goodskit.h);
//                                          --unsorted leaves the sub-table rows
//                                          out of goods-number order
//   kitbuild --release N SOURCE.xml TARGET.xml
//                                          the application for release before
//                                          the declaration with N goods items,
//                                          its goods items repeated and
//                                          renumbered (see goodskit/releasekit.h)
//   kitbuild --mdb DESCRIPTION.jet FILE.mdb
//                                          an Access (Jet 4) database from its
//                                          readable description (see
//                                          tools/jetwrite/jetwrite.h): tables
//                                          of text, integer, double, date and
//                                          memo columns, for the registers and
//                                          price databases of the test kits
//   kitbuild --xml MAPPING.map FOLDER FILE.xml [KEYFIELDS]
//                                          the XML twin of the folder's
//                                          declaration through the converter's
//                                          mapping (key fields default
//                                          G071+G072+G073)
//   kitbuild --xsd MAPPING.map FOLDER FILE.xsd
//                                          the schema of that XML form from the
//                                          tables' structures
//   kitbuild --csv TABLE.DBF               prints the table as our reader sees it:
//                                          field names, then every record's
//                                          values (UTF-8, comma-separated,
//                                          quoted where needed), for comparing
//                                          with other programs
//
// The description, UTF-8, one statement per line ('#' starts a comment line;
// blank lines are skipped). Settings and fields come first, then the rows:
//
//   codepage 1251 | 866      code page of the stored texts (default 1251)
//   header 33 | 34           header ends with 0x0D (33, default) or 0x0D 0x00 (34)
//   updated YYYYMMDD         date of the last update in the header (default 20000101)
//   field NAME TYPE [LENGTH [DECIMALS]]
//                            in record order; TYPE is one letter (C N D L M ...);
//                            D defaults to 8, L to 1, M to 10; C may be up to
//                            65535 long (two-byte length), others up to 255
//   row V1 | V2 | ...        one record; values in field order, trimmed; missing
//                            trailing values are blank
//   deleted V1 | V2 | ...    the same record marked deleted ('*')
//
// Values: texts are converted to the code page and left-aligned; N and F
// values are right-aligned as written; a D value DD.MM.YYYY is stored as
// YYYYMMDD, any other date text as written. A value longer than its field is
// an error. Escapes: \| a bar, \\ a backslash, \s a blank that is not trimmed,
// \xHH the byte HH stored as is (no code-page conversion).
//
// For tables that are malformed on purpose (tests of the readers):
//   count N                  record count stored in the header (default: the rows)
//   headerlength N           header length stored (default 32 x fields + 33/34)
//   recordlength N           record length stored (default 1 + field lengths)
//   tail HH HH ...           bytes after the last record (default 1A; "tail" alone: none)

#include <cstdio>
#include <string>
#include <vector>

#include "checklib/nomenclature/tnfkit.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tools/jetwrite/jetwrite.h"
#include "tools/kitbuild/goodskit/goodskit.h"
#include "tools/kitbuild/goodskit/releasekit.h"
#include "tools/kitbuild/goodskit/xmltwin.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kitbuild DESCRIPTION.txt TABLE.DBF\n"
               "       kitbuild -d SOURCE_FOLDER TARGET_FOLDER\n"
               "       kitbuild --goods N [--unsorted] SOURCE_FOLDER TARGET_FOLDER\n"
               "       kitbuild --release N SOURCE.xml TARGET.xml\n"
               "       kitbuild --mdb DESCRIPTION.jet FILE.mdb\n"
               "       kitbuild --csv TABLE.DBF\n"
               "       kitbuild --xml MAPPING.map FOLDER FILE.xml [KEYFIELDS]\n"
               "       kitbuild --xsd MAPPING.map FOLDER FILE.xsd\n"
               "       kitbuild --tnf | --tnf-packed DESCRIPTION.nom TN2.TNF\n");
  return 2;
}

std::string CsvItem(const std::string& win1251) {
  const std::string text = ferian::Win1251ToUtf8(win1251);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

int PrintCsv(const std::string& path) {
  ferian::TRuntime rt;
  ferian::TDBFFile table(rt);
  if (!table.OpenTable(path, false)) {
    std::fprintf(stderr, "kitbuild: cannot read %s as a DBF table\n", path.c_str());
    return 1;
  }
  std::string line;
  for (const ferian::TFieldRec& f : table.Fields())
    line += (line.empty() ? "" : ",") + CsvItem(f.Name);
  std::printf("%s\n", line.c_str());
  for (int r = 1; r <= table.RecordCount(); ++r) {
    table.GoToRecord(r);
    line.clear();
    for (std::size_t i = 0; i < table.Fields().size(); ++i)
      line += (i == 0 ? "" : ",") + CsvItem(table.GetFieldText(table.Fields()[i].Name));
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

bool BuildOne(const std::string& from, const std::string& to) {
  std::string error;
  if (!ferian::BuildDbfFile(from, to, error)) {
    std::fprintf(stderr, "kitbuild: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ferian;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "-d") {
    const std::string source = IncludeTrailingPathDelimiter(args[1]);
    const std::string target = IncludeTrailingPathDelimiter(args[2]);
    if (!DirectoryExists(source)) {
      std::fprintf(stderr, "kitbuild: no folder %s\n", source.c_str());
      return 1;
    }
    if (!ForceDirectories(target)) {
      std::fprintf(stderr, "kitbuild: cannot create %s\n", target.c_str());
      return 1;
    }
    int built = 0;
    bool ok = true;
    for (const std::string& name : ListFiles(source)) {
      if (!EndsText(".txt", name) || name.size() <= 4) continue;
      std::string table = name.substr(0, name.size() - 4);
      if (table.find('.') == std::string::npos) table += ".DBF";
      if (BuildOne(source + name, target + table)) ++built;
      else ok = false;
    }
    std::printf("kitbuild: %d table(s) written to %s\n", built, target.c_str());
    return ok ? 0 : 1;
  }
  if (args.size() == 2 && args[0] == "--csv") return PrintCsv(args[1]);
  if ((args.size() == 4 || args.size() == 5) && args[0] == "--xml") {
    std::string error;
    if (WriteXmlTwin(args[1], args[2], args.size() == 5 ? args[4] : "G071+G072+G073", args[3], error)) return 0;
    std::fprintf(stderr, "kitbuild: %s\n", error.c_str());
    return 1;
  }
  if (args.size() == 4 && args[0] == "--xsd") {
    std::string error;
    if (WriteXmlSchemaOf(args[1], args[2], args[3], error)) return 0;
    std::fprintf(stderr, "kitbuild: %s\n", error.c_str());
    return 1;
  }
  if (args.size() == 3 && args[0] == "--mdb") {
    std::string description;
    if (!ReadWholeFile(args[1], description)) {
      std::fprintf(stderr, "kitbuild: cannot read %s\n", args[1].c_str());
      return 1;
    }
    try {
      jet::WriteJetDatabase(args[2], jet::ParseJetDescription(description));
      return 0;
    } catch (const jet::EJetWriteError& e) {
      std::fprintf(stderr, "kitbuild: %s: %s\n", args[1].c_str(), e.what());
      return 1;
    }
  }
  if ((args.size() == 4 || (args.size() == 5 && args[2] == "--unsorted")) && args[0] == "--goods") {
    TGoodsKitOptions options;
    options.GoodsCount = static_cast<int>(StrToIntDef(args[1], 0));
    options.Unsorted = args.size() == 5;
    if (options.GoodsCount < 1 || options.GoodsCount > 99999) {
      std::fprintf(stderr, "kitbuild: the goods count must be a number from 1 to 99999\n");
      return 2;
    }
    std::string error;
    if (ExpandGoodsDeclaration(args[args.size() - 2], args.back(), options, error)) return 0;
    std::fprintf(stderr, "kitbuild: %s\n", error.c_str());
    return 1;
  }
  if (args.size() == 4 && args[0] == "--release") {
    const int goodsCount = static_cast<int>(StrToIntDef(args[1], 0));
    if (goodsCount < 1 || goodsCount > 99999) {
      std::fprintf(stderr, "kitbuild: the goods count must be a number from 1 to 99999\n");
      return 2;
    }
    std::string error;
    if (ExpandReleaseApplicationFile(args[2], args[3], goodsCount, error)) return 0;
    std::fprintf(stderr, "kitbuild: %s\n", error.c_str());
    return 1;
  }
  if (args.size() == 3 && (args[0] == "--tnf" || args[0] == "--tnf-packed")) {
    std::string error;
    const auto form = args[0] == "--tnf" ? TNomenclatureForm::Plain : TNomenclatureForm::Distributed;
    if (BuildNomenclatureFile(args[1], args[2], form, error)) return 0;
    std::fprintf(stderr, "kitbuild: %s\n", error.c_str());
    return 1;
  }
  if (args.size() != 2 || args[0].empty() || args[0][0] == '-') return Usage();
  return BuildOne(args[0], args[1]) ? 0 : 1;
}
