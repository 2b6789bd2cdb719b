#include "ui/main/scriptviews_db.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <functional>
#include <vector>

#include "script/bindings/dbcontrols.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "ui/main/qtui.h"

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

// The rows of a data set for a table view: fetched in pages as the view
// scrolls, never a widget per row.
class TDataSetModel : public QAbstractTableModel {
 public:
  explicit TDataSetModel(TDbControl& control, QObject* parent) : QAbstractTableModel(parent), control_(&control) {}
  void Reset() {
    beginResetModel();
    TScriptDataSet* ds = DataSetOf(*control_);
    fetched_ = ds ? std::min(ds->RecordCount(), kPage) : 0;
    columns_ = ds ? ds->FieldCount() : 0;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : fetched_; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : columns_; }
  bool canFetchMore(const QModelIndex& parent) const override {
    TScriptDataSet* ds = DataSetOf(*control_);
    return !parent.isValid() && ds && fetched_ < ds->RecordCount();
  }
  void fetchMore(const QModelIndex& parent) override {
    TScriptDataSet* ds = DataSetOf(*control_);
    if (parent.isValid() || !ds) return;
    const int more = std::min(kPage, ds->RecordCount() - fetched_);
    if (more <= 0) return;
    beginInsertRows(QModelIndex(), fetched_, fetched_ + more - 1);
    fetched_ += more;
    endInsertRows();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    TScriptDataSet* ds = DataSetOf(*control_);
    if (!ds || role != Qt::DisplayRole || index.column() >= ds->FieldCount()) return {};
    return QtText(ds->RecordText(index.row() + 1, index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    TScriptDataSet* ds = DataSetOf(*control_);
    if (!ds || role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= ds->FieldCount()) return {};
    return QtText(ds->Field(section).DisplayName());
  }
  int Fetched() const { return fetched_; }

 private:
  static constexpr int kPage = 100;
  TDbControl* control_;
  int fetched_ = 0;
  int columns_ = 0;
};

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
  return nullptr;
}

}  // namespace ferian
