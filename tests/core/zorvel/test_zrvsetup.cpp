/*
 * Writes small settings files into a temporary folder, runs the settings reader over them and
 * compares the resulting TGTDSetup with expected values. Most tests go through ZrvFolder: Write866
 * puts down the files, then Read fills the runtime's GTDSetup and returns a reference to it. The
 * files must be in place before Read, and a second Read changes what an earlier reference shows,
 * so results of two readings are checked one after the other. The proxy tests also change
 * environment variables, which the whole process shares, and unset them again.
 */
#include "core/zorvel/zrvsetup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/real_text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// A declaration program folder with its settings files written in code page 866.
struct ZrvFolder {
  // Each ZrvFolder has a folder of its own, so files of one case cannot reach the next. It is
  // declared before rt and so destroyed after it, which matters when rt has a log open in this
  // folder.
  TempDir dir;
  TRuntime rt;
  // A recognisable old value: the reader gets it by reference, and a test sees from it whether the
  // folder was replaced or left alone.
  std::string refDir = "/old/ref/";

  // Callers pass Windows-1251 text, and the bytes on disk are code page 866, the form the reader
  // expects.
  std::string Write866(std::string_view name, std::string_view win1251) {
    return dir.Write(name, AnsiToOemText(win1251));
  }
  // The path of Zrv.ini is handed over whether or not the file was written; that is how the tests
  // make the case of a missing file.
  TDeclProgramPlace Place(bool refFromIni = false) const {
    return {dir.Path(), dir.File("Zrv.ini"), refFromIni};
  }
  // The reference points into rt: it is valid as long as this object lives, and the next Read
  // overwrites what it shows.
  const TGTDSetup& Read(bool refFromIni = false) {
    ReadDeclProgramSettings(rt, Place(refFromIni), refDir);
    return rt.GTDSetup;
  }
};

// The scrambled form of a password as the declaration program stores it.
std::string Scramble(std::string_view plain) {
  static const unsigned char key[] = {0x5A, 0x17, 0xC3, 0x2E, 0x91, 0x6B, 0xD4, 0x08};
  std::string stored;
  // Two hexadecimal digits and the closing zero.
  char buf[3];
  for (std::size_t n = 0; n < plain.size(); ++n) {
    // The position is added to the key byte and the sum is cut to eight bits. The same letter at
    // positions 0 and 8 uses the same key entry but sums that differ by 8, so it gives different
    // digits.
    const auto k = static_cast<unsigned char>(key[n % 8] + n);
    // The cast to unsigned char comes before the exclusive or: a char above 0x7F may be negative,
    // would widen to a negative int and print as eight digits, of which the buffer holds two.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(plain[n]) ^ k);
    stored += buf;
  }
  return stored;
}

// A rounding base as std::to_string writes it in the "C" locale ("%f").
std::string RoundBaseText(double value) { return ferian::testing::RealText(value, std::chars_format::fixed, 6); }

}  // namespace

