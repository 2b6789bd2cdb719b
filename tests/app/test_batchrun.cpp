// Runs the built program in batch mode on the sample declaration and compares
// the protocol files with the expected ones in tests/data/protocols/.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/findings/checkdoc.h"
#include "core/run/protocol_writers.h"
#include "core/run/protocolview.h"
#include "core/run/writeback.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/answering_messages.h"
#include "tests/support/sample_kit.h"
#include "tests/support/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// What the declaration program left for us: findings of its own checks.
const char8_t* const kExportErr =
    u8"G33\\1/1;Код товара <b>не соответствует</b> описанию\r\n"
    u8"\r\n"
    u8"23_1;Не указан курс валюты\r\n"
    u8"G44\\1\\DOCTEXT;Текст документа\r\n"
    u8"G15;Страна отправления\r\n";

// The sample declaration with the findings the declaration program left.
struct SampleRun : ferian::testing::TSampleRun {
  SampleRun() { dir.Write("docs/gtd1/ExportErr.$$$", Utf8ToWin1251(reinterpret_cast<const char*>(kExportErr))); }
  // Runs the program like Run, its stderr kept in errors.
  int RunKeepingStderr(const std::vector<std::string>& args, std::string& errors) {
    const std::string file = dir.File("stderr.txt");
    const int code =
        ferian::testing::RunWithoutDisplay(exe, args, dir.File("data"), dir.File("data-cache"), 120, {}, file);
    errors = Read(file);
    return code;
  }
};

// The expected file: readable UTF-8 with LF, turned into the program's bytes.
std::string Expected(const std::string& name) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/protocols/" + name, text)) << name;
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Utf8ToWin1251(crlf);
}

// Every line in order, each found after the one before.
void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << Win1251ToUtf8(line) << "\n--- log ---\n" << Win1251ToUtf8(log);
    at = found + line.size();
  }
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void ExpectSameBytes(const std::string& actual, const std::string& expected) {
  EXPECT_EQ(actual, expected) << "--- actual ---\n" << Win1251ToUtf8(actual);
}

// The protocol against its expected file; FERIAN_WRITE_PROTOCOLS=1 writes the
// expected file from the run instead (readable UTF-8 with LF): look at every
// change before it is committed.
void ExpectProtocol(const std::string& actual, const std::string& name) {
  if (std::getenv("FERIAN_WRITE_PROTOCOLS") != nullptr) {
    std::string lf;
    for (char c : Win1251ToUtf8(actual))
      if (c != '\r') lf += c;
    EXPECT_TRUE(WriteFileAtomic(std::string(FERIAN_TEST_DATA) + "/protocols/" + name, lf)) << name;
    return;
  }
  ExpectSameBytes(actual, Expected(name));
}

}  // namespace

TEST(SampleBatchRun, TextProtocol) {
  SampleRun run;
  ExpectProtocol(run.Check("protocol.txt", {"/TXT"}), "sample_gtd.txt");
  // The findings of the declaration program were taken over and their file removed.
  EXPECT_FALSE(FileExists(run.docs + "ExportErr.$$$"));
  EXPECT_TRUE(FileExists(run.docs + "DBR.DBF"));
}

