// The register of intellectual property and the notification register: their
// texts, the register list with its merging of repeated names, the lookup of
// a goods text through the word index (the same answer as the walk), and the
// findings of the notification check, read from the same rows in each engine
// the registers come in: SQLite files and Access databases.
#include "db/connect/registers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/text/w1251.h"
#include "core/files/inifile.h"
#include "db/connect/decldatabase.h"
#include "tests/checklib/numbers_fixture.h"
#include "tools/jetwrite/jetwrite.h"

namespace ferian::db {
namespace {

using ferian::testing::W;

TEST(Registers, NegationWords) {
  struct Case {
    const char8_t* text;
    bool negation;
  };
  const Case cases[] = {
      {u8"", true},
      {u8"ТОВАРНЫЙ ЗНАК НЕТ.", true},
      {u8"без товарного знака", true},
      {u8"МАРКА;ОТСУТСТВУЕТ", true},
      {u8"НЕИЗВЕСТНА,", true},
      {u8"НЕТТО 5 КГ", false},
      {u8"НЕОН", false},
      {u8"ЗНАК-НЕТ", false},  // "-" does not separate words here
      {u8"SONY", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsNegationText(W(c.text)), c.negation) << reinterpret_cast<const char*>(c.text);
}

TEST(Registers, LetterCodes) {
  struct Case {
    const char8_t* nomerlet;
    const char* code;
    const char8_t* letter;
  };
  const Case cases[] = {
      {u8"01-11/1234 от 15.03.2019", "19p01234", u8"Письмо №01-11/1234 от 15.03.2019"},
      {u8"старое; 14-40/12345 ОТ 01.02.2020", "20p12345", u8"Письмо №14-40/12345 ОТ 01.02.2020"},
      {u8"a, б; <rowspan>01-11/77 от\u00A0 1.1.2021", "21p00077", u8"Письмо №01-11/77 от 1.1.2021"},
      {u8"без номера", "p00000", u8"Письмо №без номера"},
      {u8"1234567 от 02.02.2022", "22p12345", u8"Письмо №1234567 от 02.02.2022"},
  };
  for (const Case& c : cases) {
    std::string code, letter;
    ParseRoisLetter(W(c.nomerlet), code, letter);
    EXPECT_EQ(code, c.code) << reinterpret_cast<const char*>(c.nomerlet);
    EXPECT_EQ(letter, W(c.letter)) << reinterpret_cast<const char*>(c.nomerlet);
  }
  // Every byte from 128 up counts as a letter: the guillemets stay.
  EXPECT_EQ(CleanRoisName(W(u8"«Товарный знак Ромашка»")), W(u8"« РОМАШКА»"));
  EXPECT_EQ(CleanRoisName(W(u8"  Товарный знак \"Ромашка\".")), W(u8"РОМАШКА"));
  EXPECT_EQ(CleanRoisName(W(u8"Изобразительный товарный знак \"SONY\" (изобр.)")), W(u8"SONY\" (ИЗОБР"));
}

// ---- the lookup of a goods text ---------------------------------------------------------

TRoisMarkInfo Entry(const std::string& name, const std::string& keywords) {
  TRoisMarkInfo info;
  info.Texts[kRoisName] = name;
  info.Texts[kRoisKeywords] = keywords;
  return info;
}

TEST(Registers, FindMarkInAGoodsText) {
  TRoisMarkList list;
  list.Add("SONY", Entry("SONY", "SONY;PLAYSTATION"));
  list.Add("DELL", Entry("DELL", "DELL"));
  list.Add("ALIENWARE", Entry("ALIENWARE", "ALIENWARE"));
  list.Add("XPS", Entry("XPS", "XPS,DELL/ALIENWARE"));
  list.Add("COCA COLA", Entry("COCA COLA", "COCA COLA;-COKE"));
  struct Case {
    const char* text;
    int index;
  };
  const Case cases[] = {
      {"NOTEBOOK DELL XPS 13", 1},          // the first entry in list order
      {"NOTEBOOK XPS 13", 3},
      {"PlayStation 5", 0},                 // a keyword gives its own entry
      {"GAMING BY ALIENWARE", 2},
      {"DELLA ROBBIA VASE", -1},            // part of a longer word
      {"DELLA VASE, DELL", -1},             // only the first occurrence counts
      {"(COCA COLA) 0,5L", 4},
      {"COCA-COLA", -1},
      {"-COKE", 4},                         // a keyword that begins with a delimiter
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.FindByWalk(c.text), c.index) << c.text;
    EXPECT_EQ(FindRoisMark(c.text, &list), c.index) << c.text;
  }
  EXPECT_EQ(FindRoisMark("DELL", nullptr), -1);
  EXPECT_EQ(IndexOfOrDefault("xps", 7, &list), 3);
  EXPECT_EQ(IndexOfOrDefault("NONE", 7, &list), 7);
  EXPECT_EQ(IndexOfOrDefault("XPS", 7, nullptr), 7);

  // A keyword added later is found (the index follows the change).
  list.MutableInfo(1).Texts[kRoisKeywords] += ";LATITUDE";
  EXPECT_EQ(FindRoisMark("LATITUDE 5440", &list), 1);
}

TEST(Registers, IndexAndWalkAgreeOnGeneratedTexts) {
  std::mt19937 random(20240615);
  const std::vector<std::string> words = {"AB", "ABC", "B-C", "CD", "DE F", "EF", "F/G", "GH", "A", "BC", "\xC0\xC1", "\xE0\xE1"};
  auto pick = [&] { return words[random() % words.size()]; };
  TRoisMarkList list;
  for (int i = 0; i < 60; ++i) {
    const std::string name = pick() + (random() % 3 == 0 ? " " + pick() : "");
    list.Add(name, Entry(name, pick() + ";" + pick() + "," + pick()));
  }
  const char separators[] = {' ', ',', '.', '-', '(', ')', '/', ';', 'X', '!'};
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    const int count = static_cast<int>(random() % 6);
    for (int k = 0; k < count; ++k) text += pick() + separators[random() % sizeof(separators)];
    EXPECT_EQ(list.Find(text), list.FindByWalk(text)) << text;
  }
}

// ---- the registers' databases --------------------------------------------------------------

// One register row of ROIS_MAIN with its commodity rows in ROIS_TNVED.
struct TRoisRow {
  int Id;
  const char8_t* Name;
  const char8_t* Keywords;
  const char* RegNumber;
  const char* Inscription;  // YYYY-MM-DD
  const char8_t* Country;
  const char8_t* Letter;
  const char8_t* Comments;  // NULL when empty
  int TnvedRows;
};

const TRoisRow kRoisRows[] = {
    {1, u8"Товарный знак \"SONY\"", u8"sony, playstation; \"PS\"", "00123/03", "2019-03-15", u8"JP",
     u8"01-11/1234 от 15.03.2019", nullptr, 2},
    {2, u8"ADIDAS / REEBOK", u8"три полоски", "00456/05", "2020-02-01", u8"DE", u8"01-11/77 ОТ 01.02.2020", nullptr,
     1},
    {3, u8"SONY", u8"walkman", "00789/09", "2021-01-01", u8"JP", u8"03-04/5 от 1.1.2021", nullptr, 1},
    {4, u8"COMMENTED", u8"x", "00999/10", "2021-01-01", u8"RU", u8"1/1 от 01.01.2021", u8"исключен", 1},
    {5, u8"", u8"y", "01000/10", "2021-01-01", u8"RU", u8"1/1 от 01.01.2021", nullptr, 1},
    {6, u8"NO TNVED", u8"z", "01001/10", "2021-01-01", u8"RU", u8"1/1 от 01.01.2021", nullptr, 0},
    {7, u8"AB/CD", u8"q", "01002/10", "2022-01-01", u8"RU", u8"1/1 от 01.01.2022", nullptr, 1},
};

struct TFsbRow {
  const char* Num;
  const char8_t* Status;
  const char* ToDate;   // YYYY-MM-DD or NULL
  const char* RegDate;  // YYYY-MM-DD or NULL
};

const TFsbRow kFsbRows[] = {
    {"RU0000012345", u8"Действует", "2030-12-31", "2020-05-01"},
    {"RU0000012346", u8"аннулирована", "2030-12-31", "2020-05-01"},
    {"RU0000012347", u8"Приостановлена", "2030-12-31", "2020-05-01"},
    {"RU0000012348", u8"ДЕЙСТВУЕТ", nullptr, "1899-12-30"},
    {"O'NEIL-1", u8"ДЕЙСТВУЕТ", nullptr, nullptr},
};

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? "''" : std::string(1, c);
  return out + "'";
}
std::string QuotedOrNull(const char* text) { return text ? Quoted(text) : "NULL"; }
std::string QuotedOrNull(const char8_t* text) { return text ? Quoted(W(text)) : "NULL"; }

