// Feeds arbitrary bytes as a description file and a form file (split at the
// first NUL byte) to the reader of the electronic view's document structure,
// and as a palette file to the palette reader, then lays the structure out
// over a small declaration and walks the fields: every input must end in a
// structure (viewable or not) and a layout, never a crash, a sanitizer report
// or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/run/docview.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "core/zorvel/docslist.h"

using namespace ferian;

namespace {

class TSilentMessages : public IMessageUi {
 public:
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult defaultAnswer) override { return defaultAnswer; }
};

// The declaration laid out: one header, two goods items, two box-44 rows.
// The tables are built once, read into memory and their files removed.
TDBFBase& Declaration(TRuntime& rt) {
  static TDBFBase* tables = [&rt] {
    auto* base = new TDBFBase(rt);
    const char* const descriptions[][2] = {
        {"DBR.DBF", "field G071 C 8\nfield G072 D\nfield G073 C 7\nrow 10130010 | 20.01.2026 | 0000123\n"},
        {"DBRTOVAR.DBF",
         "field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G32 N 3\nfield G33 C 10\n"
         "row 10130010 | 20.01.2026 | 0000123 | 1 | 8471300000\n"
         "row 10130010 | 20.01.2026 | 0000123 | 2 | 8517130000\n"},
        {"DBRG44.DBF",
         "field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G32 N 3\nfield G441 C 5\n"
         "row 10130010 | 20.01.2026 | 0000123 | 1 | 03011\n"
         "row 10130010 | 20.01.2026 | 0000123 | 2 | 04021\n"},
    };
    char folder[] = "/tmp/ferian-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) return base;
    std::vector<std::string> files;
    for (const auto& [name, description] : descriptions) {
      std::string bytes;
      std::string error;
      files.push_back(std::string(folder) + "/" + name);
      if (!BuildDbfFromText(description, bytes, error) || !WriteFileAtomic(files.back(), bytes)) std::abort();
    }
    if (!base->OpenTables(false, files, "")) std::abort();
    for (const std::string& file : files) std::remove(file.c_str());
    std::remove(folder);
    return base;
  }();
  return *tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRuntime rt;
  static const bool ready = [] {
    rt.messages = std::make_unique<TSilentMessages>();
    TDocInfo gtd;
    gtd.Code = "GTD";
    gtd.Files = {"DBR.DBF", "DBRTOVAR.DBF", "DBRG44.DBF"};
    gtd.ArmShowId = "GTD";
    gtd.ArmShowF = "GTD";
    rt.DocsList.Kinds = {gtd};
    return true;
  }();
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view dcf = bytes.substr(0, nul);
  const std::string_view form = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
  const std::vector<std::string> formLines = SplitFileLines(form);
  TDocStruct ds;
  ds.LoadDocStruct(rt, SplitFileLines(dcf), "GTD", 150, 75, &formLines);
  // The layout over the declaration, then a walk over every field.
  (void)LayoutDocStruct(ds, Declaration(rt), 150);
  if (!ds.Places.empty()) {
    TFieldRef f = SelectNextField(ds, ds.Places.front().get(), nullptr);
    for (int i = 0; i < 10000 && f.Valid(); ++i) {
      const TFieldRef next = SelectNextField(ds, f.Place, f.Field);
      if (next.Field == f.Field) break;
      f = next;
    }
    (void)VisiblePlaces(ds, 0, 1000, 150);
    (void)VisiblePlaces(ds, PageHeight(ds, 150), 1000, 150);
    (void)FieldAtPoint(ds, 20, ds.Places.back()->Top + 20, 150);
    (void)FollowLink(ds, "MAIN|1|G44");
  }
  (void)ReadPalette(SplitFileLines(bytes), 96);
  return 0;
}
