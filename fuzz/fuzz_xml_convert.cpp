// Feeds arbitrary texts to the XML converter: the text read as an XML
// document and filled through a mapping into small structure tables (a
// header, goods items, their rows, dates, numbers and a text cut to its
// field). Every input must give true or false, never a crash, a sanitizer
// report or a hang.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dbf/dbfkit.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/run/xmlconvert.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"

using namespace ferian;

namespace {

class TSilentMessages : public IMessageUi {
 public:
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult defaultAnswer) override { return defaultAnswer; }
};

struct TSetup {
  TRuntime rt;
  TXmlMapping mapping;
  std::string folder;
  std::vector<std::pair<std::string, std::string>> tables;  // name, empty table bytes
};

TSetup& Setup() {
  static TSetup* setup = [] {
    auto* s = new TSetup;
    s->rt.messages = std::make_unique<TSilentMessages>();
    char folder[] = "/tmp/ferian-fuzz-XXXXXX";
    if (mkdtemp(folder) != nullptr) s->folder = std::string(folder) + "/";
    std::string error;
    ParseXmlMapping(
        "root D\ntable H.DBF\ntable G.DBF ITEM goods G32\ntable S.DBF ITEM\\ROW goods G32\n"
        "table T.DBF TRANSPORT\nfield H.DBF NAME PARTY\\NAME\n",
        s->mapping, error);
    const std::vector<std::pair<std::string, std::string>> descriptions = {
        {"H.DBF", "field G071 C 8\nfield G072 D\nfield NAME C 5\nfield SUM N 10 2\nfield OK L\n"},
        {"G.DBF", "field G071 C 8\nfield G32 N 3\nfield CODE C 10\nfield PRICE N 15 4\n"},
        {"S.DBF", "field G071 C 8\nfield G32 N 3\nfield SN C 20\nfield DATE D\n"},
        {"T.DBF", "field G071 C 8\nfield NTRANS C 40\n"}};
    for (const auto& [name, description] : descriptions) {
      std::string bytes;
      if (BuildDbfFromText(description, bytes, error)) s->tables.emplace_back(name, bytes);
    }
    return s;
  }();
  return *setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TSetup& s = Setup();
  if (s.folder.empty()) return 0;
  for (const auto& [name, bytes] : s.tables) WriteFileAtomic(s.folder + name, bytes);
  TDocument doc(s.rt, "");
  if (!doc.LoadFromXml(std::string(reinterpret_cast<const char*>(data), size), "fuzz.xml", false, false)) return 0;
  std::string error;
  FillTablesFromXml(s.rt, doc, s.mapping, s.folder, "G071", error);
  return 0;
}