// The registers' SQLite twins: the rows written through SQL.
void FillRegisters(TDbConnection& rois, TDbConnection& notif) {
  rois.Execute(
      "CREATE TABLE ROIS_MAIN (ROIS_MAIN_ID integer, NAME varchar(255), KEYWORDS varchar(255), REGNOMER varchar(20),"
      " DATEINSCR datetime, COUNTRY varchar(50), NOMERLET varchar(255), COMMENTS varchar(255))");
  rois.Execute("CREATE TABLE ROIS_TNVED (REG_OIS_ID integer, TNVED varchar(10))");
  for (const TRoisRow& row : kRoisRows) {
    rois.Execute("INSERT INTO ROIS_MAIN VALUES (" + std::to_string(row.Id) + "," + Quoted(W(row.Name)) + "," +
                 Quoted(W(row.Keywords)) + "," + Quoted(row.RegNumber) + "," + Quoted(row.Inscription) + "," +
                 Quoted(W(row.Country)) + "," + Quoted(W(row.Letter)) + "," + QuotedOrNull(row.Comments) + ")");
    for (int k = 0; k < row.TnvedRows; ++k)
      rois.Execute("INSERT INTO ROIS_TNVED VALUES (" + std::to_string(row.Id) + ",'85" + std::to_string(k) + "')");
  }
  notif.Execute("CREATE TABLE FSB (NUM varchar(30), STATUS varchar(50), TODATE datetime, DATEREG datetime)");
  for (const TFsbRow& row : kFsbRows)
    notif.Execute("INSERT INTO FSB VALUES (" + Quoted(row.Num) + "," + Quoted(W(row.Status)) + "," +
                  QuotedOrNull(row.ToDate) + "," + QuotedOrNull(row.RegDate) + ")");
}

