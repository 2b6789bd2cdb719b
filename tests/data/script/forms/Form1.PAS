{ The companion script of Form1.dfm: its routines handle the form's events. }
var
  Created, Clicks: Integer;
  LastSender: TObject;
  HelpCommand, HelpData: Integer;
  Keys: String;

procedure TForm1.FormCreate(Sender: TObject);
begin
  Created := Created + 1;
  Keys := '';
end;

procedure TForm1.Button1Click(Sender: TObject);
begin
  Clicks := Clicks + 1;
  LastSender := Sender;
  Button1.Caption := 'Pressed';
end;

procedure TForm1.Button2Click(Sender: TObject);
begin
  LastSender := Sender;
end;

procedure TForm1.Button1KeyPress(Sender: TObject; var Key: Char);
begin
  Keys := Keys + Key;
  Key := 'Z';
end;

function TForm1.FormHelp(Nothing: TObject; Command: Word; Data: Integer; var CallHelp: Boolean): Boolean;
begin
  HelpCommand := Command;
  HelpData := Data;
  CallHelp := False;
end;

begin
end.
