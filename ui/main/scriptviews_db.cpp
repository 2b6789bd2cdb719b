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

TScriptDataSet* DataSetOf(const TDbControl& control, bool list = false) {
  script::bindings::TScriptDataSource* source = list ? control.ListSource() : control.DataSource();
  TScriptDataSet* ds = source ? source->DataSet() : nullptr;
  return ds && ds->Active() ? ds : nullptr;
}

// What a person did failed in the model: the message, and the view as it was.
void Guarded(QWidget* view, const std::function<void()>& act) {
  try {
    act();
  } catch (const std::exception& e) {
    QMessageBox::warning(view->window(), view->window()->windowTitle(), QtText(e.what()));
  }
}

}  // namespace

TDataSetModel::TDataSetModel(TDbControl& control, QObject* parent)
    : QAbstractTableModel(parent), control_(&control) {}

void TDataSetModel::Reset() {
  beginResetModel();
  TScriptDataSet* ds = DataSetOf(*control_);
  fetched_ = ds ? std::min(ds->RecordCount(), kPage) : 0;
  columns_ = ds ? ds->FieldCount() : 0;
  endResetModel();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fetched_; }

int TDataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const {
  TScriptDataSet* ds = DataSetOf(*control_);
  return !parent.isValid() && ds && fetched_ < ds->RecordCount();
}

void TDataSetModel::fetchMore(const QModelIndex& parent) {
  TScriptDataSet* ds = DataSetOf(*control_);
  if (parent.isValid() || !ds) return;
  const int more = std::min(kPage, ds->RecordCount() - fetched_);
  if (more <= 0) return;
  beginInsertRows(QModelIndex(), fetched_, fetched_ + more - 1);
  fetched_ += more;
  endInsertRows();
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  TScriptDataSet* ds = DataSetOf(*control_);
  if (!ds || role != Qt::DisplayRole || index.column() >= ds->FieldCount()) return {};
  return QtText(ds->RecordText(index.row() + 1, index.column()));
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  TScriptDataSet* ds = DataSetOf(*control_);
  if (!ds || role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= ds->FieldCount()) return {};
  return QtText(ds->Field(section).DisplayName());
}

namespace {

class TGridView : public QTableView {
 public:
  TGridView(TDbControl& control, QWidget* parent) : QTableView(parent), control_(&control), model_(control, this) {
    setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(18);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
      TScriptDataSet* ds = DataSetOf(*control_);
      if (syncing_ || !ds || !now.isValid() || ds->RecNo() == now.row() + 1) return;
      Guarded(this, [&] { ds->Data().SetRecNo(now.row() + 1); });
    });
    SyncData();
  }
  void SyncData() {
    TScriptDataSet* ds = DataSetOf(*control_);
    const int columns = ds ? ds->FieldCount() : 0;
    const int records = ds ? ds->RecordCount() : 0;
    if (columns != model_.columnCount(QModelIndex()) || records < model_.Fetched() || !ds) model_.Reset();
    else if (model_.Fetched() > 0)
      emit model_.dataChanged(model_.index(0, 0), model_.index(model_.Fetched() - 1, std::max(0, columns - 1)));
    if (!ds || ds->RecNo() < 1) return;
    const int row = ds->RecNo() - 1;
    while (row >= model_.Fetched() && model_.canFetchMore(QModelIndex())) model_.fetchMore(QModelIndex());
    syncing_ = true;
    setCurrentIndex(model_.index(row, std::max(0, currentIndex().column())));
    syncing_ = false;
  }
  TDataSetModel& Model() { return model_; }

 private:
  TDbControl* control_;
  TDataSetModel model_;
  bool syncing_ = false;
};

class TEditView : public QLineEdit {
 public:
  TEditView(TDbControl& control, QWidget* parent) : QLineEdit(parent), control_(&control) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
      Guarded(this, [&] { control_->SetFieldText(FromQtText(text)); });
    });
    SyncData();
  }
  void SyncData() {
    setEchoMode(control_->PasswordChar ? QLineEdit::Password : QLineEdit::Normal);
    setReadOnly(control_->ReadOnly);
    const QString text = QtText(control_->FieldText());
    if (text != this->text()) setText(text);
  }

 private:
  TDbControl* control_;
};