// The same rows as the registers' Access databases, in the columns the
// declaration program's registers have (long texts as memos).
std::vector<jet::TJetTable> RoisJetTables() {
  using jet::TJetType;
  jet::TJetTable main{"ROIS_MAIN",
                      {{"ROIS_MAIN_ID", TJetType::Integer},
                       {"NAME", TJetType::Text, 255},
                       {"KEYWORDS", TJetType::Memo},
                       {"REGNOMER", TJetType::Text, 20},
                       {"DATEINSCR", TJetType::Date},
                       {"COUNTRY", TJetType::Text, 50},
                       {"NOMERLET", TJetType::Memo},
                       {"COMMENTS", TJetType::Memo}},
                      {{"PK_ROIS_MAIN", {"ROIS_MAIN_ID"}, true, true}},
                      {}};
  jet::TJetTable tnved{"ROIS_TNVED", {{"REG_OIS_ID", TJetType::Integer}, {"TNVED", TJetType::Text, 10}}, {}, {}};
  for (const TRoisRow& row : kRoisRows) {
    const auto orNull = [](const char8_t* text) { return text ? jet::TJetValue(W(text)) : std::nullopt; };
    main.Rows.push_back({std::to_string(row.Id), W(row.Name), W(row.Keywords), std::string(row.RegNumber),
                         std::string(row.Inscription), W(row.Country), W(row.Letter), orNull(row.Comments)});
    for (int k = 0; k < row.TnvedRows; ++k) tnved.Rows.push_back({std::to_string(row.Id), "85" + std::to_string(k)});
  }
  return {main, tnved};
}

std::vector<jet::TJetTable> NotifJetTables() {
  using jet::TJetType;
  jet::TJetTable fsb{"FSB",
                     {{"NUM", TJetType::Text, 30},
                      {"STATUS", TJetType::Text, 50},
                      {"TODATE", TJetType::Date},
                      {"DATEREG", TJetType::Date}},
                     {},
                     {}};
  const auto orNull = [](const char* text) { return text ? jet::TJetValue(text) : std::nullopt; };
  for (const TFsbRow& row : kFsbRows)
    fsb.Rows.push_back({std::string(row.Num), W(row.Status), orNull(row.ToDate), orNull(row.RegDate)});
  return {fsb};
}

