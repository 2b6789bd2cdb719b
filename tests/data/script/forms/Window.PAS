{ The companion script of Window.dfm: a form whose controls sit in it. }
var
  Created, Clicks, Entered: Integer;
  Keys: String;
  MayClose: Boolean;

procedure TWindow.FormCreate(Sender: TObject);
begin
  Created := Created + 1;
  MayClose := False;
  Keys := '';
end;

procedure TWindow.FormCloseQuery(Sender: TObject; var CanClose: Boolean);
begin
  CanClose := MayClose;
end;

procedure TWindow.Box1Enter(Sender: TObject);
begin
  Entered := Entered + 1;
end;

procedure TWindow.Mark1Click(Sender: TObject);
begin
  Clicks := Clicks + 1;
  Mark1.Caption := 'Clicked';
  ShowMessage('Mark clicked');
  MayClose := True;
  Self.ModalResult := mrOk;
end;

procedure TWindow.Box2KeyPress(Sender: TObject; var Key: Char);
begin
  Keys := Keys + Key;
  if Key = 'a' then Key := 'b';
end;

begin
end.
