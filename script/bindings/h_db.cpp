// The unit of data sets, data sources, fields and databases: their members
// and the constants of the field data types.
#include "core/text/text.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

// An empty text gives False at once, so neither conversion below is tried on it. A Boolean field
// is then read from its stored value, while a field of another type is judged by its text, which
// Variant::AsBoolean has to interpret.
bool FieldAsBoolean(const TScriptField& f) {
  const std::string text = f.Text();
  if (text.empty()) return false;
  if (f.DataType == ftBoolean) return f.Value().AsBoolean();
  return Variant::Str(text).AsBoolean();
}

// A Boolean field that holds a value reads as the fixed words True or False, whatever its own Text
// would give. A null Boolean field goes to Text instead, so that null is not reported as False.
// ASSTRING, TEXT and DISPLAYTEXT read through this function, so a change here shows in all three.
std::string FieldAsString(const TScriptField& f) {
  if (f.DataType == ftBoolean && !f.IsNull()) return f.Value().AsBoolean() ? "True" : "False";
  return f.Text();
}

// Reads a field through one of Variant's conversion methods, passed as a member pointer, and
// answers with none when the field is null. T is deduced from both the method and none, so the two
// must agree exactly: 0.0 goes with AsDouble and AsDate, 0 with AsInteger, and a plain 0 next to
// AsDouble would not compile.
template <class T>
T ValueOr(const TScriptField& f, T (Variant::*as)() const, T none) {
  // The null test has to come first, so that the conversion method is not applied to a null value.
  if (f.IsNull()) return none;
  return (f.Value().*as)();
}

// Looks the field up in a delimited, upper-case list of the table's index fields. With "Id; Name"
// the list starts as ";ID; NAME;" and becomes ";ID;;NAME;", in which ";NAME;" is found. The
// semicolons on both sides keep a part of a longer name from matching: a field AME is not found in
// that list.
bool IsIndexField(const TScriptField& f) {
  // The cast gives null for a data set that is not a TScriptTable, and a field of such a data set
  // is answered with False.
  auto* table = dynamic_cast<TScriptTable*>(&f.DataSet());
  if (!table) return false;
  std::string names = ";" + AnsiUpperCase(table->IndexFieldNames()) + ";";
  // A blank after a separator would stay in front of the name and hide it from the search. Turned
  // into a semicolon, it only leaves an empty entry between two names.
  for (char& c : names)
    if (c == ' ') c = ';';
  return names.find(";" + AnsiUpperCase(f.FieldName) + ";") != std::string::npos;
}

}  // namespace

// Builds the description of the unit and returns it by value. The bodies below do not run here:
// they are stored as wrappers and run when a script uses the member. A member is entered as a
// procedure, as a function that leaves its result in r, or as a property with a getter and, where
// writing is allowed, a setter.
TBindingUnit DbUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_db";
  // Each of these four adapters ties a C++ type to the script class name it stands for. Called
  // with a member name and a typed body, it gives the wrapper that AddProc, AddFunc and
  // AddProperty take, so the bodies work on a typed object and not on a raw receiver.
  auto database = TypedWrapper<TScriptDatabase>(e, "TDatabase");
  auto dataSet = TypedWrapper<TScriptDataSet>(e, "TDataSet");
  auto source = TypedWrapper<TScriptDataSource>(e, "TDataSource");
  auto field = TypedWrapper<TScriptField>(e, "TField");
