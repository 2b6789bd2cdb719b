/*
 * Builds, inside the frame of a data-aware control, the widget that shows its data, and carries
 * changes both ways. AddDataView picks a view class by the control's class name, and Install
 * places it and hooks its SyncData behind the control's OnChanged. SyncData copies the model into
 * the widget; a person's action goes the other way, through Guarded into a setter of the control
 * or its data set. Views whose Qt signals also fire for changes made by code raise syncing_
 * meanwhile, so that showing a value does not store it again. The control must be let go with
 * ReleaseDataView before it dies, since the widgets can outlive it.
 */
#include "ui/main/scriptviews_db.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "script/bindings/dbcontrols.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptviews_ext.h"
#include "ui/main/scriptviews_std.h"

namespace ferian {

namespace {

using script::bindings::TDbControl;
using script::bindings::TScriptDataSet;

// A missing source, a source without a data set and a closed data set all give null, so callers
// need a single test before they read records.
TScriptDataSet* DataSetOf(const TDbControl& control, bool list = false) {
  script::bindings::TScriptDataSource* source = list ? control.ListSource() : control.DataSource();
  TScriptDataSet* ds = source ? source->DataSet() : nullptr;
  return ds && ds->Active() ? ds : nullptr;
}

// The kind of a blob field as a grid names it; none for other fields.
const char* BlobKind(std::uint8_t dataType) {
  namespace b = script::bindings;
  // The spelling matters to TDataSetModel::data, which shows "(Memo)" for an empty memo and turns
  // it into "(MEMO)" for a filled one.
  switch (dataType) {
    case b::ftBlob:
      return "Blob";
    case b::ftMemo:
      return "Memo";
    case b::ftGraphic:
      return "Graphic";
    case b::ftFmtMemo:
      return "FmtMemo";
    case b::ftParadoxOle:
      return "ParadoxOle";
    case b::ftDBaseOle:
      return "DBaseOle";
    case b::ftTypedBinary:
      return "TypedBinary";
    default:
      return nullptr;
  }
}

// What a person did failed in the model: the message, and the view as it was.
void Guarded(QWidget* view, const std::function<void()>& act) {
  // Only exceptions derived from std::exception end in the box; others pass on to the caller.
  // Nothing here puts the widget back, so a handler that must show the stored value again calls
  // SyncData afterwards.
  try {
    act();
  } catch (const std::exception& e) {
    ShowPlainMessageBox(view->window(), QMessageBox::Warning, view->window()->windowTitle(), QtText(e.what()));
  }
}

}  // namespace

TDataSetModel::TDataSetModel(TDbControl& control, QObject* parent)
    : QAbstractTableModel(parent), control_(&control) {}

// Asked anew on each call instead of keeping the data set, so one that was closed or exchanged is
// noticed at the next read.
TScriptDataSet* TDataSetModel::Rows() const {
  return control_ ? DataSetOf(*control_) : nullptr;
}

// The pointer and both counts change together between the reset calls, so an attached view drops
// its indexes and never asks for a row of the freed control.
void TDataSetModel::Release() {
  beginResetModel();
  control_ = nullptr;
  fetched_ = columns_ = 0;
  endResetModel();
}

// Both counts are kept as they were at the reset, because Qt must be told before a model's shape
// changes. With 250 records the model starts with 100 rows, and fetchMore brings the rest.
void TDataSetModel::Reset() {
  beginResetModel();
  TScriptDataSet* ds = Rows();
  fetched_ = ds ? std::min(ds->RecordCount(), kPage) : 0;
  columns_ = ds ? ds->FieldCount() : 0;
  endResetModel();
}

// Tells the rows fetched so far, not the records of the data set. A valid parent has no rows, as a
// table's cells have no children.
int TDataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : fetched_;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const {
  TScriptDataSet* ds = Rows();
  return !parent.isValid() && ds && fetched_ < ds->RecordCount();
}

void TDataSetModel::fetchMore(const QModelIndex& parent) {
  TScriptDataSet* ds = Rows();
  if (parent.isValid() || !ds) return;
  // With 250 records and 200 fetched this is min(100, 50) = 50, and rows 200 to 249 are announced.
  // If records were deleted meanwhile the difference can be zero or negative, and nothing is
  // inserted.
  const int more = std::min(kPage, ds->RecordCount() - fetched_);
  if (more <= 0) return;
  // The last row is inclusive, hence the minus one, and fetched_ may grow only between the begin
  // and end calls.
  beginInsertRows(QModelIndex(), fetched_, fetched_ + more - 1);
  fetched_ += more;
  endInsertRows();
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  TScriptDataSet* ds = Rows();
  // The column is checked against the data set as it is now, which may have fewer fields than
  // columns_ until the next Reset.
  if (!ds || role != Qt::DisplayRole || index.column() >= ds->FieldCount()) return {};
  // Rows count from 0 and records from 1, so row 0 reads record 1; the column is the field's index
  // unchanged.
  std::string text = ds->RecordText(index.row() + 1, index.column());
  // A blob's bytes are no text: the cell names its kind, in capitals when it holds something.
  if (const char* kind = BlobKind(ds->Field(index.column()).DataType))
    return text.empty() ? QString("(%1)").arg(kind) : QString("(%1)").arg(kind).toUpper();
  return QtText(text);
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  TScriptDataSet* ds = Rows();
  if (!ds || role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= ds->FieldCount())
    return {};
  return QtText(ds->Field(section).DisplayName());
}

namespace {

// What every data view holds: its control, until the frame lets it go
// (the view goes later, with its frame); then it shows and stores nothing.
class IDataView {
 public:
  virtual ~IDataView() = default;
  virtual void Release() = 0;
};

// Adds the control to any Qt widget class that can be built from a parent alone. The second base
// gives ReleaseDataView one type to look for, whatever the widget is.
template <class Base>
class TDataView : public Base, public IDataView {
 public:
  TDataView(TDbControl& control, QWidget* parent) : Base(parent), control_(&control) {}
  // From here on the test of control_ at the head of each SyncData returns early, so a late change
  // notice touches nothing.
  void Release() override { control_ = nullptr; }

