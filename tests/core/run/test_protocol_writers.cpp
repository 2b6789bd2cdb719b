/*
 * Runs the text, HTML, RTF and machine-readable protocol writers on a small in-memory tree of
 * documents and checks what lands on disk. A test fills the two error lists of a Tree, calls a
 * writer with the options from Quick, then reads the file back through ReadFile, often split by
 * Lines, and compares lines or searches for a fragment. The expected strings are thus the file
 * format itself, blank lines and doubled blanks included. Further tests cover saves that are
 * stopped, fail, or meet something other than a plain file at the target path.
 */
#include "core/run/protocol_writers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// The result of ReadWholeFile is dropped here, so a test that has to tell a failed read from an
// empty file must check the save or the read itself.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

// Splits at CR LF alone, so a lone LF stays inside its line and makes a comparison fail. A closing
// CR LF adds no empty last line: "a\r\n\r\nb\r\n" gives "a", "", "b", and start is then 8, the
// size, which ends the loop.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find("\r\n", start);
    // A tail without a line end still counts as a line; start then becomes size + 2 and the loop
    // stops.
    if (end == std::string::npos) end = bytes.size();
    out.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// One main document with one linked document, both with records and without findings. The
// documents point at the two lists beside them, so a copied Tree would go on pointing at the lists
// of its source; the tests build it in place.
struct Tree {
  TErrorsList mainErrors, linkedErrors;
  TProtocolDoc root;
  Tree() {
    mainErrors.DocKind = "GTD";
    linkedErrors.DocKind = "DS1";
    root.KindCode = "GTD";
    root.ShortName = "ДТ"_w;
    root.NumberText = "10130010/010124/0000001";
    root.HasRecords = true;
    root.Errors = &mainErrors;
    TProtocolDoc linked;
    linked.KindCode = "DS1";
    linked.ShortName = "ДТС-1"_w;
    linked.NumberText = "1";
    linked.HasRecords = true;
    linked.Errors = &linkedErrors;
    // Moving the document keeps its Errors pointer good, because it refers to the member
    // linkedErrors and not to anything inside the local. From here on the document is reached as
    // root.Linked[0].
    root.Linked.push_back(std::move(linked));
  }
  // Derives the field path from the box and the code from the level, so one argument shows up in
  // two places of the output: box "33" with level 2 gives path G33 and code 102. The record is 1
  // and the stored value "val".
  void AddFinding(TErrorsList& list, int goods, const std::string& box, int level,
                  const std::string& message, const std::string& required = "",
                  TOrderPtr order = nullptr, const std::string& ed2 = "") {
    list.AddDocError("DBR.DBF", "G" + box, goods, box, 1, 100 + level, message,
                     static_cast<std::uint8_t>(level), "val", required, "", std::move(order), ed2);
  }
};

// Sets the one option to zero and leaves the others at their defaults. A new object comes back
// from each call, so a test may change its own, as the Dos866 test does.
TProtocolOptions Quick() {
  TProtocolOptions o;
  o.MachineSettleMs = 0;
  return o;
}

}  // namespace

// Checks which input wins when several speak: the flag beats the switches, and a form switch beats
// the number.
TEST(ProtocolFileForm, PickedBySwitchesThenSetting) {
  struct Case {
    bool gt;
    const char* params;
    int extid;
    TProtocolFileForm form;
  };
  // The first row has the flag, /RTF and number 1 together, and the flag decides. With both /HTM
  // and /RTF the result is Rtf. "/ONE" chooses no form, so its number 2 decides and gives Html.
  // Without a switch, 1 is Text, 2 is Html, and the numbers outside them tried here, 0 and 7, fall
  // back to Rtf.
  const Case cases[] = {
      {true, "/RTF", 1, TProtocolFileForm::Machine},  {false, "/HTM /RTF", 1, TProtocolFileForm::Rtf},
      {false, "/D /HTM", 1, TProtocolFileForm::Html}, {false, "/TXT", 3, TProtocolFileForm::Text},
      {false, "", 1, TProtocolFileForm::Text},        {false, "/ONE", 2, TProtocolFileForm::Html},
      {false, "", 0, TProtocolFileForm::Rtf},         {false, "", 7, TProtocolFileForm::Rtf},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PickProtocolForm(c.gt, c.params, c.extid), c.form) << c.params << " " << c.extid;
}

