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

namespace {

// The key of a pair names a password: "Password", "PWD", or a key whose last
// word is one of them ("Jet OLEDB:Database Password").
bool IsPasswordKey(std::string_view key) {
  std::string word = Trim(key);
  const std::size_t cut = word.find_last_of(" :");
  if (cut != std::string::npos) word = word.substr(cut + 1);
  word = UpperCase(word);
  return word == "PASSWORD" || word == "PWD";
}

// The pairs "key=value" of a connection text, read as the drivers read them:
// pairs end at ';'; a value may stand in double or single quotes (the quote
// doubled inside) or in braces ("}}" for one brace), and whatever follows the
// closing quote up to the next ';' still belongs to the value. A quoted value
// is itself a connection text for the driver underneath (the extended
// properties of an ODBC provider) and is masked in turn.
std::string MaskPairs(std::string_view text, int depth) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t eq = text.find_first_of("=;", i);
    if (eq == std::string_view::npos || text[eq] == ';') {
      const std::size_t end = eq == std::string_view::npos ? text.size() : eq + 1;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    const std::string_view key = text.substr(i, eq - i);
    std::size_t v = eq + 1;
    while (v < text.size() && text[v] == ' ') ++v;
    std::size_t end = v;
    std::string inner;
    char open = 0;
    if (v < text.size() && (text[v] == '"' || text[v] == '\'' || text[v] == '{')) {
      open = text[v];
      const char close = open == '{' ? '}' : open;
      end = v + 1;
      while (end < text.size()) {
        if (text[end] == close) {
          if (end + 1 < text.size() && text[end + 1] == close) {
            inner += close;
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        inner += text[end++];
      }
    }
    const std::size_t quotedEnd = end;
    while (end < text.size() && text[end] != ';') ++end;
    out.append(text.substr(i, eq + 1 - i));
    const bool password = IsPasswordKey(key);
    const std::string masked =
        !password && (open == '"' || open == '\'') && depth < 4 ? MaskPairs(inner, depth + 1) : inner;
    if (password) {
      out += "***";
    } else if (masked != inner) {
      out.append(text.substr(eq + 1, v - eq - 1));
      out += open;
      for (const char c : masked) {
        if (c == open) out += open;
        out += c;
      }
      out += open;
      out.append(text.substr(quotedEnd, end - quotedEnd));
    } else {
      out.append(text.substr(eq + 1, end - eq - 1));
    }
    i = end;
  }
  return out;
}

}  // namespace

std::string MaskConnectionText(std::string_view text) { return MaskPairs(text, 0); }

}  // namespace ferian::db