 protected:
  TDbControl* control_;
};

// The grid's current row and the data set's current record follow each other, with row = RecNo -
// 1.
class TGridView : public TDataView<QTableView> {
 public:
  TGridView(TDbControl& control, QWidget* parent) : TDataView(control, parent), model_(control, this) {
    // Must come before the connect below: setModel gives the table a new selection model, and a
    // connection to the earlier one would never fire for these rows.
    setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(18);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
      TScriptDataSet* ds = model_.Rows();
      // Only a person's move reaches the data set. syncing_ marks a row set by SyncData, an
      // invalid index comes when the model is emptied, and an equal number means the record is
      // already current: row 4 stands for record 5.
      if (syncing_ || !ds || !now.isValid() || ds->RecNo() == now.row() + 1) return;
      Guarded(this, [&] { ds->Data().SetRecNo(now.row() + 1); });
    });
    SyncData();
  }
  // The control is held twice, by the view and by its model, and both must let go.
  void Release() override {
    TDataView::Release();
    model_.Release();
  }
  void SyncData() {
    if (!control_) return;
    TScriptDataSet* ds = DataSetOf(*control_);
    const int columns = ds ? ds->FieldCount() : 0;
    const int records = ds ? ds->RecordCount() : 0;
    // A reset loses the pages already fetched, so it is kept for a changed number of columns,
    // fewer records than rows fetched, or no open data set. With 100 rows fetched, a fall to 99
    // records resets, while a rise to 101 only redraws the cells and leaves the new record to
    // fetchMore.
    if (columns != model_.columnCount(QModelIndex()) || records < model_.Fetched() || !ds) model_.Reset();
    else if (model_.Fetched() > 0)
      emit model_.dataChanged(model_.index(0, 0), model_.index(model_.Fetched() - 1, std::max(0, columns - 1)));
    // Without a current record the view's own current row stays as it is.
    if (!ds || ds->RecNo() < 1) return;
    // The row must be fetched before it can be made current, as the model gives no valid index
    // beyond its rows. For record 250 with 100 rows fetched, row 249 takes two more fetches, to
    // 200 and then 250.
    const int row = ds->RecNo() - 1;
    while (row >= model_.Fetched() && model_.canFetchMore(QModelIndex())) model_.fetchMore(QModelIndex());
    syncing_ = true;
    // Keeps the column the person was in; with no current cell, column -1 becomes 0.
    setCurrentIndex(model_.index(row, std::max(0, currentIndex().column())));
    syncing_ = false;
  }
  TDataSetModel& Model() { return model_; }