// Compares the whole file, so an extra, missing or reordered line fails. The structure section
// comes first, followed by one section per document, and the linked document without findings gets
// a line that says so.
TEST(TextProtocol, LinesOfStructureAndFindings) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // The path is given with its folder, but the protocol prints the bare file name DBR.DBF.
  t.mainErrors.AddHdrError("/docs/DBR.DBF", "G33", "Лишнее поле. Не найдено в эталоне"_w);
  auto order = std::make_unique<TOrder>(TOrder{"R1", "", "Приказ 1"_w});
  // One finding covers several rules of the text form. CR and LF of the message become one blank
  // each, which leaves two blanks in the line; the required value "\x01" is printed as a word in
  // angle brackets; level 1 gives code 101.
  t.AddFinding(t.mainErrors, 0, "33", 1, "Текст\r\nв две строки"_w, "\x01", std::move(order));
  const std::string path = dir.File("p.txt");
  ASSERT_TRUE(SaveTextProtocol(rt, t.root, path, Quick()));
  // Two empty lines follow the rule of dashes after the structure section, but one follows it
  // after a document. The last "" is a real empty line of the file, since Lines adds none for the
  // closing line end.
  const std::vector<std::string> expected = {
      "---  Проверка структуры  ---"_w,
      "",
      "Файл: DBR.DBF"_w,
      "Поле: G33"_w,
      "Лишнее поле. Не найдено в эталоне"_w,
      std::string(32, '-'),
      "",
      "",
      "--- Проверка документа ДТ 10130010/010124/0000001 ---"_w,
      "",
      "Товар № 0"_w,
      "Графа: 33"_w,
      "Текст  в две строки"_w,
      "Уровень: Ошибка"_w,
      "Код ошибки: 101"_w,
      "Приказ: Приказ 1"_w,
      "Значение поля: val"_w,
      "Необходимое значение: <Очистить>"_w,
      "DBF файл: DBR.DBF"_w,
      "Поле: G33"_w,
      "Номер записи: 1"_w,
      std::string(32, '-'),
      "",
      "--- Проверка документа ДТС-1 1 ---"_w,
      "",
      "В документе ошибок не обнаружено"_w,
      std::string(32, '-'),
      "",
  };
  EXPECT_EQ(Lines(ReadFile(path)), expected);
}

TEST(TextProtocol, Dos866OnlyWithTheSwitch) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  auto o = Quick();
  o.Dos866 = true;
  ASSERT_TRUE(SaveTextProtocol(rt, t.root, dir.File("p.txt"), o));
  const auto lines = Lines(ReadFile(dir.File("p.txt")));
  EXPECT_EQ(lines[0], AnsiToOemText("--- Проверка документа ДТ 10130010/010124/0000001 ---"_w));
}

TEST(TextProtocol, DocumentWithoutRecordsOrFindingsHasNoSection) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // With its list of findings empty as well, the linked document now has nothing to report and
  // loses its whole section, not just the line about no errors.
  t.root.Linked[0].HasRecords = false;
  ASSERT_TRUE(SaveTextProtocol(rt, t.root, dir.File("p.txt"), Quick()));
  EXPECT_EQ(ReadFile(dir.File("p.txt")).find("ДТС-1"_w), std::string::npos);
}