// The declaration program's settings file in the user folder, in another
// letter case and only there, serves every run alike: a text run and a
// ".~GT" run given "/ZORV", a ".~GT" run started from the declaration
// program's folder and a text run whose folder comes from the settings. Each
// checks and writes the protocol it writes with the file in its usual place.
TEST(SampleBatchRun, UserFoldersZrvIniInAnyLetterCaseServesEveryRun) {
  struct Case {
    const char* name;
    const char* protocol;  // and its expected file's extension
    bool zorvSwitch;       // else: from the kit's folder (.~GT) or from the settings
  };
  const Case cases[] = {
      {"/ZORV, text", "txt", true},
      {"/ZORV, .~GT", "~GT", true},
      {".~GT started from the declaration program's folder", "~GT", false},
      {"text, the folder from the settings", "txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool machine = std::string(c.protocol) == "~GT";
    SampleRun run;
    run.zorvel = run.dir.File("zorvel/");
    fs::copy(std::string(FERIAN_BINARY_DIR) + "/samples/zorvel", run.zorvel, fs::copy_options::recursive);
    fs::rename(run.zorvel + "Zrv.ini", run.dir.File("data/Vorn/Zrv/zrv.ini"));
    const std::string protocol = run.dir.File(std::string("protocol.") + c.protocol);
    std::vector<std::string> args = {run.docs, protocol};
    if (c.zorvSwitch) args.push_back("/ZORV" + run.zorvel);
    if (!machine) args.push_back("/TXT");
    if (!c.zorvSwitch && !machine)
      run.dir.Write("data/Vorn/Zrv/Parvek.ini", "[Directory]\r\nZrvPath=" + run.zorvel + "\r\n");
    std::string errors;
    const fs::path before = fs::current_path();
    if (!c.zorvSwitch && machine) fs::current_path(run.zorvel);
    const int code = run.RunKeepingStderr(args, errors);
    fs::current_path(before);
    EXPECT_EQ(code, 0) << errors;
    ExpectProtocol(run.Read(protocol), std::string("sample_gtd.") + c.protocol);
  }
}

TEST(SampleBatchRun, UserCriteriaOnlyWithSwitchU) {
  // "/U": the user criteria of every record and nothing else; the
  // declaration program's findings stay for a later run.
  SampleRun run;
  run.UseKitUser();
  ExpectProtocol(run.Check("protocol.txt", {"/TXT", "/U"}), "sample_gtd_u.txt");
  EXPECT_TRUE(FileExists(run.docs + "ExportErr.$$$"));
}

TEST(SampleBatchRun, TextProtocolInDosCodePage) {
  SampleRun run;
  ExpectSameBytes(run.Check("protocol.txt", {"/TXT", "/D"}), AnsiToOemText(Expected("sample_gtd.txt")));
}

TEST(SampleBatchRun, HtmlProtocol) {
  SampleRun run;
  const std::string html = run.Check("protocol.htm", {"/HTM"});
  ExpectProtocol(html, "sample_gtd.htm");
  // The header's findings keep goods number 0 in HTML too, as in the text.
  EXPECT_NE(html.find("'font-size:10pt'>0</TD>"), std::string::npos);
}

TEST(SampleBatchRun, RtfProtocol) {
  SampleRun run;
  ExpectProtocol(run.Check("protocol.rtf", {"/RTF"}), "sample_gtd.rtf");
}

TEST(SampleBatchRun, MachineReadableProtocolAndExportDeleted) {
  SampleRun run;
  ExpectProtocol(run.Check("protocol.~GT", {}), "sample_gtd.~GT");
  // The declaration program's export serves one check: its tables are gone,
  // everything else in the folder stays.
  EXPECT_FALSE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_FALSE(FileExists(run.docs + "DBRTOVAR.DBF"));
  run.dir.Write("docs/gtd1/keep.txt", "x");
  EXPECT_TRUE(FileExists(run.docs + "keep.txt"));
}

// "Log" after "/" or "-" (in any case) keeps the export of a ".~GT" run for a
// look at what was checked; only "/Log" turns the log on. Either is a switch
// of that run: nothing on stderr calls it unknown.
TEST(SampleBatchRun, LogSwitchKeepsTheExportOfAMachineReadableRun) {
  const struct {
    std::vector<std::string> params;
    bool kept;
    bool logged;
  } cases[] = {{{"/Log"}, true, true},
               {{"/LOG"}, true, true},
               {{"-Log"}, true, false},
               {{"-log"}, true, false},
               {{}, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.empty() ? std::string("(none)") : c.params.front());
    SampleRun run;
    std::vector<std::string> args = {run.docs, run.dir.File("protocol.~GT"), "/ZORV" + run.zorvel};
    args.insert(args.end(), c.params.begin(), c.params.end());
    std::string errors;
    EXPECT_EQ(run.RunKeepingStderr(args, errors), 0);
    EXPECT_EQ(errors, "");
    ExpectProtocol(run.Read(run.dir.File("protocol.~GT")), "sample_gtd.~GT");
    EXPECT_EQ(FileExists(run.docs + "DBR.DBF"), c.kept);
    EXPECT_EQ(FileExists(run.docs + "DBRTOVAR.DBF"), c.kept);
    EXPECT_EQ(run.Log().empty(), !c.logged);
  }
}

TEST(SampleBatchRun, DelSwitchDeletesTheLoadedTablesAfterTheProtocol) {
  SampleRun run;
  run.dir.Write("docs/gtd1/other.dbf.bak", "x");
  run.Check("protocol.txt", {"/TXT", "/DEL"});
  EXPECT_FALSE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_TRUE(FileExists(run.docs + "other.dbf.bak"));
}

// A file-size limit (a full quota) ends no run: the protocol's write fails,
// the run exits 1, no piece of the protocol stays beside its place, and the
// documents and ExportErr.$$$ stay for the next run.
TEST(SampleBatchRun, AFileSizeLimitFailsTheProtocolAndKeepsTheDocuments) {
  SampleRun run;
  const std::string protocol = run.dir.File("protocol.rtf");  // about 10 kB when written
  const int status = run.Run({run.docs, protocol, "/ZORV" + run.zorvel, "/RTF", "/DEL"}, 120, {},
                             ferian::testing::TFileSizeLimit{4096});
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(FileExists(protocol));
  for (const std::string& name : ListFiles(run.dir.Path()))
    EXPECT_EQ(name.find("protocol.rtf"), std::string::npos) << name;
  EXPECT_TRUE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_TRUE(FileExists(run.docs + "DBRTOVAR.DBF"));
  EXPECT_TRUE(FileExists(run.docs + "ExportErr.$$$"));
}

TEST(SampleBatchRun, LogShowsKindsCatalogueAndReferenceList) {
  SampleRun run;
  run.Check("protocol.txt", {"/TXT", "/Log"});
  TIniFile errors(std::string(FERIAN_BINARY_DIR) + "/app/Parvek/Errors.Chk");
  const std::size_t codes = errors.ReadSection("ErrText").size();
  ASSERT_GT(codes, 0u);
  ExpectLinesInOrder(run.Log(), {
      "Чтение проверяемых документов\r\n"_w,
      "Читаем документ GTD\r\n"_w,
      "ОК\r\n"_w,
      "Читаем документ KUT\r\n"_w,
      "ОК\r\n"_w,
      "Чтение файла справочников Refers.dat:\r\n"_w,
      // COUNTRS, CURRENCY, VALUTA, TYPE, 47_1, TN2PRICE, the eleven tariff
      // tables, PROC2, SBOR2023, OS_DEAL, F_DEAL, VID_TD, UEO, TRANSP, TAM,
      // POST, 27_TYPE, SKL_VH, SKL_TS, CHECK_PT, SHIPSBOR, DO_PDT, TAMPRED, DOC_44,
      // the seven lists of the release goods items, GB_PLAT, and GR31_DL,
      // TRUBA4, MY_LIC, CARGNKTC, 47_5 and the six of box 31 (GR31_888, G31_14,
      // GR31_EXP, PARIMP, TM, KATEGWAR): the "^" line is skipped, "/" ends
      // the list.
      "Всего: 53 спарвчников\r\nОК\r\n"_w,
      "Чтение списка ошибок (Default): \r\nОК\r\n"_w,
      "Кол-во ошибок "_w + IntToStr(static_cast<int>(codes)) + "\r\n",
      "Обработка *.DCF файлов\r\n"_w,
      "Найдено документов: "_w,
      "Иницализация завершена: "_w,
  });
}

TEST(SampleBatchRun, UserCriteriaOfTheKitAskTheCountryAndCurrencyReferences) {
  SampleRun run;
  run.UseKitUser();
  const std::string protocol = run.Check("protocol.txt", {"/TXT", "/Log"});
  const std::string log = run.Log();
  const std::string ref = std::string(FERIAN_BINARY_DIR) + "/samples/zorvel/Ref/";
  // Each reference is opened once for the run, however often it is asked.
  for (const char* table : {"Countrs.dbf", "Currency.dbf", "Valuta.dbf"}) {
    EXPECT_EQ(CountOf(log, " Открываем справочник "_w + ref + table), 1u) << table;
    EXPECT_EQ(CountOf(log, " Файл "_w + ref + table + " успешно открыт"_w), 1u) << table;
  }
  // The driver's order: the goods items with box 34 and their criteria in
  // the goods loop, the header's criteria last.
  ExpectLinesInOrder(log, {
      "--- Товар №1 ---\r\n"_w,
      " Ключ поиска :COUNTRS|ALFA2|CN||#JUSTFIND#|\r\n"_w,
      // The criterion on the country of origin is answered from the lookup cache.
      " Анализ проверенного ранее значения. Справочник Countrs.dbf\r\n"_w,
      "DBRTOVAR.G34 NOTINREF Countrs.dbf,ALFA2 - Нет ошибки в документе\r\n"_w,
      "--- Товар №2 ---\r\n"_w,
      "DBRTOVAR.G34 NOTINREF Countrs.dbf,ALFA2 - Нет ошибки в документе\r\n"_w,
      " Ключ поиска :CURRENCY|VNM|USD||#JUSTFIND#|\r\n"_w,
      " Ключ поиска :VALUTA|BUK|DATA|USD|20.01.2026||OKURS|\r\n Результат   :78.3150\r\n"_w,
      // The sample's rate of box 23 is not the rate of Valuta.dbf: the user's criterion finds it too.
      "DBR.G23 NOTCHKREF Valuta.dbf,BUK,DBR.G221,DATA,DBR.G072,OKURS - Есть ошибка в документе\r\n"_w,
  });
  EXPECT_EQ(CountOf(log, "NOTINREF"), 4u);  // G15A, G221 and G34 of both goods items
  EXPECT_EQ(CountOf(log, " - Есть ошибка в документе"_w), 2u);
  // The declaration agrees with the references: the value criterion and the rate are in the protocol.
  EXPECT_NE(protocol.find("Графа: 42\r\nФактурная стоимость товара из Китая больше 30000"_w),
            std::string::npos)
      << Win1251ToUtf8(protocol);
  // The one reference lookup that fails is the kit's fault on box 36: a
  // duty element that Pref.Dbf does not list (code 268).
  EXPECT_EQ(CountOf(protocol, "классификатор"_w), 1u);
  EXPECT_NE(protocol.find("отсутствует в классификаторе льгот: \"ООЯЯ-ОО\""_w), std::string::npos);
}

TEST(SampleBatchRun, StructuresOfTheDeclarationAreComparedWithTheKitsTables) {
  SampleRun run;
  const std::string protocol = run.Check("protocol.txt", {"/TXT", "/Log"});
  const std::string log = run.Log();
  ExpectLinesInOrder(log, {
      "Получение HDR-файлов: OK\r\n"_w,
      "---Проверка структуры GTD---\r\n"_w,
      "Сравнили "_w + run.zorvel + "HDR/DBR.DBF c " + run.docs,
      "Проверка заполнениня док-та "_w,
  });
  // Every table of the declaration has its structure, and they agree.
  EXPECT_EQ(CountOf(log, "Сравнили "_w), 24u);
  EXPECT_EQ(log.find("Отсутствует HDR файл"_w), std::string::npos);
  EXPECT_EQ(log.find("Formats.exp"), std::string::npos);
  EXPECT_EQ(protocol.find("Проверка структуры"_w), std::string::npos);
}

// ---- failures reported, nothing lost ----------------------------------------------------

namespace {

bool AnyFileStartsWith(const std::string& folder, const std::string& prefix) {
  for (const std::string& name : ListFiles(folder))
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

namespace {

// What the dynamic loader wrote of the libraries it loaded (LD_DEBUG=libs).
std::string LoaderTrace(const TempDir& dir, const std::string& prefix) {
  std::string all;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
    std::string bytes;
    ReadWholeFile(entry.path().string(), bytes);
    all += bytes;
  }
  return all;
}

}  // namespace

// The windows live in a module beside the program: a batch run without a
// display loads neither it nor Qt; with a display the same run shows its
// windows from the module and writes the same protocol.
TEST(SampleBatchRun, WindowsModuleIsLoadedOnlyWithADisplay) {
  const std::string module = std::string(FERIAN_BINARY_DIR) + "/app/ferian_windows.so";
  if (!FileExists(module)) GTEST_SKIP() << "built without windows";
  SampleRun run;
  fs::copy_file(module, run.dir.File("prog/ferian_windows.so"));
  const std::vector<std::string> args = {run.docs, run.dir.File("batch.txt"), "/ZORV" + run.zorvel, "/TXT"};
  ASSERT_EQ(run.Run(args, 120, {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + run.dir.File("ld-batch")}), 0);
  const std::string batch = LoaderTrace(run.dir, "ld-batch");
  ASSERT_NE(batch.find("libc.so"), std::string::npos);
  EXPECT_EQ(batch.find("libQt6"), std::string::npos);
  EXPECT_EQ(batch.find("ferian_windows"), std::string::npos);
  // The schema check of XML mode loads libxml2 for itself; a folder of tables needs none.
  EXPECT_EQ(batch.find("libxml2"), std::string::npos);
  ExpectSameBytes(run.Read(run.dir.File("batch.txt")), Expected("sample_gtd.txt"));

  // Again with a display, the findings of the declaration program given anew.
  run.dir.Write("docs/gtd1/ExportErr.$$$", Utf8ToWin1251(reinterpret_cast<const char*>(kExportErr)));
  const std::vector<std::string> shownArgs = {run.docs, run.dir.File("shown.txt"), "/ZORV" + run.zorvel, "/TXT"};
  ASSERT_EQ(run.Run(shownArgs, 120,
                    {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0", "LD_DEBUG=libs",
                     "LD_DEBUG_OUTPUT=" + run.dir.File("ld-shown")}),
            0);
  const std::string shown = LoaderTrace(run.dir, "ld-shown");
  EXPECT_NE(shown.find("ferian_windows.so"), std::string::npos);
  EXPECT_NE(shown.find("libQt6Widgets"), std::string::npos);
  ExpectSameBytes(run.Read(run.dir.File("shown.txt")), Expected("sample_gtd.txt"));
}

TEST(BatchRunFailures, ProtocolThatCannotBeWrittenKeepsTheExportAndTheTables) {
  // /proc takes no new files, not even from root: a protocol folder that
  // cannot be written to.
  SampleRun run;
  const std::string protocol = "/proc/ferian-protocol.txt";
  std::string errors;
  EXPECT_EQ(run.RunKeepingStderr({run.docs, protocol, "/ZORV" + run.zorvel, "/TXT", "/DEL", "/Log"}, errors), 1);
  // The one form of every run that ends without its protocol.
  EXPECT_EQ(errors, "ferian: " + Win1251ToUtf8("Проверка не выполнена: Протокол проверки не записан: "_w + protocol) +
                        "\n");
  EXPECT_FALSE(FileExists(protocol));
  // What the run loaded stays for the next try.
  EXPECT_TRUE(FileExists(run.docs + "ExportErr.$$$"));
  EXPECT_TRUE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_TRUE(FileExists(run.docs + "DBRTOVAR.DBF"));
  EXPECT_NE(run.Log().find("Протокол проверки не записан: "_w + protocol), std::string::npos);
}

namespace {

// Another program's write into a table of the folder, in place: the byte
// before the file's end changed.
void ChangeInPlace(const std::string& path) {
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  ASSERT_GT(bytes.size(), 2u);
  const char byte = bytes[bytes.size() - 2] == 'Z' ? 'Y' : 'Z';
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(bytes.size() - 2)), 1);
  ::close(fd);
}

// A save of corrections of the folder's declaration (its header and goods
// tables) stopped after its first table as a killed program stops, then
// both tables written by another program: the save can be neither
// completed nor undone, and the document stays saved in part.
void LeaveHalfSaved(const std::string& folder) {
  TRuntime rt;
  TempDir user;
  std::unique_ptr<TCheckDoc> doc;
  ferian::testing::OpenSampleDocument(rt, user, doc, {"gtd1", "GTD"}, ferian::testing::TFormatVersions::Default,
                                      folder);
  ASSERT_TRUE(doc);
  rt.messages = std::make_unique<ferian::testing::TAnsweringMessages>();
  TProtocolView view(rt, doc.get(), nullptr);
  view.ChooseDocument(0);
  for (const auto& [table, field] : {std::pair{"DBR.DBF", "G022"}, std::pair{"DBRTOVAR.DBF", "G31_1"}}) {
    TDBFFile* t = view.ShownTables()->FindTable(table);
    ASSERT_NE(t, nullptr) << table;
    ASSERT_TRUE(t->GoToRecord(1));
    t->SetFieldText(field, "ИСПРАВЛЕНО"_w);
  }
  SetSaveStepHook(rt, [](TSaveStep step, const std::string&) { return step != TSaveStep::Written; });
  std::string message;
  ASSERT_FALSE(view.SaveCorrections(message));
  for (const char* table : {"DBR.DBF", "DBRTOVAR.DBF"}) ChangeInPlace(folder + table);
}

}  // namespace

