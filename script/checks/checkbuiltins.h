// The customs built-ins of the script language: the host routines through
// which the check scripts read the document and record findings. Registered
// in every new engine after the language's own built-ins.
#pragma once

#include <string>
#include <string_view>

#include "script/engine/variant.h"

namespace ferian {
class TRuntime;
}

namespace ferian::script {

class TScriptEngine;

// Registers the customs built-ins and the classes TVornDoc and TTbl.
void RegisterCheckBuiltins(TScriptEngine& engine, TRuntime& rt);

// The built-ins of the documents and tables (FindDoc, OpenDoc, OpenTbl, the
// members of TVornDoc and TTbl, GetTableField, SQLExec, GUID, DocGUID,
// DBName) and of the boxes of the document under check (GetField,
// GetSum, BlocksCount, SetBlock); part of RegisterCheckBuiltins.
void RegisterDocumentBuiltins(TScriptEngine& engine, TRuntime& rt);

// GetFieldByDocs(kinds, path): the distinct values of a field over the
// linked electronic documents of the kinds, comma-joined and upper-cased;
// one pass over the document list per request and run.
std::string GetFieldByDocs(TRuntime& rt, const std::string& kinds, const std::string& path);
// GetSumByDocs(kinds, sumSpec, var condition): the sum over the same
// documents; every pending request of the kinds is served by one pass. The
// condition receives the values its field took.
double GetSumByDocs(TRuntime& rt, const std::string& kinds, const std::string& sumSpec, std::string& condition);
void RegisterDocsBuiltins(TScriptEngine& engine, TRuntime& rt);

// SetError(path, codeOrText, value, level): a catalogue code (a numeric
// value) or the script's own text, recorded for the box at the end of the
// path ("<kind>:<table>\<record>\<box>") or, for an electronic document under
// check, at the record the run began with.
void ScriptSetError(TRuntime& rt, std::string_view path, const Variant& codeOrText, const Variant& value,
                    const Variant& level);

}  // namespace ferian::script
