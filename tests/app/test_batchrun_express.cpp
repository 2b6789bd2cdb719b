// The built program in batch mode on the kit's express cargo declaration
// (docs/ecd1): a register of two waybills whose faults are the first
// waybill's gross weight, which its three goods items do not add up to, and
// the second waybill without goods items. Every protocol form must equal
// tests/data/protocols/sample_ecd1.<txt|htm|rtf|~GT> (readable UTF-8 with
// LF); FERIAN_WRITE_PROTOCOLS=1 writes them instead: look at every change
// before taking it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/sample_run.h"
#include "tests/support/test_paths.h"

using namespace ferian;
namespace fs = std::filesystem;

namespace {

const std::string kProtocols = std::string(FERIAN_TEST_DATA) + "/protocols/";

// The program with a copy of the kit's register.
struct ExpressRun : ferian::testing::TSampleRun {
  std::string document;
  ExpressRun() {
    fs::copy(std::string(FERIAN_BINARY_DIR) + "/samples/docs/ecd1", dir.File("docs/ecd1"),
             fs::copy_options::recursive);
    document = dir.File("docs/ecd1/register.xml");
  }
};

// The readable form of a protocol: UTF-8 with LF.
std::string Readable(const std::string& bytes) {
  std::string text;
  for (char c : Win1251ToUtf8(bytes))
    if (c != '\r') text += c;
  return text;
}

}  // namespace

TEST(ExpressBatchRun, TheKitsRegisterGivesItsTwoFaultsInEveryProtocolForm) {
  const bool write = std::getenv("FERIAN_WRITE_PROTOCOLS") != nullptr;
  const struct {
    const char* protocol;
    const char* formSwitch;
  } forms[] = {{"protocol.txt", "/TXT"}, {"protocol.htm", "/HTM"}, {"protocol.rtf", "/RTF"}, {"protocol.~GT", ""}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.protocol);
    ExpressRun run;
    std::vector<std::string> args = {run.document, run.dir.File(form.protocol), "/ZORV" + run.zorvel,
                                     "/EXPRESSCARGODECLARATION", "/Log"};
    if (*form.formSwitch) args.push_back(form.formSwitch);
    ASSERT_EQ(run.Run(args, 120), 0);
    const std::string name = form.protocol;
    const std::string expectedPath = kProtocols + "sample_ecd1" + name.substr(name.find('.'));
    const std::string protocol = Readable(run.Read(run.dir.File(form.protocol)));
    if (write) {
      ASSERT_TRUE(WriteFileAtomic(expectedPath, protocol));
      continue;
    }
    std::string expected;
    ASSERT_TRUE(ReadWholeFile(expectedPath, expected)) << expectedPath;
    EXPECT_EQ(protocol, expected);
  }
}