// A batch run (no /Log) of a document whose save of corrections was cut
// short and cannot be settled reads it as it is and ends as a check that
// wrote its protocol, but says so: on standard error, and in the text,
// HTML and RTF protocols in a section before the findings. The
// machine-readable protocol, which the declaration program parses and
// shows, keeps its shape and says it in its one place for a text of ours:
// the document's first finding, of free text (65535), an error on no box.
TEST(BatchRunFailures, AHalfSavedDocumentIsSaidOnStandardErrorAndInTheProtocol) {
  struct TCase {
    const char* protocol;
    const char* form;  // the switch of its form (none: machine-readable)
    std::string title;  // the section's title as the form writes it (empty: no section)
    // The notice's text as the form writes it.
    std::string Escaped(const std::string& text) const {
      return std::string(form) == "/RTF" ? RtfEscape(text) : std::string(form) == "/HTM" ? HtmlEscape(text) : text;
    }
  };
  const std::vector<TCase> cases = {
      {"protocol.txt", "/TXT", "---  Прерванное сохранение исправлений  ---"_w},
      {"protocol.htm", "/HTM", "<b>Прерванное сохранение исправлений</b>"_w},
      {"protocol.rtf", "/RTF", "Прерванное сохранение исправлений"_w},
      {"protocol.~GT", "", ""},
  };
  const std::string stuck = "нельзя ни завершить, ни отменить"_w;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.protocol);
    SampleRun run;
    LeaveHalfSaved(run.docs);
    std::vector<std::string> args = {run.docs, run.dir.File(c.protocol), "/ZORV" + run.zorvel};
    if (*c.form) args.push_back(c.form);
    std::string errors;
    EXPECT_EQ(run.RunKeepingStderr(args, errors), 0);
    const std::string said = "ferian: " + Win1251ToUtf8("Сохранение исправлений документа "_w);
    EXPECT_NE(errors.find(said), std::string::npos) << errors;
    EXPECT_NE(errors.find(Win1251ToUtf8(stuck)), std::string::npos) << errors;
    const std::string protocol = run.Read(run.dir.File(c.protocol));
    ASSERT_FALSE(protocol.empty());
    if (c.title.empty()) {
      // Headings and labelled lines only, as the declaration program reads them.
      EXPECT_EQ(protocol.rfind("--- GTD ", 0), 0u) << Win1251ToUtf8(protocol.substr(0, 200));
      const std::string entry = "\r\n\r\nТовар № 0\r\nГрафа:\r\nКод ошибки: 65535\r\nТекст ошибки: "_w;
      const std::size_t first = protocol.find("\r\n\r\nТовар № "_w);
      ASSERT_NE(first, std::string::npos);
      EXPECT_EQ(protocol.compare(first, entry.size(), entry), 0) << Win1251ToUtf8(protocol.substr(0, 600));
      const std::size_t textEnd = protocol.find("\r\n", first + entry.size());
      const std::size_t notice = protocol.find(stuck);
      EXPECT_GT(notice, first);
      EXPECT_LT(notice, textEnd);
      EXPECT_EQ(protocol.compare(textEnd, 19, "\r\nУровень: Ошибка\r\n"_w), 0);
      // The document's own findings follow.
      EXPECT_NE(protocol.find("\r\n\r\nТовар № "_w, textEnd), std::string::npos);
      continue;
    }
    const std::size_t title = protocol.find(c.title);
    const std::size_t notice = protocol.find(c.Escaped(stuck));
    const std::size_t findings = protocol.find("Проверка документа"_w);
    ASSERT_NE(title, std::string::npos);
    ASSERT_NE(notice, std::string::npos);
    ASSERT_NE(findings, std::string::npos);
    EXPECT_LT(title, notice);
    EXPECT_LT(notice, findings);
  }
}