 private:
  // Both a member and a Qt child of the view. The member is destroyed before the widget base and
  // leaves the list of children as it goes, so it is not deleted twice.
  TDataSetModel model_;
  bool syncing_ = false;
};

class TEditView : public TDataView<QLineEdit> {
 public:
  TEditView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    // textEdited fires for a person's typing but not for setText, so this view needs no flag
    // against storing what it shows.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (!control_) return;
      Guarded(this, [&] { control_->SetFieldText(FromQtText(text)); });
    });
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    // Any non-zero PasswordChar masks the text, with the character of Qt's style and not the
    // control's own.
    setEchoMode(control_->PasswordChar ? QLineEdit::Password : QLineEdit::Normal);
    setReadOnly(control_->ReadOnly);
    const QString text = QtText(control_->FieldText());
    // Setting an equal text would still move the cursor to the end, which would disturb typing in
    // the middle when the field's change comes back here.
    if (text != this->text()) setText(text);
  }
};

class TNavigatorView : public TDataView<QWidget> {
 public:
  TNavigatorView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The position is the button's identity: BtnClick, the hints and the enabling in SyncData all
    // go by this index, so the order and the count of ten must stay in step with them.
    const char* const glyphs[] = {"|<", "<", ">", ">|", "+", "-", "^", "v", "x", "@"};
    for (int i = 0; i < 10; ++i) {
      auto* button = new QToolButton(this);
      button->setObjectName(QString("nb%1").arg(i));
      button->setText(QString::fromLatin1(glyphs[i]));
      connect(button, &QToolButton::clicked, this, [this, i] {
        if (control_) Guarded(this, [&] { control_->BtnClick(static_cast<std::uint8_t>(i)); });
      });
      layout->addWidget(button);
      buttons_.push_back(button);
    }
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    script::bindings::TStringList& hints = control_->Hints();
    // Hints belong to buttons by position; with four hints, buttons 4 to 9 have an empty tip.
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
      buttons_[static_cast<std::size_t>(i)]->setToolTip(i < hints.Count() ? PlainToolTip(QtText(hints.Get(i))) : QString());
    TScriptDataSet* ds = DataSetOf(*control_);
    const std::uint8_t state = ds ? ds->State() : 0;
    const bool editing = state == script::bindings::dsEdit || state == script::bindings::dsInsert;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
      // Every button needs an open data set. Beyond that, 0 and 1 need a place to go back to, 2
      // and 3 a place to go on to, and 7 and 8 a record in edit or insert. On the first of several
      // records, not editing, 0, 1, 7 and 8 are off.
      bool on = ds != nullptr;
      if (i <= 1) on = on && !ds->Bof();
      else if (i <= 3) on = on && !ds->Eof();
      else if (i == 7 || i == 8) on = on && editing;
      buttons_[static_cast<std::size_t>(i)]->setEnabled(on);
    }
  }

 private:
  std::vector<QToolButton*> buttons_;
};

// The rows of a lookup control's list source: the list field's text and
// the key field's, record by record; none without both fields.
std::vector<std::pair<QString, QString>> LookupRows(const TDbControl& control) {
  // Reads the whole list at each call, without the paging of the grid. The shown text comes first
  // in each pair and the key second.
  std::vector<std::pair<QString, QString>> rows;
  TScriptDataSet* list = DataSetOf(control, true);
  script::bindings::TScriptField* key = list ? list->FindField(control.KeyField) : nullptr;
  script::bindings::TScriptField* shown = list ? list->FindField(control.ListField) : nullptr;
  if (!key || !shown) return rows;
  rows.reserve(static_cast<std::size_t>(list->RecordCount()));
  for (int n = 1; n <= list->RecordCount(); ++n)
    rows.emplace_back(QtText(list->RecordText(n, shown->Index())), QtText(list->RecordText(n, key->Index())));
  return rows;
}

