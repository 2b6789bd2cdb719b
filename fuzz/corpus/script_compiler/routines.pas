unit U; uses A, B;
type TRec = class(TObject) private X: Integer; public procedure M(A: Integer); end;
var L: TStringList; R, V: Integer;
procedure Fwd(var Q: Integer); forward;
function Sq(N: Integer): Integer; begin Result := N * N end;
procedure Fwd(var Q: Integer); begin Q := Q + 1 end;
procedure TRec.M(A: Integer); begin X := A end;
begin
  R := Sq(3); Fwd(R); R := Copy(R, V, 2); Four(1, V, 3, 4);
  Print([R, V, 'a']); Print(R, V); R := Format('%d', [R]);
  L.Count := 3; L.Strings[0] := 'a'; R := L.Strings[1] + List1.Count;
  Result := R; R := Result + Now; TRec.M(1)
end.