TEST(BatchRunFailures, MachineReadableRunWhoseProtocolFailsKeepsTheDeclarationProgramsExport) {
  SampleRun run;
  EXPECT_NE(run.Run({run.docs, "/proc/ferian-protocol.~GT", "/ZORV" + run.zorvel}), 0);
  EXPECT_TRUE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_TRUE(FileExists(run.docs + "ExportErr.$$$"));
}

TEST(BatchRunFailures, WrittenProtocolReplacesTheOldOneWholeAndLeavesNoTemporaryFile) {
  SampleRun run;
  run.dir.Write("out/protocol.txt", std::string(200000, 'x'));
  EXPECT_EQ(run.Run({run.docs, run.dir.File("out/protocol.txt"), "/ZORV" + run.zorvel, "/TXT"}), 0);
  ExpectSameBytes(run.Read(run.dir.File("out/protocol.txt")), Expected("sample_gtd.txt"));
  EXPECT_FALSE(AnyFileStartsWith(run.dir.File("out/"), ".protocol.txt"));
}

TEST(BatchRunFailures, ProtocolInAMissingFolderIsAnErrorAndChangesNoSetting) {
  SampleRun run;
  const std::string protocol = run.dir.File("missing/folder/protocol.txt");
  std::string errors;
  EXPECT_EQ(run.RunKeepingStderr({run.docs, protocol, "/ZORV" + run.zorvel, "/TXT", "/DEL", "/Log"}, errors), 1);
  const std::string line = "Проверка не выполнена: Каталог файла протокола не существует: "_w + protocol;
  EXPECT_EQ(errors, "ferian: " + Win1251ToUtf8(line) + "\n");
  EXPECT_FALSE(FileExists(protocol));
  // No protocol anywhere else, nothing deleted, the protocol path not kept.
  EXPECT_FALSE(FileExists(run.dir.File("prog/Parvek/Errors.txt")));
  EXPECT_FALSE(FileExists(run.dir.File("prog/Errors.txt")));
  EXPECT_TRUE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_TRUE(FileExists(run.docs + "ExportErr.$$$"));
  EXPECT_EQ(run.Read(run.dir.File("data/Vorn/Zrv/Parvek.ini")).find("missing/folder"), std::string::npos);
  EXPECT_NE(run.Log().find(line + "\r\n"), std::string::npos);
  EXPECT_EQ(run.Log().find("ParamString: /TXT /DEL /LOG " + protocol), std::string::npos);
}

