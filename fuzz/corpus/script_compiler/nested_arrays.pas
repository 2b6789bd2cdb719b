var A, B, I: Variant;
begin
  A := 0;
  for I := 1 to 40 do A := VarArrayOf(A);
  B := [A, 1, VarArrayOf([A, A])];
  for I := 1 to 20 do B := [B, B, B, B, B, B, B, B];
  Result := VarArrayHighBound(B, 1);
end.
