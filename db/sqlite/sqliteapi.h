// SQLite is loaded with the first database the program opens, not with the
// program: most batch runs never open one, and loading it at start would
// cost every run. The code of the program calls SQLite by its usual names;
// including this header (in place of <sqlite3.h>) makes each such call go
// through the functions of the loaded library.
#pragma once

#include <sqlite3.h>

#include <string>

// The SQLite functions the program calls.
#define FERIAN_SQLITE_FUNCTIONS(X)                                                                   \
  X(sqlite3_bind_double) X(sqlite3_bind_int) X(sqlite3_bind_int64) X(sqlite3_bind_null)              \
  X(sqlite3_bind_parameter_count) X(sqlite3_bind_text) X(sqlite3_changes) X(sqlite3_close_v2)        \
  X(sqlite3_column_blob) X(sqlite3_column_bytes) X(sqlite3_column_count) X(sqlite3_column_decltype)  \
  X(sqlite3_column_double) X(sqlite3_column_name) X(sqlite3_column_text) X(sqlite3_column_type)      \
  X(sqlite3_context_db_handle) X(sqlite3_create_collation) X(sqlite3_create_function)                \
  X(sqlite3_create_function_v2) X(sqlite3_errmsg) X(sqlite3_errstr) X(sqlite3_exec)                  \
  X(sqlite3_finalize) X(sqlite3_free) X(sqlite3_limit) X(sqlite3_malloc64) X(sqlite3_open_v2)        \
  X(sqlite3_prepare_v2) X(sqlite3_progress_handler) X(sqlite3_randomness) X(sqlite3_reset)          \
  X(sqlite3_result_error) X(sqlite3_result_error_nomem) X(sqlite3_result_error_toobig)               \
  X(sqlite3_result_int) X(sqlite3_result_int64) X(sqlite3_result_null) X(sqlite3_result_text)       \
  X(sqlite3_result_text16le) X(sqlite3_result_value) X(sqlite3_step) X(sqlite3_stmt_readonly)       \
  X(sqlite3_total_changes64) X(sqlite3_user_data) X(sqlite3_value_blob) X(sqlite3_value_bytes)      \
  X(sqlite3_value_bytes16) X(sqlite3_value_double) X(sqlite3_value_int64)                           \
  X(sqlite3_value_numeric_type) X(sqlite3_value_text) X(sqlite3_value_text16le) X(sqlite3_value_type)

namespace ferian {

struct TSqliteApi {
#define FERIAN_SQLITE_MEMBER(name) decltype(&::name) name = nullptr;
  FERIAN_SQLITE_FUNCTIONS(FERIAN_SQLITE_MEMBER)
#undef FERIAN_SQLITE_MEMBER
};

// Loads the library once for the process: false, with the reason, when it
// cannot be loaded or lacks a function. Opening a database asks this first.
bool LoadSqlite(std::string& reason);
// The functions of the library, loaded on first use. Every SQLite object
// the program holds was made after LoadSqlite succeeded; should the library
// still be missing here, the call throws std::runtime_error.
const TSqliteApi& SqliteApi();

}  // namespace ferian