// Two sets of defaults exist and must not be mixed up. Without a Zrv.ini the fields keep their
// start values; with one, each missing key takes the default of that key, which can differ:
// ExcLblAlcohol is "0.75" in the first case and "1.534" in the second, and CopyG1FromG9Ek turns
// from true to false.
TEST(ZrvSetup, MissingIniKeepsStartValuesPresentIniGivesKeyDefaults) {
  ZrvFolder missing;
  // Nothing was written into the folder, so the path of Zrv.ini leads to no file.
  const TGTDSetup& start = missing.Read();
  EXPECT_TRUE(start.DS2.CopyG1FromG9Ek);
  EXPECT_FALSE(start.DS2.CopyG2FromG9Ek);
  EXPECT_EQ(start.DS1.CopyG2BfromG54N, 1);
  EXPECT_FALSE(start.DS1.ExpSG0);
  EXPECT_EQ(start.SertTypes2, "01*,05*,06*,08*");
  EXPECT_EQ(start.Index999Ex, "PREFER");
  EXPECT_EQ(start.ExcLblAlcohol, "0.75");
  EXPECT_EQ(start.NoLic01, "01410,01416");
  EXPECT_EQ(start.EdVer, "AUTO");
  EXPECT_EQ(start.PowerFormat, 1);
  EXPECT_EQ(start.G47Line2Code, "ИУ"_w);
  EXPECT_EQ(start.Proxy.Mode, 1);
  EXPECT_FALSE(start.Proxy.Enabled);
  EXPECT_EQ(missing.refDir, "/old/ref/");

  ZrvFolder empty;
  // An empty section is enough: the file exists, and none of the keys checked below is in it.
  empty.Write866("Zrv.ini", "[System]\r\n");
  const TGTDSetup& defaults = empty.Read();
  EXPECT_FALSE(defaults.DS2.CopyG1FromG9Ek);
  EXPECT_TRUE(defaults.DS2.CopyG2FromG9Ek);
  EXPECT_EQ(defaults.DS1.CopyG2BfromG54N, 0);
  EXPECT_TRUE(defaults.DS1.ExpSG0);
  EXPECT_TRUE(defaults.DS1.Pr500ex);
  EXPECT_EQ(defaults.SertTypes2, "01**,05**,06**,08**");
  EXPECT_EQ(defaults.Index999Ex, "PREFER,PLACE_IMP");
  EXPECT_EQ(defaults.ExcLblAlcohol, "1.534");
  EXPECT_EQ(defaults.NoLic01, "01410");
  EXPECT_EQ(defaults.EdVer, "AUTO");
  EXPECT_EQ(defaults.Palette, "");
  EXPECT_EQ(defaults.PowerFormat, 1);
  EXPECT_EQ(defaults.G47Line2Code, "ИУ"_w);
  EXPECT_EQ(defaults.SMCodes22,
            "87012??090,87012*^,8701*,8709*,842482*,84264*,8427*,8429*,8430*,84339*^,8433119*^,8433*,84369*^,"
            "8436*,84791*");
  EXPECT_TRUE(defaults.DS2.G452Method6x);
}

