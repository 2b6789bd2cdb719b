// Every sample document of the kit (samples/docs/samples.list), checked two
// ways:
//   - in this process, with the clock fixed at the kit's day, by the checkers
//     the program registers; its protocol in every form must equal
//     tests/data/protocols/sample_<sample>.<txt|htm|rtf|~GT> (readable UTF-8
//     with LF). A check that depends on the day (the declaration's date
//     against today) thus gives the same protocol on every day. The maker's
//     XML electronic documents (a file of their folder) are checked by the
//     program only: their batch-run tests compare each protocol form.
//   - by the built program in batch mode with the kind's switch: it must end
//     with exit code 0 and find what the check in this process found (the
//     catalogue codes of its machine-readable protocol; 335 and 100, the
//     dates against the real today, are left out: a value declaration checked
//     alone is dated today); its text protocol, whose run compares the
//     tables with the kit's structure tables first, holds no complaint about
//     the kit's structures.
// FERIAN_WRITE_PROTOCOLS=1 writes the expected files from the check in this
// process instead of comparing them: look at every change before taking it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checks/goods/register.h"
#include "checks/other/register.h"
#include "checks/transit_value/register.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/run/protocol_writers.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/errcatalog.h"
#include "tests/support/exchange_sort_oracle.h"
#include "tests/support/kit_table.h"
#include "tests/support/sample_kit.h"
#include "tests/support/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

const std::string kProtocols = std::string(FERIAN_TEST_DATA) + "/protocols/";

// The readable form of an expected file: UTF-8 with LF.
std::string Readable(const std::string& bytes) {
  std::string text;
  for (char c : Win1251ToUtf8(bytes))
    if (c != '\r') text += c;
  return text;
}

// The catalogue codes of a machine-readable protocol, sorted, without the
// codes that compare a date with the real today (335, 100).
std::vector<std::string> FindingCodes(const std::string& bytes) {
  const std::string marker = "Код ошибки: "_w;
  std::vector<std::string> codes;
  for (const std::string& line : SplitText(bytes, "\n")) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const std::string code = Trim(line.substr(at + marker.size()));
    if (code != "335" && code != "100") codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The checkers as the program registers them.
void RegisterCheckers(TRuntime& rt) {
  RegisterGoodsDeclarationChecks(rt);
  RegisterTransitValueChecks(rt);
  RegisterOtherChecks(rt);
  RegisterUserCriteriaWalk(rt);
}

// A sample of tables checked in this process, with the catalogue as the
// program reads it from its folder and the checkers it registers.
// folder: the documents folder (empty: the kit's own).
void CheckSampleInProcess(TRuntime& rt, TempDir& user, std::unique_ptr<TCheckDoc>& doc,
                          const ferian::testing::TKitSample& sample, const std::string& folder = {}) {
  ferian::testing::OpenSampleDocument(rt, user, doc, sample, ferian::testing::TFormatVersions::FromKit, folder);
  ASSERT_NE(doc, nullptr);
  rt.ParvekDir = std::string(FERIAN_BINARY_DIR) + "/app/Parvek/";
  ReadErrorTexts(rt);
  ReadErrorLevels(rt);
  RegisterCheckers(rt);
  ASSERT_TRUE(RunDocumentCheck(rt, *doc));
}

}  // namespace