class TNavigatorView : public QWidget {
 public:
  TNavigatorView(TDbControl& control, QWidget* parent) : QWidget(parent), control_(&control) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const char* const glyphs[] = {"|<", "<", ">", ">|", "+", "-", "^", "v", "x", "@"};
    for (int i = 0; i < 10; ++i) {
      auto* button = new QToolButton(this);
      button->setObjectName(QString("nb%1").arg(i));
      button->setText(QString::fromLatin1(glyphs[i]));
      connect(button, &QToolButton::clicked, this,
              [this, i] { Guarded(this, [&] { control_->BtnClick(static_cast<std::uint8_t>(i)); }); });
      layout->addWidget(button);
      buttons_.push_back(button);
    }
    SyncData();
  }
  void SyncData() {
    script::bindings::TStringList& hints = control_->Hints();
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
      buttons_[static_cast<std::size_t>(i)]->setToolTip(i < hints.Count() ? QtText(hints.Get(i)) : QString());
    TScriptDataSet* ds = DataSetOf(*control_);
    const std::uint8_t state = ds ? ds->State() : 0;
    const bool editing = state == script::bindings::dsEdit || state == script::bindings::dsInsert;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
      bool on = ds != nullptr;
      if (i <= 1) on = on && !ds->Bof();
      else if (i <= 3) on = on && !ds->Eof();
      else if (i == 7 || i == 8) on = on && editing;
      buttons_[static_cast<std::size_t>(i)]->setEnabled(on);
    }
  }

 private:
  TDbControl* control_;
  std::vector<QToolButton*> buttons_;
};

class TLookupComboView : public QComboBox {
 public:
  TLookupComboView(TDbControl& control, QWidget* parent) : QComboBox(parent), control_(&control) {
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
      const QVariant key = itemData(index);
      Guarded(this, [&] { control_->SetKeyValue(script::Variant::Str(FromQtText(key.toString()))); });
    });
    SyncData();
  }
  void SyncData() {
    TScriptDataSet* list = DataSetOf(*control_, true);
    script::bindings::TScriptField* key = list ? list->FindField(control_->KeyField) : nullptr;
    script::bindings::TScriptField* shown = list ? list->FindField(control_->ListField) : nullptr;
    const QSignalBlocker quiet(this);
    clear();
    if (!key || !shown) return;
    for (int n = 1; n <= list->RecordCount(); ++n)
      addItem(QtText(list->RecordText(n, shown->Index())), QtText(list->RecordText(n, key->Index())));
    const script::Variant value = control_->KeyValue();
    setCurrentIndex(value.IsNull() || value.IsEmpty() ? -1 : findData(QtText(value.AsString())));
  }

 private:
  TDbControl* control_;
};

// A property the control keeps for the script; before a script sets it,
// the value the script reads then.
bool KeptFlag(const TDbControl& control, const char* name, bool otherwise) {
  const auto it = control.Kept.find(name);
  return it != control.Kept.end() ? it->second.AsBoolean() : otherwise;
}

int KeptNumber(const TDbControl& control, const char* name, int otherwise) {
  const auto it = control.Kept.find(name);
  return it != control.Kept.end() ? it->second.AsInteger() : otherwise;
}