// Uses two findings that differ in what they lack, to show which lines of the machine-readable
// form are left out and which stay with an empty value.
TEST(MachineProtocol, LinesHeadingsAndClearMarker) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // Stored without braces, the GUID gets one pair in the heading. The linked document has none, so
  // its heading ends right after the number.
  t.root.Guid = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
  auto order = std::make_unique<TOrder>(TOrder{"R1", "", "Приказ 1"_w});
  // This GUID is stored with braces and comes out with two pairs. The marker "\x01" leaves the
  // required value empty here, where the text form prints a word.
  t.AddFinding(t.mainErrors, 0, "33", 2, "Текст"_w, "\x01", std::move(order),
               "{6F9619FF-8B86-D011-B42D-00CF4FC964FA}");
  // Level 9 has no name, so the line for the level is dropped. So is the GUID line, because
  // "not-a-guid" does not have the form of one. The missing order keeps its line with nothing
  // after the colon.
  t.AddFinding(t.mainErrors, 0, "44", 9, "Без уровня"_w, "", nullptr, "not-a-guid");
  const std::string path = dir.File("p.~GT");
  ASSERT_TRUE(SaveMachineProtocol(rt, t.root, path, Quick()));
  // Headings carry the kind codes GTD and DS1, not the short names of the text form, and findings
  // are parted by an empty line instead of dashes. The order is printed as title, bar, code.
  const std::vector<std::string> expected = {
      "--- GTD 10130010/010124/0000001 GUID:{6F9619FF-8B86-D011-B42D-00CF4FC964FF} ---",
      "",
      "Товар № 0"_w,
      "Графа: 33"_w,
      "Код ошибки: 102"_w,
      "Текст ошибки: Текст"_w,
      "Уровень: Предупреждение"_w,
      "Приказ: Приказ 1|R1"_w,
      "Значение поля: val"_w,
      "Необходимое значение:"_w,
      "DBF файл: DBR.DBF"_w,
      "Поле: G33"_w,
      "Номер записи: 1"_w,
      "ЭД2 GUID: {{6F9619FF-8B86-D011-B42D-00CF4FC964FA}}"_w,
      "",
      "Товар № 0"_w,
      "Графа: 44"_w,
      "Код ошибки: 109"_w,
      "Текст ошибки: Без уровня"_w,
      "Приказ:"_w,
      "Значение поля: val"_w,
      "Необходимое значение:"_w,
      "DBF файл: DBR.DBF"_w,
      "Поле: G44"_w,
      "Номер записи: 1"_w,
      "",
      "--- DS1 1 ---",
      "",
      "В документе ошибок не обнаружено"_w,
  };
  EXPECT_EQ(Lines(ReadFile(path)), expected);
}

// A save cut short that stays is the first finding of the document read
// from its folder, once however many documents of the folder follow; a
// document without findings then has that one.
TEST(MachineProtocol, SaveCutShortIsTheFirstFindingOfItsDocument) {
  // The main document gets a finding of its own, but the comparison covers just the part of the
  // file from the linked document on.
  TempDir dir;
  TRuntime rt;
  Tree t;
  t.AddFinding(t.mainErrors, 1, "33", 1, "Текст"_w);
  t.root.Linked[0].SaveNotice = "Сохранение прервано.\r\nПроверьте таблицы."_w;
  // The copy carries the same SaveNotice and points at the same empty error list. Two documents
  // with one notice in a row stand for two documents of one folder.
  TProtocolDoc sameFolder = t.root.Linked[0];
  sameFolder.NumberText = "2";
  t.root.Linked.push_back(sameFolder);
  ASSERT_TRUE(SaveMachineProtocol(rt, t.root, dir.File("p.~GT"), Quick()));
  const std::vector<std::string> lines = Lines(ReadFile(dir.File("p.~GT")));
  // Takes the lines from the first DS1 heading to the end. Without that heading the range is
  // empty, and the comparison below fails instead of reading past the end.
  const std::vector<std::string> linked(std::find(lines.begin(), lines.end(), "--- DS1 1 ---"), lines.end());
  // The notice has no box, file, field or order, so those lines keep their label with nothing
  // after it, and goods and record are 0. Its CR LF comes out as a single blank, unlike one in the
  // message of a finding, which gives two.
  const std::vector<std::string> expected = {
      "--- DS1 1 ---",
      "",
      "Товар № 0"_w,
      "Графа:"_w,
      "Код ошибки: 65535"_w,
      "Текст ошибки: Сохранение прервано. Проверьте таблицы."_w,
      "Уровень: Ошибка"_w,
      "Приказ:"_w,
      "Значение поля:"_w,
      "Необходимое значение:"_w,
      "DBF файл:"_w,
      "Поле:"_w,
      "Номер записи: 0"_w,
      "",
      "--- DS1 2 ---",
      "",
      "В документе ошибок не обнаружено"_w,
  };
  EXPECT_EQ(linked, expected);
}