TEST(BatchRunFailures, SwitchesAreNoMasks) {
  // "/D?L" is no "/DEL" and "/*" is no "/S": they are unknown parameters,
  // skipped with a warning; the check runs and the tables stay.
  SampleRun run;
  std::string errors;
  EXPECT_EQ(run.RunKeepingStderr({run.docs, run.dir.File("protocol.txt"), "/ZORV" + run.zorvel, "/TXT", "/D?L",
                                  "/*", "/Log"},
                                 errors),
            0);
  ExpectSameBytes(run.Read(run.dir.File("protocol.txt")), Expected("sample_gtd.txt"));
  EXPECT_EQ(errors, "ferian: " + Win1251ToUtf8("неизвестный параметр /D?L пропущен"_w) + "\n" + "ferian: " +
                        Win1251ToUtf8("неизвестный параметр /* пропущен"_w) + "\n");
  EXPECT_NE(run.Log().find("Неизвестный параметр /D?L пропущен"_w), std::string::npos);
  EXPECT_TRUE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_TRUE(FileExists(run.docs + "DBRTOVAR.DBF"));
}

TEST(BatchRunFailures, UnknownParametersAreSkippedWithAWarningAndChangeNoSetting) {
  // A switch of a newer caller, or a word the program does not use, does not
  // stop the check: it is said once on stderr and in the log, the protocol
  // is written, and the settings stay byte for byte.
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "$D" the documents, "$P" the protocol, "$Z" /ZORV and the kit
    std::string unknown;
  };
  const std::vector<Case> cases = {
      {"unknown switch", {"$D", "$P", "$Z", "/TXT", "/NOSUCH", "/Log"}, "/NOSUCH"},
      {"a third positional parameter", {"$D", "$P", "extra", "$Z", "/TXT", "/Log"}, "extra"},
      {"a word after the document", {"$D", "-h", "$Z", "/TXT", "/Log"}, "-h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleRun run;
    // The settings as a run leaves them; the declaration program's findings again.
    run.Check("first.txt", {"/TXT"});
    run.dir.Write("docs/gtd1/ExportErr.$$$", Utf8ToWin1251(reinterpret_cast<const char*>(kExportErr)));
    const std::string settingsFile = run.dir.File("data/Vorn/Zrv/Parvek.ini");
    // Without a protocol file on the command line the run writes the one of the settings.
    TIniFile(settingsFile).WriteString("Options", "ErrFileName", run.dir.File("settings.txt"));
    const std::string settings = run.Read(settingsFile);
    ASSERT_NE(settings.find("AppVer="), std::string::npos);
    const std::string protocol = run.dir.File(c.args[1] == "$P" ? "protocol.txt" : "settings.txt");
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a == "$D"   ? run.docs
                     : a == "$P" ? protocol
                     : a == "$Z" ? "/ZORV" + run.zorvel
                                 : a);
    std::string errors;
    EXPECT_EQ(run.RunKeepingStderr(args, errors), 0);
    EXPECT_EQ(errors, "ferian: " + Win1251ToUtf8("неизвестный параметр "_w + c.unknown + " пропущен"_w) + "\n");
    ExpectSameBytes(run.Read(protocol), Expected("sample_gtd.txt"));
    EXPECT_EQ(CountOf(run.Log(), "Неизвестный параметр "_w + c.unknown + " пропущен\r\n"_w), 1u);
    EXPECT_EQ(run.Read(settingsFile), settings);
  }
}

