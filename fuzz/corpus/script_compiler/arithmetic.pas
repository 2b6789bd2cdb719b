var I, S, N: Integer; D: Double;
begin
  S := 0; N := -2147483647 - 1;
  for I := 1 to 50 do begin
    S := (S + I mod 7 * 3 + I div 5) mod 1000003;
    S := S - (0 - I) mod 4 * (S div 3);
    D := S / 7 + I mod 3;
  end;
  S := N div (0 - 1) + N mod (0 - 1) + S mod (I - 51)
end.