// Numbers beyond an option's limits fall back to a default and are not cut to the nearest limit:
// Sbor75=3 gives 0 while 2 is kept, and RoundMethod gives 1 for 300 as well as for "x". A date
// that does not exist, such as 31.02.2020, is replaced by 01.08.2019.
TEST(ZrvSetup, OptionLimitsAndConversions) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    // Turns the field under test into text, so that numbers, flags, reals and strings fit one
    // table.
    std::function<std::string(const TGTDSetup&)> field;
    std::string expected;
  };
  auto i = [](int v) { return std::to_string(v); };
  // Some values are converted. A number format becomes its count of decimals, with a comma or a
  // point: "0,000" gives 3, "0.00" gives 2 and "0" gives 0. The list "01, 12345" loses its blank
  // and gains stars, "01**,12345*". A RoundVal of 4 goes to both RoundVal1 and RoundVal3, hence
  // "44". For RoundRub "10" gives 1, while "0" and "X" give 2.
  const std::vector<Case> cases = {
      {"GTD", "Sbor75", "3", [&](const TGTDSetup& s) { return i(s.Sbor75); }, "0"},
      {"GTD", "Sbor75", "2", [&](const TGTDSetup& s) { return i(s.Sbor75); }, "2"},
      {"GTD.ArmTI", "G4734One", "5", [&](const TGTDSetup& s) { return i(s.G4734One); }, "-1"},
      {"GTD.ArmTI", "G4734One", "2", [&](const TGTDSetup& s) { return i(s.G4734One); }, "2"},
      {"DS2", "FillG4G5", "4", [&](const TGTDSetup& s) { return i(s.DS2.FillG4G5); }, "0"},
      {"DS2", "FillG4G5", "3", [&](const TGTDSetup& s) { return i(s.DS2.FillG4G5); }, "3"},
      {"GTD", "RoundMethod", "300", [&](const TGTDSetup& s) { return i(s.RoundMethod); }, "1"},
      {"GTD.ArmTI", "TovarSm14", "256", [&](const TGTDSetup& s) { return i(s.TovarSm14); }, "1"},
      {"KUT", "Owner", "-1", [&](const TGTDSetup& s) { return i(s.Owner); }, "1"},
      {"GTD", "RoundMethod", "x", [&](const TGTDSetup& s) { return i(s.RoundMethod); }, "1"},
      {"GTD", "RoundMethod", "3", [&](const TGTDSetup& s) { return i(s.RoundMethod); }, "3"},
      {"DS1", "RoundRub", "10", [&](const TGTDSetup& s) { return i(s.DS1.RoundRub); }, "1"},
      {"DS1", "RoundRub", "0", [&](const TGTDSetup& s) { return i(s.DS1.RoundRub); }, "2"},
      {"DS1", "RoundRub", "X", [&](const TGTDSetup& s) { return i(s.DS1.RoundRub); }, "2"},
      {"DS2", "RoundVal", "4", [&](const TGTDSetup& s) { return i(s.DS2.RoundVal1) + i(s.DS2.RoundVal3); }, "44"},
      {"KUT", "PowerFormat", "0,000", [&](const TGTDSetup& s) { return i(s.PowerFormat); }, "3"},
      {"KUT", "PowerFormat", "0", [&](const TGTDSetup& s) { return i(s.PowerFormat); }, "0"},
      {"KUT", "VolumeFormat", "0.00", [&](const TGTDSetup& s) { return i(s.VolumeFormat); }, "2"},
      {"GTD.ArmTI", "INN_KPP_PLAT", "9_4", [](const TGTDSetup& s) { return s.INN_KPP_PLAT; }, "9_4"},
      {"GTD.ArmTI", "INN_KPP_PLAT", "8_4", [](const TGTDSetup& s) { return s.INN_KPP_PLAT; }, ""},
      {"KUT", "kvt2", "0", [](const TGTDSetup& s) { return s.kvt2; }, "1.35962"},
      {"KUT", "kvt2", "1.36", [](const TGTDSetup& s) { return s.kvt2; }, "1.36"},
      {"Sert", "SertTypes2", "01, 12345", [](const TGTDSetup& s) { return s.SertTypes2; }, "01**,12345*"},
      {"Sert", "SertTypes2", "", [](const TGTDSetup& s) { return s.SertTypes2; }, "01**,05**,06**,08**"},
      {"GTD.ArmTI", "KMP2TovGDate", "31.02.2020", [](const TGTDSetup& s) { return s.KMP2TovGDate; },
       "01.08.2019"},
      {"GTD.ArmTI", "KMP2TovGDate", "01.02.2020", [](const TGTDSetup& s) { return s.KMP2TovGDate; },
       "01.02.2020"},
      {"System", "Index999Ex", "prefer", [](const TGTDSetup& s) { return s.Index999Ex; }, "PREFER"},
      {"System", "Palette", "none.pal", [](const TGTDSetup& s) { return s.Palette; }, ""},
      {"GTD", "RoundBase6", "0.5", [](const TGTDSetup& s) { return RoundBaseText(s.RoundBase6); }, "0.500000"},
      {"GTD", "RoundBase6", "0,5", [](const TGTDSetup& s) { return RoundBaseText(s.RoundBase6); }, "0.500000"},
      {"GTD.ArmTI", "NumRecByTov", "no", [](const TGTDSetup& s) { return std::string(s.NumRecByTov ? "on" : "off"); },
       "off"},
      {"OP2", "0000to9999", "y", [](const TGTDSetup& s) { return std::string(s.Zero0000to9999 ? "on" : "off"); },
       "on"},
  };
  for (const Case& c : cases) {
    // A new folder and runtime for each case, so no setting carries over.
    ZrvFolder zrv;
    // The file holds this one key, so what the field shows comes from its value or from the key's
    // default.
    zrv.Write866("Zrv.ini", std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n");
    EXPECT_EQ(c.field(zrv.Read()), c.expected) << c.section << "." << c.key << "=" << c.value;
  }
}

