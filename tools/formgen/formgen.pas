{ Turns a form in text form into the binary form file that the script
  component's form loader reads: a 16-bit resource header named after the
  root object's class, then the binary form stream ("TPF0", objects,
  properties). Run by hand through make_fixtures.sh; the produced files are
  kept as test fixtures.

  Usage: formgen TEXT_FORM BINARY_FORM }
program formgen;

{$mode objfpc}{$H+}

uses
  Classes, SysUtils;

function RootClassName(const Text: string): string;
var
  Lines: TStringList;
  First: string;
  Colon: Integer;
begin
  { "object Form1: TForm1" gives TFORM1 }
  Lines := TStringList.Create;
  try
    Lines.Text := Text;
    First := Trim(Lines[0]);
    Colon := Pos(':', First);
    Result := UpperCase(Trim(Copy(First, Colon + 1, Length(First))));
  finally
    Lines.Free;
  end;
end;

var
  Source: TStringStream;
  Binary: TMemoryStream;
  Output: TFileStream;
  Fixup: Longint;
  FormText: string;
begin
  if ParamCount <> 2 then
  begin
    WriteLn(StdErr, 'usage: formgen TEXT_FORM BINARY_FORM');
    Halt(2);
  end;
  with TStringList.Create do
  try
    LoadFromFile(ParamStr(1));
    FormText := Text;
  finally
    Free;
  end;
  Source := TStringStream.Create(FormText);
  Binary := TMemoryStream.Create;
  Output := TFileStream.Create(ParamStr(2), fmCreate);
  try
    ObjectTextToBinary(Source, Binary);
    Fixup := 0;
    Output.WriteResourceHeader(RootClassName(FormText), Fixup);
    Binary.Position := 0;
    Output.CopyFrom(Binary, Binary.Size);
    Output.FixupResourceHeader(Fixup);
  finally
    Output.Free;
    Binary.Free;
    Source.Free;
  end;
end.