// How a kind of register database is made: both registers holding the rows
// above, opened in the folder, and the kind their descriptions name.
struct TRegisterMaker {
  const char* Name;
  std::uint8_t Kind;
  std::function<void(const ferian::testing::TempDir& dir, std::unique_ptr<TDbConnection>& rois,
                     std::unique_ptr<TDbConnection>& notif)>
      Make;
};

// A maker shows as its name in the test list (not as its bytes).
void PrintTo(const TRegisterMaker& maker, std::ostream* out) { *out << maker.Name; }

std::unique_ptr<TDbConnection> OpenFile(TDbEngine engine, const std::string& file) {
  auto c = CreateDbConnection(engine);
  TDbOpenParams p;
  p.Engine = engine;
  p.File = file;
  p.CreateFile = engine == TDbEngine::SQLite;
  c->Open(p);
  return c;
}

void MakeSqliteRegisters(const ferian::testing::TempDir& dir, std::unique_ptr<TDbConnection>& rois,
                         std::unique_ptr<TDbConnection>& notif) {
  rois = OpenFile(TDbEngine::SQLite, dir.File("Reg_ois.db"));
  notif = OpenFile(TDbEngine::SQLite, dir.File("notif.db"));
  FillRegisters(*rois, *notif);
}

// Written by our Jet writer and read through the Access engine.
void MakeAccessRegisters(const ferian::testing::TempDir& dir, std::unique_ptr<TDbConnection>& rois,
                         std::unique_ptr<TDbConnection>& notif) {
  jet::WriteJetDatabase(dir.File("Reg_ois.mdb"), RoisJetTables());
  jet::WriteJetDatabase(dir.File("notif.mdb"), NotifJetTables());
  rois = OpenFile(TDbEngine::Access, dir.File("Reg_ois.mdb"));
  notif = OpenFile(TDbEngine::Access, dir.File("notif.mdb"));
}

class RegisterTwins : public ferian::testing::NumbersFixture,
                      public ::testing::WithParamInterface<TRegisterMaker> {
 protected:
  void SetUp() override {
    const TRegisterMaker& maker = GetParam();
    maker.Make(dir, roisConnection_, notifConnection_);
    rois_ = std::make_unique<TConnectInfo>(rt, roisConnection_.get(), false);
    notif_ = std::make_unique<TConnectInfo>(rt, notifConnection_.get(), false);
    rois_->DBType = notif_->DBType = maker.Kind;
    dbs.Rois = rois_.get();
    dbs.Notif = notif_.get();
  }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

  std::unique_ptr<TDbConnection> roisConnection_, notifConnection_;
  std::unique_ptr<TConnectInfo> rois_, notif_;
  TCheckDatabases dbs;
};