// Key names, values and section entries may hold Cyrillic letters; the key for TrigPerNds has one
// in the middle of its Latin name. The key is found only if the file's 866 bytes are converted
// before the names are compared.
TEST(ZrvSetup, CyrillicKeysAndTextsAreReadFrom866) {
  ZrvFolder zrv;
  zrv.Write866("Zrv.ini", "[GTD]\r\nTrigпerNds=No\r\nG47Line2Code=иу\r\nExtraOsv_nds=osv_tr\r\n"_w
                          "[UserDefs]\r\nМОЙ_КОД=1\r\nB=2\r\n[RefReLinks]\r\nCOUNTRS.DBF=Страны.dbf\r\n"_w
                          "[SQL]\r\nSqlMode=Yes\r\nSqlRef=REG_TI,IZGOT\r\n[System]\r\nProfileRef=Main\r\n"_w);
  const TGTDSetup& s = zrv.Read();
  EXPECT_FALSE(s.TrigPerNds);
  // The file has the code in small letters; the reader turns it into capitals.
  EXPECT_EQ(s.G47Line2Code, "ИУ"_w);
  // UserDefs keeps the names alone and UserDefValues the whole "name=value" lines, both in the
  // order of the file.
  EXPECT_EQ(s.UserDefs, (std::vector<std::string>{"МОЙ_КОД"_w, "B"}));
  EXPECT_EQ(s.UserDefValues, (std::vector<std::string>{"МОЙ_КОД=1"_w, "B=2"}));
  EXPECT_EQ(s.RefReLinks, (std::vector<std::string>{"COUNTRS.DBF=Страны.dbf"_w}));
  EXPECT_TRUE(s.SqlMode);
  EXPECT_EQ(s.SqlRef, "REG_TI,IZGOT");
  EXPECT_EQ(s.ProfileRef, "Main");
  // The configured name is put in capitals and appended to the fixed first one, Osv_Nds.
  EXPECT_EQ(s.VatExemptRefs, "Osv_Nds,OSV_TR");
  EXPECT_EQ(s.NationalCurrency, "RUB");
  EXPECT_EQ(s.NationalCurrencyCode, "643");
}

TEST(ZrvSetup, IgnoredMarksWithDatesAndAnswers) {
  ZrvFolder zrv;
  zrv.Write866("ZrvInfo.Dat", "[IgnoreOrders]\r\nМ1=01.01.2020/31.12.2020\r\nM2=\r\nM3=01.03.2021\r\n"_w
                              "M4=xx/yy\r\n"_w);
  // The answers are in Zrv.ini, the marks and their dates in ZrvInfo.Dat; the reader joins them by
  // the mark's name after "Ignore_" or "Tmp_".
  zrv.Write866("Zrv.ini", "[ANSWERS]\r\nIgnore_М1=2\r\nTmp_М1=9\r\nTmp_M3=1\r\n"_w);
  const TGTDSetup& s = zrv.Read();
  // An entry reads mark=from|to|answer. The first mark has both kinds of answer, and Ignore_ (2)
  // wins over Tmp_ (9). M2 has no value and is dropped. M3 has one date, so its end is open,
  // 31.12.9999, and its Tmp_ answer 1 is used. The dates of M4 are unreadable and it has no
  // answer, which gives 30.12.1899, the open end and 0.
  EXPECT_EQ(s.IgnoreOrders, (std::vector<std::string>{"М1=01.01.2020|31.12.2020|2"_w, "M3=01.03.2021|31.12.9999|1",
                                                      "M4=30.12.1899|31.12.9999|0"}));
}

// The dates are the words between the "/", each a maximal run: an empty
// part before a "/" is no word.
TEST(ZrvSetup, IgnoredMarkDatesAreWordsBetweenSlashes) {
  // Since empty parts do not count, "/31.12.2020" holds a single word, and this becomes the start
  // date with an open end. A doubled slash separates like a single one, and "//" holds no date at
  // all, so both limits take their defaults.
  struct Case {
    const char* value;
    const char* entry;
  } cases[] = {
      {"/31.12.2020", "M1=31.12.2020|31.12.9999"},
      {"01.01.2020//31.12.2020", "M1=01.01.2020|31.12.2020"},
      {"01.01.2020/", "M1=01.01.2020|31.12.9999"},
      {"//", "M1=30.12.1899|31.12.9999"},
  };
  for (const Case& c : cases) {
    ZrvFolder zrv;
    zrv.Write866("ZrvInfo.Dat", std::string("[IgnoreOrders]\r\nM1=") + c.value + "\r\n");
    // No Zrv.ini is written here, so the entries end after the second date.
    EXPECT_EQ(zrv.Read().IgnoreOrders, (std::vector<std::string>{c.entry})) << c.value;
  }
}

TEST(ZrvSetup, IgnoredMarksWithoutZrvIniHaveNoAnswer) {
  ZrvFolder zrv;
  zrv.Write866("ZrvInfo.Dat", "[IgnoreOrders]\r\nM1=01.01.2020/31.12.2020\r\n");
  // The third part is missing altogether. With a Zrv.ini that has no answer for the mark, the
  // entry would end in "|0", as M4 does above.
  EXPECT_EQ(zrv.Read().IgnoreOrders, (std::vector<std::string>{"M1=01.01.2020|31.12.2020"}));
}

