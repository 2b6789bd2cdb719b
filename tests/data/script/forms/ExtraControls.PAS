{ The companion script of ExtraControls.dfm: a form with every extra control. }
var
  Created, Ticks, Clicks, ShapeClicks, Paints, PageChanges, DownX, DownY: Integer;
  Chosen: String;

procedure TExtraControls.FormCreate(Sender: TObject);
begin
  Created := Created + 1;
  Chosen := '';
end;

procedure TExtraControls.Timer1Timer(Sender: TObject);
begin
  Ticks := Ticks + 1;
  if Ticks >= 3 then Timer1.Enabled := False;
end;

procedure TExtraControls.RadioGroup1Click(Sender: TObject);
var
  L: TStringList;
begin
  Clicks := Clicks + 1;
  L := RadioGroup1.Items;
  Chosen := L.Strings[RadioGroup1.ItemIndex];
  Panel1.Caption := Chosen;
  Notebook1.PageIndex := 0;
end;

procedure TExtraControls.Shape1MouseDown(Sender: TObject; var Button: Byte; var Shift: Byte; var X: Integer; var Y: Integer);
begin
  DownX := X;
  DownY := Y;
  X := 1;
end;

procedure TExtraControls.Shape1Click(Sender: TObject);
begin
  ShapeClicks := ShapeClicks + 1;
  Shape1.Shape := stRectangle;
end;

procedure TExtraControls.PaintBox1Paint(Sender: TObject);
begin
  Paints := Paints + 1;
end;

procedure TExtraControls.Notebook1PageChanged(Sender: TObject);
begin
  PageChanges := PageChanges + 1;
end;

begin
end.