TEST(MachineProtocol, EmptyDtsHasNoHeadingAndModelsHaveSections) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // HasRecords alone decides here: the finding added to the linked list next does not bring the
  // DS1 heading back.
  t.root.Linked[0].HasRecords = false;
  t.AddFinding(t.linkedErrors, 1, "G1", 1, "x");
  TProtocolDoc model;
  model.KindCode = "STATICFORM";
  model.NumberText = "7";
  // A document without a kind but with a model still gets its own section, headed by its KindCode
  // and number.
  model.HasKind = false;
  model.HasModel = true;
  t.root.Linked.push_back(std::move(model));
  ASSERT_TRUE(SaveMachineProtocol(rt, t.root, dir.File("p.~GT"), Quick()));
  const std::string text = ReadFile(dir.File("p.~GT"));
  EXPECT_EQ(text.find("--- DS1"), std::string::npos);
  // The search string includes the empty lines before and after the heading, so the spacing
  // between sections is checked too.
  EXPECT_NE(text.find("\r\n\r\n--- STATICFORM 7 ---\r\n\r\n"), std::string::npos);
}

// Goes through SaveProtocolFile, which takes the form as an argument, with a path below a folder
// "sub" that the test itself does not make. The save has to return false and leave no file.
TEST(MachineProtocol, FailedFileIsReportedAndDeleted) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // A folder in the way: the file cannot be created.
  const std::string path = dir.File("sub/p.~GT");
  EXPECT_FALSE(SaveProtocolFile(rt, t.root, path, TProtocolFileForm::Machine, Quick()));
  EXPECT_FALSE(FileExists(path));
}

// Skipped where the device is absent or not writable. The four writers are called directly, so it
// is their own return value that is checked, not that of SaveProtocolFile.
TEST(ProtocolWriters, WriteErrorsAreReportedAsFailure) {
  // /dev/full accepts the open and fails every write.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP();
  TRuntime rt;
  Tree t;
  // Ten messages of 20000 characters give each protocol about 200000 bytes, more than stream
  // buffers usually hold.
  for (int i = 0; i < 10; ++i) t.AddFinding(t.mainErrors, i, "33", 1, std::string(20000, 'x'));
  EXPECT_FALSE(SaveHtmlProtocol(rt, t.root, "/dev/full", Quick()));
  EXPECT_FALSE(SaveRtfProtocol(rt, t.root, "/dev/full", Quick()));
  EXPECT_FALSE(SaveTextProtocol(rt, t.root, "/dev/full", Quick()));
  EXPECT_FALSE(SaveMachineProtocol(rt, t.root, "/dev/full", Quick()));
}

TEST(HtmlProtocol, EscapesTextsAndPrintsGoodsZeroAsStored) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // The message contains the five characters that HTML needs escaped. Goods 0 and the marker
  // "\x01" check two more cells of the same row, and level 5 a third.
  t.AddFinding(t.mainErrors, 0, "33", 5, "a<b & 'c' \"d\">", "\x01");
  // Values in a heading must be escaped as well, not just those in the cells of the table.
  t.root.NumberText = "<1>";
  const std::string path = dir.File("p.htm");
  ASSERT_TRUE(SaveHtmlProtocol(rt, t.root, path, Quick()));
  const auto lines = Lines(ReadFile(path));
  // An ASSERT, because the checks below index into the vector and must not run on a shorter file.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "<HTML><BODY>");
  EXPECT_EQ(lines[2], "<META CONTENT=\"text/html; charset=windows-1251\">");
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("<b>Проверка документа ДТ &lt;1&gt;</b>"_w), std::string::npos);
  // The message cell is searched together with the goods cell right after it, so that the "0"
  // found is the goods number and not some other zero.
  EXPECT_NE(text.find("<TD Width=400><span style='font-size:10pt'>a&lt;b &amp; &#39;c&#39; "
                      "&quot;d&quot;&gt;</TD>\r\n<TD Width=40><span style='font-size:10pt'>0</TD>"),
            std::string::npos);
  EXPECT_NE(text.find("'font-size:10pt'>Критическая Ошибка</TD>"_w), std::string::npos);
  // The word for the clear marker has angle brackets of its own, and these are escaped like other
  // text.
  EXPECT_NE(text.find("'font-size:10pt'>&lt;Очистить&gt;</TD>"_w), std::string::npos);
  // The line about no errors is one cell as wide as a whole row of findings: 400 + 40 + 120 + 40 +
  // 80 + 150 + 150 = 980.
  EXPECT_NE(text.find("<TD Width=980><span style='font-size:10pt'>В документе ошибок не обнаружено</TD>"_w),
            std::string::npos);
  EXPECT_EQ(lines.back(), "</BODY></HTML>");
}