// The macros paste a braced body into a lambda without captures, so a body can use just the
// parameters: en, the object, a and r. That is why bodies that need the member name for a message
// repeat it as a literal. A comma in a body must stand inside parentheses, or the preprocessor
// takes it for a second macro argument.
#define DB(body) database(member, [](TScriptEngine & en, TScriptDatabase & d, TArgs & a, Variant & r) body)
#define DS(body) dataSet(member, [](TScriptEngine & en, TScriptDataSet & d, TArgs & a, Variant & r) body)
#define SRC(body) source(member, [](TScriptEngine & en, TScriptDataSource & s, TArgs & a, Variant & r) body)
#define FLD(body) field(member, [](TScriptEngine & en, TScriptField & f, TArgs & a, Variant & r) body)
  // The macros read this variable when a wrapper is made, so it must be set before each
  // registration. An entry added without a new assignment would be registered under the name of
  // the member before it.
  const char* member = "";
  // A member without arguments is described by a list that holds pkNone, not by an empty list.
  const std::vector<std::uint8_t> none{pkNone};
  const std::vector<std::uint8_t> one{pkValue};

  // TDatabase.
  member = "TDATABASE.CLOSE";
  unit.AddProc(member, none, DB({ d.Close(); }));
  member = "TDATABASE.CLOSEDATASETS";
  unit.AddProc(member, none, DB({ d.CloseDataSets(); }));
  member = "TDATABASE.COMMIT";
  unit.AddProc(member, none, DB({ d.Commit(); }));
  member = "TDATABASE.OPEN";
  unit.AddProc(member, none, DB({ d.Open(); }));
  member = "TDATABASE.ROLLBACK";
  unit.AddProc(member, none, DB({ d.Rollback(); }));
  member = "TDATABASE.STARTTRANSACTION";
  unit.AddProc(member, none, DB({ d.StartTransaction(); }));
  member = "TDATABASE.TEMPORARY";
  // In a getter the answer goes to r; in a setter the assigned value arrives as a[0]. The
  // properties below follow the same pattern.
  unit.AddProperty(member, DB({ r = BoolResult(d.Temporary); }), DB({ d.Temporary = BoolArg(a[0]); }));
  member = "TDATABASE.CONNECTED";
  unit.AddProperty(member, DB({ r = BoolResult(d.Connected()); }), DB({ d.SetConnected(BoolArg(a[0])); }));
  member = "TDATABASE.KEEPCONNECTION";
  unit.AddProperty(member, DB({ r = BoolResult(d.KeepConnection); }), DB({ d.KeepConnection = BoolArg(a[0]); }));
  member = "TDATABASE.LOGINPROMPT";
  unit.AddProperty(member, DB({ r = BoolResult(d.LoginPrompt); }), DB({ d.LoginPrompt = BoolArg(a[0]); }));
  member = "TDATABASE.ALIASNAME";
  unit.AddProperty(member, DB({ r = TextResult(d.AliasName); }), DB({ d.AliasName = TextArg(a[0]); }));
  member = "TDATABASE.DATABASENAME";
  // The test stands before the assignment, so a refused change leaves the old name in place. The
  // script has to close the database before it renames it.
  unit.AddProperty(member, DB({ r = TextResult(d.DatabaseName); }), DB({
         if (d.Connected()) throw EScriptRunError("Cannot perform this operation on an open database");
         d.DatabaseName = TextArg(a[0]);
       }));
  member = "TDATABASE.DRIVERNAME";
  unit.AddProperty(member, DB({ r = TextResult(d.DriverName); }), DB({ d.DriverName = TextArg(a[0]); }));
  member = "TDATABASE.SESSIONNAME";
  unit.AddProperty(member, DB({ r = TextResult(d.SessionName); }), DB({ d.SessionName = TextArg(a[0]); }));
  member = "TDATABASE.PARAMS";
  // The getter hands out the parameter list as an object, through which a script can reach its
  // lines. An assignment goes into the existing list by way of AssignListArg, and the suffix _SET
  // in the name tells a failed write from a failed read.
  unit.AddProperty(member, DB({ r = ListValue(en, d.Params()); }),
                   DB({ AssignListArg(en, d.Params(), a[0], "TDATABASE.PARAMS_SET"); }));
  member = "TDATABASE.DATASETCOUNT";
  // The count is taken from the list of data sets at each read. With nullptr in the setter's place
  // the property is read-only, as with the others below that have no second body.
  unit.AddProperty(member, DB({ r = IntResult(static_cast<std::int32_t>(d.DataSets.size())); }), nullptr);
  member = "TDATABASE.ISSQLBASED";
  // The answer is a constant and does not depend on the driver, the alias or the connection.
  unit.AddProperty(member, DB({ r = BoolResult(true); }), nullptr);
  member = "TDATABASE.INTRANSACTION";
  unit.AddProperty(member, DB({ r = BoolResult(d.InTransaction()); }), nullptr);

  // TDataSet.
  member = "TDATASET.APPEND";
  unit.AddProc(member, none, DS({ d.Append(); }));
  member = "TDATASET.APPENDRECORD";
  // An open list comes as the single argument a[0], however many values the script wrote, and
  // ListValues unpacks it into the field values. INSERTRECORD makes the same call, so the two
  // should be changed together.
  unit.AddProc(member, {pkOpenList}, DS({ d.AppendRecord(ListValues(a[0], 101)); }));
  member = "TDATASET.CANCEL";
  unit.AddProc(member, none, DS({ d.Cancel(); }));
  member = "TDATASET.CHECKBROWSEMODE";
  unit.AddProc(member, none, DS({ d.CheckBrowseMode(); }));
  member = "TDATASET.CLEARFIELDS";
  unit.AddProc(member, none, DS({ d.ClearFields(); }));
  member = "TDATASET.CLOSE";
  unit.AddProc(member, none, DS({ d.Close(); }));
  member = "TDATASET.DELETE";
  unit.AddProc(member, none, DS({ d.Delete(); }));
  member = "TDATASET.DISABLECONTROLS";
  unit.AddProc(member, none, DS({ d.DisableControls(); }));
  member = "TDATASET.EDIT";
  unit.AddProc(member, none, DS({ d.Edit(); }));
  member = "TDATASET.ENABLECONTROLS";
  unit.AddProc(member, none, DS({ d.EnableControls(); }));
  // The rows are read whole when the data set opens.
  member = "TDATASET.FETCHALL";
  unit.AddProc(member, none, DS({}));
  member = "TDATASET.FIRST";
  unit.AddProc(member, none, DS({ d.First(); }));
  member = "TDATASET.INSERT";
  unit.AddProc(member, none, DS({ d.Insert(); }));
  member = "TDATASET.LAST";
  unit.AddProc(member, none, DS({ d.Last(); }));
  member = "TDATASET.NEXT";
  unit.AddProc(member, none, DS({ d.Next(); }));
  member = "TDATASET.OPEN";
  unit.AddProc(member, none, DS({ d.Open(); }));
  member = "TDATASET.POST";
  unit.AddProc(member, none, DS({ d.Post(); }));
  member = "TDATASET.PRIOR";
  unit.AddProc(member, none, DS({ d.Prior(); }));
  member = "TDATASET.REFRESH";
  unit.AddProc(member, none, DS({ d.Refresh(); }));
  member = "TDATASET.UPDATECURSORPOS";
  // The call is accepted and does nothing, so a script that makes it runs on unchanged.
  unit.AddProc(member, none, DS({}));
  member = "TDATASET.UPDATERECORD";
  unit.AddProc(member, none, DS({ d.UpdateRecord(); }));
  member = "TDATASET.APPLYUPDATES";
  unit.AddProc(member, none, DS({ d.ApplyUpdates(); }));
  member = "TDATASET.COMMITUPDATES";
  unit.AddProc(member, none, DS({ d.CommitUpdates(); }));
  member = "TDATASET.CANCELUPDATES";
  unit.AddProc(member, none, DS({ d.CancelUpdates(); }));
  member = "TDATASET.REVERTRECORD";
  unit.AddProc(member, none, DS({ d.RevertRecord(); }));
  member = "TDATASET.INSERTRECORD";
  unit.AddProc(member, {pkOpenList}, DS({ d.InsertRecord(ListValues(a[0], 101)); }));
  member = "TDATASET.GETFIELDNAMES";
  // The list given by the script is cleared first, so it ends up with the field names alone and
  // loses the lines it had. The static_cast does no check of its own: it relies on CheckedReceiver
  // having tested the object against TStrings, and the test must therefore stay around it.
  // BeginUpdate and EndUpdate bracket the refill as one change.
  unit.AddProc(member, one, DS({
         TStringList& list = *static_cast<TStringList*>(
             CheckedReceiver(en, en.VariantToObject(a[0]), "TStrings", "TDATASET.GETFIELDNAMES"));
         list.BeginUpdate();
         list.Clear();
         for (const std::string& name : d.FieldNames()) list.Add(name);
         list.EndUpdate();
       }));
  member = "TDATASET.CONTROLSDISABLED";
  unit.AddFunc(member, none, DS({ r = BoolResult(d.ControlsDisabled()); }));
  member = "TDATASET.FIELDBYNAME";
  // The result of FieldByName is used directly, so this member has no way to answer with nil.
  // FINDFIELD passes its result through ObjectValue, the route used here for references that may
  // be empty.
  unit.AddFunc(member, one, DS({ r = d.FieldByName(TextArg(a[0])).AsVariant(); }));
  member = "TDATASET.FINDFIELD";
  unit.AddFunc(member, one, DS({ r = ObjectValue(d.FindField(TextArg(a[0]))); }));
  member = "TDATASET.FINDFIRST";
  unit.AddFunc(member, none, DS({ r = BoolResult(d.FindFirst()); }));
  member = "TDATASET.FINDLAST";
  unit.AddFunc(member, none, DS({ r = BoolResult(d.FindLast()); }));
  member = "TDATASET.FINDNEXT";
  unit.AddFunc(member, none, DS({ r = BoolResult(d.FindNext()); }));
  member = "TDATASET.FINDPRIOR";
  unit.AddFunc(member, none, DS({ r = BoolResult(d.FindPrior()); }));
  // The third argument is not used: the search runs without options.
  member = "TDATASET.LOCATE";
  unit.AddFunc(member, {pkValue, pkValue, pkValue}, DS({ r = BoolResult(d.Locate(TextArg(a[0]), a[1])); }));
  member = "TDATASET.LOOKUP";
  unit.AddFunc(member, {pkValue, pkValue, pkValue}, DS({ r = d.Lookup(TextArg(a[0]), a[1], TextArg(a[2])); }));
  member = "TDATASET.MOVEBY";
  unit.AddFunc(member, one, DS({ r = IntResult(d.MoveBy(IntArg(a[0]))); }));
  member = "TDATASET.BOOKMARK";
  // A bookmark travels as text in both directions, so a script can keep it in a string variable
  // and assign it later to go back.
  unit.AddProperty(member, DS({ r = TextResult(d.Bookmark()); }), DS({ d.SetBookmark(TextArg(a[0])); }));
  member = "TDATASET.FILTER";
  unit.AddProperty(member, DS({ r = TextResult(d.Filter()); }), DS({ d.SetFilter(TextArg(a[0])); }));
  member = "TDATASET.UPDATEOBJECT";
  // Assigning nil detaches the update object, hence the test before the pointer is dereferenced.
  // For a real object the data set also calls FreeNotification, which ties the two together so
  // that the end of the one can be made known to the other.
  unit.AddProperty(member, DS({ r = ObjectValue(d.UpdateObject); }), DS({
         d.UpdateObject = ComponentArg<TScriptUpdateSql>(en, a[0], "TUpdateSQL", "TDATASET.UPDATEOBJECT_SET");
         if (d.UpdateObject) d.FreeNotification(*d.UpdateObject);
       }));
  member = "TDATASET.ACTIVE";
  unit.AddProperty(member, DS({ r = BoolResult(d.Active()); }), DS({ d.SetActive(BoolArg(a[0])); }));
  member = "TDATASET.CACHEDUPDATES";
  unit.AddProperty(member, DS({ r = BoolResult(d.CachedUpdates); }), DS({ d.CachedUpdates = BoolArg(a[0]); }));
  member = "TDATASET.FILTERED";
  unit.AddProperty(member, DS({ r = BoolResult(d.Filtered()); }), DS({ d.SetFiltered(BoolArg(a[0])); }));
  member = "TDATASET.BOF";
  unit.AddProperty(member, DS({ r = BoolResult(d.Bof()); }), nullptr);
  member = "TDATASET.CANMODIFY";
  unit.AddProperty(member, DS({ r = BoolResult(d.CanModify()); }), nullptr);
  member = "TDATASET.EOF";
  unit.AddProperty(member, DS({ r = BoolResult(d.Eof()); }), nullptr);
  member = "TDATASET.FOUND";
  unit.AddProperty(member, DS({ r = BoolResult(d.Found); }), nullptr);
  member = "TDATASET.MODIFIED";
  unit.AddProperty(member, DS({ r = BoolResult(d.Modified()); }), nullptr);
  member = "TDATASET.UPDATESPENDING";
  unit.AddProperty(member, DS({ r = BoolResult(d.UpdatesPending()); }), nullptr);
  member = "TDATASET.DATASOURCE";
  // The property means a different thing for each kind of data set: a query gives its own
  // DataSource, a table gives its MasterSource, and a data set that is neither gives nil. A new
  // kind with a source of its own needs a branch before the last else.
  unit.AddProperty(member, DS({
         if (auto* q = dynamic_cast<TScriptQuery*>(&d)) r = ObjectValue(q->DataSource);
         else if (auto* t = dynamic_cast<TScriptTable*>(&d)) r = ObjectValue(t->MasterSource());
         else r = Variant::Object(0);
       }),
       nullptr);
  member = "TDATASET.FIELDCOUNT";
  unit.AddProperty(member, DS({ r = IntResult(d.FieldCount()); }), nullptr);
  member = "TDATASET.RECORDCOUNT";
  unit.AddProperty(member, DS({ r = IntResult(d.RecordCount()); }), nullptr);
  member = "TDATASET.STATE";
  unit.AddProperty(member, DS({ r = OrdResult(d.State()); }), nullptr);

  // TDBDataSet.
  member = "TDBDATASET.DATABASE";
  // The member belongs to TDBDataSet by name, but it is built with the TDataSet adapter, since the
  // C++ class TScriptDataSet supplies Database itself.
  unit.AddProperty(member, DS({ r = ObjectValue(d.Database()); }), nullptr);

  // TDataSource.
  member = "TDATASOURCE.EDIT";
  unit.AddProc(member, none, SRC({ s.Edit(); }));
  member = "TDATASOURCE.ISLINKEDTO";
  // The argument is an object reference that ComponentArg turns into a TScriptDataSet; the class
  // name and the member name passed with it describe what was expected and where.
  unit.AddFunc(member, one, SRC({
         r = BoolResult(s.IsLinkedTo(ComponentArg<TScriptDataSet>(en, a[0], "TDataSet", "TDATASOURCE.ISLINKEDTO")));
       }));
  member = "TDATASOURCE.AUTOEDIT";
  unit.AddProperty(member, SRC({ r = BoolResult(s.AutoEdit); }), SRC({ s.AutoEdit = BoolArg(a[0]); }));
  member = "TDATASOURCE.ENABLED";
  unit.AddProperty(member, SRC({ r = BoolResult(s.Enabled()); }), SRC({ s.SetEnabled(BoolArg(a[0])); }));
  member = "TDATASOURCE.DATASET";
  unit.AddProperty(member, SRC({ r = ObjectValue(s.DataSet()); }), SRC({
         s.SetDataSet(ComponentArg<TScriptDataSet>(en, a[0], "TDataSet", "TDATASOURCE.DATASET_SET"));
       }));

  // TField.
  member = "TFIELD.CLEAR";
  unit.AddProc(member, none, FLD({ f.Clear(); }));
  // No control takes the focus for a field here.
  member = "TFIELD.FOCUSCONTROL";
  unit.AddProc(member, none, FLD({}));
  member = "TFIELD.ASBOOLEAN";
  // Writing hands the field a Boolean Variant whatever the field's type, and leaves it to SetValue
  // to deal with the difference. The other AS properties write in the same way, each with a
  // Variant of its own type.
  unit.AddProperty(member, FLD({ r = BoolResult(FieldAsBoolean(f)); }), FLD({ f.SetValue(Variant::Bool(BoolArg(a[0]))); }));
  member = "TFIELD.CALCULATED";
  unit.AddProperty(member, FLD({ r = BoolResult(f.Calculated); }), FLD({ f.Calculated = BoolArg(a[0]); }));
  member = "TFIELD.LOOKUP";
  unit.AddProperty(member, FLD({ r = BoolResult(f.Lookup); }), FLD({ f.Lookup = BoolArg(a[0]); }));
  member = "TFIELD.READONLY";
  unit.AddProperty(member, FLD({ r = BoolResult(f.ReadOnly); }), FLD({ f.ReadOnly = BoolArg(a[0]); }));
  member = "TFIELD.REQUIRED";
  unit.AddProperty(member, FLD({ r = BoolResult(f.Required); }), FLD({ f.Required = BoolArg(a[0]); }));
  member = "TFIELD.VISIBLE";
  unit.AddProperty(member, FLD({ r = BoolResult(f.Visible); }), FLD({ f.Visible = BoolArg(a[0]); }));
  member = "TFIELD.ASCURRENCY";
  // A null field reads as 0 here and in ASDATETIME, ASFLOAT and ASINTEGER. A script that must tell
  // null from a real zero has to ask ISNULL or read VALUE.
  unit.AddProperty(member, FLD({ r = CurrencyResult(ValueOr(f, &Variant::AsDouble, 0.0)); }),
                   FLD({ f.SetValue(Variant::Currency(a[0].AsDouble())); }));
  member = "TFIELD.ASDATETIME";
  // Dates are carried as floating-point numbers: the setter takes the argument as a double and
  // marks it as a date, so a plain number from a script is accepted too.
  unit.AddProperty(member, FLD({ r = DateResult(ValueOr(f, &Variant::AsDate, 0.0)); }),
                   FLD({ f.SetValue(Variant::Date(a[0].AsDouble())); }));
  member = "TFIELD.ASFLOAT";
  unit.AddProperty(member, FLD({ r = Variant::Double(ValueOr(f, &Variant::AsDouble, 0.0)); }),
                   FLD({ f.SetValue(Variant::Double(a[0].AsDouble())); }));
  member = "TFIELD.ASINTEGER";
  unit.AddProperty(member, FLD({ r = IntResult(ValueOr(f, &Variant::AsInteger, 0)); }),
                   FLD({ f.SetValue(Variant::Int(IntArg(a[0]))); }));
  member = "TFIELD.SIZE";
  unit.AddProperty(member, FLD({ r = IntResult(f.Size); }), FLD({ f.Size = IntArg(a[0]); }));
  member = "TFIELD.DISPLAYWIDTH";
  unit.AddProperty(member, FLD({ r = IntResult(f.DisplayWidth); }), FLD({ f.DisplayWidth = IntArg(a[0]); }));
  member = "TFIELD.INDEX";
  // The setter is present but empty: an assignment raises no error and leaves the field where it
  // is in the data set.
  unit.AddProperty(member, FLD({ r = IntResult(f.Index()); }), FLD({}));
  member = "TFIELD.ASSTRING";
  unit.AddProperty(member, FLD({ r = TextResult(FieldAsString(f)); }), FLD({ f.SetValue(Variant::Str(TextArg(a[0]))); }));
  member = "TFIELD.EDITMASK";
  unit.AddProperty(member, FLD({ r = TextResult(f.EditMask); }), FLD({ f.EditMask = TextArg(a[0]); }));
  member = "TFIELD.TEXT";
  // TEXT reads and writes exactly as ASSTRING does; no separate editing form of the text is kept.
  unit.AddProperty(member, FLD({ r = TextResult(FieldAsString(f)); }), FLD({ f.SetValue(Variant::Str(TextArg(a[0]))); }));
  member = "TFIELD.DISPLAYLABEL";
  // The getter returns DisplayName while the setter stores DisplayLabel, so a read goes through
  // the field's own choice of name and need not repeat the stored label literally.
  unit.AddProperty(member, FLD({ r = TextResult(f.DisplayName()); }), FLD({ f.DisplayLabel = TextArg(a[0]); }));
  member = "TFIELD.FIELDNAME";
  // As with DATABASENAME, the test comes first and a refused change leaves the name as it was. The
  // data set must be closed before one of its fields is renamed.
  unit.AddProperty(member, FLD({ r = TextResult(f.FieldName); }), FLD({
         if (f.DataSet().Active()) throw EScriptRunError("Cannot perform this operation on an open dataset");
         f.FieldName = TextArg(a[0]);
       }));
  member = "TFIELD.LOOKUPKEYFIELDS";
  unit.AddProperty(member, FLD({ r = TextResult(f.LookupKeyFields); }), FLD({ f.LookupKeyFields = TextArg(a[0]); }));
  member = "TFIELD.LOOKUPRESULTFIELD";
  unit.AddProperty(member, FLD({ r = TextResult(f.LookupResultField); }), FLD({ f.LookupResultField = TextArg(a[0]); }));
  member = "TFIELD.KEYFIELDS";
  unit.AddProperty(member, FLD({ r = TextResult(f.KeyFields); }), FLD({ f.KeyFields = TextArg(a[0]); }));
  member = "TFIELD.ASVARIANT";
  // The Variant passes through in both directions without conversion, so the type the script
  // assigns is the type that SetValue sees. VALUE and NEWVALUE behave alike; of this group,
  // OLDVALUE alone reads another value and has no setter.
  unit.AddProperty(member, FLD({ r = f.Value(); }), FLD({ f.SetValue(a[0]); }));
  member = "TFIELD.VALUE";
  unit.AddProperty(member, FLD({ r = f.Value(); }), FLD({ f.SetValue(a[0]); }));
  member = "TFIELD.NEWVALUE";
  unit.AddProperty(member, FLD({ r = f.Value(); }), FLD({ f.SetValue(a[0]); }));
  member = "TFIELD.LOOKUPDATASET";
  unit.AddProperty(member, FLD({ r = ObjectValue(f.LookupDataSet); }), FLD({
         f.LookupDataSet = ComponentArg<TScriptDataSet>(en, a[0], "TDataSet", "TFIELD.LOOKUPDATASET_SET");
       }));
  member = "TFIELD.CANMODIFY";
  unit.AddProperty(member, FLD({ r = BoolResult(f.CanModify()); }), nullptr);
  member = "TFIELD.ISINDEXFIELD";
  unit.AddProperty(member, FLD({ r = BoolResult(IsIndexField(f)); }), nullptr);
  member = "TFIELD.ISNULL";
  unit.AddProperty(member, FLD({ r = BoolResult(f.IsNull()); }), nullptr);
  member = "TFIELD.DATASET";
  unit.AddProperty(member, FLD({ r = f.DataSet().AsVariant(); }), nullptr);
  member = "TFIELD.DATASIZE";
  unit.AddProperty(member, FLD({ r = IntResult(f.DataSize()); }), nullptr);
  member = "TFIELD.FIELDNO";
  // Field numbers count from 1 and indexes from 0, so the first field has INDEX 0 and FIELDNO 1.
  unit.AddProperty(member, FLD({ r = IntResult(f.Index() + 1); }), nullptr);
  member = "TFIELD.DISPLAYNAME";
  unit.AddProperty(member, FLD({ r = TextResult(f.DisplayName()); }), nullptr);
  member = "TFIELD.DISPLAYTEXT";
  unit.AddProperty(member, FLD({ r = TextResult(FieldAsString(f)); }), nullptr);
  member = "TFIELD.OLDVALUE";
  unit.AddProperty(member, FLD({ r = f.OldValue(); }), nullptr);