// The memo: the field's lines; what a person types goes to the field as
// it is typed.
class TMemoView : public QPlainTextEdit {
 public:
  TMemoView(TDbControl& control, QWidget* parent) : QPlainTextEdit(parent), control_(&control) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      if (syncing_) return;
      typing_ = true;
      Guarded(this, [&] { control_->SetFieldText(MemoLines(toPlainText())); });
      typing_ = false;
      // A field that did not take the text (no edit mode) shows its own again.
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    syncing_ = true;
    setReadOnly(control_->ReadOnly || !control_->Field());
    setLineWrapMode(KeptFlag(*control_, "WORDWRAP", true) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setTabChangesFocus(!KeptFlag(*control_, "WANTTABS", false));
    // ssNone 0, ssHorizontal 1, ssVertical 2, ssBoth 3.
    const int bars = KeptNumber(*control_, "SCROLLBARS", 0);
    setHorizontalScrollBarPolicy(bars == 1 || bars == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(bars == 2 || bars == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const QString text = MemoText(control_->FieldText());
    if (!typing_ && text != toPlainText()) setPlainText(text);
    syncing_ = false;
  }

 private:
  TDbControl* control_;
  bool syncing_ = false;
  bool typing_ = false;
};

// The image: the field's bytes decoded by Qt (an unreadable blob shows
// none). Copy, cut, paste and Delete work on the field's picture; a pasted
// picture is stored as PNG.
class TImageView : public QWidget {
 public:
  TImageView(TDbControl& control, QWidget* parent) : QWidget(parent), control_(&control) {
    setFocusPolicy(Qt::StrongFocus);
    SyncData();
  }
  void SyncData() {
    std::string bytes = control_->FieldText();
    if (bytes != loaded_) {
      loaded_ = std::move(bytes);
      picture_ = QImage();
      if (!loaded_.empty())
        picture_.loadFromData(reinterpret_cast<const uchar*>(loaded_.data()), static_cast<int>(loaded_.size()));
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) return;
    QPainter painter(this);
    if (KeptFlag(*control_, "STRETCH", false)) {
      painter.drawImage(rect(), picture_);
      return;
    }
    QPoint at(0, 0);
    if (KeptFlag(*control_, "CENTER", false))
      at = QPoint((width() - picture_.width()) / 2, (height() - picture_.height()) / 2);
    painter.drawImage(at, picture_);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const bool cut = event->matches(QKeySequence::Cut);
    if (event->matches(QKeySequence::Copy) || cut) {
      if (!picture_.isNull()) QGuiApplication::clipboard()->setImage(picture_);
      if (cut) Store({});
    } else if (event->matches(QKeySequence::Paste)) {
      const QImage pasted = QGuiApplication::clipboard()->image();
      if (pasted.isNull()) return;
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      pasted.save(&buffer, "PNG");
      Store(std::string(png.constData(), static_cast<std::size_t>(png.size())));
    } else if (event->key() == Qt::Key_Delete) {
      Store({});
    } else {
      QWidget::keyPressEvent(event);
    }
  }

 private:
  void Store(const std::string& bytes) {
    Guarded(this, [&] { control_->SetFieldText(bytes); });
    SyncData();
  }
  TDbControl* control_;
  std::string loaded_;
  QImage picture_;
};

// The check box: checked when the field holds ValueChecked, grayed when it
// is empty; a click stores ValueChecked or ValueUnchecked.
class TCheckBoxView : public QCheckBox {
 public:
  TCheckBoxView(TDbControl& control, QWidget* parent) : QCheckBox(parent), control_(&control) {
    connect(this, &QCheckBox::clicked, this, [this] {
      if (syncing_) return;
      Guarded(this, [&] { control_->SetChecked(!control_->Checked()); });
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    syncing_ = true;
    setText(QtText(control_->Caption()));
    const script::bindings::TScriptField* field = control_->Field();
    const bool grayed = field && field->IsNull();
    setTristate(grayed || KeptFlag(*control_, "ALLOWGRAYED", false));
    setCheckState(grayed ? Qt::PartiallyChecked : control_->Checked() ? Qt::Checked : Qt::Unchecked);
    syncing_ = false;
  }

 private:
  TDbControl* control_;
  bool syncing_ = false;
};

// The radio group: a button per item; the field's value (among Values,
// else among Items) checks its button, a click stores the button's value.
class TRadioGroupView : public QGroupBox {
 public:
  TRadioGroupView(TDbControl& control, QWidget* parent)
      : QGroupBox(parent), control_(&control), buttons_(new QButtonGroup(this)) {
    setObjectName(QtText(control.Name()));
    buttons_->setExclusive(true);
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int index) {
      if (syncing_) return;
      Guarded(this, [&] { control_->SetItemIndex(index); });
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    syncing_ = true;
    setTitle(QtText(control_->Caption()));
    std::vector<std::string> items;
    for (int i = 0; i < control_->Items().Count(); ++i) items.push_back(control_->Items().Get(i));
    const int columns = KeptNumber(*control_, "COLUMNS", 1);
    if (items != items_ || columns != columns_) {
      items_ = items;
      columns_ = columns;
      FillRadioButtons(*this, *buttons_, items_, columns_);
    }
    ShowRadioChoice(*buttons_, control_->ItemIndex());
    syncing_ = false;
  }

 private:
  TDbControl* control_;
  QButtonGroup* buttons_;
  std::vector<std::string> items_;
  int columns_ = 0;
  bool syncing_ = false;
};

// The list box: the control's items, the one the field holds current; a
// person's choice stores its item.
class TListBoxView : public QListWidget {
 public:
  TListBoxView(TDbControl& control, QWidget* parent) : QListWidget(parent), control_(&control) {
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
      if (syncing_ || row < 0) return;
      Guarded(this, [&] { control_->SetItemIndex(row); });
      SyncData();
    });
    SyncData();
  }
  void SyncData() {
    syncing_ = true;
    QStringList items;
    for (int i = 0; i < control_->Items().Count(); ++i) items << QtText(control_->Items().Get(i));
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
  TDbControl* control_;
  bool syncing_ = false;
};

template <class TView>
QWidget* Install(TDbControl& control, QWidget* frame) {
  auto* view = new TView(control, frame);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  // The frame's own follower first, then the data; the frame clears both
  // when it lets the control go.
  QPointer<TView> guard(view);
  auto previous = control.OnChanged;
  control.OnChanged = [previous, guard](script::TControl& c) {
    if (previous) previous(c);
    if (guard) guard->SyncData();
  };
  return view;
}

}  // namespace

QWidget* AddDataView(script::TControl& control, QWidget* frame) {
  auto* db = dynamic_cast<TDbControl*>(&control);
  if (!db) return nullptr;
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
  return nullptr;
}

}  // namespace ferian