// (The loader itself defines FERIAN_SQLITE_NO_REDIRECT.)
#ifndef FERIAN_SQLITE_NO_REDIRECT
#define sqlite3_bind_double (::ferian::SqliteApi().sqlite3_bind_double)
#define sqlite3_bind_int (::ferian::SqliteApi().sqlite3_bind_int)
#define sqlite3_bind_int64 (::ferian::SqliteApi().sqlite3_bind_int64)
#define sqlite3_bind_null (::ferian::SqliteApi().sqlite3_bind_null)
#define sqlite3_bind_parameter_count (::ferian::SqliteApi().sqlite3_bind_parameter_count)
#define sqlite3_bind_text (::ferian::SqliteApi().sqlite3_bind_text)
#define sqlite3_changes (::ferian::SqliteApi().sqlite3_changes)
#define sqlite3_close_v2 (::ferian::SqliteApi().sqlite3_close_v2)
#define sqlite3_column_blob (::ferian::SqliteApi().sqlite3_column_blob)
#define sqlite3_column_bytes (::ferian::SqliteApi().sqlite3_column_bytes)
#define sqlite3_column_count (::ferian::SqliteApi().sqlite3_column_count)
#define sqlite3_column_decltype (::ferian::SqliteApi().sqlite3_column_decltype)
#define sqlite3_column_double (::ferian::SqliteApi().sqlite3_column_double)
#define sqlite3_column_name (::ferian::SqliteApi().sqlite3_column_name)
#define sqlite3_column_text (::ferian::SqliteApi().sqlite3_column_text)
#define sqlite3_column_type (::ferian::SqliteApi().sqlite3_column_type)
#define sqlite3_context_db_handle (::ferian::SqliteApi().sqlite3_context_db_handle)
#define sqlite3_create_collation (::ferian::SqliteApi().sqlite3_create_collation)
#define sqlite3_create_function (::ferian::SqliteApi().sqlite3_create_function)
#define sqlite3_create_function_v2 (::ferian::SqliteApi().sqlite3_create_function_v2)
#define sqlite3_errmsg (::ferian::SqliteApi().sqlite3_errmsg)
#define sqlite3_errstr (::ferian::SqliteApi().sqlite3_errstr)
#define sqlite3_exec (::ferian::SqliteApi().sqlite3_exec)
#define sqlite3_finalize (::ferian::SqliteApi().sqlite3_finalize)
#define sqlite3_free (::ferian::SqliteApi().sqlite3_free)
#define sqlite3_limit (::ferian::SqliteApi().sqlite3_limit)
#define sqlite3_malloc64 (::ferian::SqliteApi().sqlite3_malloc64)
#define sqlite3_open_v2 (::ferian::SqliteApi().sqlite3_open_v2)
#define sqlite3_prepare_v2 (::ferian::SqliteApi().sqlite3_prepare_v2)
#define sqlite3_progress_handler (::ferian::SqliteApi().sqlite3_progress_handler)
#define sqlite3_randomness (::ferian::SqliteApi().sqlite3_randomness)
#define sqlite3_reset (::ferian::SqliteApi().sqlite3_reset)
#define sqlite3_result_error (::ferian::SqliteApi().sqlite3_result_error)
#define sqlite3_result_error_nomem (::ferian::SqliteApi().sqlite3_result_error_nomem)
#define sqlite3_result_error_toobig (::ferian::SqliteApi().sqlite3_result_error_toobig)
#define sqlite3_result_int (::ferian::SqliteApi().sqlite3_result_int)
#define sqlite3_result_int64 (::ferian::SqliteApi().sqlite3_result_int64)
#define sqlite3_result_null (::ferian::SqliteApi().sqlite3_result_null)
#define sqlite3_result_text (::ferian::SqliteApi().sqlite3_result_text)
#define sqlite3_result_text16le (::ferian::SqliteApi().sqlite3_result_text16le)
#define sqlite3_result_value (::ferian::SqliteApi().sqlite3_result_value)
#define sqlite3_step (::ferian::SqliteApi().sqlite3_step)
#define sqlite3_stmt_readonly (::ferian::SqliteApi().sqlite3_stmt_readonly)
#define sqlite3_total_changes64 (::ferian::SqliteApi().sqlite3_total_changes64)
#define sqlite3_user_data (::ferian::SqliteApi().sqlite3_user_data)
#define sqlite3_value_blob (::ferian::SqliteApi().sqlite3_value_blob)
#define sqlite3_value_bytes (::ferian::SqliteApi().sqlite3_value_bytes)
#define sqlite3_value_bytes16 (::ferian::SqliteApi().sqlite3_value_bytes16)
#define sqlite3_value_double (::ferian::SqliteApi().sqlite3_value_double)
#define sqlite3_value_int64 (::ferian::SqliteApi().sqlite3_value_int64)
#define sqlite3_value_numeric_type (::ferian::SqliteApi().sqlite3_value_numeric_type)
#define sqlite3_value_text (::ferian::SqliteApi().sqlite3_value_text)
#define sqlite3_value_text16le (::ferian::SqliteApi().sqlite3_value_text16le)
#define sqlite3_value_type (::ferian::SqliteApi().sqlite3_value_type)
#endif