TEST_P(RegisterTwins, RegisterEntries) {
  const std::unique_ptr<TRoisMarkList> list = LoadRoisMarks(rt, dbs);
  // Ordered by name; ADIDAS/REEBOK gives one entry per name; the two SONY rows
  // give one entry with the keywords of both; commented, nameless and
  // commodity-less rows are left out; AB/CD stays one name.
  std::vector<std::string> names;
  for (int i = 0; i < list->Count(); ++i) names.push_back(list->Name(i));
  EXPECT_EQ(names, (std::vector<std::string>{"AB/CD", "ADIDAS", "REEBOK", "SONY"}));
  ASSERT_EQ(list->Count(), 4);

  const TRoisMarkInfo& adidas = list->Info(1);
  EXPECT_EQ(adidas.Texts[kRoisKeywords], W(u8"ТРИ ПОЛОСКИ,ADIDAS"));
  EXPECT_EQ(list->Info(2).Texts[kRoisKeywords], W(u8"ТРИ ПОЛОСКИ,REEBOK"));
  EXPECT_EQ(adidas.Texts[kRoisLetterCode], "20p00077");
  EXPECT_EQ(adidas.Texts[kRoisLetter], W(u8"Письмо №01-11/77 ОТ 01.02.2020"));
  EXPECT_EQ(adidas.Texts[kRoisRegNumber], "00456/05");
  EXPECT_EQ(adidas.Texts[kRoisCountry], "DE");
  EXPECT_EQ(adidas.Texts[kRoisInscription], "01.02.2020");

  // The newest SONY row comes first and keeps its fields; the older row's
  // keywords are added.
  const TRoisMarkInfo& sony = list->Info(3);
  EXPECT_EQ(sony.Texts[kRoisRegNumber], "00789/09");
  EXPECT_EQ(sony.Texts[kRoisKeywords], "WALKMAN,SONY;PLAYSTATION;PS");
  EXPECT_EQ(FindRoisMark(W(u8"Приставка PlayStation 5"), list.get()), 3);
  EXPECT_EQ(FindRoisMark(W(u8"кроссовки reebok"), list.get()), 2);

  EXPECT_TRUE(LogHas(W(u8" Обработка Реестра инт.собственности")));
  EXPECT_TRUE(LogHas(W(u8" Обработка Реестра завершена")));

  // The core's view of the register: the same entries in the same order.
  InstallCheckDatabases(rt, dbs);
  TRoisMarks marks;
  DeclDatabaseOf(rt).LoadRoisMarks(rt, marks);
  ASSERT_EQ(marks.Entries.size(), 4u);
  EXPECT_EQ(marks.Entries[3].RegNumber(), "00789/09");
  // The mark index by name and commodity group (every row's codes begin
  // "85"; the two SONY rows give one key, pointing at the list's entry).
  using TMarkIndex = std::vector<std::pair<std::string, std::size_t>>;
  EXPECT_EQ(marks.MarkIndex, (TMarkIndex{{"AB/CD|85", 0}, {"ADIDAS|85", 1}, {"REEBOK|85", 2}, {"SONY|85", 3}}));
  // The checks find a mark in a text and tell a negation through the same
  // database: the index of the list it loaded.
  EXPECT_EQ(DeclDatabaseOf(rt).FindRoisMark(rt, W(u8"Приставка PlayStation 5"), marks), 3);
  EXPECT_EQ(DeclDatabaseOf(rt).FindRoisMark(rt, W(u8"Стол"), marks), -1);
  EXPECT_EQ(DeclDatabaseOf(rt).FindRoisMark(rt, W(u8"Приставка PlayStation 5"), TRoisMarks{}), -1);
  EXPECT_TRUE(DeclDatabaseOf(rt).IsNegationText(W(u8"нет")));
  EXPECT_FALSE(DeclDatabaseOf(rt).IsNegationText("SONY"));
}

TEST_P(RegisterTwins, EntriesByRegistrationNumber) {
  TRoisEntry entry;
  EXPECT_TRUE(GetRoisByRegNumber(rt, dbs, "00123/03", entry));
  EXPECT_TRUE(entry.Found);
  EXPECT_EQ(entry.Name, "SONY");
  EXPECT_EQ(entry.Keywords, W(u8"SONY, PLAYSTATION; \"PS\""));
  EXPECT_EQ(entry.InscriptionDate, "15.03.2019");
  EXPECT_EQ(entry.Comments, "");

  EXPECT_TRUE(GetRoisByRegNumber(rt, dbs, "00999/10", entry));
  EXPECT_EQ(entry.Comments, W(u8"ИСКЛЮЧЕН"));

  EXPECT_TRUE(GetRoisByRegNumber(rt, dbs, "O'NONE", entry));
  EXPECT_FALSE(entry.Found);

  TCheckDatabases closed;
  EXPECT_FALSE(GetRoisByRegNumber(rt, closed, "00123/03", entry));
  EXPECT_FALSE(entry.Found);
  EXPECT_EQ(LoadRoisMarks(rt, closed)->Count(), 0);
}

