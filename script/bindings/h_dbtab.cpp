// The unit of tables and queries, update statements, batch moves and query
// parameters: their members and the constants of update modes, batch
// modes, index options, lock types, table types, update kinds and
// parameter types.
#include "core/text/text.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

// Fills one TBindingUnit with member names and their lambdas, constants, class-to-parent pairs and
// factories, and returns it by value. A script call on an object first reaches a wrapper that
// checks the receiver against a class name and casts it, then a short lambda that reads its
// arguments from a and leaves any result in r. Registration runs top to bottom and shares one
// variable, member, which has to be set before a wrapper is made, because it gives both the
// registered name and the name the wrapper's check uses. TParam objects belong to a collection,
// and removing one passes it to the engine's object store.
TScriptParam& ParamArg(TScriptEngine& e, const Variant& value, const char* member) {
  return *static_cast<TScriptParam*>(CheckedReceiver(e, e.VariantToObject(value), "TParam", member));
}
// The result of CheckedReceiver is cast with no further test, so the class name string and the C++
// type have to stand for the same class.
TScriptParams& ParamsArg(TScriptEngine& e, const Variant& value, const char* member) {
  return *static_cast<TScriptParams*>(CheckedReceiver(e, e.VariantToObject(value), "TParams", member));
}

// A parameter's value read as a type: Null reads as the type's zero.
double ParamReal(const TScriptParam& p) { return p.IsNull() ? 0.0 : p.Value().AsDouble(); }

// The statement text as the database is given it: each parameter a "?".
std::string PlaceholderText(const std::string& sql) {
  // Texts and Names interleave: the text at index i comes before the parameter at index i. With
  // Texts {"a=", " and b=", ""} and Names {"x", "y"} the loop yields "a=? and b=?".
  const TParamSqlPieces pieces = SplitParamSql(sql);
  std::string text;
  for (std::size_t i = 0; i < pieces.Texts.size(); ++i) {
    text += pieces.Texts[i];
    // The closing piece of text has no name after it. Without this test it would gain a "?" that
    // matches no parameter.
    if (i < pieces.Names.size()) text += "?";
  }
  return text;
}

}  // namespace

// The unit's lambdas keep a reference to the engine, so the engine must outlive the unit and
// whatever copies its wrappers. The local e is itself a reference, so capturing it by reference
// binds to the engine and stays valid after this function returns.
TBindingUnit DbTableUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_dbtab";
  auto query = TypedWrapper<TScriptQuery>(e, "TQuery");
  auto table = TypedWrapper<TScriptTable>(e, "TTable");
  auto update = TypedWrapper<TScriptUpdateSql>(e, "TUpdateSQL");
  auto move = TypedWrapper<TScriptBatchMove>(e, "TBatchMove");
  using TParamCall = void (*)(TScriptEngine&, TScriptParam&, TArgs&, Variant&);
  // TParam and TParams get wrappers built by hand here, in the same shape as the TypedWrapper ones
  // above. The inner lambda captures member and call by value, since the shared member variable
  // moves on to the next name straight after.
  auto param = [&e](const char* member, TParamCall call) -> TWrapper {
    return [&e, member, call](TObjectRef self, std::string&, TArgs& a, Variant& r) {
      call(e, *static_cast<TScriptParam*>(CheckedReceiver(e, self, "TParam", member)), a, r);
    };
  };
  using TParamsCall = void (*)(TScriptEngine&, TScriptParams&, TArgs&, Variant&);
  auto params = [&e](const char* member, TParamsCall call) -> TWrapper {
    return [&e, member, call](TObjectRef self, std::string&, TArgs& a, Variant& r) {
      call(e, *static_cast<TScriptParams*>(CheckedReceiver(e, self, "TParams", member)), a, r);
    };
  };
  auto create = [&e](const char* className) { return CreateWrapper(e, className); };
