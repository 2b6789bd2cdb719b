var V: Variant;
begin
  V := RunMacro('/tmp/ferian-fuzz-macros/array.pas');
  V := VarArrayOf(V);
  Result := RunMacro('/tmp/ferian-fuzz-macros/self.pas');
end.