TEST(RtfProtocol, LevelFiveRowHasSevenCellsAndTextsAreEscaped) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // The message is a\b{c} once the compiler has read the literal. Backslash and braces are control
  // characters in RTF, and a brace left bare would upset the groups of the whole document.
  t.AddFinding(t.mainErrors, 0, "33", 5, "a\\b{c}");
  const std::string path = dir.File("p.rtf");
  ASSERT_TRUE(SaveRtfProtocol(rt, t.root, path, Quick()));
  const std::string text = ReadFile(path);
  // A finding of the header (goods 0) says goods 0, as the text form does.
  const std::string row = "\\pard\\plain\\ql\\f0\\fs16\\intbl{a\\\\b\\{c\\}\\cell 0\\cell 33\\cell "
                          "G33\\cell " +
                          RtfEscape("Критическая Ошибка"_w) + "\\cell \\cell  \\cell }{\\row }";
  EXPECT_NE(text.find(row), std::string::npos);
  // The fixed words of the heading are expected as plain bytes, while the short name goes through
  // RtfEscape.
  EXPECT_NE(text.find("\\f1\\fs24\\b\\qcПроверка документа "_w + RtfEscape("ДТ"_w)),
            std::string::npos);
  EXPECT_NE(text.find("\\f1\\fs20В документе ошибок не обнаружено\\f0\\fs20\\par"_w),
            std::string::npos);
  // The closing string is 14 bytes long: 5 for \pard, 1 for the brace, 4 for \par, 2 for the
  // closing braces and 2 for CR LF. The last brace closes the document's own group.
  EXPECT_EQ(text.substr(text.size() - 14), "\\pard{\\par}}\r\n");
  // A byte above ASCII becomes \' and two hex digits in lower case.
  EXPECT_EQ(RtfEscape("\xC0"), "\\'c0");
}

TEST(RtfProtocol, ClearMarkerAndOtherLevelsInTheRow) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // The finding has no order either, so the last cell holds a blank, whereas a missing required
  // value in the test before leaves its cell quite empty.
  t.AddFinding(t.mainErrors, 3, "33", 9, "m", "\x01");
  const std::string path = dir.File("p.rtf");
  ASSERT_TRUE(SaveRtfProtocol(rt, t.root, path, Quick()));
  // A level outside 1 to 5 is a blank; the clear marker is printed as the word.
  const std::string row = "\\intbl{m\\cell 3\\cell 33\\cell G33\\cell  \\cell " +
                          RtfEscape("<Очистить>"_w) + "\\cell  \\cell }{\\row }";
  EXPECT_NE(ReadFile(path).find(row), std::string::npos) << ReadFile(path);
}

TEST(HtmlProtocol, EmptyCellsAndOtherLevelsAreNbsp) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // Calls AddDocError itself, since AddFinding would fill in a path and a value. Goods 2 is the
  // one cell with content; the other six are expected to hold the placeholder.
  t.mainErrors.AddDocError("DBR.DBF", "", 2, "", 1, 100, "", 9, "", "", "", nullptr, "");
  const std::string path = dir.File("p.htm");
  ASSERT_TRUE(SaveHtmlProtocol(rt, t.root, path, Quick()));
  // The placeholder has no semicolon, and the match is byte for byte, so adding one to the writer
  // breaks this test.
  const std::string cell = "<span style='font-size:10pt'>&nbsp</TD>\r\n";
  const std::string row = "<TR>\r\n<TD Width=400>" + cell + "<TD Width=40><span style='font-size:10pt'>2</TD>\r\n" +
                          "<TD Width=120>" + cell + "<TD Width=40>" + cell + "<TD Width=80>" + cell +
                          "<TD Width=150>" + cell + "<TD Width=150>" + cell + "</TR>";
  EXPECT_NE(ReadFile(path).find(row), std::string::npos) << ReadFile(path);
}

