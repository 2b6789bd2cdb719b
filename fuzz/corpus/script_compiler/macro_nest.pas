var V: Variant;
begin
  V := RunMacro('/tmp/ferian-fuzz-macros/nest.pas');
  RunForm('/tmp/ferian-fuzz-macros/form.dfm');
  Result := V;
end.
