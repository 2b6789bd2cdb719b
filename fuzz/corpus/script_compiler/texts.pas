var S, T: Variant;
begin
  S := 'ab';
  while Length(S) < 100000 do S := S + S;
  T := Format('%s%s', [S, S]);
  Move(S, T, 16);
  Result := Length(T);
end.