TEST(ZrvSetup, CanSqlRefFromDataFileOrDefault) {
  ZrvFolder zrv;
  // The data file does not exist yet, so this is the built-in list.
  EXPECT_EQ(zrv.Read().CanSqlRef.substr(0, 10), "REG_TI,54,");
  zrv.Write866("Data/WZrvInfo.Dat", "[SQL]\r\nCanSqlRef=IZGOT\r\n");
  // The list from the file replaces the built-in one and is not added to it.
  EXPECT_EQ(zrv.Read().CanSqlRef, "IZGOT");
}

TEST(ZrvSetup, ReadRefersPathForms) {
  TempDir dir;
  ForceDirectories(dir.File("Spr/Sub"));
  TDriveMap drives;
  // The letter D stands for a folder below the temporary one, so a path with a drive letter can be
  // resolved without a real drive.
  drives.Parse("D=" + dir.File("ddrive"));
  ForceDirectories(dir.File("ddrive/Refs"));
  struct Case {
    const char* value;
    std::string expected;
  };
  // An empty value means Ref below the program's folder, and a bare name is taken below that
  // folder too. Backslashes become slashes and the result ends in one: "D:\Refs" goes through the
  // drive map to "ddrive/Refs/". An absolute path is kept and merely gets its closing slash.
  const std::vector<Case> cases = {
      {"", dir.File("Ref/")},
      {"%SYSPATH%\\Spr\\Sub", dir.File("Spr/Sub/")},
      {"%SYSPATH%", dir.Path()},
      // Only the capitals make the macro: in small letters it is a folder name.
      {"%syspath%", dir.File("%syspath%/")},
      {"Spr", dir.File("Spr/")},
      {"D:\\Refs", dir.File("ddrive/Refs/")},
      {"/abs/refs", "/abs/refs/"},
  };
  for (const Case& c : cases) {
    TIniFile ini("", IniCodePage::Dos866);
    // The text is pure ASCII, so it needs no conversion to code page 866 first.
    ini.LoadFromText(std::string("[System]\r\nRefersPath=") + c.value + "\r\n");
    EXPECT_EQ(ReadRefersPath(drives, dir.Path(), ini), c.expected) << c.value;
  }
}

TEST(ZrvSetup, ReferenceFolderFollowsZrvIniOnlyWhenAsked) {
  ZrvFolder zrv;
  ForceDirectories(zrv.dir.File("Spr"));
  zrv.Write866("Zrv.ini", "[System]\r\nRefersPath=Spr\r\n");
  // The same file is read twice; only the switch differs, so the change of folder comes from the
  // switch.
  zrv.Read(false);
  EXPECT_EQ(zrv.refDir, "/old/ref/");
  zrv.Read(true);
  EXPECT_EQ(zrv.refDir, zrv.dir.File("Spr/"));

  ZrvFolder empty;
  // An empty value leaves the current folder in place here, although ReadRefersPath alone would
  // answer with Ref. The settings reader therefore has to treat the empty value before it takes
  // over a folder.
  empty.Write866("Zrv.ini", "[System]\r\nRefersPath=\r\n");
  empty.Read(true);
  EXPECT_EQ(empty.refDir, "/old/ref/");
}

TEST(ZrvSetup, SecondReadingStartsFromStartValues) {
  ZrvFolder zrv;
  const std::string ini = zrv.Write866("Zrv.ini", "[GTD]\r\nRoundMethod=3\r\n[UserDefs]\r\nA=1\r\n");
  EXPECT_EQ(zrv.Read().RoundMethod, 3);
  // The second file has neither RoundMethod nor UserDefs. The 3 must go back to 1 and the lists
  // must be emptied; a reader that only wrote the keys it finds would keep them.
  zrv.Write866("Zrv.ini", "[GTD]\r\n");
  const TGTDSetup& s = zrv.Read();
  EXPECT_EQ(s.RoundMethod, 1);
  EXPECT_TRUE(s.UserDefs.empty());
  EXPECT_TRUE(s.UserDefValues.empty());
  (void)ini;
}

