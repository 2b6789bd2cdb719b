{ The companion script of DataEvents.dfm: the data source's handlers write
  what they hear into Log. The data set's own events and the data source's
  OnDataChange are of event types that take no script handler. }
var
  Log: String;

procedure TDataEvents.FormCreate(Sender: TObject);
begin
  Log := '';
end;

procedure TDataEvents.DataSource1StateChange(Sender: TObject);
begin
  Log := Log + 'state ' + IntToStr(Query1.State) + ';';
end;

procedure TDataEvents.DataSource1UpdateData(Sender: TObject);
begin
  Log := Log + 'update;';
end;

procedure TDataEvents.DataSource1DataChange(Sender: TObject; Field: TField);
begin
  Log := Log + 'data;';
end;

procedure TDataEvents.Query1BeforePost(DataSet: TDataSet);
begin
  Log := Log + 'beforepost;';
end;

procedure TDataEvents.Query1AfterScroll(DataSet: TDataSet);
begin
  Log := Log + 'scroll;';
end;

begin
end.