// The key a lookup control shows as text; a null one for no key.
QString CurrentKey(const TDbControl& control) {
  const script::Variant value = control.KeyValue();
  return value.IsNull() || value.IsEmpty() ? QString() : QtText(value.AsString());
}

class TLookupComboView : public TDataView<QComboBox> {
 public:
  TLookupComboView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    // activated fires for a person's choice, not for setCurrentIndex, so filling the list stores
    // no key.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
      if (!control_) return;
      const QVariant key = itemData(index);
      Guarded(this, [&] { control_->SetKeyValue(script::Variant::Str(FromQtText(key.toString()))); });
    });
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    // Rebuilding the list would otherwise announce changes of the current item; the box's signals
    // come back at the end of the scope.
    const QSignalBlocker quiet(this);
    clear();
    for (const auto& [shown, key] : LookupRows(*control_)) addItem(shown, key);
    const QString key = CurrentKey(*control_);
    // No key, or a key that no row has, leaves the box without a current item.
    setCurrentIndex(key.isNull() ? -1 : findData(key));
  }
};

// A property the control keeps for the script; before a script sets it,
// the value the script reads then.
bool KeptFlag(const TDbControl& control, const char* name, bool otherwise) {
  // The name is looked up exactly as passed, and the callers here write it in capitals.
  const auto it = control.Kept.find(name);
  return it != control.Kept.end() ? it->second.AsBoolean() : otherwise;
}

int KeptNumber(const TDbControl& control, const char* name, int otherwise) {
  const auto it = control.Kept.find(name);
  return it != control.Kept.end() ? it->second.AsInteger() : otherwise;
}

// The memo: the field's lines; what a person types goes to the field as
// it is typed.
class TMemoView : public TDataView<QPlainTextEdit> {
 public:
  TMemoView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      // textChanged also fires for setPlainText, so without syncing_ showing a record would write
      // its text back to the field.
      if (!control_ || syncing_) return;
      // Storing the text can bring a change notice and so SyncData in the middle of this handler;
      // typing_ makes it leave the text and the cursor alone.
      typing_ = true;
      // MemoText must turn the stored form back into exactly what was typed, or the SyncData below
      // would replace the text after each key.
      Guarded(this, [&] { control_->SetFieldText(MemoLines(toPlainText())); });
      typing_ = false;
      // A field that did not take the text (no edit mode) shows its own again.
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    syncing_ = true;
    setReadOnly(control_->ReadOnly || !control_->Field());
    setLineWrapMode(KeptFlag(*control_, "WORDWRAP", true) ? QPlainTextEdit::WidgetWidth
                                                          : QPlainTextEdit::NoWrap);
    setTabChangesFocus(!KeptFlag(*control_, "WANTTABS", false));
    // ssNone 0, ssHorizontal 1, ssVertical 2, ssBoth 3.
    const int bars = KeptNumber(*control_, "SCROLLBARS", 0);
    // The bars are fixed by the property and do not come and go with the text: 3 shows both, 0
    // none, even when the text is longer than the box.
    setHorizontalScrollBarPolicy(bars == 1 || bars == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(bars == 2 || bars == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const QString text = MemoText(control_->FieldText());
    // setPlainText drops the cursor position and the undo history, so it runs only for a text that
    // really differs.
    if (!typing_ && text != toPlainText()) setPlainText(text);
    syncing_ = false;
  }

 private:
  bool syncing_ = false;
  bool typing_ = false;
};

// The image: the field's bytes decoded by Qt (an unreadable blob shows
// none). Copy, cut, paste and Delete work on the field's picture; a pasted
// picture is stored as PNG.
class TImageView : public TDataView<QWidget> {
 public:
  TImageView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    // A plain QWidget takes no focus by itself, and keyPressEvent would then get no keys.
    setFocusPolicy(Qt::StrongFocus);
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    std::string bytes = control_->FieldText();
    // Decoding is costly, so it is done again only when the bytes changed. The old picture is
    // cleared first, so an empty or unreadable blob does not keep showing the last record's.
    if (bytes != loaded_) {
      loaded_ = std::move(bytes);
      picture_ = QImage();
      if (!loaded_.empty())
        picture_.loadFromData(reinterpret_cast<const uchar*>(loaded_.data()),
                              static_cast<int>(loaded_.size()));
    }
    // Outside the test above, because STRETCH or CENTER may have changed while the bytes did not.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!control_ || picture_.isNull()) return;
    QPainter painter(this);
    // STRETCH wins over CENTER and fills the whole area without keeping the picture's proportions.
    if (KeptFlag(*control_, "STRETCH", false)) {
      painter.drawImage(rect(), picture_);
      return;
    }
    QPoint at(0, 0);
    // A picture 120 wide in a view 200 wide starts at 40; one 300 wide starts at -50 and is cut
    // equally on both sides.
    if (KeptFlag(*control_, "CENTER", false))
      at = QPoint((width() - picture_.width()) / 2, (height() - picture_.height()) / 2);
    painter.drawImage(at, picture_);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!control_) return;
    const bool cut = event->matches(QKeySequence::Cut);
    if (event->matches(QKeySequence::Copy) || cut) {
      if (!picture_.isNull()) QGuiApplication::clipboard()->setImage(picture_);
      if (cut) Store({});
    } else if (event->matches(QKeySequence::Paste)) {
      const QImage pasted = QGuiApplication::clipboard()->image();
      // A clipboard without a picture leaves the field as it is.
      if (pasted.isNull()) return;
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      pasted.save(&buffer, "PNG");
      // The size is passed along because PNG data holds zero bytes, at which a plain C string
      // would end.
      Store(std::string(png.constData(), static_cast<std::size_t>(png.size())));
    } else if (event->key() == Qt::Key_Delete) {
      Store({});
    } else {
      // The base class ignores the key, which lets it travel on to the parent widget.
      QWidget::keyPressEvent(event);
    }
  }

 private:
  // Reads the field back whether or not the change was taken, so the view shows what is really
  // stored.
  void Store(const std::string& bytes) {
    if (!control_) return;
    Guarded(this, [&] { control_->SetFieldText(bytes); });
    SyncData();
  }
  std::string loaded_;
  QImage picture_;
};

