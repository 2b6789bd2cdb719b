{ Prints what the class library's string list does with a set of inputs, as
  Free Pascal computes it: comma text read and written back, text read and
  written back, and sorted lists filled with duplicates ignored or accepted
  and searched, duplicates refused, names and values read and set, and
  lines found without a sorted list. The string list of scripts must give
  the same, except that its lines end with CR LF where Free Pascal on Linux
  ends them with LF. Not here: setting an empty value (Free Pascal 3.2 keeps
  "name=", the platform deletes the line) and the order that sorting gives
  lines equal without regard to case (Free Pascal picks its pivot at random).

  Each line: the kind, a tab, the input, a tab, the result. Control
  characters, the tab and the backslash are written as \xHH.

  Build and run (the output is tests/data/script/stringlist_golden.tsv):
    fpc -O1 stringlist_golden.pas && ./stringlist_golden > stringlist_golden.tsv }
program stringlist_golden;

{$mode objfpc}{$H+}

uses SysUtils, Classes;

function Esc(const T: string): string;
var
  I: Integer;
begin
  Result := '';
  for I := 1 to Length(T) do
    if (Ord(T[I]) < 32) or (T[I] = '\') or (Ord(T[I]) > 126) then
      Result := Result + '\x' + IntToHex(Ord(T[I]), 2)
    else
      Result := Result + T[I];
end;

function Lines(L: TStringList): string;
var
  I: Integer;
begin
  Result := IntToStr(L.Count);
  for I := 0 to L.Count - 1 do Result := Result + '|' + L[I];
end;

procedure Comma(const T: string);
var
  L: TStringList;
begin
  L := TStringList.Create;
  L.CommaText := T;
  WriteLn('comma', #9, Esc(T), #9, Esc(Lines(L)), ' => ', Esc(L.CommaText));
  L.Free;
end;

procedure Text(const T: string);
var
  L: TStringList;
begin
  L := TStringList.Create;
  L.Text := T;
  WriteLn('text', #9, Esc(T), #9, Esc(Lines(L)), ' => ', Esc(L.Text));
  L.Free;
end;

{ Adds the comma-separated words to a sorted list (duplicates 'i'gnored or
  'a'ccepted), then finds the probe. }
procedure Sorted(Dup: Char; const Words, Probe: string);
var
  L, W: TStringList;
  I, Index: Integer;
  Found: Boolean;
begin
  L := TStringList.Create;
  if Dup = 'a' then L.Duplicates := dupAccept else L.Duplicates := dupIgnore;
  L.Sorted := True;
  W := TStringList.Create;
  W.CommaText := Words;
  for I := 0 to W.Count - 1 do L.Add(W[I]);
  Found := L.Find(Probe, Index);
  WriteLn('sorted', #9, Dup, ' ', Esc(Words), ' ', Esc(Probe), #9, Esc(Lines(L)), ' => ', BoolToStr(Found, 'True', 'False'), ' ', Index);
  W.Free;
  L.Free;
end;

{ Adds the words to a sorted list that refuses duplicates: the lines, or
  the lines so far and the error. }
procedure Refused(const Words: string);
var
  L, W: TStringList;
  I: Integer;
  Outcome: string;
begin
  L := TStringList.Create;
  L.Duplicates := dupError;
  L.Sorted := True;
  W := TStringList.Create;
  W.CommaText := Words;
  Outcome := '';
  try
    for I := 0 to W.Count - 1 do L.Add(W[I]);
  except
    on E: Exception do Outcome := ' ! ' + E.Message;
  end;
  WriteLn('refused', #9, Esc(Words), #9, Esc(Lines(L)), Outcome);
  W.Free;
  L.Free;
end;

{ The names of the lines, the value of a name and where the name is. }
procedure Values(const Words, Name: string);
var
  L: TStringList;
  I: Integer;
  Names: string;
begin
  L := TStringList.Create;
  L.CommaText := Words;
  Names := '';
  for I := 0 to L.Count - 1 do Names := Names + '|' + L.Names[I];
  WriteLn('values', #9, Esc(Words), ' ', Esc(Name), #9, Esc(Names), ' => ', Esc(L.Values[Name]), ' ', L.IndexOfName(Name));
  L.Free;
end;

{ The lines after setting the value of a name. }
procedure SetValue(const Words, Name, Value: string);
var
  L: TStringList;
begin
  L := TStringList.Create;
  L.CommaText := Words;
  L.Values[Name] := Value;
  WriteLn('setvalue', #9, Esc(Words), ' ', Esc(Name), ' ', Esc(Value), #9, Esc(Lines(L)));
  L.Free;
end;

{ Where an unsorted list has the probe. }
procedure Unsorted(const Words, Probe: string);
var
  L: TStringList;
begin
  L := TStringList.Create;
  L.CommaText := Words;
  WriteLn('indexof', #9, Esc(Words), ' ', Esc(Probe), #9, L.IndexOf(Probe));
  L.Free;
end;

{ The lines once sorted. }
procedure SortLines(const Words: string);
var
  L: TStringList;
begin
  L := TStringList.Create;
  L.CommaText := Words;
  L.Sort;
  WriteLn('sort', #9, Esc(Words), #9, Esc(Lines(L)));
  L.Free;
end;

begin
  Comma('a,b , c');
  Comma('"a b","say ""hi""",x');
  Comma('a b');
  Comma('""');
  Comma('a,,b');
  Comma('  ');
  Comma('');
  Comma('"open');
  Comma('"x,y"');
  Comma('a, "b c" ,d');
  Comma(',');
  Comma('x"y,z');
  Text('');
  Text('a');
  Text('a'#13#10'b'#10'c'#13'd'#13#10);
  Text(#13#10#13#10);
  Text(#10#13);
  Sorted('i', 'pear,apple,fig,Apple', 'FIG');
  Sorted('a', 'pear,apple,fig,Apple', 'APPLE');
  Sorted('i', 'c,B,a,b', 'bb');
  Sorted('a', 'c,B,a,b', 'bb');
  Sorted('a', 'b,b,b,b,a', 'b');
  Sorted('i', '', 'x');
  Refused('pear,apple,fig');
  Refused('pear,apple,PEAR,fig');
  Refused('b,a,b');
  Values('a=1,b=2,c', 'b');
  Values('a=1,B=2,b=3', 'b');
  Values('a=1,=2,x==y', 'x');
  Values('a=1,b', 'c');
  Values('a=1,b', 'b');
  SetValue('a=1,b=2', 'b', '5');
  SetValue('a=1,b=2', 'c', '3');
  SetValue('a=1,A=2', 'a', '9');
  Unsorted('pear,Apple,fig,apple', 'APPLE');
  Unsorted('pear,fig', 'figs');
  Unsorted('b,C,a,B', 'c');
  SortLines('pear,Apple,fig,b,C');
  SortLines('z10,z9,Z1,a');
  SortLines('');
end.