TEST(BatchRunFailures, XmlDocumentOfAnUnknownFormIsNotChecked) {
  // An XML declaration is checked from the tables its conversion makes,
  // never from the tables that lie beside it: one the converter has no
  // mapping for is not checked at all.
  SampleRun run;
  const std::string xml = run.dir.Write("docs/gtd1/declaration.xml", "<?xml version=\"1.0\"?><ED/>");
  EXPECT_EQ(run.Run({xml, run.dir.File("protocol.txt"), "/ZORV" + run.zorvel, "/TXT", "/Log"}), 2);
  EXPECT_FALSE(FileExists(run.dir.File("protocol.txt")));
  ExpectLinesInOrder(run.Log(), {"Конвертация XML->DBF\r\n"_w, "  Конвертация прошла с ошибками"_w});
  EXPECT_EQ(run.Log().find("Проверка заполнениня док-та "_w), std::string::npos);
}

TEST(BatchRunFailures, FifoInPlaceOfATableOrTheSettingsIsRefusedWithoutBlocking) {
  SampleRun run;
  std::filesystem::remove(run.docs + "DBRTOVAR.DBF");
  ASSERT_EQ(mkfifo((run.docs + "DBRTOVAR.DBF").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(run.dir.File("data/Vorn/Zrv/Parvek.ini").c_str(), 0644), 0);
  const int code = run.Run({run.docs, run.dir.File("protocol.txt"), "/ZORV" + run.zorvel, "/TXT"}, 60);
  EXPECT_NE(code, 124) << "the run blocked";
  // The goods table cannot be read: the declaration is not checked.
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(FileExists(run.dir.File("protocol.txt")));
}

TEST(BatchRunFailures, UserFileWithQuotesCommentsAndPreambleStaysByteForByte) {
  SampleRun run;
  run.UseKitUser();
  run.Check("protocol.txt", {"/TXT"});  // the file as a first run leaves it
  const std::string path = run.dir.File("data/Vorn/Zrv/Parvek/UsrErrInf.Chk");
  std::string user = run.Read(path);
  ASSERT_FALSE(user.empty());
  user = "; the user's own notes\r\nStray=before any section\r\n\r\n" + user +
         "; quoted criteria\r\n[UserErr.TD1]\r\nDBR.G15A#0=\"Страна|0|-1|DBR.G15A = \"CN\"\"\r\n"_w
         "DBR.G16#0 = 'Страна происхождения|1|-1|DBR.G16 Empty'   \r\n"_w;
  run.dir.Write("data/Vorn/Zrv/Parvek/UsrErrInf.Chk", user);
  for (int i = 0; i < 10; ++i) run.Check("protocol.txt", {"/TXT"});
  EXPECT_EQ(run.Read(path), user) << Win1251ToUtf8(run.Read(path));
}

TEST(BatchRunFailures, ConcurrentRunsLoseNoProtocolSettingOrLogLine) {
  for (int runs : {2, 4}) {
    SampleRun run;
    std::filesystem::remove(run.docs + "ExportErr.$$$");  // one run would take it from the others
    run.UseKitUser();
    run.Check("first.txt", {"/TXT"});  // settings files as a run leaves them
    const std::string settings = run.Read(run.dir.File("data/Vorn/Zrv/Parvek.ini"));
    const std::string user = run.Read(run.dir.File("data/Vorn/Zrv/Parvek/UsrErrInf.Chk"));
    const std::string expected = run.Read(run.dir.File("first.txt"));
    ASSERT_FALSE(expected.empty());
    std::vector<int> codes(static_cast<std::size_t>(runs), -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i)
      threads.emplace_back([&, i] {
        codes[static_cast<std::size_t>(i)] =
            run.Run({run.docs, run.dir.File("p" + std::to_string(i) + ".txt"), "/ZORV" + run.zorvel, "/TXT", "/Log"});
      });
    for (auto& t : threads) t.join();
    for (int i = 0; i < runs; ++i) {
      EXPECT_EQ(codes[static_cast<std::size_t>(i)], 0) << runs << " runs, run " << i;
      EXPECT_EQ(run.Read(run.dir.File("p" + std::to_string(i) + ".txt")), expected) << runs << " runs, run " << i;
    }
    // A batch run writes no settings: the file is as the first run left it.
    EXPECT_EQ(run.Read(run.dir.File("data/Vorn/Zrv/Parvek.ini")), settings);
    EXPECT_EQ(run.Read(run.dir.File("data/Vorn/Zrv/Parvek/UsrErrInf.Chk")), user);
    // The log holds whole runs, each line whole. A run that starts after the
    // others have ended begins the log anew (no other run holds it), so how
    // many runs it keeps depends on how they overlapped; none is cut short.
    const std::string log = run.Log();
    const std::size_t kept = CountOf(log, "---------- Фериан ----------\r\n"_w);
    EXPECT_GE(kept, 1u);
    EXPECT_LE(kept, static_cast<std::size_t>(runs));
    EXPECT_EQ(CountOf(log, "Иницализация завершена: "_w), kept);
    EXPECT_EQ(CountOf(log, "Сохраняем протокл проверки в "_w), kept);
    std::size_t named = 0;
    for (int i = 0; i < runs; ++i) {
      const std::size_t n = CountOf(log, "ErrFileName: " + run.dir.File("p" + std::to_string(i) + ".txt") + "\r\n");
      EXPECT_LE(n, 1u);
      named += n;
    }
    EXPECT_EQ(named, kept);
    EXPECT_EQ(CountOf(log, "\r\n"), CountOf(log, "\n"));
    EXPECT_EQ(CountOf(log, "\r\n"), CountOf(log, "\r"));
  }
}

// Two runs at once on one documents folder: each reads ExportErr.$$$ at its
// start, so each protocol holds the declaration program's findings, and the
// first to end does not take them from the other; the file goes once one of
// them has ended with its protocol. The runs overlap by construction: the
// first is held just before it deletes the file (a preloaded unlink() waits
// on a FIFO the test holds) while the second runs from its start to its end,
// and only then goes on.
TEST(BatchRunFailures, TwoRunsAtOnceEachReportTheDeclarationProgramsFindings) {
  SampleRun run;
  const std::string finding = "Не указан курс валюты"_w;
  const std::string fifo = run.dir.File("hold.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string holder = std::string(FERIAN_BINARY_DIR) + "/tests/libferian_hold.so";
  ASSERT_TRUE(FileExists(holder)) << holder;
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The preloaded library comes before the sanitizers' runtime.
  const std::vector<std::string> holdEnv = {
      "LD_PRELOAD=" + holder, "FERIAN_HOLD_CALL=unlink", "FERIAN_HOLD_NAME=ExportErr.$$$",
      "FERIAN_HOLD_FIFO=" + fifo,
      "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};

  std::atomic<bool> firstEnded{false};
  int firstCode = -1;
  int releaseFd = -1;
  std::thread first([&] {
    firstCode = run.Run({run.docs, run.dir.File("p0.txt"), "/ZORV" + run.zorvel, "/TXT"}, 0, holdEnv);
    // A first run that ended without coming to the deletion must not leave
    // the test waiting for it: a reader of our own lets the test's open go.
    firstEnded = true;
    releaseFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  });
  // Returns once the first run waits in its deletion of ExportErr.$$$ (or has ended).
  const int hold = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  const bool held = !firstEnded;
  EXPECT_TRUE(held) << "the first run ended without deleting ExportErr.$$$";
  int secondCode = -1;
  if (held) {
    EXPECT_TRUE(FileExists(run.docs + "ExportErr.$$$")) << "deleted before the first run was held";
    secondCode = run.Run({run.docs, run.dir.File("p1.txt"), "/ZORV" + run.zorvel, "/TXT"});
  }
  if (hold >= 0) ::close(hold);  // the first run goes on
  first.join();
  if (releaseFd >= 0) ::close(releaseFd);
  ASSERT_TRUE(held);

  EXPECT_EQ(firstCode, 0);
  EXPECT_EQ(secondCode, 0);
  const std::string firstProtocol = run.Read(run.dir.File("p0.txt"));
  const std::string secondProtocol = run.Read(run.dir.File("p1.txt"));
  EXPECT_EQ(CountOf(firstProtocol, finding), 1u) << Win1251ToUtf8(firstProtocol);
  EXPECT_EQ(CountOf(secondProtocol, finding), 1u) << Win1251ToUtf8(secondProtocol);
  EXPECT_EQ(firstProtocol, secondProtocol);
  EXPECT_FALSE(FileExists(run.docs + "ExportErr.$$$"));
}