TEST_P(RegisterTwins, Notifications) {
  struct Case {
    const char* row;  // NUM | REGDATE | ENDDATE
    std::vector<std::string> findings;
    const char8_t* object;
  };
  const Case cases[] = {
      {"RU0000012345 | 01.05.2020 | 31.12.2030", {}, nullptr},
      {"RU0000012345 | 02.05.2020 | 31.12.2030", {"REG:101:01.05.2020"}, nullptr},
      {"RU0000012345 |  | ", {"REG:1:01.05.2020", "END:1:31.12.2030"}, nullptr},
      {"RU0000012346 | 01.05.2020 | 31.12.2030", {"NUM:771"}, u8"аннулирован"},
      {"RU0000012347 | 01.05.2020 | 31.12.2030", {"NUM:771"}, u8"не действует"},
      {"RU0000012348 | 01.01.2021 | ", {}, nullptr},  // dates before 1900 and none count as empty
      {"RU0000099999 | 01.01.2021 | ", {"NUM:773"}, u8"реестре нотификаций"},
      {"O'NEIL-1 |  | ", {}, nullptr},
      // The number box is read whatever it holds.
      {"NOT_FOUND |  | ", {"NUM:773"}, u8"реестре нотификаций"},
  };
  for (const Case& c : cases) {
    ClearFindings();
    Document(std::string("field NUM C 20\nfield REG C 10\nfield END C 10\nrow ") + c.row + "\n");
    CheckFsbNotification(rt, dbs, "NUM", "REG", "END");
    EXPECT_EQ(Findings(), c.findings) << c.row;
    if (c.object) {
      ASSERT_EQ(FindingCount(), 1);
      EXPECT_NE(Finding(0).Message.find(W(c.object)), std::string::npos) << Finding(0).Message;
    }
  }
  EXPECT_TRUE(LogHas(W(u8" Обработка Реестра Нотификаций")));

  // The declaration database of the checks asks the same register; it
  // tells whether the declaration program's own database is connected.
  ClearFindings();
  Document("field NUM C 20\nfield REG C 10\nfield END C 10\nrow RU0000099999 | 01.01.2021 | \n");
  TSqlDeclDatabase declDatabase(dbs);
  declDatabase.CheckFsbNotification(rt, "NUM", "REG", "END");
  EXPECT_EQ(Findings(), std::vector<std::string>{"NUM:773"});
  EXPECT_EQ(declDatabase.IsConnected(rt), IsConnected(dbs.Decl));

  // A number that is no box, or a closed register: nothing.
  ClearFindings();
  CheckFsbNotification(rt, dbs, "RU0000099999", "REG", "END");
  TCheckDatabases closed;
  CheckFsbNotification(rt, closed, "NUM", "REG", "END");
  EXPECT_TRUE(Findings().empty());
}

TEST_P(RegisterTwins, ServedOverTheConnectionsOfTheChecks) {
  // The connections of the checks own the register's connection; the
  // runtime's declaration database finds it there at every call.
  TSqlConnections& connections = rt.Service<TSqlConnections>();
  connections.RoisConnection = std::make_unique<TConnectInfo>(rt, std::move(roisConnection_));
  connections.RoisConnection->DBType = GetParam().Kind;
  InstallCheckDatabases(rt);
  EXPECT_EQ(CheckDatabasesOf(rt).Rois, connections.RoisConnection.get());
  EXPECT_EQ(CheckDatabasesOf(rt).Decl, nullptr);
  TRoisMarks marks;
  DeclDatabaseOf(rt).LoadRoisMarks(rt, marks);
  EXPECT_EQ(marks.Entries.size(), 4u);
  TRoisEntry entry;
  EXPECT_TRUE(DeclDatabaseOf(rt).GetRoisByRegNumber(rt, "00456/05", entry));
  EXPECT_EQ(entry.Name, "ADIDAS / REEBOK");
  // Without the declaration database the price files are still read.
  EXPECT_NE(DeclDatabaseOf(rt).OpenPriceFile(rt, dir.File("none.idx"), dir.File("none.dat")), nullptr);
  rt.DropService<TSqlConnections>();
  EXPECT_FALSE(DeclDatabaseOf(rt).GetRoisByRegNumber(rt, "00456/05", entry));
}

INSTANTIATE_TEST_SUITE_P(Twins, RegisterTwins,
                         ::testing::Values(TRegisterMaker{"SQLite", dbSqlite, MakeSqliteRegisters},
                                           TRegisterMaker{"Access", dbAccess, MakeAccessRegisters}),
                         [](const ::testing::TestParamInfo<TRegisterMaker>& maker) { return maker.param.Name; });

}  // namespace
}  // namespace ferian::db
