{ The companion script of Events.dfm: one handler per event type. Each keeps
  what it received in First and P1..P5 and gives every parameter a new value. }
var
  Handler: String;
  First, P1, P2, P3, P4, P5: Variant;

procedure TEvents1.HNotifyEvent(Sender: TObject);
begin
  Handler := 'TNotifyEvent';
  First := Sender;
end;

procedure TEvents1.HQRNotifyEvent(Sender: TObject);
begin
  Handler := 'TQRNotifyEvent';
  First := Sender;
end;

procedure TEvents1.HQRAfterPrintEvent(Sender: TObject);
begin
  Handler := 'TQRAfterPrintEvent';
  First := Sender;
end;

procedure TEvents1.HQRAfterPreviewEvent(Sender: TObject);
begin
  Handler := 'TQRAfterPreviewEvent';
  First := Sender;
end;

procedure TEvents1.HCloseEvent(Sender: TObject; var Action: Byte);
begin
  Handler := 'TCloseEvent';
  First := Sender;
  P1 := Action;
  Action := 2;
end;

procedure TEvents1.HDragDropEvent(Sender: TObject; var Source: TObject; var X: Integer; var Y: Integer);
begin
  Handler := 'TDragDropEvent';
  First := Sender;
  P1 := Source;
  P2 := X;
  P3 := Y;
  Source := Sender;
  X := 77;
  Y := 77;
end;

procedure TEvents1.HDragOverEvent(Sender: TObject; var Source: TObject; var X: Integer; var Y: Integer; var State: ShortInt; var Accept: Boolean);
begin
  Handler := 'TDragOverEvent';
  First := Sender;
  P1 := Source;
  P2 := X;
  P3 := Y;
  P4 := State;
  P5 := Accept;
  Source := Sender;
  X := 77;
  Y := 77;
  State := -5;
  Accept := not Accept;
end;

procedure TEvents1.HEndDragEvent(Sender: TObject; var Target: TObject; var X: Integer; var Y: Integer);
begin
  Handler := 'TEndDragEvent';
  First := Sender;
  P1 := Target;
  P2 := X;
  P3 := Y;
  Target := Sender;
  X := 77;
  Y := 77;
end;

procedure TEvents1.HStartDragEvent(Sender: TObject; var DragObject: TObject);
begin
  Handler := 'TStartDragEvent';
  First := Sender;
  P1 := DragObject;
  DragObject := Sender;
end;

procedure TEvents1.HKeyPressEvent(Sender: TObject; var Key: Char);
begin
  Handler := 'TKeyPressEvent';
  First := Sender;
  P1 := Key;
  Key := 'z';
end;

procedure TEvents1.HQROnNeedDataEvent(Sender: TObject; var MoreData: Boolean);
begin
  Handler := 'TQROnNeedDataEvent';
  First := Sender;
  P1 := MoreData;
  MoreData := not MoreData;
end;

procedure TEvents1.HQRNotifyOperationEvent(Sender: TObject; var Operation: Integer);
begin
  Handler := 'TQRNotifyOperationEvent';
  First := Sender;
  P1 := Operation;
  Operation := 77;
end;

procedure TEvents1.HQRBandBeforePrintEvent(Sender: TObject; var PrintBand: Boolean);
begin
  Handler := 'TQRBandBeforePrintEvent';
  First := Sender;
  P1 := PrintBand;
  PrintBand := not PrintBand;
end;

procedure TEvents1.HQRBandAfterPrintEvent(Sender: TObject; var BandPrinted: Boolean);
begin
  Handler := 'TQRBandAfterPrintEvent';
  First := Sender;
  P1 := BandPrinted;
  BandPrinted := not BandPrinted;
end;

procedure TEvents1.HQRReportBeforePrintEvent(Sender: TObject; var PrintReport: Boolean);
begin
  Handler := 'TQRReportBeforePrintEvent';
  First := Sender;
  P1 := PrintReport;
  PrintReport := not PrintReport;
end;

procedure TEvents1.HQRFilterEvent(Nothing: TObject; var PrintRecord: Boolean);
begin
  Handler := 'TQRFilterEvent';
  First := Nothing;
  P1 := PrintRecord;
  PrintRecord := not PrintRecord;
end;

procedure TEvents1.HHelpEvent(Nothing: TObject; var Command: Word; var Data: Integer; var CallHelp: Boolean);
begin
  Handler := 'THelpEvent';
  First := Nothing;
  P1 := Command;
  P2 := Data;
  P3 := CallHelp;
  Command := 99;
  Data := 77;
  CallHelp := not CallHelp;
end;

procedure TEvents1.HCloseQueryEvent(Sender: TObject; var CanClose: Boolean);
begin
  Handler := 'TCloseQueryEvent';
  First := Sender;
  P1 := CanClose;
  CanClose := not CanClose;
end;

procedure TEvents1.HQRLabelOnPrintEvent(Sender: TObject; var Value: String);
begin
  Handler := 'TQRLabelOnPrintEvent';
  First := Sender;
  P1 := Value;
  Value := Value + '!';
end;

procedure TEvents1.HQRProgressUpdateEvent(Sender: TObject; var Progress: Integer);
begin
  Handler := 'TQRProgressUpdateEvent';
  First := Sender;
  P1 := Progress;
  Progress := 77;
end;

procedure TEvents1.HQRPageAvailableEvent(Sender: TObject; var PageCount: Integer);
begin
  Handler := 'TQRPageAvailableEvent';
  First := Sender;
  P1 := PageCount;
  PageCount := 77;
end;

procedure TEvents1.HMouseEvent(Sender: TObject; var Button: Byte; var Shift: Byte; var X: Integer; var Y: Integer);
begin
  Handler := 'TMouseEvent';
  First := Sender;
  P1 := Button;
  P2 := Shift;
  P3 := X;
  P4 := Y;
  Button := 2;
  Shift := 2;
  X := 77;
  Y := 77;
end;

procedure TEvents1.HMouseMoveEvent(Sender: TObject; var Shift: Byte; var X: Integer; var Y: Integer);
begin
  Handler := 'TMouseMoveEvent';
  First := Sender;
  P1 := Shift;
  P2 := X;
  P3 := Y;
  Shift := 2;
  X := 77;
  Y := 77;
end;

procedure TEvents1.HKeyEvent(Sender: TObject; var Key: Word; var Shift: Byte);
begin
  Handler := 'TKeyEvent';
  First := Sender;
  P1 := Key;
  P2 := Shift;
  Key := 99;
  Shift := 2;
end;

begin
end.