// "&nbsp" stands only in a finding's row; an empty field of a structure row,
// an empty kind of a schema row and a link without a title are empty cells.
TEST(HtmlProtocol, EmptyCellsOutsideTheFindingsStayEmpty) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  t.mainErrors.AddHdrError("/docs/DBR.DBF", "", "m1");
  // The kind is cleared before the schema error is added, to get a schema row whose first cell is
  // empty.
  t.linkedErrors.DocKind.clear();
  t.linkedErrors.AddXmlError("m2");
  // An order with a code but no title. Its cell stays empty, whereas a finding with no order at
  // all gets the placeholder, as the test before shows.
  auto untitled = std::make_unique<TOrder>(TOrder{"R1", "", ""});
  t.AddFinding(t.mainErrors, 1, "33", 1, "m3", "r", std::move(untitled));
  const std::string path = dir.File("p.htm");
  ASSERT_TRUE(SaveHtmlProtocol(rt, t.root, path, Quick()));
  const std::string text = ReadFile(path);
  const std::string empty = "<span style='font-size:10pt'></TD>\r\n";
  // The cells of a structure row are 90 + 90 + 800 wide and those of a schema row 490 + 490, both
  // 980 like a row of findings.
  const std::string structure = "<TR>\r\n<TD Width=90><span style='font-size:10pt'>DBR.DBF</TD>\r\n<TD Width=90>" +
                                empty + "<TD Width=800><span style='font-size:10pt'>m1</TD>\r\n</TR>";
  EXPECT_NE(text.find(structure), std::string::npos) << text;
  const std::string schema =
      "<TR>\r\n<TD Width=490>" + empty + "<TD Width=490><span style='font-size:10pt'>m2</TD>\r\n</TR>";
  EXPECT_NE(text.find(schema), std::string::npos) << text;
  const std::string finding = "<TD Width=150><span style='font-size:10pt'>r</TD>\r\n<TD Width=150>" + empty + "</TR>";
  EXPECT_NE(text.find(finding), std::string::npos) << text;
  // Holds for the whole file because the single finding has a value in its other cells, so nothing
  // else may bring the placeholder in.
  EXPECT_EQ(text.find("&nbsp</TD>"), std::string::npos) << text;
}

TEST(MachineProtocol, MessageWithLineBreaksIsOneLine) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  // CR, LF and tab are replaced one for one, which gives two blanks after "first" and one after
  // "second". A break left in place would split the value over two lines of a format that is read
  // by lines.
  t.AddFinding(t.mainErrors, 1, "33", 1, "first\r\nsecond\tthird");
  const std::string path = dir.File("p.~GT");
  ASSERT_TRUE(SaveMachineProtocol(rt, t.root, path, Quick()));
  const auto lines = Lines(ReadFile(path));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Текст ошибки: first  second third"_w), lines.end());
}

// A stop is not a failure: the save returns true and keeps its file, but no finding and no linked
// section gets in.
TEST(ProtocolWriters, StopLeavesAShortenedButClosedFile) {
  struct Case {
    TProtocolFileForm form;
    const char* name;
    const char* closing;
  };
  // HTML and RTF have structure that must be closed even when the content is cut short. The text
  // and machine forms have none, so their closing string is empty and the check on the end of the
  // file holds for them as it stands.
  const Case cases[] = {
      {TProtocolFileForm::Html, "p.htm", "</TABLE>\r\n</BODY></HTML>\r\n"},
      {TProtocolFileForm::Rtf, "p.rtf", "\\pard{\\par}}\r\n"},
      {TProtocolFileForm::Text, "p.txt", ""},
      {TProtocolFileForm::Machine, "p.~GT", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TRuntime rt;
    ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
    Tree t;
    t.AddFinding(t.mainErrors, 1, "33", 1, "finding of the main document");
    t.AddFinding(t.linkedErrors, 1, "12", 1, "finding of the linked document");
    // Set before the save starts, so the writer meets the stop from the beginning and not halfway
    // through the tree.
    rt.CheckAborted = true;
    const std::string path = dir.File(c.name);
    EXPECT_TRUE(SaveProtocolFile(rt, t.root, path, c.form, Quick())) << c.name;
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("finding of"), std::string::npos) << c.name;
    // No section of the linked document.
    EXPECT_EQ(text.find("DS1"), std::string::npos) << c.name;
    // The short name is looked for twice, because the RTF form would hold it escaped and the other
    // forms as plain bytes.
    EXPECT_EQ(text.find(RtfEscape("ДТС-1"_w)), std::string::npos) << c.name;
    EXPECT_EQ(text.find("ДТС-1"_w), std::string::npos) << c.name;
    const std::string closing = c.closing;
    // Guards the subtraction below, which would wrap around for a file shorter than its closing
    // string.
    ASSERT_GE(text.size(), closing.size());
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing) << c.name;
    std::string log;
    ASSERT_TRUE(ReadWholeFile(dir.File("Dolmex.log"), log));
    EXPECT_NE(log.find("\r\nСохраняем протокл проверки в "_w + path + "\r\n"), std::string::npos) << c.name;
  }
}

