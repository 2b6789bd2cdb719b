/*
 * Turns the description of a database (kind, server or file, login) into a provider's connection
 * text and into the parameters an engine opens with, and makes the connection. LoadFromIni fills a
 * description and CheckInfo tests it. Connect drives the rest: GetConnectionString settles the
 * login, asking the user if need be, and leaves user, password and login mode in the connect
 * fields, where OpenParams reads them, so the text must be built first. Facts that differ by kind
 * come from one table. Recent servers are remembered per kind in the application's registry
 * settings.
 */
#include "db/connect/connectinfo.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "applib/appunit.h"
#include "applib/system.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/text/textutil.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/sqldialect.h"
#include "db/sqlite/sqlitemeta.h"

namespace ferian::db {

namespace {

// What differs between the kinds. Logins is tested with 1 << LoginType, so 0b011 admits login
// types 0 and 1 and refuses 2, and 0 admits none.
struct TKindRow {
  std::uint8_t Kind;
  const char* Name;
  const char* DefaultUser;
  const char* Schema;
  const char* TempPrefix;
  std::uint8_t Logins;  // bit set of allowed login types
};

constexpr TKindRow kKinds[] = {
    {dbMsSql, "mssql", "sa", "dbo", "#", 0b111},
    {dbAccess, "msacc", "admin", "", "#", 0b011},
    {dbCompact, "compact", "", "", "", 0},
    {dbSqlite, "sqlite", "", "", "temp.", 0},
    {dbPgSql, "pgsql", "postgres", "public", "temp_", 0b111},
};

// Gives null for a kind without a row, dbNone among them, so callers test the result unless the
// kind is known to be listed.
const TKindRow* KindRow(std::uint8_t kind) {
  for (const TKindRow& row : kKinds)
    if (row.Kind == kind) return &row;
  return nullptr;
}

const char* LoginTypeName(std::uint8_t login) {
  switch (login) {
    case loginFix: return "fix";
    case loginAsk: return "ask";
    case loginWin: return "win";
    default: return "";
  }
}

// The account of the process, as the operating system names it.
std::string OsUserName() {
  // getpwuid returns storage that a later call may overwrite, so the name is copied into a string
  // at once. An account without an entry gives an empty name.
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return {};
}

// The TLS mode of PostgreSQL connections: "prefer" (TLS when the server
// offers it, as the declaration program connects), or what the key
// SqlSslMode of Parvek.ini asks for: "require", "verify-ca", "verify-full".
constexpr const char* kSslModeKey = "SqlSslMode";

// Case is ignored in the setting, but the list's own spelling is returned, so "Require" gives
// "require" and Connect can compare the result with "prefer" directly. An unknown word throws
// instead of quietly falling back to the default mode.
std::string PgSslMode(const TRuntime& rt) {
  const std::string setting = Trim(TIniFile(rt.SettingsFile).ReadString("Options", kSslModeKey, ""));
  if (setting.empty()) return "prefer";
  for (const char* mode : {"prefer", "require", "verify-ca", "verify-full"})
    if (SameText(setting, mode)) return mode;
  throw EConnectInfoError("Неизвестный режим TLS \""_w + setting + "\" в ключе "_w + kSslModeKey +
                          " файла Parvek.ini (prefer, require, verify-ca, verify-full)"_w);
}

// A value of a connection text as it stands, or enclosed (the closing mark
// doubled inside) when it holds a character that would end the pair or open a
// quoted value, so that a user or database name can neither add pairs nor
// hide the password: in double quotes in the provider's text, in braces in an
// ODBC driver's own text.
enum class TEnclose { Quotes, Braces };

std::string PairValue(std::string_view value, TEnclose enclose = TEnclose::Quotes) {
  // Blanks at either end also call for enclosing. The test for an empty value comes first because
  // front() and back() need at least one character.
  const bool plain = value.find_first_of(";\"'{}") == std::string_view::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return std::string(value);
  const std::string_view close = enclose == TEnclose::Quotes ? "\"" : "}";
  const std::string open = enclose == TEnclose::Quotes ? "\"" : "{";
  // With Quotes, a;b becomes "a;b" and a"b becomes "a""b"; with Braces, a}b becomes {a}}b}.
  return open + StringReplace(value, close, std::string(close) + std::string(close)) + std::string(close);
}

// The program's name for the server: the file name, upper case.
constexpr const char* kProgramFileName = "FERIAN";

// A ';'-delimited list with ''' quotes around items holding a blank, a
// control character, ';' or '''.
std::string DelimitedText(const std::vector<std::string>& items, char delimiter, char quote) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += delimiter;
    const std::string& item = items[i];
    const bool needsQuote = std::any_of(item.begin(), item.end(), [&](char c) {
      // The cast keeps Windows-1251 letters, which are negative where char is signed, from
      // counting as control characters.
      return static_cast<unsigned char>(c) <= 32 || c == delimiter || c == quote;
    });
    if (!needsQuote) {
      out += item;
      continue;
    }
    // With ''' as the quote, UserName=O'Neil is written as 'UserName=O''Neil'.
    out += quote;
    for (const char c : item) {
      if (c == quote) out += quote;
      out += c;
    }
    out += quote;
  }
  return out;
}