#undef DB
#undef DS
#undef SRC
#undef FLD

  // The position in this array is the value of the constant: ftUnknown is 0, ftBoolean is 5 and
  // ftTypedBinary is 21. A name inserted in the middle would renumber those after it, so the order
  // must not change.
  const char* const types[] = {"ftUnknown", "ftString",     "ftSmallint",  "ftInteger",   "ftWord",     "ftBoolean",
                               "ftFloat",   "ftCurrency",   "ftBCD",       "ftDate",      "ftTime",     "ftDateTime",
                               "ftBytes",   "ftVarBytes",   "ftAutoInc",   "ftBlob",      "ftMemo",     "ftGraphic",
                               "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",  "ftTypedBinary"};
  // The ordinals are narrowed to one byte, which is ample for the 22 names.
  for (std::size_t i = 0; i < std::size(types); ++i)
    unit.Constants.emplace_back(types[i], OrdResult(static_cast<std::uint8_t>(i)));

  // Each pair names a class and its parent, with parents from this unit listed before their
  // children. TBDEDataSet and TCustomConnection get no members here; they are present as links in
  // the chain of ancestors.
  unit.Classes = {{"TDataSet", "TComponent"},     {"TBDEDataSet", "TDataSet"}, {"TDBDataSet", "TBDEDataSet"},
                  {"TCustomConnection", "TComponent"}, {"TDatabase", "TCustomConnection"},
                  {"TDataSource", "TComponent"},  {"TField", "TComponent"}};
  // The events form files may name. Only a handler of an event type that
  // scripts can take (a notify event) is bound to a script routine; the
  // data set's events, of the data-set event types, keep no script handler.
  std::vector<TPublishedProp> dataSetEvents;
  // These events share one event type; the error events and the filter event follow with types of
  // their own, so a new event must go into the list that has its type.
  for (const char* name : {"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose", "BeforeInsert", "AfterInsert",
                           "BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeCancel", "AfterCancel",
                           "BeforeDelete", "AfterDelete", "BeforeScroll", "AfterScroll", "BeforeRefresh",
                           "AfterRefresh", "OnCalcFields", "OnNewRecord"})
    dataSetEvents.push_back({name, "TDataSetNotifyEvent", true});
  for (const char* name : {"OnDeleteError", "OnEditError", "OnPostError"})
    dataSetEvents.push_back({name, "TDataSetErrorEvent", true});
  dataSetEvents.push_back({"OnFilterRecord", "TFilterRecordEvent", true});
  // The vector is moved into the table and must not be used after this statement. Among the data
  // source's events, OnStateChange and OnUpdateData are plain notify events, while OnDataChange
  // has its own type.
  unit.Published = {{"TDataSet", std::move(dataSetEvents)},
                    {"TDataSource",
                     {{"OnDataChange", "TDataChangeEvent", true},
                      {"OnStateChange", "TNotifyEvent", true},
                      {"OnUpdateData", "TNotifyEvent", true}}}};
  // Just these two classes get a factory in this unit. The data set classes and TField are
  // declared above without one.
  unit.Factories = {{"TDatabase", Maker<TScriptDatabase>()}, {"TDataSource", Maker<TScriptDataSource>()}};
  return unit;
}

}  // namespace ferian::script::bindings