TEST(ProtocolWriters, FileThatCannotBeCreatedIsReported) {
  struct Case {
    TProtocolFileForm form;
    const char* logLine;  // the log line that names the file
  };
  // The log line has a colon after the words for HTML and RTF and none for the other two, while
  // the message shown to the user is the same for the four forms.
  const Case cases[] = {
      {TProtocolFileForm::Html, "Ошибка создания файла: "_w},
      {TProtocolFileForm::Rtf, "Ошибка создания файла: "_w},
      {TProtocolFileForm::Text, "Ошибка создания файла "_w},
      {TProtocolFileForm::Machine, "Ошибка создания файла "_w},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TRuntime rt;
    ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
    Tree t;
    const std::string path = dir.File("missing/p");
    EXPECT_FALSE(SaveProtocolFile(rt, t.root, path, c.form, Quick()));
    EXPECT_FALSE(FileExists(path));
    // The cast relies on a TRuntime that still has the message object it was made with; a test
    // that puts in another one cannot use it.
    const auto& shown = static_cast<THeadlessMessages&>(*rt.messages).Shown();
    ASSERT_FALSE(shown.empty());
    // Pos counts from 1, so 1 means that the message starts with this text; more may follow it.
    EXPECT_EQ(Pos("Ошибка создания файла "_w + path, shown.back()), 1) << c.logLine;
    std::string log;
    ASSERT_TRUE(ReadWholeFile(dir.File("Dolmex.log"), log));
    EXPECT_NE(log.find(std::string(c.logLine) + path), std::string::npos) << c.logLine;
  }
}

// The structure error sits in the linked document and the schema error in the main one, yet both
// sections come before the first document section. They are gathered over the whole tree, not
// printed per document.
TEST(TextProtocol, StructureThenSchemaSectionsOfTheWholeTree) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  t.linkedErrors.AddHdrError("/docs/SBRHEAD.DBF", "NMET", "Отсутствует необходимое поле"_w);
  t.mainErrors.AddXmlError("Element 'G33': bad");
  const std::string path = dir.File("p.txt");
  ASSERT_TRUE(SaveTextProtocol(rt, t.root, path, Quick()));
  const auto lines = Lines(ReadFile(path));
  const std::vector<std::string> head = {
      "---  Проверка структуры  ---"_w,
      "",
      "Файл: SBRHEAD.DBF"_w,
      "Поле: NMET"_w,
      "Отсутствует необходимое поле"_w,
      std::string(32, '-'),
      "",
      "",
      "------ Проверка XML файла по XSD схеме ------"_w,
      "",
      "Документ: GTD"_w,
      "Ошибка: Element 'G33': bad"_w,
      std::string(32, '-'),
      "",
      "",
      "--- Проверка документа ДТ 10130010/010124/0000001 ---"_w,
  };
  ASSERT_GE(lines.size(), head.size());
  // Compares just the beginning of the file, up to the heading of the main document; what follows
  // is left to other tests.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())), head);
  // The machine-readable form has neither section.
  ASSERT_TRUE(SaveMachineProtocol(rt, t.root, dir.File("p.~GT"), Quick()));
  const std::string machine = ReadFile(dir.File("p.~GT"));
  EXPECT_EQ(machine.find("NMET"), std::string::npos);
  // The main document has no findings here, so G33 could get into this file only through the text
  // of the schema error.
  EXPECT_EQ(machine.find("G33"), std::string::npos);
  // rfind with position 0 tests for a prefix: the file starts with the heading, with no section
  // before it.
  EXPECT_EQ(machine.rfind("--- GTD ", 0), 0u);
}