// Reads back what DelimitedText writes. A quote has meaning just at the start of an item, which is
// enough because an item holding one is written enclosed. Empty items are dropped: "a;b";;c split
// at ';' gives a;b and c.
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter, char quote) {
  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string item;
    if (text[i] == quote) {
      ++i;
      while (i < text.size()) {
        if (text[i] == quote) {
          // A doubled quote stands for one quote of the item; a single one closes it, and whatever
          // follows up to the delimiter is skipped.
          if (i + 1 < text.size() && text[i + 1] == quote) {
            item += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < text.size() && text[i] != delimiter) ++i;
    } else {
      while (i < text.size() && text[i] != delimiter) item += text[i++];
    }
    if (i < text.size()) ++i;  // the delimiter
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Word n of "host,port".
std::string ServerWord(std::string_view server, int n) {
  return GetWordAt(n, server, TCharSet(","), TWordDelims::Strip);
}

std::string Dequote(std::string_view text) {
  // The length test keeps a lone quote, which is both first and last character, from being cut as
  // a pair.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

}  // namespace

// Empty for a kind without a row; LoadFromIni relies on this when it tries the numbers between two
// kinds.
std::string KindName(std::uint8_t kind) {
  const TKindRow* row = KindRow(kind);
  return row ? row->Name : "";
}

std::string DefaultSchema(std::uint8_t kind) {
  const TKindRow* row = KindRow(kind);
  return row ? row->Schema : "";
}

void RaiseWrongKind(std::uint8_t kind) { throw EConnectInfoError("Wrong DBType=\"" + KindName(kind) + "\""); }

// ---- the description ------------------------------------------------------------------------

TConnectInfo::TConnectInfo(TRuntime& rt, TDbConnection* connection, bool ownsConnection)
    : Connection(connection), OwnsConnection(ownsConnection), rt_(rt) {
  // Connection is a plain pointer in either case; owned_ holds the same object when this
  // description is to delete it.
  if (ownsConnection) owned_.reset(connection);
  // The result is used without a test, so the DBType a description starts with must have a row in
  // kKinds.
  UserName = KindRow(DBType)->DefaultUser;
  TDbState& state = rt.State<TDbState>();
  // The first description made becomes the default, and later ones leave it alone until its
  // destructor clears the place.
  if (!state.DefaultInfo) state.DefaultInfo = this;
}

TConnectInfo::TConnectInfo(TRuntime& rt, std::unique_ptr<TDbConnection> connection)
    : TConnectInfo(rt, connection.release(), true) {}

TConnectInfo::~TConnectInfo() {
  // The default is cleared just when it is this object, so destroying another description does not
  // disturb it.
  if (TDbState* state = rt_.FindState<TDbState>(); state && state->DefaultInfo == this) state->DefaultInfo = nullptr;
  // OwnsConnection has the last word: when it is off, the pointer is let go without deleting the
  // connection, which stays with its other owner.
  if (!OwnsConnection) owned_.release();
}

void TConnectInfo::AdoptConnection(std::unique_ptr<TDbConnection> connection) {
  // This must come before the assignment, which would otherwise delete a connection that belongs
  // to someone else. An owned one is deleted by the assignment.
  if (!OwnsConnection) owned_.release();
  owned_ = std::move(connection);
  Connection = owned_.get();
  OwnsConnection = true;
}

// Most keys take the present field value as their default, so a key missing from the section
// leaves that field as it was.
void TConnectInfo::LoadFromIni(const TIniFile& ini, std::string_view section) {
  if (!section.empty()) Section = std::string(section);
  const std::string type = ini.ReadString(Section, "DBType", "");
  if (type == "0") {
    DBType = dbMsSql;
  } else if (type == "1") {
    DBType = dbAccess;
  } else if (!type.empty()) {
    DBType = dbNone;
    // Walks the kind numbers downwards and compares names without regard to case. This needs
    // dbMsSql to be the lowest and dbPgSql the highest number; a kind added outside that range
    // would not be found by name.
    for (int k = dbPgSql; k >= dbMsSql; --k) {
      if (SameText(type, KindName(static_cast<std::uint8_t>(k)))) {
        DBType = static_cast<std::uint8_t>(k);
        break;
      }
    }
    // An unknown word is kept so that CheckInfo and GetInfoLine can show what was written; a
    // recognised kind clears it.
    DBTypeText = DBType == dbNone ? type : std::string();
  }
  ServerName = ini.ReadString(Section, "ServerName", ServerName);
  DBName = ini.ReadString(Section, "DBName", DBName);
  DBFile = Dequote(ini.ReadString(Section, "DBFile", DBFile));
  SysDB = Dequote(ini.ReadString(Section, "SysDB", SysDB));
  const std::string login = ini.ReadString(Section, "LoginType", "");
  if (!login.empty()) {
    if (SameText(login, "fix") || login == "0") LoginType = loginFix;
    else if (SameText(login, "ask") || login == "1") LoginType = loginAsk;
    else if (SameText(login, "win") || login == "2") LoginType = loginWin;
    else throw EConnectInfoError("Неизвестный тип определения пользователя БД \""_w + login + "\"!");
  }
  UserName = ini.ReadString(Section, "UserName", UserName);
  // The default is scrambled first because the result is unscrambled whatever its source; a
  // missing key thus gives back the present password.
  Password = applib::UnscramblePassword(
      ini.ReadString(Section, "Password", applib::ScramblePassword(Password)));
  // Unlike the fields above, this one falls back to false when the key is missing, not to its
  // present value.
  NewSqlProvider = ini.ReadBool(Section, "NewSqlProvider", false);
  // A password typed for the earlier description must not be tried on the one just loaded.
  PromptPassword.clear();
}

// Throws at the first thing missing or contradictory. An empty ServerName passes, since
// SameDatabase and GetConnectionText take it to mean this computer.
void TConnectInfo::CheckInfo() const {
  if (DBType == dbNone)
    throw EConnectInfoError(DBTypeText.empty() ? std::string("Укажите тип базы!"_w)
                                               : "Неверно задан тип базы ("_w + DBTypeText + ")!");
  const TKindRow* row = KindRow(DBType);
  if (!row) RaiseWrongKind(DBType);
  if ((IsFileKind() && DBFile.empty()) || (!IsFileKind() && DBName.empty()))
    throw EConnectInfoError("Задайте имя базы данных!"_w);
  if (UsesCredentials()) {
    // The bound on LoginType comes first, as Logins has eight bits. For Access, login type 2 gives
    // 0b011 & 0b100 = 0 and is refused.
    if (LoginType > 7 || !(row->Logins & (1u << LoginType)))
      throw EConnectInfoError("Указанный вид авторизации не может быть использован для выбранного типа БД!"_w);
    if (LoginType == loginFix && UserName.empty()) throw EConnectInfoError("Задайте имя пользователя!"_w);
  }
  // Without a system database, Access passes with one login alone: the fixed user admin, in any
  // case, with an empty password.
  if (DBType == dbAccess && SysDB.empty() &&
      !(LoginType == loginFix && SameText(UserName, "admin") && Password.empty()))
    throw EConnectInfoError(
        "При использовании защищенной базы данных Microsoft Access (т.е. если предполагается использовать имя "_w
        "пользователя отличное от \"Admin\" и/или непустой пароль), необходимо указать системную базу данных, "_w
        "которая содержит информацию об учетных записях пользователей и их паролях!"_w);
}

std::string TConnectInfo::ExpandedFile(std::string_view file) const {
  return applib::ExpandFileMacros(rt_, file);
}

// For server kinds this amounts to CheckInfo. For file kinds the macros are expanded first, so the
// message names the path that was looked for.
void TConnectInfo::CheckDatabaseFile() const {
  CheckInfo();
  if (!IsFileKind()) return;
  const std::string file = ExpandedFile(DBFile);
  if (!FileExists(rt_.Native(file))) throw EConnectInfoError("Не найден файл базы данных \""_w + file + "\"!");
}

// Encloses the password whether or not it needs it, unlike PairValue, so an empty one is still
// written as a pair of marks. For PostgreSQL a}b gives {a}}b}; for the others a"b gives "a""b".
std::string TConnectInfo::Quoted(std::string_view password) const {
  if (DBType == dbPgSql) return "{" + StringReplace(password, "}", "}}") + "}";
  return "\"" + StringReplace(password, "\"", "\"\"") + "\"";
}

// Besides returning the text, it sets the connect fields that OpenParams reads, and with
// promptAllowed it may show the login dialog and change UserName. The text holds the password.
std::string TConnectInfo::GetConnectionString(bool promptAllowed, int flags) {
  CheckInfo();
  std::string text;
  const std::string version = applib::GetFileVersionValue(rt_, "FileVersion", "");
  switch (DBType) {
    case dbMsSql: {
      const std::string provider =
          NewSqlProvider ? "MSOLEDBSQL" + GetNewDriverSuffix(rt_) + ".1;DataTypeCompatibility=80;Trust Server Certificate=True"
                         : std::string("SQLOLEDB.1");
      text = "Provider=" + provider + ";Initial Catalog=" + PairValue(DBName) + ";Data Source=" + PairValue(ServerName) +
             ";Application Name=" + "Фериан"_w + " " + version;
      break;
    }
    case dbAccess: {
      const std::string file = ExpandedFile(DBFile);
      const bool ace = SameText(ExtractFileExt(file), ".accdb");
      text = std::string("Provider=") + (ace ? "Microsoft.ACE.OLEDB.12.0" : "Microsoft.Jet.OLEDB.4.0") +
             ";Data Source=\"" + file + "\"";
      if (!SysDB.empty()) text += ";Jet OLEDB:System database=\"" + ExpandedFile(SysDB) + "\"";
      break;
    }
    case dbCompact:
      text = "Provider=Microsoft.SQLSERVER.CE.OLEDB.3.5;Data Source=\"" + ExpandedFile(DBFile) +
             "\";Locale Identifier=1049;Persist Security Info=False";
      break;
    case dbSqlite:
      // The driver's pairs stand inside the quoted Extended Properties value, hence the closing
      // quote after the file name.
      text = std::string("Provider=MSDASQL.1;Persist Security Info=True;Extended Properties=\"Driver={SQLite3 ODBC Driver};") +
             ((flags & kCsSqliteCreate) ? "" : "NoCreat=1;") + "Database=" + ExpandedFile(DBFile) + "\"";
      break;
    case dbPgSql: {
      const std::string host = ServerWord(ServerName, 1);
      std::string port = ServerWord(ServerName, 2);
      // A server given without a port uses 5432; OpenParams applies the same default, so text and
      // parameters agree.
      if (port.empty()) port = "5432";
      // The driver's own text stands in double quotes: a quote inside is doubled.
      const std::string driverText =
          "DRIVER={PostgreSQL Unicode};SERVER=" + PairValue(host, TEnclose::Braces) + ";PORT=" + PairValue(port, TEnclose::Braces) +
          ";DATABASE=" + PairValue(DBName, TEnclose::Braces) + ";Pqopt={application_name='" + kProgramFileName + " " + version + "'" +
          " options='-c standard_conforming_strings=on'}" + ";UnknownsAsLongVarchar=1" +
          ";MaxLongVarcharSize=1073741823" + ";LFConversion=0" + ";BoolsAsChar=0" + ";SSLmode=" + PgSslMode(rt_) +
          ((flags & kCsPgCursorOptions) ? ";UseDeclareFetch=1;UpdatableCursors=1" : "") +
          (HasRawSwitch(rt_.Params, "pg_odbc_log") ? ";CommLog=2" : "");
      // Braces leave a quote as it is, so it is doubled here for the outer value: a database a"b
      // is first {a"b}, then {a""b}.
      text = "Provider=MSDASQL.1;Extended Properties=\"" + StringReplace(driverText, "\"", "\"\"") + "\"";
      break;
    }
    default: RaiseWrongKind(DBType);
  }
  // Cleared on each call, so that a kind without credentials, or another login type, does not
  // inherit the user or password of an earlier one.
  connectUser_.clear();
  connectPassword_.clear();
  connectWin_ = false;
  if (UsesCredentials()) text += CredentialsText(promptAllowed);
  if (flags & kCsNoOleDbServices) text += ";OLE DB Services=-2";
  return text;
}

// Returns the login pairs with their leading ';' and records the same login for OpenParams. Each
// login type must set the connect fields it needs, since GetConnectionString has just emptied
// them.
std::string TConnectInfo::CredentialsText(bool promptAllowed) {
  switch (LoginType) {
    case loginFix:
      connectUser_ = UserName;
      connectPassword_ = Password;
      return ";User ID=" + PairValue(UserName) + ";Password=" + Quoted(Password) + ";Persist Security Info=True";
    case loginAsk: {
      // Without a dialog, the password typed last time is used; it is empty if none was typed
      // since LoadFromIni.
      if (!promptAllowed) {
        connectUser_ = UserName;
        connectPassword_ = PromptPassword;
        return ";User ID=" + PairValue(UserName) + ";Password=" + Quoted(PromptPassword) + ";Persist Security Info=True";
      }
      TLoginRequest request;
      request.UserName = UserName;
      request.Caption = "Вход"_w;
      // A closed dialog, or a program with no login window, ends in EDbAbort and leaves UserName
      // and PromptPassword untouched.
      if (!rt_.loginUi || !rt_.loginUi->ShowLoginDialog(request)) throw EDbAbort();
      // Kept so that the next dialog starts with this name and a later call without a dialog can
      // use the same login.
      UserName = request.UserName;
      PromptPassword = request.Password;
      connectUser_ = UserName;
      connectPassword_ = request.Password;
      return ";User ID=" + PairValue(UserName) + ";Password=" + Quoted(request.Password) + ";Persist Security Info=True";
    }
    case loginWin:
      connectWin_ = true;
      if (DBType == dbMsSql) return ";Integrated Security=SSPI;Persist Security Info=False";
      if (DBType == dbPgSql) {
        // The engine gets the account the process runs under, while the text below carries the
        // name from GetUserNameStr. No password goes with it.
        connectUser_ = OsUserName();
        return ";User ID=" + PairValue(applib::GetUserNameStr(true, true)) + ";Persist Security Info=True";
      }
      // Other kinds have no such login. The call throws, so control does not run on into the
      // default case.
      RaiseWrongKind(DBType);
    default: throw EConnectInfoError("Неизвестный тип логина"_w);
  }
}

// Call GetConnectionString first on the same object: user, password and login mode come from the
// fields it sets, and would otherwise be empty or left from an earlier call.
TDbOpenParams TConnectInfo::OpenParams(int flags) const {
  TDbOpenParams p;
  switch (DBType) {
    case dbSqlite:
      p.Engine = TDbEngine::SQLite;
      p.File = rt_.Native(ExpandedFile(DBFile));
      p.CreateFile = (flags & kCsSqliteCreate) != 0;
      return p;
    case dbPgSql: {
      p.Engine = TDbEngine::PostgreSQL;
      p.Host = ServerWord(ServerName, 1);
      p.Port = ServerWord(ServerName, 2);
      if (p.Port.empty()) p.Port = "5432";
      p.Database = DBName;
      p.User = connectUser_;
      p.Password = connectWin_ ? std::string() : connectPassword_;
      p.ApplicationName = std::string(kProgramFileName) + " " + applib::GetFileVersionValue(rt_, "FileVersion", "");
      // The same server option that the connection text carries: backslashes in plain '...'
      // literals are ordinary characters.
      p.Options = "-c standard_conforming_strings=on";
      p.SslMode = PgSslMode(rt_);
      return p;
    }
    case dbMsSql:
      p.Engine = TDbEngine::Odbc;
      p.OdbcDriver = "FreeTDS";
      p.Host = ServerWord(ServerName, 1);
      p.Port = ServerWord(ServerName, 2);
      p.Database = DBName;
      p.User = connectUser_;
      p.Password = connectPassword_;
      // With a system login the user and password above are empty, and this flag tells the engine
      // so.
      p.TrustedLogin = connectWin_;
      p.OdbcExtra = {{"ClientCharset", "UTF-8"}, {"Encryption", "require"}};
      return p;
    case dbAccess:
      p.Engine = TDbEngine::Access;
      p.File = rt_.Native(ExpandedFile(DBFile));
      return p;
    case dbCompact:
      // A connection text can be built for this kind, but opening stops here.
      throw EConnectInfoError("База данных SQL Server Compact (\"compact\") здесь не открывается: нет драйвера этого вида"_w);
    default: RaiseWrongKind(DBType);
  }
}

// Opens the connection anew with this description, closing what it had open. The caller's
// connectionString receives the full text with the password; the connection itself keeps a masked
// one.
void TConnectInfo::Connect(TDbConnection& connection, int attempts, std::string& connectionString, int flags) {
  CheckDatabaseFile();
  // Refused before the connection is closed, so a database open on it stays open.
  if (DBType == dbAccess && (!SysDB.empty() || !Password.empty()))
    throw EConnectInfoError(
        "Защищенная база данных Microsoft Access (системная база данных или пароль) здесь не поддерживается"_w);
  connection.Close();
  TDbState& state = rt_.State<TDbState>();
  // Every statement passes through the dialect rewriter, which takes the
  // kind from the connection text kept on the connection.
  if (!connection.WillExecute) {
    // A hook the connection already has is left in place; otherwise the one shared through the
    // runtime state goes before the standard one.
    if (state.DialectHook)
      connection.WillExecute = state.DialectHook;
    else
      InstallDialectHook(connection);
  }
  // If the opening fails, the text stays empty and does not go on naming the kind of the previous
  // database.
  connection.ConnectionString.clear();
  if (LoginType == loginAsk && UsesCredentials()) {
    int made = 0;
    for (;;) {
      ++made;
      // Outside the try block, so cancelling the dialog leaves the loop at once. With attempts at
      // 0 no dialog is shown.
      connectionString = GetConnectionString(attempts > 0, flags);
      try {
        connection.Open(OpenParams(flags));
        break;
      } catch (const EDbError& e) {
        // Just a refused login is tried again. With attempts at 3, the first two refusals show a
        // message and ask anew, and the third goes to the caller; with 0 or 1 the first one does.
        if (!e.AuthFailed || made >= attempts) throw;
        applib::AppMessageDlg(rt_, e.what(), TMsgDlgType::Error, MsgButton(TMsgDlgBtn::Ok), 0);
      }
    }
  } else {
    // Allowing a prompt has no effect in this branch, as the dialog belongs to the loginAsk case
    // handled above. The text comes before OpenParams because it sets the login.
    connectionString = GetConnectionString(true, flags);
    const TDbOpenParams params = OpenParams(flags);
    try {
      connection.Open(params);
    } catch (const EDbError& e) {
      // A stricter TLS mode than the usual one is named with its key.
      if (params.Engine != TDbEngine::PostgreSQL || params.SslMode == "prefer") throw;
      // AuthFailed is passed on, so callers can still tell a refused login from other failures.
      throw EDbError(std::string(e.what()) + " (режим TLS "_w + params.SslMode + " задан ключом "_w + kSslModeKey +
                         " в Parvek.ini)"_w,
                     e.AuthFailed);
    }
  }
  // A SQLite database gets the system's collations and functions and its
  // schema snapshot, as every SQLite connection of the system has them.
  if (DBType == dbSqlite && connection.IsOpen())
    if (void* handle = connection.NativeHandle()) PrepareSQLiteConnection(static_cast<sqlite3*>(handle));
  // Kept without its password: it serves to tell the kind of the database.
  connection.ConnectionString = MaskConnectionText(connectionString);
  // Just servers that could be opened are remembered; file databases have none to remember.
  if (connection.IsOpen() && !IsFileKind()) AddServerMRU(rt_, DBType, ServerName);
}

// Compares names, not the databases themselves: one server under two names counts as two. Login
// and user play no part. Throws when either description is incomplete.
bool TConnectInfo::SameDatabase(const TConnectInfo& other) const {
  CheckInfo();
  other.CheckInfo();
  if (DBType != other.DBType) return false;
  if (!IsFileKind()) {
    const std::string a = ServerName.empty() ? applib::GetComputerNameStr() : ServerName;
    const std::string b = other.ServerName.empty() ? applib::GetComputerNameStr() : other.ServerName;
    return AnsiSameText(a, b) && AnsiSameText(DBName, other.DBName);
  }
  return AnsiSameText(ExpandedFile(DBFile), other.ExpandedFile(other.DBFile));
}

// A short name for people, without the password: SRV.Base, or with details SRV.Base (sa) for a
// fixed login. File databases show their expanded path.
std::string TConnectInfo::GetConnectionText(bool withDetails) const {
  CheckInfo();
  if (!IsFileKind()) {
    std::string text = (ServerName.empty() ? applib::GetComputerNameStr() : ServerName) + "." + DBName;
    if (!withDetails) return text;
    std::string user = UserName;
    // With a system login UserName is not what connects, so the account's name is shown instead.
    if (LoginType == loginWin) user = applib::GetUserNameStr(true, DBType == dbPgSql);
    text += " (" + user + ")";
    if (DBType == dbMsSql && NewSqlProvider) text += " [NewDrv" + GetNewDriverSuffix(rt_) + "]";
    if (DBType == dbPgSql) text += " [Postgre]";
    return text;
  }
  std::string text = ExpandedFile(DBFile);
  if (withDetails && DBType == dbAccess && !SysDB.empty()) text += " (" + UserName + ")";
  return text;
}

// The description on one line, as key=value items. The password is scrambled, and an unknown kind
// appears as it was written in the settings.
std::string TConnectInfo::GetInfoLine() const {
  std::vector<std::string> items = {
      "DBType=" + (DBType == dbNone ? DBTypeText : KindName(DBType)),
      "ServerName=" + ServerName,
      "DBName=" + DBName,
      "DBFile=" + DBFile,
      "SysDB=" + SysDB,
      std::string("LoginType=") + LoginTypeName(LoginType),
      "UserName=" + UserName,
      "Password=" + applib::ScramblePassword(Password),
  };
  if (NewSqlProvider) items.emplace_back("NewSqlProv=1");
  return DelimitedText(items, ';', '\'');
}

// ---- unit functions -------------------------------------------------------------------------

std::uint8_t KindFromConnectionString(std::string_view text) {
  const std::string upper = UpperCase(text);
  // The parts sought are in upper case to match the converted text, which makes the search blind
  // to case.
  const auto has = [&](const char* part) { return upper.find(part) != std::string::npos; };
  if (has("PROVIDER=MICROSOFT.ACE.OLEDB") || has("PROVIDER=MICROSOFT.JET.OLEDB")) return dbAccess;
  if (has("PROVIDER=SQLOLEDB") || has("PROVIDER=MSOLEDBSQL")) return dbMsSql;
  // SQLite and PostgreSQL texts share the provider MSDASQL, so the driver's name tells them apart.
  if (has("DRIVER={SQLITE3")) return dbSqlite;
  if (has("DRIVER={POSTGRESQL") || has("PROTOCOL=POSTGRESQL")) return dbPgSql;
  if (has("PROVIDER=MICROSOFT.SQLSERVER.MOBILE.OLEDB.3.0") || has("PROVIDER=MICROSOFT.SQLSERVER.CE.OLEDB.3.5"))
    return dbCompact;
  throw EConnectInfoError("Не удалось определить тип БД по ConnectionString:\r\n"_w + std::string(text));
}

void CheckConnection(TDbConnection& connection) {
  if (!connection.IsOpen()) throw EDbError("Connection is closed");
}

// Throws whatever class is asked for, so code that reaches it gets an error and no object.
void CreateAdoObject(std::string_view) {
  throw EConnectInfoError(
      "Error creating object.  Please verify that the Microsoft Data Access Components 2.1 (or later) have been "
      "properly installed");
}

// Empty here, so the newer provider is written as MSOLEDBSQL.1 and the details show [NewDrv].
std::string GetNewDriverSuffix(const TRuntime&) { return {}; }

std::vector<std::string> LoadServerMRU(const TRuntime& rt, std::uint8_t kind) {
  if (kind == dbNone) return {};
  // Delimiter and quote must match those AddServerMRU writes with. A kind without a stored list
  // gives an empty one.
  return SplitDelimited(applib::ReadAppRegString(rt, "DBServersMRU", KindName(kind), ""), ';', '"');
}

void AddServerMRU(const TRuntime& rt, std::uint8_t kind, std::string_view server) {
  if (kind == dbNone || server.empty()) return;
  std::vector<std::string> list = LoadServerMRU(rt, kind);
  // A server already listed, in whatever case, leaves the list and its order unchanged, and
  // nothing is written.
  for (const std::string& item : list)
    if (AnsiSameText(item, server)) return;
  // New servers go to the front; with eight stored, adding a ninth drops the last.
  list.insert(list.begin(), std::string(server));
  while (list.size() > 8) list.pop_back();
  applib::WriteAppRegString(rt, "DBServersMRU", KindName(kind), DelimitedText(list, ';', '"'));
}

}  // namespace ferian::db
