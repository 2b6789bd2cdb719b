#include "db/connect/dbconnection.h"

#include "core/text/text.h"
#include "db/connect/engines.h"

namespace ferian::db {

int TDbRecordSet::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (AnsiSameText(fields_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

std::string TDbRecordSet::AsText(std::string_view name) const {
  const int index = FieldIndex(name);
  return index < 0 ? std::string() : AsText(index);
}

const std::optional<std::string>& TDbRecordSet::Cell(int field) const {
  static const std::optional<std::string> none;
  if (Eof() || Bof() || field < 0 || field >= FieldCount()) return none;
  const auto& row = rows_[static_cast<std::size_t>(pos_)];
  return static_cast<std::size_t>(field) < row.size() ? row[static_cast<std::size_t>(field)] : none;
}

int TDbConnection::Execute(std::string_view sql, const TDbParams& params, const TDbParamTypes& types) {
  std::string text(sql);
  if (WillExecute) WillExecute(text);
  return DoExecute(text, params, types);
}

TDbRecordSet TDbConnection::Query(std::string_view sql, const TDbParams& params, const TDbParamTypes& types) {
  std::string text(sql);
  if (WillExecute) WillExecute(text);
  return DoQuery(text, params, types);
}

bool TDbConnection::CatalogHasTable(std::string_view) {
  throw EDbError("The connection has no catalogue of tables");
}

bool TDbConnection::CatalogHasIndex(std::string_view, std::string_view) {
  throw EDbError("The connection has no catalogue of indexes");
}

std::unique_ptr<TDbConnection> CreateDbConnection(TDbEngine engine) {
  switch (engine) {
    case TDbEngine::SQLite: return CreateSqliteConnection();
    case TDbEngine::PostgreSQL: return CreatePgConnection();
    case TDbEngine::Odbc: return CreateOdbcConnection();
    case TDbEngine::Access: return CreateAccessConnection();
  }
  return nullptr;
}

std::string MaskConnectionText(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  const std::string upper = UpperCase(text);
  while (i < text.size()) {
    // A key "Password" or "PWD" (at the start or after ';', '"' or a blank) followed by '='.
    std::size_t keyLen = 0;
    const bool atKeyStart = i == 0 || text[i - 1] == ';' || text[i - 1] == '"' || text[i - 1] == ' ';
    if (atKeyStart) {
      if (upper.compare(i, 8, "PASSWORD") == 0) keyLen = 8;
      else if (upper.compare(i, 3, "PWD") == 0) keyLen = 3;
    }
    std::size_t eq = i + keyLen;
    while (keyLen && eq < text.size() && text[eq] == ' ') ++eq;
    if (!keyLen || eq >= text.size() || text[eq] != '=') {
      out += text[i++];
      continue;
    }
    out.append(text.substr(i, eq + 1 - i));
    out += "***";
    std::size_t v = eq + 1;
    if (v < text.size() && text[v] == '{') {
      // {...} with "}}" standing for one brace.
      ++v;
      while (v < text.size()) {
        if (text[v] == '}') {
          if (v + 1 < text.size() && text[v + 1] == '}') {
            v += 2;
            continue;
          }
          ++v;
          break;
        }
        ++v;
      }
    } else if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
      // A quoted value with the quote doubled inside.
      const char quote = text[v++];
      while (v < text.size()) {
        if (text[v] == quote) {
          if (v + 1 < text.size() && text[v + 1] == quote) {
            v += 2;
            continue;
          }
          ++v;
          break;
        }
        ++v;
      }
    } else {
      while (v < text.size() && text[v] != ';' && text[v] != '"') ++v;
    }
    i = v;
  }
  return out;
}

}  // namespace ferian::db