TEST(ProtocolWriters, FailedWriteLeavesNoProtocolOfItsName) {
  // A file size limit stands in for a full disk: every writer fails after
  // the first 64 KB, and neither a cut protocol, nor the previous run's
  // protocol of the same name, nor a temporary file is left.
  TempDir dir;
  TRuntime rt;
  Tree t;
  // Forty messages of 20000 characters make 800000 bytes, well past the limit of 65536 set below.
  for (int i = 0; i < 40; ++i) t.AddFinding(t.mainErrors, i, "33", 1, std::string(20000, 'x'));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the writer can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  // Only the soft limit is lowered. The hard one stays, so the old value can be set again without
  // special rights.
  limit.rlim_cur = 1 << 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  for (TProtocolFileForm form : {TProtocolFileForm::Text, TProtocolFileForm::Html, TProtocolFileForm::Rtf, TProtocolFileForm::Machine}) {
    const std::string path = dir.File("protocol.out");
    // Written anew in each round, as the failed save is expected to remove it; the text is short
    // enough to fit under the limit.
    dir.Write("protocol.out", "the previous run's protocol");
    EXPECT_FALSE(SaveProtocolFile(rt, t.root, path, form, Quick())) << static_cast<int>(form);
    EXPECT_FALSE(FileExists(path)) << static_cast<int>(form);
    // An empty folder covers the cut protocol, the old one and a temporary file under whatever
    // name.
    EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{}) << static_cast<int>(form);
  }
  // The limit goes back first. With the signal restored first, a large write in between could end
  // the process.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
}

TEST(ProtocolWriters, ProtocolReplacesTheOldFileOnlyWhenComplete) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  t.AddFinding(t.mainErrors, 1, "33", 1, "message");
  // The old file is larger than the new protocol, so the size check below would catch leftover old
  // bytes behind the new ones.
  const std::string path = dir.Write("p.txt", std::string(100000, 'o'));
  ASSERT_TRUE(SaveTextProtocol(rt, t.root, path, Quick()));
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("message"), std::string::npos);
  EXPECT_LT(text.size(), 100000u);
  // One name in the folder means that no temporary file stays after a save that went well.
  EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{"p.txt"});
  // A device in the protocol's place is refused, never replaced.
  EXPECT_FALSE(SaveTextProtocol(rt, t.root, "/dev/null", Quick()));
  struct stat st {};
  // Looks at the device after the refusal, since a rename over its path would have turned it into
  // a plain file.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A device, FIFO or folder in the protocol's place is refused by every
// writer and stays as it was: nothing is written into it or put in its place.
TEST(ProtocolWriters, NoWriterReplacesAFifoOrAFolder) {
  TempDir dir;
  TRuntime rt;
  Tree t;
  t.AddFinding(t.mainErrors, 1, "33", 1, "message");
  const std::string fifo = dir.File("fifo.txt");
  // Opening a FIFO for writing waits until there is a reader, and there is none here. A writer
  // that opened its target before looking at its type would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = dir.File("folder.txt");
  ASSERT_TRUE(ForceDirectories(folder));
  // The four writers share one signature, so they can be run from a table of function pointers
  // over the same three paths.
  const struct {
    const char* Name;
    bool (*Save)(TRuntime&, const TProtocolDoc&, const std::string&, const TProtocolOptions&);
  } writers[] = {{"text", SaveTextProtocol},
                 {"html", SaveHtmlProtocol},
                 {"rtf", SaveRtfProtocol},
                 {"machine", SaveMachineProtocol}};
  for (const auto& w : writers) {
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
      EXPECT_FALSE(w.Save(rt, t.root, path, Quick())) << w.Name << " " << path;
      struct stat st {};
      // lstat, unlike stat, does not follow links, so a link put in place of the target would show
      // as one and fail the check.
      ASSERT_EQ(lstat(path.c_str(), &st), 0) << w.Name << " " << path;
      EXPECT_TRUE(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode)) << w.Name << " " << path;
    }
  }
  // No temporary file is left beside them or inside the folder.
  EXPECT_EQ(ListFiles(folder), std::vector<std::string>{});
  // The folder must not be in this list, or the check fails on its name; ListFiles is expected to
  // leave folders out.
  for (const std::string& name : ListFiles(dir.Path())) EXPECT_EQ(name, "fifo.txt");
}
