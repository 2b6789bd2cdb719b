// The program in batch mode on the sample declaration while the declaration
// program works in SQL mode: against the test cluster a reference listed in
// SqlRef is read from its SQL twin and gives the findings of the DBF file;
// against a server that is not there the check reports code 800 on G071.
#include <gtest/gtest.h>

#include <iterator>

#include <algorithm>

#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/db_fixture.h"
#include "tests/support/sample_run.h"

using namespace ferian;

namespace {

// An output iterator that appends each text to one string.
struct StringAppender {
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;
  std::string* out;
  explicit StringAppender(std::string& s) : out(&s) {}
  StringAppender& operator=(const std::string& text) {
    *out += text;
    return *this;
  }
  StringAppender& operator*() { return *this; }
  StringAppender& operator++() { return *this; }
  StringAppender operator++(int) { return *this; }
};


std::string U8(const char8_t* text) { return Utf8ToWin1251(reinterpret_cast<const char*>(text)); }

// The sample checked with a declaration-program folder of the test's own.
struct TSqlSampleRun : ferian::testing::TSampleRun {
  TSqlSampleRun() : TSampleRun(ferian::testing::TZorvelKit::OwnCopy) {}

  // The country of origin of the second goods item: one that no reference knows.
  void UnknownOriginCountry() {
    TRuntime rt;
    TDBFFile goods(rt);
    ASSERT_TRUE(goods.OpenTable(docs + "DBRTOVAR.DBF", false));
    ASSERT_TRUE(goods.GoToRecord(2));
    goods.SetFieldText("G34", "QQ");
    ASSERT_TRUE(goods.SaveTable());
  }

  // Checks the sample into the text protocol <name>.txt with the run log,
  // each run with its own user folder <name>-data; the protocol.
  std::string Check(const std::string& name) {
    UseUserFolder(name + "-data");
    return TSampleRun::Check(name + ".txt", {"/TXT", "/Log"});
  }
  std::string Log(const std::string& name) const { return TSampleRun::Log(name + "-data"); }
};

TEST(SqlModeBatchRun, SqlReferenceGivesTheFindingsOfItsDbfTwin) {
  std::string skip;
  const std::string cluster = ferian::testing::PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  TSqlSampleRun run;
  run.UnknownOriginCountry();
  const std::string fromDbf = run.Check("dbf");
  run.SetZrvSection("SQL", {"SqlMode=Yes", "SqlRef=COUNTRS,NS_DUL", "DBType=pgsql",
                            "ServerName=" + ferian::testing::PgInfoValue(cluster, "host") + "," +
                                ferian::testing::PgInfoValue(cluster, "port"),
                            "DBName=ferian_test", "LoginType=fix", "UserName=ferian_trust"});
  const std::string fromSql = run.Check("sql");
  const std::string log = run.Log("sql");
  EXPECT_NE(log.find(U8(u8"Соедиение с базой ferian_test установлено ")), std::string::npos) << Win1251ToUtf8(log);
  EXPECT_NE(log.find(U8(u8" SQL справочник Countrs найден, записи есть")), std::string::npos);
  EXPECT_NE(log.find(U8(u8" Обработка SQL справочника Countrs завершена")), std::string::npos);
  EXPECT_NE(log.find(U8(u8"Проверка значений по справочнику SQL:Countrs")), std::string::npos);
  EXPECT_EQ(Win1251ToUtf8(run.Log("dbf")).find("SQL:"), std::string::npos);
  // The unknown country is found missing in both; the protocols agree but
  // for the reference's name in the findings' texts.
  EXPECT_NE(fromDbf.find("QQ"), std::string::npos);
  EXPECT_NE(fromSql.find(U8(u8"Значение \"QQ\" (графа 34 \"Код страны происхождения\") отсутствует в справочнике SQL:Countrs")),
            std::string::npos)
      << Win1251ToUtf8(fromSql);
  // With the declaration database connected, box 54 also asks it for the
  // archive identifiers of the linked documents, which the test database
  // does not hold (607); the other findings are the same. The protocol's
  // exchange sort places findings of one rank by the whole list, so the
  // findings are compared as a set.
  const auto findings = [](const std::string& protocol) {
    std::vector<std::string> list;
    const std::string separator = "--------------------------------\r\n\r\n";
    for (std::size_t at = 0; at < protocol.size();) {
      std::size_t end = protocol.find(separator, at);
      end = end == std::string::npos ? protocol.size() : end + separator.size();
      list.push_back(StringReplace(protocol.substr(at, end - at), "SQL:Countrs", "Countrs.dbf"));
      at = end;
    }
    std::sort(list.begin(), list.end());
    return list;
  };
  std::vector<std::string> sqlFindings = findings(fromSql);
  // Removes the findings holding every one of the texts; there must be count.
  const auto setApart = [&](std::initializer_list<std::string> texts, long count) {
    const auto apart = std::remove_if(sqlFindings.begin(), sqlFindings.end(), [&](const std::string& f) {
      return std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return f.find(t) != std::string::npos; });
    });
    EXPECT_EQ(sqlFindings.end() - apart, count) << Win1251ToUtf8(fromSql);
    sqlFindings.erase(apart, sqlFindings.end());
  };
  setApart({U8(u8"Код ошибки: 607\r\n")}, 2);
  // Box 44 then also asks each entry for its electronic document: the
  // sample's six entries of each goods item and the certificate of origin of
  // goods item 2 link none and state no sign of presentation (609 on each).
  setApart({U8(u8"Код ошибки: 609\r\n"), U8(u8"Графа: 44 [")}, 13);
  const std::vector<std::string> dbfFindings = findings(fromDbf);
  std::string onlySql, onlyDbf;
  std::set_difference(sqlFindings.begin(), sqlFindings.end(), dbfFindings.begin(), dbfFindings.end(),
                      StringAppender(onlySql));
  std::set_difference(dbfFindings.begin(), dbfFindings.end(), sqlFindings.begin(), sqlFindings.end(),
                      StringAppender(onlyDbf));
  EXPECT_TRUE(onlySql.empty() && onlyDbf.empty())
      << "only with SQL:\n" << Win1251ToUtf8(onlySql) << "only with DBF:\n" << Win1251ToUtf8(onlyDbf);
  EXPECT_EQ(fromSql.find(U8(u8"Код ошибки: 800")), std::string::npos);
}

TEST(SqlModeBatchRun, MissingServerGivesCode800OnG071) {
  TSqlSampleRun run;
  run.SetZrvSection("SQL", {"SqlMode=Yes", "SqlRef=COUNTRS", "DBType=pgsql", "ServerName=" + run.dir.File("no-server"),
                            "DBName=zorvel", "LoginType=fix", "UserName=broker"});
  const std::string protocol = run.Check("missing");
  const std::string log = run.Log("missing");
  EXPECT_NE(log.find(U8(u8"Не удалось установить сединение. Ошибка: ")), std::string::npos) << Win1251ToUtf8(log);
  const std::size_t finding = protocol.find(U8(u8"Код ошибки: 800"));
  ASSERT_NE(finding, std::string::npos) << Win1251ToUtf8(protocol);
  const std::size_t field = protocol.find(U8(u8"Поле: G071"), finding);
  const std::size_t next = protocol.find("--------", finding);
  EXPECT_TRUE(field != std::string::npos && field < next) << Win1251ToUtf8(protocol.substr(finding, 400));
  // Without the database the reference is read from its DBF file.
  EXPECT_EQ(log.find(U8(u8"справочнику SQL:Countrs")), std::string::npos);
}

}  // namespace