// The check box: checked when the field holds ValueChecked, grayed when it
// is empty; a click stores ValueChecked or ValueUnchecked.
class TCheckBoxView : public TDataView<QCheckBox> {
 public:
  TCheckBoxView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    connect(this, &QCheckBox::clicked, this, [this] {
      if (!control_ || syncing_) return;
      // The new value is worked out from the control, not from the box, which Qt has already
      // switched by the time clicked fires. SyncData then shows what the field accepted.
      Guarded(this, [&] { control_->SetChecked(!control_->Checked()); });
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    syncing_ = true;
    setText(QtText(control_->Caption()));
    const std::uint8_t state = control_->State();
    const bool grayed = state == 2;
    // A grayed state needs the third state even when ALLOWGRAYED is off; once the field has a
    // value again, clicks go between two states only.
    setTristate(grayed || KeptFlag(*control_, "ALLOWGRAYED", false));
    setCheckState(grayed ? Qt::PartiallyChecked : state == 1 ? Qt::Checked : Qt::Unchecked);
    syncing_ = false;
  }

 private:
  bool syncing_ = false;
};

// The radio group: a button per item; the field's value (among Values,
// else among Items) checks its button, a click stores the button's value.
class TRadioGroupView : public TDataView<QGroupBox> {
 public:
  TRadioGroupView(TDbControl& control, QWidget* parent)
      : TDataView(control, parent), buttons_(new QButtonGroup(this)) {
    setObjectName(QtText(control.Name()));
    buttons_->setExclusive(true);
    // The button's id goes to SetItemIndex unchanged, so ids must be the indexes of the items.
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int index) {
      if (!control_ || syncing_) return;
      // A person's choice goes to the field; without one it is not taken.
      if (control_->Field()) Guarded(this, [&] { control_->SetItemIndex(index); });
      // Qt has already checked the clicked button; this puts the earlier choice back when the
      // field is missing or refused the new one.
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    syncing_ = true;
    setTitle(QtText(control_->Caption()));
    std::vector<std::string> items;
    for (int i = 0; i < control_->Items().Count(); ++i) items.push_back(control_->Items().Get(i));
    const int columns = KeptNumber(*control_, "COLUMNS", 1);
    // Moving from record to record changes only the checked button; the buttons are made anew just
    // for other items or another number of columns.
    if (items != items_ || columns != columns_) {
      items_ = items;
      columns_ = columns;
      FillRadioButtons(*this, *buttons_, items_, columns_);
    }
    ShowRadioChoice(*buttons_, control_->ItemIndex());
    syncing_ = false;
  }