// In these macros the body becomes a lambda without captures, as the plain function pointers of
// param and params demand, so it sees just en, the object, a and r. Braces do not shield commas
// from the preprocessor: a comma in a body must sit inside parentheses, and a declaration such as
// "int x, y;" would split the argument.
#define QRY(body) query(member, [](TScriptEngine & en, TScriptQuery & q, TArgs & a, Variant & r) body)
#define TBL(body) table(member, [](TScriptEngine & en, TScriptTable & t, TArgs & a, Variant & r) body)
#define UPD(body) update(member, [](TScriptEngine & en, TScriptUpdateSql & u, TArgs & a, Variant & r) body)
#define MOV(body) move(member, [](TScriptEngine & en, TScriptBatchMove & m, TArgs & a, Variant & r) body)
#define PRM(body) param(member, [](TScriptEngine & en, TScriptParam & p, TArgs & a, Variant & r) body)
#define PRMS(body) params(member, [](TScriptEngine & en, TScriptParams & ps, TArgs & a, Variant & r) body)
  // Reassigned before each macro use. If a new member is added without setting it, the new entry
  // is registered under the name of the one before.
  const char* member = "";
  // A member without arguments is described by a single pkNone entry, not by an empty list.
  const std::vector<std::uint8_t> none{pkNone};
  const std::vector<std::uint8_t> one{pkValue};
  auto ord = [&](const char* name, std::uint8_t v) { unit.Constants.emplace_back(name, OrdResult(v)); };
  // Run twice, once after the TQuery members and once after those of TBatchMove. Both runs append
  // the same names with the same ordinals, so a change to a value here reaches both.
  auto batchModes = [&]() {
    ord("batAppend", 0);
    ord("batUpdate", 1);
    ord("batAppendUpdate", 2);
    ord("batDelete", 3);
    ord("batCopy", 4);
  };

  // TQuery.
  member = "TQUERY.EXECSQL";
  unit.AddProc(member, none, QRY({ q.ExecSql(); }));
  member = "TQUERY.PREPARE";
  // Prepare, Unprepare and the Prepared property all write the same flag, so a script may mix them
  // freely.
  unit.AddProc(member, none, QRY({ q.Prepared = true; }));
  member = "TQUERY.UNPREPARE";
  unit.AddProc(member, none, QRY({ q.Prepared = false; }));
  member = "TQUERY.PARAMBYNAME";
  unit.AddFunc(member, one, QRY({ r = q.Params().ParamByName(TextArg(a[0])).AsVariant(); }));
  unit.AddFunc("TQUERY.CREATE", one, create("TQuery"));
  // A function of the index, not an indexed property: nothing to assign.
  member = "TQUERY.PARAMS";
  unit.AddFunc(member, one, QRY({ r = q.Params().Item(IntArg(a[0])).AsVariant(); }));
  member = "TQUERY.PARAMCHECK";
  unit.AddProperty(member, QRY({ r = BoolResult(q.ParamCheck); }), QRY({ q.ParamCheck = BoolArg(a[0]); }));
  member = "TQUERY.REQUESTLIVE";
  unit.AddProperty(member, QRY({ r = BoolResult(q.RequestLive); }), QRY({ q.RequestLive = BoolArg(a[0]); }));
  member = "TQUERY.PREPARED";
  unit.AddProperty(member, QRY({ r = BoolResult(q.Prepared); }), QRY({ q.Prepared = BoolArg(a[0]); }));
  member = "TQUERY.CONSTRAINED";
  unit.AddProperty(member, QRY({ r = BoolResult(q.Constrained); }), QRY({ q.Constrained = BoolArg(a[0]); }));
  member = "TQUERY.UNIDIRECTIONAL";
  unit.AddProperty(member, QRY({ r = BoolResult(q.UniDirectional); }), QRY({ q.UniDirectional = BoolArg(a[0]); }));
  member = "TQUERY.DATASOURCE";
  // Nil is accepted and clears the link. For a real component, FreeNotification ties the query to
  // it, because the query merely points at the data source and does not own it. The test guards
  // the dereference in the nil case.
  unit.AddProperty(member, QRY({ r = ObjectValue(q.DataSource); }), QRY({
         q.DataSource = ComponentArg<TScriptDataSource>(en, a[0], "TDataSource", "TQUERY.DATASOURCE_SET");
         if (q.DataSource) q.FreeNotification(*q.DataSource);
       }));
  member = "TQUERY.UPDATEOBJECT";
  unit.AddProperty(member, QRY({ r = ObjectValue(q.UpdateObject); }), QRY({
         q.UpdateObject = ComponentArg<TScriptUpdateSql>(en, a[0], "TUpdateSQL", "TQUERY.UPDATEOBJECT_SET");
         if (q.UpdateObject) q.FreeNotification(*q.UpdateObject);
       }));
  member = "TQUERY.SQL";
  // Both directions work on the list the query already has: the getter hands that list to the
  // script, and the setter passes it as the target of the assignment instead of putting the
  // script's list in its place.
  unit.AddProperty(member, QRY({ r = ListValue(en, q.Sql()); }), QRY({ AssignListArg(en, q.Sql(), a[0], "TQUERY.SQL_SET"); }));
  member = "TQUERY.UPDATEMODE";
  unit.AddProperty(member, QRY({ r = OrdResult(q.UpdateMode); }), QRY({ q.UpdateMode = OrdArg(a[0]); }));
  member = "TQUERY.ROWSAFFECTED";
  // A nullptr in the setter's place makes the property read-only.
  unit.AddProperty(member, QRY({ r = IntResult(q.RowsAffected); }), nullptr);
  member = "TQUERY.PARAMCOUNT";
  // The count is cut to 16 bits, so 65535 is the highest value a script can read here; 65536 would
  // read as 0.
  unit.AddProperty(member, QRY({ r = Word16Result(static_cast<std::uint16_t>(q.Params().Count())); }), nullptr);
  member = "TQUERY.LOCAL";
  // The order of the tests matters: a query without a database stops at the null check and reads
  // False before d is dereferenced. A database that is not connected also reads False, whatever
  // its kind.
  unit.AddProperty(member, QRY({
         const TScriptDatabase* d = q.Database();
         r = BoolResult(d && d->Connected() && (d->Kind() == 2 || d->Kind() == 4));
       }),
       nullptr);
  member = "TQUERY.TEXT";
  // Built anew from the SQL text on each read, so it follows later edits of the statement.
  unit.AddProperty(member, QRY({ r = TextResult(PlaceholderText(q.SqlText())); }), nullptr);

  ord("upWhereAll", 0);
  ord("upWhereChanged", 1);
  ord("upWhereKeyOnly", 2);
  batchModes();

  // TTable.
  unit.AddFunc("TTABLE.CREATE", one, create("TTable"));
  member = "TTABLE.BATCHMOVE";
  // BatchMove takes the source by reference, so nil has to be turned away before the dereference.
  // The second argument is a batch mode ordinal, for example 2 for batAppendUpdate, and the result
  // is the integer that the table's BatchMove returns.
  unit.AddFunc(member, {pkValue, pkValue}, TBL({
         TScriptDataSet* source = ComponentArg<TScriptDataSet>(en, a[0], "TDataSet", "TTABLE.BATCHMOVE");
         if (!source) throw EScriptRunError("TTABLE.BATCHMOVE: the source is nil");
         r = IntResult(t.BatchMove(*source, OrdArg(a[1])));
       }));
  ord("ixPrimary", 0);
  ord("ixUnique", 1);
  ord("ixDescending", 2);
  ord("ixCaseInsensitive", 3);
  ord("ixExpression", 4);
  member = "TTABLE.APPLYRANGE";
  // As in the VCL, a script sets the range's start and end first and then calls ApplyRange. These
  // procedures forward one call each and do not enforce that order.
  unit.AddProc(member, none, TBL({ t.ApplyRange(); }));
  member = "TTABLE.CANCELRANGE";
  unit.AddProc(member, none, TBL({ t.CancelRange(); }));
  member = "TTABLE.EDITKEY";
  unit.AddProc(member, none, TBL({ t.EditKey(); }));
  member = "TTABLE.EDITRANGEEND";
  unit.AddProc(member, none, TBL({ t.EditRangeEnd(); }));
  member = "TTABLE.EDITRANGESTART";
  unit.AddProc(member, none, TBL({ t.EditRangeStart(); }));
  member = "TTABLE.GOTONEAREST";
  unit.AddProc(member, none, TBL({ t.GotoNearest(); }));
  member = "TTABLE.SETRANGEEND";
  unit.AddProc(member, none, TBL({ t.SetRangeEnd(); }));
  member = "TTABLE.SETRANGESTART";
  unit.AddProc(member, none, TBL({ t.SetRangeStart(); }));
  member = "TTABLE.SETKEY";
  unit.AddProc(member, none, TBL({ t.SetKey(); }));
  member = "TTABLE.GOTOCURRENT";
  unit.AddProc(member, one, TBL({
         TScriptTable* other = ComponentArg<TScriptTable>(en, a[0], "TTable", "TTABLE.GOTOCURRENT");
         if (!other) throw EScriptRunError("TTABLE.GOTOCURRENT: the table is nil");
         t.GotoCurrent(*other);
       }));
  member = "TTABLE.GETINDEXNAMES";
  // The list is cleared before the index names are fetched, so it ends up with this table's names
  // alone. If fetching them throws, the caller's list is already empty.
  unit.AddProc(member, one, TBL({
         TStringList& list =
             *static_cast<TStringList*>(CheckedReceiver(en, en.VariantToObject(a[0]), "TStrings", "TTABLE.GETINDEXNAMES"));
         list.Clear();
         for (const std::string& name : t.IndexNames()) list.Add(name);
       }));
  member = "TTABLE.GOTOKEY";
  unit.AddFunc(member, none, TBL({ r = BoolResult(t.GotoKey()); }));
  member = "TTABLE.KEYEXCLUSIVE";
  unit.AddProperty(member, TBL({ r = BoolResult(t.KeyExclusive); }), TBL({ t.KeyExclusive = BoolArg(a[0]); }));
  member = "TTABLE.READONLY";
  unit.AddProperty(member, TBL({ r = BoolResult(t.ReadOnly); }), TBL({ t.ReadOnly = BoolArg(a[0]); }));
  member = "TTABLE.KEYFIELDCOUNT";
  unit.AddProperty(member, TBL({ r = IntResult(t.KeyFieldCount); }), TBL({ t.KeyFieldCount = IntArg(a[0]); }));
  member = "TTABLE.TABLENAME";
  // The name may change only while the table is closed. The check comes before the argument is
  // read, so an open table keeps its old name.
  unit.AddProperty(member, TBL({ r = TextResult(t.TableName); }), TBL({
         if (t.Active()) throw EScriptRunError("Cannot perform this operation on an open dataset");
         t.TableName = TextArg(a[0]);
       }));
  member = "TTABLE.MASTERFIELDS";
  // MasterFields and IndexFieldNames go through setter methods, while IndexName is a plain field.
  // Keep calling the setters here, so that whatever they do besides storing the text still
  // happens.
  unit.AddProperty(member, TBL({ r = TextResult(t.MasterFields()); }), TBL({ t.SetMasterFields(TextArg(a[0])); }));
  member = "TTABLE.INDEXNAME";
  unit.AddProperty(member, TBL({ r = TextResult(t.IndexName); }), TBL({ t.IndexName = TextArg(a[0]); }));
  member = "TTABLE.INDEXFIELDNAMES";
  unit.AddProperty(member, TBL({ r = TextResult(t.IndexFieldNames()); }), TBL({ t.SetIndexFieldNames(TextArg(a[0])); }));
  member = "TTABLE.UPDATEMODE";
  unit.AddProperty(member, TBL({ r = OrdResult(t.UpdateMode); }), TBL({ t.UpdateMode = OrdArg(a[0]); }));
  member = "TTABLE.UPDATEOBJECT";
  unit.AddProperty(member, TBL({ r = ObjectValue(t.UpdateObject); }), TBL({
         t.UpdateObject = ComponentArg<TScriptUpdateSql>(en, a[0], "TUpdateSQL", "TTABLE.UPDATEOBJECT_SET");
         if (t.UpdateObject) t.FreeNotification(*t.UpdateObject);
       }));
  member = "TTABLE.MASTERSOURCE";
  // Unlike UpdateObject above, the pointer is not stored here but handed to SetMasterSource, nil
  // included, so that method has to cope with nil.
  unit.AddProperty(member, TBL({ r = ObjectValue(t.MasterSource()); }), TBL({
         t.SetMasterSource(ComponentArg<TScriptDataSource>(en, a[0], "TDataSource", "TTABLE.MASTERSOURCE_SET"));
       }));

  ord("ltReadLock", 0);
  ord("ltWriteLock", 1);
  ord("ttDefault", 0);
  ord("ttParadox", 1);
  ord("ttDBase", 2);
  // The ordinal 3 is left out on purpose of the numbering: ttASCII is 4, and counting on from
  // ttDBase would give scripts a different table type.
  ord("ttASCII", 4);
  // These ordinals also pick the statement lists of TUpdateSQL below: Sql(0) is ModifySQL, Sql(1)
  // is InsertSQL and Sql(2) is DeleteSQL. Renumbering one side without the other would pair an
  // update kind with the wrong statement.
  ord("ukModify", 0);
  ord("ukInsert", 1);
  ord("ukDelete", 2);

  // TUpdateSQL.
  member = "TUPDATESQL.APPLY";
  // The argument of Apply, ExecSQL and SetParams is an update kind, so a script that passes
  // ukInsert sends 1, the index of the InsertSQL list.
  unit.AddProc(member, one, UPD({ u.Apply(OrdArg(a[0])); }));
  member = "TUPDATESQL.EXECSQL";
  unit.AddProc(member, one, UPD({ u.ExecSql(OrdArg(a[0])); }));
  member = "TUPDATESQL.SETPARAMS";
  unit.AddProc(member, one, UPD({ u.SetParams(OrdArg(a[0])); }));
  unit.AddFunc("TUPDATESQL.CREATE", one, create("TUpdateSQL"));
  member = "TUPDATESQL.DATASET";
  unit.AddProperty(member, UPD({ r = ObjectValue(u.DataSet); }), UPD({
         u.DataSet = ComponentArg<TScriptDataSet>(en, a[0], "TDataSet", "TUPDATESQL.DATASET_SET");
         if (u.DataSet) u.FreeNotification(*u.DataSet);
       }));
  member = "TUPDATESQL.MODIFYSQL";
  unit.AddProperty(member, UPD({ r = ListValue(en, u.Sql(0)); }), UPD({ AssignListArg(en, u.Sql(0), a[0], "TUPDATESQL.MODIFYSQL_SET"); }));
  member = "TUPDATESQL.INSERTSQL";
  unit.AddProperty(member, UPD({ r = ListValue(en, u.Sql(1)); }), UPD({ AssignListArg(en, u.Sql(1), a[0], "TUPDATESQL.INSERTSQL_SET"); }));
  member = "TUPDATESQL.DELETESQL";
  unit.AddProperty(member, UPD({ r = ListValue(en, u.Sql(2)); }), UPD({ AssignListArg(en, u.Sql(2), a[0], "TUPDATESQL.DELETESQL_SET"); }));

  // The members of TTable with open lists.
  member = "TTABLE.FINDKEY";
  // An open list reaches the lambda as one argument however many values it holds. That is why
  // SetRange, with two lists, finds them at a[0] and a[1].
  unit.AddFunc(member, {pkOpenList}, TBL({ r = BoolResult(t.FindKey(ListValues(a[0], 201))); }));
  member = "TTABLE.FINDNEAREST";
  unit.AddProc(member, {pkOpenList}, TBL({ t.FindNearest(ListValues(a[0], 201)); }));
  member = "TTABLE.SETRANGE";
  unit.AddProc(member, {pkOpenList, pkOpenList}, TBL({ t.SetRange(ListValues(a[0], 201), ListValues(a[1], 201)); }));

  // TBatchMove.
  member = "TBATCHMOVE.EXECUTE";
  // Execute takes no arguments: source, destination, mode and mappings are whatever the script has
  // stored in the properties below, so they have to be set first.
  unit.AddProc(member, none, MOV({ m.Execute(); }));
  unit.AddFunc("TBATCHMOVE.CREATE", one, create("TBatchMove"));
  member = "TBATCHMOVE.ABORTONKEYVIOL";
  unit.AddProperty(member, MOV({ r = BoolResult(m.AbortOnKeyViol); }), MOV({ m.AbortOnKeyViol = BoolArg(a[0]); }));
  member = "TBATCHMOVE.ABORTONPROBLEM";
  unit.AddProperty(member, MOV({ r = BoolResult(m.AbortOnProblem); }), MOV({ m.AbortOnProblem = BoolArg(a[0]); }));
  member = "TBATCHMOVE.TRANSLITERATE";
  unit.AddProperty(member, MOV({ r = BoolResult(m.Transliterate); }), MOV({ m.Transliterate = BoolArg(a[0]); }));
  member = "TBATCHMOVE.COMMITCOUNT";
  unit.AddProperty(member, MOV({ r = IntResult(m.CommitCount); }), MOV({ m.CommitCount = IntArg(a[0]); }));
  member = "TBATCHMOVE.RECORDCOUNT";
  unit.AddProperty(member, MOV({ r = IntResult(m.RecordCount); }), MOV({ m.RecordCount = IntArg(a[0]); }));
  member = "TBATCHMOVE.CHANGEDTABLENAME";
  unit.AddProperty(member, MOV({ r = TextResult(m.ChangedTableName); }), MOV({ m.ChangedTableName = TextArg(a[0]); }));
  member = "TBATCHMOVE.KEYVIOLTABLENAME";
  unit.AddProperty(member, MOV({ r = TextResult(m.KeyViolTableName); }), MOV({ m.KeyViolTableName = TextArg(a[0]); }));
  member = "TBATCHMOVE.PROBLEMTABLENAME";
  unit.AddProperty(member, MOV({ r = TextResult(m.ProblemTableName); }), MOV({ m.ProblemTableName = TextArg(a[0]); }));
  member = "TBATCHMOVE.DESTINATION";
  // The destination has to be a TTable, while Source below accepts any TDataSet, so a query can be
  // read from but not written to. Nil clears either one and skips the FreeNotification link.
  unit.AddProperty(member, MOV({ r = ObjectValue(m.Destination); }), MOV({
         m.Destination = ComponentArg<TScriptTable>(en, a[0], "TTable", "TBATCHMOVE.DESTINATION_SET");
         if (m.Destination) m.FreeNotification(*m.Destination);
       }));
  member = "TBATCHMOVE.MAPPINGS";
  unit.AddProperty(member, MOV({ r = ListValue(en, m.Mappings()); }),
                   MOV({ AssignListArg(en, m.Mappings(), a[0], "TBATCHMOVE.MAPPINGS_SET"); }));
  member = "TBATCHMOVE.SOURCE";
  unit.AddProperty(member, MOV({ r = ObjectValue(m.Source); }), MOV({
         m.Source = ComponentArg<TScriptDataSet>(en, a[0], "TDataSet", "TBATCHMOVE.SOURCE_SET");
         if (m.Source) m.FreeNotification(*m.Source);
       }));
  member = "TBATCHMOVE.MODE";
  unit.AddProperty(member, MOV({ r = OrdResult(m.Mode); }), MOV({ m.Mode = OrdArg(a[0]); }));
  member = "TBATCHMOVE.CHANGEDCOUNT";
  // The four counters from here on have no setter; RecordCount and CommitCount above can be
  // written by the script.
  unit.AddProperty(member, MOV({ r = IntResult(m.ChangedCount); }), nullptr);
  member = "TBATCHMOVE.KEYVIOLCOUNT";
  unit.AddProperty(member, MOV({ r = IntResult(m.KeyViolCount); }), nullptr);
  member = "TBATCHMOVE.MOVEDCOUNT";
  unit.AddProperty(member, MOV({ r = IntResult(m.MovedCount); }), nullptr);
  member = "TBATCHMOVE.PROBLEMCOUNT";
  unit.AddProperty(member, MOV({ r = IntResult(m.ProblemCount); }), nullptr);

  batchModes();

  // TParam.
  member = "TPARAM.CLEAR";
  unit.AddProc(member, none, PRM({ p.Clear(); }));
  member = "TPARAM.ASSIGN";
  unit.AddProc(member, one, PRM({ p.Assign(ParamArg(en, a[0], "TPARAM.ASSIGN")); }));
  member = "TPARAM.ASSIGNFIELD";
  // Takes over the field's name as well as its type and value. AssignFieldValue below leaves the
  // parameter's name alone and uses the field just for its type, with the value coming from the
  // second argument.
  unit.AddProc(member, one, PRM({
         TScriptField* f = ComponentArg<TScriptField>(en, a[0], "TField", "TPARAM.ASSIGNFIELD");
         if (!f) throw EScriptRunError("TPARAM.ASSIGNFIELD: the field is nil");
         p.Name = f->FieldName;
         p.SetTyped(f->DataType, f->Value());
       }));
  member = "TPARAM.ASSIGNFIELDVALUE";
  unit.AddProc(member, {pkValue, pkValue}, PRM({
         TScriptField* f = ComponentArg<TScriptField>(en, a[0], "TField", "TPARAM.ASSIGNFIELDVALUE");
         if (!f) throw EScriptRunError("TPARAM.ASSIGNFIELDVALUE: the field is nil");
         p.SetTyped(f->DataType, a[1]);
       }));
  // A new parameter of the collection given, of the parameter type.
  member = "TPARAM.CREATE";
  // The parameter starts with type ftUnknown and an empty name, so the script has to fill in both
  // before it can be found by name. The second argument is a parameter type ordinal, for example 1
  // for ptInput.
  unit.AddFunc(member, {pkValue, pkValue}, PRM({
         TScriptParams& owner = ParamsArg(en, a[0], "TPARAM.CREATE");
         r = owner.CreateParam(ftUnknown, std::string(), OrdArg(a[1])).AsVariant();
       }));
  member = "TPARAM.GETDATASIZE";
  unit.AddFunc(member, none, PRM({ r = IntResult(p.DataSize()); }));
  member = "TPARAM.ASBCD";
  // AsBCD and AsCurrency share the same getter and both write a Currency value. They differ in the
  // data type handed to SetTyped, ftBCD or ftCurrency.
  unit.AddProperty(member, PRM({ r = CurrencyResult(ParamReal(p)); }),
                   PRM({ p.SetTyped(ftBCD, Variant::Currency(a[0].AsDouble())); }));
  member = "TPARAM.ASCURRENCY";
  unit.AddProperty(member, PRM({ r = CurrencyResult(ParamReal(p)); }),
                   PRM({ p.SetTyped(ftCurrency, Variant::Currency(a[0].AsDouble())); }));
  member = "TPARAM.ASBOOLEAN";
  // Null reads as False, and the null test comes first so that AsBoolean is not asked to convert a
  // Null.
  unit.AddProperty(member, PRM({ r = BoolResult(!p.IsNull() && p.Value().AsBoolean()); }),
                   PRM({ p.SetTyped(ftBoolean, Variant::Bool(BoolArg(a[0]))); }));
  member = "TPARAM.BOUND";
  unit.AddProperty(member, PRM({ r = BoolResult(p.Bound); }), PRM({ p.Bound = BoolArg(a[0]); }));
  member = "TPARAM.ASDATE";
  // AsDate, AsDateTime and AsTime read the same way and differ in the type tag they write. No date
  // or time part is cut off here: 2.75 written to AsDate is passed on as 2.75 with ftDate. Null
  // reads as 0.0, which as a TDateTime is 30 December 1899.
  unit.AddProperty(member, PRM({ r = DateResult(p.IsNull() ? 0.0 : p.Value().AsDate()); }),
                   PRM({ p.SetTyped(ftDate, Variant::Date(a[0].AsDouble())); }));
  member = "TPARAM.ASDATETIME";
  unit.AddProperty(member, PRM({ r = DateResult(p.IsNull() ? 0.0 : p.Value().AsDate()); }),
                   PRM({ p.SetTyped(ftDateTime, Variant::Date(a[0].AsDouble())); }));
  member = "TPARAM.ASTIME";
  unit.AddProperty(member, PRM({ r = DateResult(p.IsNull() ? 0.0 : p.Value().AsDate()); }),
                   PRM({ p.SetTyped(ftTime, Variant::Date(a[0].AsDouble())); }));
  member = "TPARAM.ASFLOAT";
  unit.AddProperty(member, PRM({ r = Variant::Double(ParamReal(p)); }),
                   PRM({ p.SetTyped(ftFloat, Variant::Double(a[0].AsDouble())); }));
  member = "TPARAM.ASINTEGER";
  unit.AddProperty(member, PRM({ r = IntResult(p.IsNull() ? 0 : p.Value().AsInteger()); }),
                   PRM({ p.SetTyped(ftInteger, Variant::Int(IntArg(a[0]))); }));
  member = "TPARAM.ASSMALLINT";
  // The write keeps the low 16 bits as a signed number, so 40000 is stored as -25536. The getter
  // does not narrow and returns the value's full integer.
  unit.AddProperty(member, PRM({ r = IntResult(p.IsNull() ? 0 : p.Value().AsInteger()); }),
                   PRM({ p.SetTyped(ftSmallint, Variant::Int(static_cast<std::int16_t>(IntArg(a[0])))); }));
  member = "TPARAM.ASWORD";
  // The write keeps the low 16 bits unsigned: 70000 becomes 4464 and -1 becomes 65535.
  unit.AddProperty(member, PRM({ r = IntResult(p.IsNull() ? 0 : p.Value().AsInteger()); }),
                   PRM({ p.SetTyped(ftWord, Variant::Int(static_cast<std::uint16_t>(IntArg(a[0])))); }));
  member = "TPARAM.ASSTRING";
  unit.AddProperty(member, PRM({ r = TextResult(p.IsNull() ? std::string() : p.Value().AsString()); }),
                   PRM({ p.SetTyped(ftString, Variant::Str(TextArg(a[0]))); }));
  member = "TPARAM.NAME";
  unit.AddProperty(member, PRM({ r = TextResult(p.Name); }), PRM({ p.Name = TextArg(a[0]); }));
  member = "TPARAM.TEXT";
  // Text behaves exactly like AsString: Null reads as an empty string, and writing sets the type
  // to ftString, so even "12" makes this a string parameter.
  unit.AddProperty(member, PRM({ r = TextResult(p.IsNull() ? std::string() : p.Value().AsString()); }),
                   PRM({ p.SetTyped(ftString, Variant::Str(TextArg(a[0]))); }));
  member = "TPARAM.DATATYPE";
  // Sets the type tag alone; the value is not converted by this assignment, unlike the As members,
  // which hand type and value to SetTyped together.
  unit.AddProperty(member, PRM({ r = OrdResult(p.DataType); }), PRM({ p.DataType = OrdArg(a[0]); }));
  member = "TPARAM.PARAMTYPE";
  unit.AddProperty(member, PRM({ r = OrdResult(p.ParamType); }), PRM({ p.ParamType = OrdArg(a[0]); }));
  member = "TPARAM.VALUE";
  // The raw variant, with no zero put in for Null as the As getters do. The setter names no type,
  // so that is left to SetValue.
  unit.AddProperty(member, PRM({ r = p.Value(); }), PRM({ p.SetValue(a[0]); }));
  member = "TPARAM.ISNULL";
  unit.AddProperty(member, PRM({ r = BoolResult(p.IsNull()); }), nullptr);

  ord("ptUnknown", 0);
  ord("ptInput", 1);
  ord("ptOutput", 2);
  ord("ptInputOutput", 3);
  ord("ptResult", 4);

  // TParams.
  member = "TPARAMS.CLEAR";
  unit.AddProc(member, none, PRMS({ ps.Clear(); }));
  member = "TPARAMS.ASSIGN";
  unit.AddProc(member, one, PRMS({ ps.Assign(ParamsArg(en, a[0], "TPARAMS.ASSIGN")); }));
  member = "TPARAMS.ASSIGNVALUES";
  unit.AddProc(member, one, PRMS({ ps.AssignValues(ParamsArg(en, a[0], "TPARAMS.ASSIGNVALUES")); }));
  // A parameter moves from the collection that holds it.
  member = "TPARAMS.ADDPARAM";
  // Returning early for a parameter already held here keeps its place in the collection. Otherwise
  // ownership travels in the unique_ptr from the old collection to this one, so two collections do
  // not own the same object. A parameter without an owner gives nothing to take and raises the
  // error.
  unit.AddProc(member, one, PRMS({
         TScriptParam& p = ParamArg(en, a[0], "TPARAMS.ADDPARAM");
         if (p.Owner() == &ps) return;
         std::unique_ptr<TScriptParam> taken = p.Owner() ? p.Owner()->RemoveParam(p) : nullptr;
         if (!taken) throw EScriptRunError("TPARAMS.ADDPARAM: the parameter belongs to no collection");
         ps.AddParam(std::move(taken));
       }));
  // A removed parameter is the script's, freed with Free or at the end.
  member = "TPARAMS.REMOVEPARAM";
  // A parameter that this collection does not hold yields a null pointer and is quietly ignored.
  // For one it does hold, release() gives up the unique_ptr's claim so the object is not freed on
  // return. Forget then drops the old registration before AdoptScriptObject makes a new one with a
  // deleter; in the reverse order Forget would act on the new registration.
  unit.AddProc(member, one, PRMS({
         TScriptParam& p = ParamArg(en, a[0], "TPARAMS.REMOVEPARAM");
         std::unique_ptr<TScriptParam> taken = ps.RemoveParam(p);
         if (!taken) return;
         TScriptParam* loose = taken.release();
         en.Objects.Forget(loose);
         en.Objects.AdoptScriptObject(loose, &loose->Class(), [](void* o) { delete static_cast<TScriptParam*>(o); });
       }));
  member = "TPARAMS.GETPARAMLIST";
  // Appends to the list without clearing it, unlike TTable.GetIndexNames, so a script can gather
  // parameters over several calls.
  unit.AddProc(member, {pkValue, pkValue}, PRMS({
         TStringList& list =
             *static_cast<TStringList*>(CheckedReceiver(en, en.VariantToObject(a[0]), "TStrings", "TPARAMS.GETPARAMLIST"));
         std::string names = TextArg(a[1]);
         std::size_t start = 0;
         while (start <= names.size()) {
           const std::size_t semi = names.find(';', start);
           // The last name has no semicolon after it and takes the rest of the text. Trimming lets
           // "id; name" find "name" without its leading space.
           const std::string name = Trim(names.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
           // Empty pieces are skipped. For "id; name;" the pieces are "id", "name" and, from start
           // 9 in a text of length 9, an empty one; substr allows a start equal to the length.
           if (!name.empty()) {
             TScriptParam& p = ps.ParamByName(name);
             // The list gets the parameter's own spelling of its name, not the script's, together
             // with a handle through which the script can reach the object.
             list.AddObject(p.Name, en.Objects.HandleOf(&p, &p.Class()));
           }
           if (semi == std::string::npos) break;
           start = semi + 1;
         }
       }));
  member = "TPARAMS.CREATE";
  // A plain lambda instead of PRMS, because there is no receiver to check yet. The new collection
  // is owned by the engine's object store, and its deleter has to cast the void pointer back to
  // the very type that was allocated.
  unit.AddFunc(member, none, [&e](TObjectRef, std::string&, TArgs&, Variant& r) {
    auto* made = new TScriptParams(e);
    r = Variant::Object(e.Objects.AdoptScriptObject(made, &made->Class(), [](void* o) { delete static_cast<TScriptParams*>(o); }));
  });
  member = "TPARAMS.CREATEPARAM";
  // The arguments are field type, name and parameter type, in that order. Both types are plain
  // ordinals, so swapping them would go unnoticed by the compiler.
  unit.AddFunc(member, {pkValue, pkValue, pkValue},
               PRMS({ r = ps.CreateParam(OrdArg(a[0]), TextArg(a[1]), OrdArg(a[2])).AsVariant(); }));
  member = "TPARAMS.COUNT";
  unit.AddFunc(member, none, PRMS({ r = IntResult(ps.Count()); }));
  member = "TPARAMS.ISEQUAL";
  unit.AddFunc(member, one, PRMS({ r = BoolResult(ps.IsEqual(ParamsArg(en, a[0], "TPARAMS.ISEQUAL"))); }));
  member = "TPARAMS.PARAMBYNAME";
  unit.AddFunc(member, one, PRMS({ r = ps.ParamByName(TextArg(a[0])).AsVariant(); }));
#undef QRY
#undef TBL
#undef UPD
#undef MOV
#undef PRM
#undef PRMS

  // Each pair is a class and its parent. A parent that has its own entry here stands above its
  // children, as TNumericField does above TIntegerField; keep that order when adding classes.
  unit.Classes = {{"TQuery", "TDBDataSet"},
                  {"TTable", "TDBDataSet"},
                  {"TStringField", "TField"},
                  {"TNumericField", "TField"},
                  {"TIntegerField", "TNumericField"},
                  {"TSmallintField", "TIntegerField"},
                  {"TWordField", "TIntegerField"},
                  {"TLargeintField", "TNumericField"},
                  {"TDataSetUpdateObject", "TComponent"},
                  {"TUpdateSQL", "TDataSetUpdateObject"},
                  {"TFloatField", "TNumericField"},
                  {"TCurrencyField", "TFloatField"},
                  {"TBCDField", "TNumericField"},
                  {"TBooleanField", "TField"},
                  {"TDateTimeField", "TField"},
                  {"TDateField", "TDateTimeField"},
                  {"TTimeField", "TDateTimeField"},
                  {"TBlobField", "TField"},
                  {"TBinaryField", "TField"},
                  {"TBytesField", "TBinaryField"},
                  {"TVarBytesField", "TBytesField"},
                  {"TMemoField", "TBlobField"},
                  {"TGraphicField", "TBlobField"},
                  {"TStoredProc", "TDBDataSet"},
                  {"TBatchMove", "TComponent"},
                  {"TCollection", "TPersistent"},
                  {"TParams", "TCollection"},
                  {"TCollectionItem", "TPersistent"},
                  {"TParam", "TCollectionItem"},
                  {"TUpdateSQL", "TDataSetUpdateObject"}};
  // The names match those passed to create above, apart from TStoredProc, which has a factory but
  // no members registered in this unit. TParam and TParams have no factory, as their own Create
  // members build them.
  unit.Factories = {{"TQuery", Maker<TScriptQuery>()},
                    {"TTable", Maker<TScriptTable>()},
                    {"TUpdateSQL", Maker<TScriptUpdateSql>()},
                    {"TBatchMove", Maker<TScriptBatchMove>()},
                    {"TStoredProc", Maker<TScriptStoredProc>()}};
  return unit;
}

}  // namespace ferian::script::bindings
