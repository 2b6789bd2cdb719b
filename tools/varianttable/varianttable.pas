{ Writes one row of the table of Variant operations that the script
  engine's values follow: for the sample values number I and J and the
  operator number OP, the type code and text of the result, or the kind of
  error. make_table.sh runs it for every row (one process per row, since a
  few combinations end the Free Pascal run time instead of raising).
  Dates are written as their day number; reals with '.'. }
program varianttable;
{$mode delphi}
uses SysUtils, Variants;

const
  NSamples = 17;
  Ops: array[0..16] of string = ('+', '-', '*', '/', 'div', 'mod', 'shl', 'shr',
    'and', 'or', 'xor', 'cmp', 'eq', 'lt', 'gt', 'neg', 'not');

var
  Samples: array[0..NSamples - 1] of Variant;
  fs: TFormatSettings;

procedure MakeSamples;
begin
  Samples[0] := Unassigned;
  Samples[1] := Null;
  Samples[2] := Smallint(3);
  Samples[3] := Integer(7);
  Samples[4] := VarAsType(1.5, varSingle);
  Samples[5] := Double(2.5);
  Samples[6] := Currency(1.25);
  Samples[7] := VarFromDateTime(45000.5);
  Samples[8] := True;
  Samples[9] := ShortInt(-2);
  Samples[10] := Byte(4);
  Samples[11] := Word(5);
  Samples[12] := LongWord(6);
  Samples[13] := Int64(8);
  Samples[14] := AnsiString('12');
  Samples[15] := AnsiString('abc');
  Samples[16] := AnsiString('2.5');
end;

function ValueText(const v: Variant): string;
var t: Integer;
begin
  t := VarType(v);
  case t of
    varEmpty: Result := '';
    varNull: Result := 'Null';
    varDate: Result := FloatToStr(Double(TDateTime(v)), fs);
    varSingle, varDouble, varCurrency: Result := FloatToStr(Double(v), fs);
    varBoolean: if Boolean(v) then Result := 'True' else Result := 'False';
  else
    Result := VarToStr(v);
  end;
end;

function TypeCode(const v: Variant): Integer;
begin
  Result := VarType(v);
  if Result = varString then Result := 256;
end;

function ErrorKind(e: Exception): string;
begin
  if e is EDivByZero then Result := 'divzero'
  else if e is EZeroDivide then Result := 'divzero'
  else if e is EVariantTypeCastError then Result := 'convert'
  else if e is EVariantInvalidOpError then Result := 'invalidop'
  else if (e is EVariantError) and (Pos('cast', e.Message) > 0) then Result := 'convert'
  else if e is EVariantError then Result := 'invalidop'
  else if e is EConvertError then Result := 'convert'
  else if e is EOverflow then Result := 'overflow'
  else if e is EIntOverflow then Result := 'overflow'
  else Result := 'error:' + e.ClassName;
end;

function Apply(const a, b: Variant; op: Integer): Variant;
begin
  case op of
    0: Result := a + b;
    1: Result := a - b;
    2: Result := a * b;
    3: Result := a / b;
    4: Result := a div b;
    5: Result := a mod b;
    6: Result := a shl b;
    7: Result := a shr b;
    8: Result := a and b;
    9: Result := a or b;
    10: Result := a xor b;
    11: case VarCompareValue(a, b) of
          vrEqual: Result := 'equal';
          vrLessThan: Result := 'less';
          vrGreaterThan: Result := 'greater';
          vrNotEqual: Result := 'notequal';
        end;
    12: Result := a = b;
    13: Result := a < b;
    14: Result := a > b;
    15: Result := -a;
    16: Result := not a;
  end;
end;

var i, j, op: Integer; r: Variant; line: string;
begin
  fs := DefaultFormatSettings;
  fs.DecimalSeparator := '.';
  DefaultFormatSettings.DecimalSeparator := '.';
  MakeSamples;
  if ParamCount = 0 then
  begin
    writeln(NSamples, ' ', Length(Ops));
    for op := 0 to High(Ops) do writeln(Ops[op]);
    exit;
  end;
  i := StrToInt(ParamStr(1)); j := StrToInt(ParamStr(2)); op := StrToInt(ParamStr(3));
  line := IntToStr(TypeCode(Samples[i])) + #9 + ValueText(Samples[i]) + #9 + Ops[op] + #9;
  if op >= 15 then line := line + '-' + #9 + '-' + #9
  else line := line + IntToStr(TypeCode(Samples[j])) + #9 + ValueText(Samples[j]) + #9;
  write(line);
  try
    r := Apply(Samples[i], Samples[j], op);
    line := IntToStr(TypeCode(r)) + #9 + ValueText(r);
  except
    on e: Exception do line := 'error' + #9 + ErrorKind(e);
  end;
  writeln(line, #9, 'fpc');
end.