 private:
  QButtonGroup* buttons_;
  std::vector<std::string> items_;
  // Starts at 0, unlike the default of 1 in SyncData, so the first call fills the group even when
  // there are no items.
  int columns_ = 0;
  bool syncing_ = false;
};

// The list box: the control's items, the one the field holds current; a
// person's choice stores its item.
class TListBoxView : public TDataView<QListWidget> {
 public:
  TListBoxView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
      // currentRowChanged also fires when code fills the list or sets the row, and gives -1 when
      // no row is current; neither is a person's choice.
      if (!control_ || syncing_ || row < 0) return;
      if (control_->Field()) Guarded(this, [&] { control_->SetItemIndex(row); });
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    syncing_ = true;
    QStringList items;
    for (int i = 0; i < control_->Items().Count(); ++i) items << QtText(control_->Items().Get(i));
    // Compares up to the first difference, so a list with the same items is not rebuilt and keeps
    // its scroll position.
    bool same = count() == items.size();
    for (int i = 0; same && i < count(); ++i) same = item(i)->text() == items[i];
    if (!same) {
      clear();
      addItems(items);
    }
    setCurrentRow(control_->ItemIndex());
    syncing_ = false;
  }

 private:
  bool syncing_ = false;
};

// The label: the field's text of the current record.
class TTextView : public TDataView<QLabel> {
 public:
  TTextView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    setTextFormat(Qt::PlainText);  // the field's text as stored
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    // taLeftJustify 0, taRightJustify 1, taCenter 2.
    const int alignment = KeptNumber(*control_, "ALIGNMENT", 0);
    // Any number other than 1 or 2 aligns to the left, and the text starts at the top in every
    // case.
    setAlignment((alignment == 1   ? Qt::AlignRight
                  : alignment == 2 ? Qt::AlignHCenter
                                   : Qt::AlignLeft) |
                 Qt::AlignTop);
    setWordWrap(KeptFlag(*control_, "WORDWRAP", true));
    setText(QtText(control_->FieldText()));
  }
};

// The combo box: the control's items to choose from and the field's text;
// a chosen item or a typed text goes to the field.
class TComboBoxView : public TDataView<QComboBox> {
 public:
  TComboBoxView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    // Otherwise Enter in the editable box would add the typed text to the list, which must hold
    // the control's items only.
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
      if (!control_ || syncing_) return;
      // Taken out before the store, because the change notice it brings may rebuild the list and
      // shift the index.
      const std::string chosen = FromQtText(itemText(index));
      Guarded(this, [&] { control_->SetFieldText(chosen); });
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    syncing_ = true;
    // csDropDown 0 and csSimple 1 take a typed text; csDropDownList 2 and the drawn styles do not.
    const bool editable = KeptNumber(*control_, "STYLE", 0) < 2;
    // Turning editing on creates a new line edit and turning it off deletes that one with its
    // connection, so connecting only at the switch gives one handler per line edit.
    if (isEditable() != editable) {
      setEditable(editable);
      if (editable)
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
          if (!control_ || syncing_) return;
          typing_ = true;
          Guarded(this, [&] { control_->SetFieldText(FromQtText(text)); });
          typing_ = false;
        });
    }
    QStringList items;
    for (int i = 0; i < control_->Items().Count(); ++i) items << QtText(control_->Items().Get(i));
    QStringList listed;
    for (int i = 0; i < count(); ++i) listed << itemText(i);
    if (listed != items) {
      clear();
      addItems(items);
    }
    const QString text = QtText(control_->Value());
    if (!typing_) {
      // With the items Red and Blue and the field holding Green, findText gives -1: an editable
      // box then gets Green as its text, and a plain list shows nothing chosen.
      setCurrentIndex(findText(text));
      if (editable && currentText() != text) setEditText(text);
    }
    syncing_ = false;
  }

 private:
  bool syncing_ = false;
  bool typing_ = false;
};