// The mode chooses the source of the proxy: 0 takes the [Import] keys of Zrv.ini, 1 the updater's
// VornUpd.ini, and 2 the environment of the process. Each block sets up one mode with its own
// folder.
TEST(ZrvSetup, ProxyFromImportUpdaterAndSystem) {
  // One byte lies above 0x7F, so the round trip also covers characters outside ASCII.
  const std::string secret = "s3cr\xE5t";
  {
    ZrvFolder zrv;
    // The log has to be open before Read, or there would be no lines to search.
    zrv.rt.log.Open(zrv.dir.File("Dolmex.log"));
    zrv.Write866("Zrv.ini", "[Import]\r\nFSAHTTPProxyMode=0\r\nFSAHTTPProxyEnable=1\r\nFSAHTTPProxyHost=px\r\n"
                            "FSAHTTPProxyPort=3128\r\nFSAHTTPProxyLogin=me\r\nFSAHTTPProxyPass=" +
                                Scramble(secret) + "\r\nFSAHTTPProxyAuth=2\r\n");
    const TProxySettings& p = zrv.Read().Proxy;
    EXPECT_TRUE(p.Enabled);
    EXPECT_EQ(p.Host, "px");
    EXPECT_EQ(p.Port, "3128");
    EXPECT_EQ(p.Login, "me");
    EXPECT_EQ(p.Password, secret);
    EXPECT_EQ(p.Auth, 2);
    std::string log;
    // Asserted, because the two searches below would also succeed on a log that could not be read.
    ASSERT_TRUE(ReadWholeFile(zrv.dir.File("Dolmex.log"), log));
    // Neither the plain password nor its scrambled form may appear in the log.
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(log.find(Scramble(secret)), std::string::npos);
  }
  {
    ZrvFolder zrv;
    // No mode is given, which counts as 1: the host "px" is passed over and "upd" from the
    // updater's file is taken.
    zrv.Write866("Zrv.ini", "[Import]\r\nFSAHTTPProxyHost=px\r\nFSAHTTPProxyEnable=1\r\n");
    zrv.Write866("VornUpd.ini", "[General]\r\nHTTPProxyEnable=yes\r\nHTTPProxyHost=upd\r\nHTTPProxyPort=8080\r\n");
    const TProxySettings& p = zrv.Read().Proxy;
    EXPECT_EQ(p.Mode, 1);
    EXPECT_FALSE(p.Enabled);  // a non-numeric switch is off
    EXPECT_EQ(p.Host, "upd");
    EXPECT_EQ(p.Port, "8080");
  }
  {
    ZrvFolder zrv;
    zrv.Write866("Zrv.ini", "[Import]\r\nFSAHTTPProxyMode=2\r\nFSAHTTPProxyLogin=me\r\n");
    // Scheme, user and password stand around the host in this address; the proxy settings take the
    // host and port from it. The login stays empty, although both the address and Zrv.ini name
    // one.
    setenv("https_proxy", "http://user:pw@proxy.local:3129/", 1);
    // A copy and not a reference, because p is assigned again from the second reading below.
    TProxySettings p = zrv.Read().Proxy;
    EXPECT_TRUE(p.Enabled);
    EXPECT_EQ(p.Host, "proxy.local");
    EXPECT_EQ(p.Port, "3129");
    EXPECT_EQ(p.Login, "");
    // Every spelling is cleared, so a proxy set on the machine that runs the tests cannot supply a
    // host for the second reading.
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");
    p = zrv.Read().Proxy;
    EXPECT_FALSE(p.Enabled);
    EXPECT_EQ(p.Host, "");
  }
}

TEST(ZrvSetup, UnscrambleIgnoresOddDigitAndBadPairs) {
  EXPECT_EQ(UnscrambleProxyPassword(Scramble("abc")), "abc");
  // Seven digits hold three whole pairs; the last single digit is dropped.
  EXPECT_EQ(UnscrambleProxyPassword(Scramble("abc") + "7"), "abc");
  EXPECT_EQ(UnscrambleProxyPassword("").size(), 0u);
  // A pair that is not hexadecimal still yields one character; its value is left open here.
  EXPECT_EQ(UnscrambleProxyPassword("zz").size(), 1u);
}

