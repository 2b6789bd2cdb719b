{ The companion script of EveryControl.dfm: every standard control with a
  handler that writes what happened into Log. }
var
  Log: String;
  Lines: TStrings;

procedure TEveryControl.FormCreate(Sender: TObject);
begin
  Log := '';
end;

procedure TEveryControl.Label1Click(Sender: TObject);
begin
  Log := Log + 'label;';
end;

procedure TEveryControl.Edit1Change(Sender: TObject);
begin
  Log := Log + 'edit:' + Edit1.Text + ';';
end;

procedure TEveryControl.Edit1KeyPress(Sender: TObject; var Key: Char);
begin
  if Key = '!' then Key := '?';
end;

procedure TEveryControl.Memo1Change(Sender: TObject);
begin
  Lines := Memo1.Lines;
  Log := Log + 'memo:' + IntToStr(Lines.Count) + ';';
end;

procedure TEveryControl.Check1Click(Sender: TObject);
begin
  if Check1.Checked then Log := Log + 'check:on;' else Log := Log + 'check:off;';
end;

procedure TEveryControl.Radio1Click(Sender: TObject);
begin
  Log := Log + 'radio1;';
end;

procedure TEveryControl.Radio2Click(Sender: TObject);
begin
  Log := Log + 'radio2;';
end;

procedure TEveryControl.Combo1Change(Sender: TObject);
begin
  Log := Log + 'combo:' + Combo1.Text + ';';
end;

procedure TEveryControl.List1Click(Sender: TObject);
begin
  Log := Log + 'list:' + IntToStr(List1.ItemIndex) + ';';
end;

procedure TEveryControl.Scroll1Change(Sender: TObject);
begin
  Log := Log + 'scroll:' + IntToStr(Scroll1.Position) + ';';
end;

procedure TEveryControl.ShowButtonClick(Sender: TObject);
begin
  ShowMessage('Edit holds ' + Edit1.Text);
end;

procedure TEveryControl.OkButtonClick(Sender: TObject);
begin
  Log := Log + 'ok;';
  Self.Caption := 'OK pressed';
end;

begin
end.
