// Box-44 entries that link electronic documents: 10,000 entries linking
// 1,000 GUID-named documents of the documents folder.
//   BM_CheckLinkedEd2Docs   CheckLinkedEd2Doc on every entry in a fresh run:
//                           each document is opened and compared once, every
//                           later link reuses the run's stored line;
//   BM_PlainWalkPreloaded   the same walk over the entries with the documents
//                           loaded beforehand, reading the entry's number and
//                           the document's: the first must stay within three
//                           times the second.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/benchkit.h"
#include "checks/other/ed2check.h"
#include "checks/other/ed2lookup.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

// Must stay a multiple of kDocuments for every document to get equally many links, here ten.
constexpr int kEntries = 10000;
constexpr int kDocuments = 1000;

// Dropping the leading 1 of the sum keeps the zeros in front of n. The same text serves as file
// name, GUID column value and map key, so all three change together.
std::string GuidOf(int n) {
  std::string digits = IntToStr(100000000000LL + n).substr(1);
  return "{6F9619FF-8B86-D011-B42D-" + digits + "}.xml";
}

// The documents, the kind file and the entries' table, written once.
const std::string& Folder() {
  // Written on the first call only; TEntries makes that call in its constructor, before any timing
  // starts.
  static const std::string folder = [] {
    const std::string dir = bench::WorkFolder() + "ed2links/";
    ForceDirectories(dir);
    // The key is Series and Number joined and the date is IssueDate, the elements the passports
    // below carry, so element names and this kind file must agree.
    WriteFileAtomic(dir + "kinds.dcf",
                   "[PASSPORT.HEADER]\r\nDocFileExt=PSP\r\nDocFileLabel=VRNPSP01\r\nKeyField=Series+Number\r\n"
                   "DateField=IssueDate\r\n");
    for (int n = 0; n < kDocuments; ++n)
      WriteFileAtomic(dir + GuidOf(n), "<Passport><Series>45 01</Series><Number>" + IntToStr(100000 + n) +
                                          "</Number><IssueDate>2020-01-15</IssueDate></Passport>");
    std::string description = "field G441 C 5\nfield G442 C 20\nfield G443 D\nfield GUID C 60\n";
    // Entry e links document e % 1000: entry 1234 links document 234 and carries the number 4501
    // 100234. Links to one document lie 1,000 rows apart, so remembering only the previous
    // document would not save an opening.
    for (int e = 0; e < kEntries; ++e)
      description += "row 01011 | 4501 " + IntToStr(100000 + e % kDocuments) + " | 15.01.2020 | " +
                     GuidOf(e % kDocuments) + "\n";
    std::string bytes, error;
    BuildDbfFromText(description, bytes, error);
    WriteFileAtomic(dir + "DBRTECHD.DBF", bytes);
    return dir;
  }();
  return folder;
}

// CheckState is given the address of doc and a pointer to its table, so the object must not be
// moved or copied. doc comes after rt so that it is destroyed before the runtime its tables were
// made with.
struct TEntries {
  TEntries() {
    rt.DocBaseDir = Folder();
    rt.DocKinds.ReadDcfFile(Folder() + "kinds.dcf");
    doc.Tables = MakeOwned<TDBFBase>(rt);
    doc.Tables->OpenTables(false, {Folder() + "DBRTECHD.DBF"}, "G32");
    doc.KindCode = "GTD";
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = doc.Tables->MainTable();
  }
  // Dereferences without a test, so it may be called only once the constructor has opened the
  // table.
  TDBFFile& Table() { return *doc.Tables->MainTable(); }
  TRuntime rt;
  TCheckDoc doc;
};

void BM_CheckLinkedEd2Docs(benchmark::State& state) {
  TEntries entries;
  TDBFFile& table = entries.Table();
  std::string number, date, name;
  for (auto _ : state) {
    // Both stores live in the runtime and outlast an iteration, so both are emptied to make each
    // iteration a fresh run. Left filled, the first would still hold 1,000 lines and pass the size
    // check below while later iterations measured reuse alone.
    entries.rt.Ed2DocsSeen.clear();
    entries.rt.State<TEd2LookupState>().CachedEd2Doc.reset();
    int outcomes = 0;
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
      table.GoToRecord(recNo);
      // The code 01011 is the G441 value of every row, so it is passed as a constant instead of
      // being read.
      outcomes += CheckLinkedEd2Doc(entries.rt, table.GetFieldText("GUID"), "01011", "G442", "G443", number, date,
                                    name);
    }
    benchmark::DoNotOptimize(outcomes);
    // 10,000 entries must leave exactly 1,000 stored lines, one for each document; any other size
    // stops the benchmark with an error.
    if (entries.rt.Ed2DocsSeen.size() != static_cast<std::size_t>(kDocuments)) state.SkipWithError("not once each");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_CheckLinkedEd2Docs)->Unit(benchmark::kMillisecond);

void BM_PlainWalkPreloaded(benchmark::State& state) {
  TEntries entries;
  TDBFFile& table = entries.Table();
  std::map<std::string, std::unique_ptr<TDocument>> documents;
  // Opened before the timed loop and all kept in memory, so the loop measures only the walk, the
  // field reads and the comparison.
  for (int n = 0; n < kDocuments; ++n) documents[GuidOf(n)] = OpenEdDocumentByReference(entries.rt, GuidOf(n));
  for (auto _ : state) {
    int agreeing = 0;
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
      table.GoToRecord(recNo);
      // Relies on every GUID in the table having been loaded above under the same text; Trim
      // removes blanks around the field value that would make the key differ.
      TDocument& linked = *documents[Trim(table.GetFieldText("GUID"))];
      const std::string own = linked.GetValueByPath("Series", false) + linked.GetValueByPath("Number", false);
      // The two sides are spaced differently, so only letters and digits are compared: for
      // document 7, "45 01" joined with "100007" and the entry's "4501 100007" both become
      // 4501100007.
      agreeing += KeepAlnumChars(own) == KeepAlnumChars(table.GetFieldText("G442", true));
    }
    benchmark::DoNotOptimize(agreeing);
  }
  // Counted in entries, as in the benchmark above, so the two rates can be compared directly.
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PlainWalkPreloaded)->Unit(benchmark::kMillisecond);

}  // namespace