// The lookup list: the list field of the list source's records, the one
// whose key is the control's current; a person's choice sets the key.
class TLookupListView : public TDataView<QListWidget> {
 public:
  TLookupListView(TDbControl& control, QWidget* parent) : TDataView(control, parent) {
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
      if (!control_ || syncing_ || row < 0) return;
      // The key is copied before it is set, since SyncData clears the list and deletes the row it
      // came from.
      const std::string key = FromQtText(item(row)->data(Qt::UserRole).toString());
      Guarded(this, [&] { control_->SetKeyValue(script::Variant::Str(key)); });
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    if (!control_) return;
    syncing_ = true;
    clear();
    int current = -1;
    const QString key = CurrentKey(*control_);
    for (const auto& [shown, rowKey] : LookupRows(*control_)) {
      // Given the list as parent, the row appends itself and belongs to the list, which deletes it
      // in clear.
      auto* line = new QListWidgetItem(shown, this);
      line->setData(Qt::UserRole, rowKey);
      // The row just added is the last, so the third row gives count 3 and index 2. When several
      // rows share the key the first one is current.
      if (current < 0 && !key.isNull() && rowKey == key) current = count() - 1;
    }
    setCurrentRow(current);
    syncing_ = false;
  }

 private:
  bool syncing_ = false;
};

// Meant to run once per frame, as it gives the frame its layout and adds a link to OnChanged. The
// view's constructor has already shown the current data by the time the link is made.
template <class TView>
QWidget* Install(TDbControl& control, QWidget* frame) {
  auto* view = new TView(control, frame);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  // The frame's own follower first, then the data; the frame clears both
  // when it lets the control go (ReleaseDataView).
  QPointer<TView> guard(view);
  auto previous = control.OnChanged;
  // The earlier handler is captured by copy and runs first. The guard turns null when Qt deletes
  // the view, so a notice that comes later skips it.
  control.OnChanged = [previous, guard](script::TControl& c) {
    if (previous) previous(c);
    if (guard) guard->SyncData();
  };
  return view;
}

}  // namespace

void ReleaseDataView(QWidget* frame) {
  // Looks at direct children only, which is enough because Install makes the frame the view's
  // parent; the cast passes over the layout and other children.
  for (QObject* child : frame->children())
    if (auto* view = dynamic_cast<IDataView*>(child)) view->Release();
}

QWidget* AddDataView(script::TControl& control, QWidget* frame) {
  auto* db = dynamic_cast<TDbControl*>(&control);
  if (!db) return nullptr;
  // The name must match exactly, so a data-aware control of any other class gets no view. A new
  // view class needs a line here, a constructor taking the control and the frame, and a public
  // SyncData for Install.
  const std::string& cls = control.Class().Name;
  if (cls == "TDBGrid") return Install<TGridView>(*db, frame);
  if (cls == "TDBEdit") return Install<TEditView>(*db, frame);
  if (cls == "TDBNavigator") return Install<TNavigatorView>(*db, frame);
  if (cls == "TDBLookupComboBox") return Install<TLookupComboView>(*db, frame);
  if (cls == "TDBMemo") return Install<TMemoView>(*db, frame);
  if (cls == "TDBImage") return Install<TImageView>(*db, frame);
  if (cls == "TDBCheckBox") return Install<TCheckBoxView>(*db, frame);
  if (cls == "TDBRadioGroup") return Install<TRadioGroupView>(*db, frame);
  if (cls == "TDBListBox") return Install<TListBoxView>(*db, frame);
  if (cls == "TDBText") return Install<TTextView>(*db, frame);
  if (cls == "TDBComboBox") return Install<TComboBoxView>(*db, frame);
  if (cls == "TDBLookupListBox") return Install<TLookupListView>(*db, frame);
  return nullptr;
}

}  // namespace ferian
