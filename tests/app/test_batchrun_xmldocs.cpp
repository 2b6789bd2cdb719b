// The built program in batch mode on the maker's XML electronic documents of
// the kit: the application for release before the declaration (docs/arg1)
// and statistical forms, each named with its kind switch.
#include <gtest/gtest.h>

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

// The program with a copy of the kit's application.
struct XmlDocRun : ferian::testing::TSampleRun {
  // Path of the copy inside this run's own folder, set by the constructor; a check works on that
  // copy and leaves the built samples alone.
  std::string application;
  XmlDocRun() {
    fs::copy(std::string(FERIAN_BINARY_DIR) + "/samples/docs/arg1", dir.File("docs/arg1"),
             fs::copy_options::recursive);
    application = dir.File("docs/arg1/application.xml");
  }
  // Checks the document into protocol.txt; the exit status.
  int CheckDocument(const std::string& document, const std::string& kind) {
    // The kind comes without its slash, so "STATICFORM" is passed as "/STATICFORM". "/Log" is
    // there because the tests also read the run's log.
    return Run({document, dir.File("protocol.txt"), "/ZORV" + zorvel, "/" + kind, "/TXT", "/Log"}, 120);
  }
  std::string Protocol() const { return Read(dir.File("protocol.txt")); }
};

// The expected file: readable UTF-8 with LF, as the program writes it in UTF-8 with CR LF.
std::string Expected(const std::string& name) {
  std::string text;
  // A failed read is recorded but doesn't stop the test, so the caller still makes its comparison.
  EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/protocols/" + name, text)) << name;
  std::string crlf;
  // Puts a CR before each LF: "a\nb" becomes "a\r\nb". The stored file must hold bare LFs, since a
  // CR already there would be doubled.
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one byte after the last hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

TEST(XmlDocumentBatchRun, ApplicationForReleaseGivesItsTwoFaultsInEveryProtocolForm) {
  const struct {
    const char* protocol;
    const char* formSwitch;
  } forms[] = {{"protocol.txt", "/TXT"}, {"protocol.htm", "/HTM"}, {"protocol.rtf", "/RTF"}, {"protocol.~GT", ""}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.protocol);
    // A new run for each form keeps the protocol and log of one form out of the next one's checks.
    XmlDocRun run;
    std::vector<std::string> args = {run.application, run.dir.File(form.protocol), "/ZORV" + run.zorvel,
                                     "/APPRELEASEGOODSBEFOREDT", "/Log"};
    // The ".~GT" form has no switch of its own; the test keeps an empty argument off the command
    // line.
    if (*form.formSwitch) args.push_back(form.formSwitch);
    ASSERT_EQ(run.Run(args, 120), 0);
    const std::string name = form.protocol;
    // The protocol's extension picks the expected file: "protocol.htm" is compared with
    // "sample_arg1.htm", after conversion from Windows-1251 to UTF-8.
    EXPECT_EQ(Win1251ToUtf8(run.Read(run.dir.File(form.protocol))),
              Expected("sample_arg1" + name.substr(name.find('.'))));
    EXPECT_NE(run.Log().find("Проверка заполнениня док-та "_w), std::string::npos);
  }
}

TEST(XmlDocumentBatchRun, StaticFormWithoutGoodsGivesOnlyCode17) {
  XmlDocRun run;
  const std::string form = run.dir.Write(
      "docs/form.xml", ("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                     "<VORNSTATICFORM USER=\"Иванов\" VERSION=\"5.22.0\"><NUMBER>СФ-1</NUMBER>"_w
                                     "<Documents><DocName>ИНВОЙС</DocName></Documents></VORNSTATICFORM>\r\n"_w));
  ASSERT_EQ(run.CheckDocument(form, "STATICFORM"), 0);
  const std::string protocol = run.Protocol();
  // The count rules out further findings; the two searches below then identify the single one by
  // its code and field.
  EXPECT_EQ(CountOf(protocol, "Код ошибки:"_w), 1u) << Win1251ToUtf8(protocol);
  EXPECT_NE(protocol.find("Код ошибки: 17"_w), std::string::npos) << Win1251ToUtf8(protocol);
  EXPECT_NE(protocol.find("Поле: NUMBER"_w), std::string::npos) << Win1251ToUtf8(protocol);
}

TEST(XmlDocumentBatchRun, ADocumentOfAnotherKindIsRefusedWithTheLoadersMessage) {
  XmlDocRun run;
  EXPECT_EQ(run.CheckDocument(run.application, "STATICFORM"), 2);
  // The run's folder starts without a protocol, so one found here would have been written by the
  // refused check.
  EXPECT_FALSE(FileExists(run.dir.File("protocol.txt")));
  EXPECT_NE(run.Log().find("Ошибка чтения документа STATICFORM(xml) "_w), std::string::npos);
}