TEST(ZrvSetup, SystemProxyBypass) {
  setenv("https_proxy", "proxy.local:3128", 1);
  // An entry with a leading point covers the hosts below that domain: pub.fsa.gov.ru ends in
  // ".fsa.gov.ru" and goes without a proxy, other.example does not.
  setenv("no_proxy", "localhost,.fsa.gov.ru", 1);
  TProxyInfo info;
  // The call returns 0 in both cases; that a host is reached directly shows in the empty Proxy.
  EXPECT_EQ(GetProxyForUrl("https://pub.fsa.gov.ru/login", info), 0);
  EXPECT_EQ(info.Proxy, "");
  EXPECT_EQ(GetProxyForUrl("https://other.example/login", info), 0);
  EXPECT_EQ(info.Proxy, "proxy.local:3128");
  // The variables belong to the process and would otherwise reach the tests that run after this
  // one.
  unsetenv("https_proxy");
  unsetenv("no_proxy");
}

TEST(ZrvSetup, RunFoldersAndFormatVersion) {
  ZrvFolder zrv;
  ForceDirectories(zrv.dir.File("Spr"));
  zrv.Write866("Zrv.ini", "[System]\r\nEdVer=5_22_0\r\nRefersPath=Spr\r\n");
  TRuntime& rt = zrv.rt;
  rt.ZrvPath = zrv.dir.Path();
  rt.ZrvIniPath = zrv.dir.File("Zrv.ini");
  rt.RefDir = "/old/ref/";
  rt.settings.RefFromZrvIni = false;
  // This form takes its folders from the runtime and writes the version and the reference folder
  // back into it. With the switch off the version is still taken over, the folder is not.
  ReadDeclProgramSettings(rt);
  EXPECT_EQ(rt.EdVersion, "5_22_0");
  EXPECT_EQ(rt.RefDir, "/old/ref/");
  rt.GtProtocolMode = true;  // the declaration program's own run follows its settings
  ReadDeclProgramSettings(rt);
  // RefFromZrvIni is still false, so it is GtProtocolMode alone that lets the folder follow
  // Zrv.ini.
  EXPECT_EQ(rt.RefDir, zrv.dir.File("Spr/"));
}

TEST(ZrvSetup, LogNamesTheFilesAndTheReferenceFolderDecision) {
  struct Case {
    const char* name;
    const char* zrvIni;  // nullptr: no Zrv.ini
    bool refFromIni;
    std::string expected;  // a line of the log (the folder's path put in for "{dir}")
  };
  const Case cases[] = {
      {"missing Zrv.ini", nullptr, true, "{dir}Zrv.ini - не надйен"_w},
      {"no folder named", "[System]\r\nRefersPath=\r\n", true,
       "Каталог справочников в Zrv.ini не указан, оставляем текущий: /old/ref/"_w},
      {"folder named", "[System]\r\nRefersPath=Spr\r\n", true,
       "Каталог справочников, перенастроили по Zrv.ini: {dir}Spr/"_w},
      {"national currency", "[System]\r\n", false, "Код валюты государства члена ТС: RUB 643"_w},
      {"VAT exemption references", "[GTD]\r\nExtraOsv_nds=osv_tr\r\n", false,
       "Справочники по НДС: Osv_Nds,OSV_TR"_w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrvFolder zrv;
    ForceDirectories(zrv.dir.File("Spr"));
    // The log is opened before the reading it has to record.
    zrv.rt.log.Open(zrv.dir.File("Dolmex.log"));
    // A null pointer leaves the file out altogether, which is not the same as an empty file.
    if (c.zrvIni) zrv.Write866("Zrv.ini", c.zrvIni);
    zrv.Read(c.refFromIni);
    std::string log;
    ASSERT_TRUE(ReadWholeFile(zrv.dir.File("Dolmex.log"), log));
    // Each case has its own temporary folder, so the path can be put in only here and not in the
    // table.
    const std::string expected = StringReplace(c.expected, "{dir}", zrv.dir.Path());
    // This line is expected in every case, also when Zrv.ini is missing.
    EXPECT_NE(log.find("Чтение настроек \"Зорвел\" из "_w + zrv.dir.File("Zrv.ini") + "\r\n"),
              std::string::npos);
    // The line end is part of the search, so "Spr/" cannot match the start of a longer path. On a
    // failure the log is shown in UTF-8 to be readable.
    EXPECT_NE(log.find(expected + "\r\n"), std::string::npos) << Win1251ToUtf8(log);
  }
}
