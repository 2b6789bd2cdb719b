program Loops;
var I, S: Integer; T: String;
label Again;
begin
  S := 0; T := '';
  for I := 1 to 10 do S := S + I;
  for I := 10 downto 1 do T := T + 'x'#13#10;
  while S > 0 do S := S - 7;
  repeat S := S + 1 until S >= 3;
  Again: if S < 5 then begin S := S + 1; goto Again end else S := -S * 2 div 3 mod 5;
  S := (S = 1) and not (S <> 2) or (S xor 3 shl 1 shr 1);
  S := $1F + 0x10 + 3.25 / 2
end.