TEST(KitSamples, EverySampleGivesItsProtocolsAndTheProgramAgrees) {
  const std::vector<ferian::testing::TKitSample> samples = ferian::testing::KitSamples();
  ASSERT_FALSE(samples.empty());
  const bool write = std::getenv("FERIAN_WRITE_PROTOCOLS") != nullptr;
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.Name + " " + sample.Kind);
    std::string machine;
    if (sample.File.empty()) {
      TempDir user;
      TRuntime rt;
      std::unique_ptr<TCheckDoc> doc;
      ASSERT_NO_FATAL_FAILURE(CheckSampleInProcess(rt, user, doc, sample));

      const TProtocolDoc root = ProtocolTree(*doc);
      TProtocolOptions options = ProtocolOptionsFor(rt);
      options.MachineSettleMs = 0;
      struct Form {
        const char* ext;
        bool (*save)(TRuntime&, const TProtocolDoc&, const std::string&, const TProtocolOptions&);
      } forms[] = {{"txt", SaveTextProtocol}, {"htm", SaveHtmlProtocol}, {"rtf", SaveRtfProtocol},
                   {"~GT", SaveMachineProtocol}};
      for (const Form& form : forms) {
        SCOPED_TRACE(form.ext);
        const std::string file = user.File(std::string("protocol.") + form.ext);
        ASSERT_TRUE(form.save(rt, root, file, options));
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(file, bytes));
        if (std::string(form.ext) == "~GT") machine = bytes;
        const std::string expectedPath = kProtocols + "sample_" + sample.Name + "." + form.ext;
        if (write) {
          ASSERT_TRUE(WriteFileAtomic(expectedPath, Readable(bytes)));
          continue;
        }
        // A message names values of the document, never a marker of a box
        // that is no field.
        EXPECT_EQ(bytes.find("NOT_FOUND"), std::string::npos);
        std::string expected;
        ASSERT_TRUE(ReadWholeFile(expectedPath, expected)) << expectedPath;
        EXPECT_EQ(Readable(bytes), expected);
      }
    } else {
      std::string expected;
      ASSERT_TRUE(ReadWholeFile(kProtocols + "sample_" + sample.Name + ".~GT", expected));
      machine = Utf8ToWin1251(expected);
    }

    ferian::testing::TSampleRun run(ferian::testing::TZorvelKit::Shared, sample.Name);
    const std::string document = run.docs + sample.File;
    const auto check = [&](const std::string& protocol, std::vector<std::string> switches) {
      std::vector<std::string> args = {document, run.dir.File(protocol), "/ZORV" + run.zorvel, "/" + sample.Kind};
      args.insert(args.end(), switches.begin(), switches.end());
      EXPECT_EQ(run.Run(args, 120), 0) << protocol;
      return run.Read(run.dir.File(protocol));
    };
    // The text run first: a machine-readable run deletes the document's tables.
    const std::string text = check("protocol.txt", {"/TXT"});
    EXPECT_NE(text.find("---"), std::string::npos);
    EXPECT_EQ(text.find("Проверка структуры"_w), std::string::npos) << Readable(text);
    EXPECT_EQ(text.find("NOT_FOUND"), std::string::npos) << Readable(text);
    const std::string programMachine = check("protocol.~GT", {});
    EXPECT_EQ(programMachine.find("NOT_FOUND"), std::string::npos);
    EXPECT_EQ(FindingCodes(programMachine), FindingCodes(machine));
    EXPECT_FALSE(FindingCodes(machine).empty());
  }
}

// The kit's value declaration checked alone with its terms of delivery given
// in two rows: code 557 on box 3, which is no field of its tables; its
// message, as every other, names no marker of a missing field.
TEST(KitSamples, ValueDeclarationWithTwoTermsRows) {
  TempDir user;
  TempDir docs;
  std::filesystem::copy(ferian::testing::SampleKitDir() + "docs/dts1/", docs.Path(),
                        std::filesystem::copy_options::recursive);
  ferian::testing::TKitTable info =
      ferian::testing::TKitTable::FromFile(std::string(FERIAN_SOURCE_DIR) + "/samples/docs/dts1/SBRDINFO.DBF.txt");
  ASSERT_EQ(info.Value(0, "NPOZ"), "3");
  info.Rows().push_back(info.Rows()[0]);
  info.Value(info.Rows().size() - 1, "TERMS") = "FCA";
  ASSERT_TRUE(info.WriteDbf(docs.File("SBRDINFO.DBF")));

  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  CheckSampleInProcess(rt, user, doc, {"dts1", "DS1"}, docs.Path());
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> terms;
  for (const auto& e : doc->Errors.DocErrors()) {
    EXPECT_EQ(e->Message.find("NOT_FOUND"), std::string::npos) << Win1251ToUtf8(e->Message);
    if (e->Code == 557) terms.push_back(e->BoxLabel + ": " + e->Message);
  }
  EXPECT_EQ(terms, std::vector<std::string>{std::string("3: ") + "Место поставки (3) при различных условиях поставки указывается иначе"_w});
}

// The findings of every sample document (and of its linked documents) in the
// protocol's order, against the exchange procedure as first written, for
// every combination of the sorting options.
TEST(KitSamples, FindingsSortAsTheFirstExchangeProcedure) {
  const std::vector<ferian::testing::TKitSample> samples = ferian::testing::KitSamples();
  ASSERT_FALSE(samples.empty());
  std::size_t compared = 0;
  for (const auto& sample : samples) {
    // The maker's electronic documents are checked by the program only.
    if (!sample.File.empty()) continue;
    SCOPED_TRACE(sample.Name + " " + sample.Kind);
    TempDir user;
    TRuntime rt;
    std::unique_ptr<TCheckDoc> doc;
    ASSERT_NO_FATAL_FAILURE(CheckSampleInProcess(rt, user, doc, sample));
    std::vector<const TErrorsList*> lists{&doc->Errors};
    for (const auto& linked : doc->Linked) lists.push_back(&linked->Errors);
    for (const TErrorsList* list : lists) {
      for (bool byLevel : {true, false}) {
        for (int sortId : {0, 1}) {
          const TSortOptions options{byLevel, sortId};
          std::vector<const TDocError*> expected;
          for (const auto& e : list->DocErrors()) expected.push_back(e.get());
          ferian::testing::ExchangeSortOracle(expected, options);
          std::vector<const TDocError*> sorted;
          list->CopySortedDocErrors(sorted, options);
          EXPECT_EQ(sorted, expected) << byLevel << " " << sortId;
          compared += sorted.size();
        }
      }
    }
  }
  EXPECT_GT(compared, 0u);
}
