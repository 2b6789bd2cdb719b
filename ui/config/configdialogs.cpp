/*
 * Builds the modal windows behind the configuration form: the boxes checked for a document kind,
 * the field picker, the user-error rule editor and the electronic-document switches. Each window
 * copies a model into its widgets, edits it there and hands the result back on OK, while
 * InstallConfigDialogs at the end hangs the windows on the form's callbacks. The windows share a
 * base that registers them as message-box owner while they are on show. Widget signals also fire
 * when code fills the widgets, so the box and rule windows raise filling_ around their own writes
 * and their handlers leave at once while it is set.
 */
#include "ui/config/configdialogs.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "checklib/criteria/condrows.h"
#include "checklib/criteria/usercond.h"
#include "core/startup/msgowners.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "ui/config/configform.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

// The caption goes through QtText, while the name is set as it stands. The parent owns the button;
// the row only places it.
QPushButton* AddButton(QWidget* parent, QBoxLayout* row, const char* name, const char* caption) {
  auto* button = new QPushButton(QtText(caption), parent);
  button->setObjectName(name);
  row->addWidget(button);
  return button;
}

// Items draw in the window-text colour on white.
void OwnColours(QTreeWidgetItem* item) {
  // columnCount covers the columns the item already holds, so an item must have its texts before
  // it is coloured, as the callers here arrange by passing them to the constructor.
  for (int column = 0; column < item->columnCount(); ++column) {
    item->setForeground(column, QApplication::palette().color(QPalette::WindowText));
    item->setBackground(column, Qt::white);
  }
}

// Gives a pointer into rt.DocsList.Kinds itself, not a copy, so it holds only while that list
// keeps its elements in place. A kind that is not listed has a negative index and comes back as
// null, which callers must test for.
TDocInfo* KindInfo(TRuntime& rt, const std::string& kind) {
  const int index = rt.DocsList.IndexOfDocKind(kind);
  return index < 0 ? nullptr : &rt.DocsList.Kinds[static_cast<std::size_t>(index)];
}

// The numbers are the grid's real column positions and follow the order Field, Operation, Value,
// Join in which GridRows and SetGridRows move a TCondRow. Changing one order means changing the
// others.
enum TCondColumn { kFieldColumn = 0, kOperationColumn = 1, kValueColumn = 2, kJoinColumn = 3 };

// The operation and join combos over their cells. The keys step through
// their items (the arrows, Home, End, the pages, a letter) with the combo
// staying over its cell: each item so reached goes into the cell at once,
// and a Down there is the combo's, never a new row. A choice from the open
// list (a click, Enter) goes into the cell and the combo goes.
class TCondCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // A key of the closed combo is moving its item (activated comes from it).
  bool Stepping() const { return stepping_; }

 protected:
  // The base class emits activated from inside this call when a key moves the item, so the flag is
  // up exactly while the delegate's handler runs for a key. A choice from the open list arrives
  // with the flag down.
  void keyPressEvent(QKeyEvent* event) override {
    stepping_ = true;
    QComboBox::keyPressEvent(event);
    stepping_ = false;
  }

 private:
  bool stepping_ = false;
};

// The grid's in-place editors: the operation and join combos over their
// cells, a line editor elsewhere; the value of an operation without one and
// the last row's join cannot be edited. An item chosen in a combo goes into
// its cell at once.
class TCondDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const std::vector<std::string>* items = nullptr;
    const char* name = nullptr;
    if (index.column() == kOperationColumn) {
      items = &UserErrOperatorCaptions();
      name = "IFComboBox";
    } else if (index.column() == kJoinColumn) {
      items = &CondJoinCaptions();
      name = "AndOrComboBox";
    }
    // The field and value columns leave items null and get the standard line editor.
    if (!items) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* combo = new TCondCombo(parent);
    combo->setObjectName(name);
    for (const std::string& item : *items) combo->addItem(QtText(item));
    // Writing to the cell and closing the editor are separate steps. A key step only commits, so
    // the combo stays for the next key; a choice from the list commits and then closes. The commit
    // must come first, since closing lets the view dispose of the combo.
    connect(combo, &QComboBox::activated, this, [this, combo] {
      // createEditor is const, so this is const here too, but the two signals are non-const
      // members.
      auto* self = const_cast<TCondDelegate*>(this);
      emit self->commitData(combo);
      if (!combo->Stepping()) emit self->closeEditor(combo);
    });
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // The operation combo shows the cell's operation, or its first item;
      // the join combo the cell's join, or none.
      const int at = combo->findText(index.data().toString());
      // Text that matches no caption gives -1 from findText: the operation combo then falls to
      // item 0, the join combo stays at -1 and shows nothing. Setting the index from code does not
      // emit activated, so loading the combo does not run the commit handler.
      combo->setCurrentIndex(at >= 0 ? at : index.column() == kOperationColumn ? 0 : -1);
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // The caption itself is stored, not its index; the rule editor later turns it back into an
      // operation with CondOperationIndex. Through the table's cellChanged this write also reaches
      // CellChanged.
      model->setData(index, combo->currentText());
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }
};

}  // namespace

// ---- the message-box owner -------------------------------------------------------

TOwnerDialog::TOwnerDialog(TRuntime& rt, QWidget* parent) : QDialog(parent), rt_(rt) {}

// A window destroyed while still on show has to leave the owner stack here: once this destructor
// is done, a hide from the base class no longer reaches the hideEvent below.
TOwnerDialog::~TOwnerDialog() {
  if (ownerPushed_) PopMsgOwner(rt_, this);
  ForgetMsgOwner(rt_, this);
}

// Qt can send a show event again with no close between, for instance when a minimised window is
// restored. The flag keeps each push matched by one pop. The push comes before the base handler,
// so the window is already the owner when that runs.
void TOwnerDialog::showEvent(QShowEvent* event) {
  if (!ownerPushed_) {
    PushMsgOwner(rt_, this);
    ownerPushed_ = true;
  }
  QDialog::showEvent(event);
}

// Also reached when the window is closed by accept or reject, since both hide it. Clearing the
// flag lets the same window be shown again, as the field picker is, and pushed anew.
void TOwnerDialog::hideEvent(QHideEvent* event) {
  if (ownerPushed_) {
    PopMsgOwner(rt_, this);
    ownerPushed_ = false;
  }
  QDialog::hideEvent(event);
}

// ---- the boxes checked per procedure ----------------------------------------------

TChkFildsForm::TChkFildsForm(TRuntime& rt, TDocInfo& info, QWidget* parent)
    : TOwnerDialog(rt, parent), selection_(rt, info) {
  setObjectName("ChkFildsForm");
  setWindowTitle(QtText("Проверяемые графы"_w));
  auto* layout = new QVBoxLayout(this);
  TopPanel = new QWidget(this);
  auto* top = new QVBoxLayout(TopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  Label1 = PlainLabel(TopPanel);
  Label1->setObjectName("Label1");
  top->addWidget(Label1);
  auto* regimRow = new QHBoxLayout;
  Label4 = PlainLabel(QtText("Тип декларации (Режим)"_w), TopPanel);
  Label4->setObjectName("Label4");
  RegimComboBox = new QComboBox(TopPanel);
  RegimComboBox->setObjectName("RegimComboBox");
  RegimComboBox->setToolTip(QtText("Тип (режим) документа"_w));
  regimRow->addWidget(Label4);
  regimRow->addWidget(RegimComboBox, 1);
  top->addLayout(regimRow);
  layout->addWidget(TopPanel);
  GrafsTree = new QTreeWidget(this);
  GrafsTree->setObjectName("GrafsTree");
  GrafsTree->setHeaderHidden(true);
  layout->addWidget(GrafsTree, 1);
  auto* buttons = new QHBoxLayout;
  SpeedButton1 = AddButton(this, buttons, "SpeedButton1", "Включить все"_w);
  SpeedButton2 = AddButton(this, buttons, "SpeedButton2", "Отключить все"_w);
  buttons->addStretch(1);
  OkButton = AddButton(this, buttons, "OkButton", "ОК"_w);
  CancelButton = AddButton(this, buttons, "CancelButton", "Отмена"_w);
  OkButton->setDefault(true);
  layout->addLayout(buttons);
  resize(460, 420);

  // Index -1 means the list was emptied or has no choice, so there are no checks to show for it.
  // The model switches regime first and ShowChecks then copies its state into the tree.
  connect(RegimComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_ || index < 0) return;
    selection_.ShowBoxChecks(index);
    ShowChecks();
  });
  // Only top-level items, the boxes, carry a check; the fields under them are there to read. The
  // position of the item in the tree is the index of the box in the model, so the tree must keep
  // the model's order and must not be sorted.
  connect(GrafsTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (filling_ || item->parent()) return;
    selection_.SetChecked(GrafsTree->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    ShowChecks();
  });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] {
    selection_.SetAllChecked(true);
    ShowChecks();
  });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] {
    selection_.SetAllChecked(false);
    ShowChecks();
  });
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Call this before exec: the constructor makes the controls but leaves the tree and the regime
// list empty. It can be called again, as both are cleared before they are filled.
void TChkFildsForm::LoadBoxTree() {
  // Adding the first regime, setting the index and changing item flags all emit signals. With the
  // flag up none of them is taken for a choice by the user and written into the model.
  filling_ = true;
  selection_.LoadBoxTree();
  Label1->setText(QtText(selection_.Caption()));
  RegimComboBox->clear();
  for (const std::string& name : selection_.RegimNames()) RegimComboBox->addItem(QtText(name));
  const bool regimes = selection_.ShowRegimes();
  // The combo and its label go together: with no regimes to show, both are hidden and disabled.
  // The panel height set next comes from the model too.
  for (QWidget* w : {static_cast<QWidget*>(RegimComboBox), static_cast<QWidget*>(Label4)}) {
    w->setVisible(regimes);
    w->setEnabled(regimes);
  }
  TopPanel->setFixedHeight(selection_.TopPanelHeight());
  GrafsTree->clear();
  for (const TBoxItem& box : selection_.Items()) {
    auto* item = new QTreeWidgetItem(GrafsTree, QStringList{QtText(box.Label)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    for (const std::string& field : box.Fields) {
      auto* child = new QTreeWidgetItem(item, QStringList{QtText(field)});
      // A new tree item is user-checkable by default, so the flag is taken off the fields by hand.
      child->setFlags(child->flags() & ~Qt::ItemIsUserCheckable);
    }
  }
  RegimComboBox->setCurrentIndex(selection_.RegimNames().empty() ? -1 : 0);
  // The flag is dropped before ShowChecks, which raises and drops it by itself and does not
  // restore an earlier value.
  filling_ = false;
  ShowChecks();
}

// Copies the model's checks onto the boxes, matching them by position; the loop stops at the
// shorter of the two lists. Every handler that changes the model ends here, so what the tree shows
// is what the model holds. Without filling_ each setCheckState would come back as a change by the
// user.
void TChkFildsForm::ShowChecks() {
  filling_ = true;
  GrafsTree->setUpdatesEnabled(false);
  const auto& items = selection_.Items();
  for (int i = 0; i < GrafsTree->topLevelItemCount() && static_cast<std::size_t>(i) < items.size(); ++i)
    GrafsTree->topLevelItem(i)->setCheckState(0, items[static_cast<std::size_t>(i)].Checked ? Qt::Checked
                                                                                              : Qt::Unchecked);
  GrafsTree->setUpdatesEnabled(true);
  filling_ = false;
}

// An unknown kind opens nothing. OK saves the selections; Cancel, Esc and the window's close
// button all count as not accepted and load them again.
void ShowBoxSelectionForm(TRuntime& rt, const std::string& kind, QWidget* parent) {
  TDocInfo* info = KindInfo(rt, kind);
  if (!info) return;
  TChkFildsForm form(rt, *info, parent);
  form.LoadBoxTree();
  if (form.exec() == QDialog::Accepted) rt.DocsList.SaveBoxSelections();
  else rt.DocsList.ReloadBoxSelections();
}

// ---- the field picker ----------------------------------------------------------------

TFieldsListForm::TFieldsListForm(TRuntime& rt, const TDocInfo& kind, QWidget* parent)
    : TOwnerDialog(rt, parent), tree_(rt, kind) {
  setObjectName("FieldsListForm");
  setWindowTitle(QtText("Список полей документа"_w));
  auto* layout = new QVBoxLayout(this);
  ElTree1 = new QTreeWidget(this);
  ElTree1->setObjectName("ElTree1");
  ElTree1->setColumnCount(2);
  ElTree1->setHeaderHidden(true);
  ElTree1->setRootIsDecorated(true);
  layout->addWidget(ElTree1, 1);
  for (const TFieldTable& table : tree_.Tables()) {
    auto* top = new QTreeWidgetItem(ElTree1, QStringList{QtText(table.Name), QtText(table.Title)});
    OwnColours(top);
    // Labels is read with the index of Fields, so a table needs at least as many labels as fields.
    for (std::size_t f = 0; f < table.Fields.size(); ++f) {
      auto* child = new QTreeWidgetItem(top, QStringList{QtText(table.Fields[f]), QtText(table.Labels[f])});
      OwnColours(child);
    }
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button1 = AddButton(this, buttons, "Button1", "Ок"_w);
  Button2 = AddButton(this, buttons, "Button2", "Отмена"_w);
  Button1->setDefault(true);
  layout->addLayout(buttons);
  resize(480, 460);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  // A double click on an item counts as OK and passes the same test for a selected current item.
  connect(ElTree1, &QTreeWidget::itemDoubleClicked, this, [this] { Button1Click(); });
  connect(ElTree1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) { SelectedChange(item, previous); });
}

// The rule editor keeps one picker and shows it many times. Clearing the result at each show means
// a pick from an earlier run cannot be read as the present one.
void TFieldsListForm::showEvent(QShowEvent* event) {
  result_.clear();
  TOwnerDialog::showEvent(event);
}

void TFieldsListForm::resizeEvent(QResizeEvent* event) {
  TOwnerDialog::resizeEvent(event);
  ElTree1->setColumnWidth(0, 160);
  // The second column takes what is left beside the first, less 18 pixels, but at least 40. A
  // viewport 478 wide gives 478 - 160 - 18 = 300; one 200 wide would give 22 and so gets 40.
  ElTree1->setColumnWidth(1, std::max(40, ElTree1->viewport()->width() - 160 - 18));
}

// Keeps one table open as the current item moves and never rests on a table that has fields. Going
// from a field of table A to table B closes A, opens B and makes B's first field current. That
// last step calls this method again, with a field as the item, and the second call ends at the
// parent test.
void TFieldsListForm::SelectedChange(QTreeWidgetItem* item, QTreeWidgetItem* previous) {
  // FindField clears the current item before it searches, which arrives here as null.
  if (!item) return;
  // The tree opens the table selected and closes the one left behind.
  QTreeWidgetItem* table = item->parent() ? item->parent() : item;
  QTreeWidgetItem* left = previous && previous->parent() ? previous->parent() : previous;
  if (left && left != table && left->isExpanded()) {
    // Closing the table left behind takes its rows out of the view, and the new item may move with
    // them, so it is scrolled back into sight.
    left->setExpanded(false);
    ElTree1->scrollToItem(item);
  }
  if (item->parent() || item->childCount() == 0) return;
  // A table moves on to its first field.
  item->setExpanded(true);
  QTreeWidgetItem* first = item->child(0);
  // Opening the table comes before this, so the field made current is already visible. A table
  // without fields was turned away above and stays current itself.
  ElTree1->setCurrentItem(first);
  first->setSelected(true);
}

void TFieldsListForm::Button1Click() {
  QTreeWidgetItem* item = ElTree1->currentItem();
  // After a search that found nothing no item is current, so OK does nothing and the window stays
  // open.
  if (!item || !item->isSelected()) return;
  const int table = ElTree1->indexOfTopLevelItem(item->parent() ? item->parent() : item);
  // Field -1 stands for the table itself. The third field of the second table gives Result(1, 2).
  const int field = item->parent() ? item->parent()->indexOfChild(item) : -1;
  result_ = tree_.Result(table, field);
  accept();
}

// Puts the picker on the field named by the text, before it is shown. There are three outcomes: no
// such table leaves nothing current, a known table without the field is only opened, and a field
// found becomes current, selected and visible.
void TFieldsListForm::FindField(const std::string& text) {
  ElTree1->clearSelection();
  ElTree1->setCurrentItem(nullptr);
  int table = -1, field = -1;
  const bool found = tree_.FindField(text, table, field);
  // The table named is opened whether or not it holds the field.
  if (table < 0) return;
  QTreeWidgetItem* top = ElTree1->topLevelItem(table);
  top->setExpanded(true);
  if (!found) return;
  QTreeWidgetItem* item = top->child(field);
  QScrollBar* bar = ElTree1->verticalScrollBar();
  // The table has to be expanded by now for its fields to count in the scroll range. GetItemPos
  // picks the bar's value from the item's place in the list, the page size and the present
  // position; scrollToItem below then moves the view only if the item is still out of sight.
  bar->setValue(GetItemPos(tree_.ItemIndex(table, field), bar->pageStep(), bar->value()));
  ElTree1->setCurrentItem(item);
  item->setSelected(true);
  ElTree1->scrollToItem(item);
}

// ---- the user-error rule editor ----------------------------------------------------

TUserErrorPropForm::TUserErrorPropForm(TRuntime& rt, const TDocInfo& kind, TUserError& err, QWidget* parent)
    : TOwnerDialog(rt, parent), err_(err) {
  setObjectName("UserErrorPropForm");
  setWindowTitle(QtText("Пользовательская ошибка"_w));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PlainLabel(QtText("Сообщение"_w), this));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setToolTip(QtText("Текст сообщения"_w));
  layout->addWidget(Edit1);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(PlainLabel(QtText("Проверяемое поле"_w), this));
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  Edit2->setReadOnly(true);
  Edit2->setToolTip(QtText("ВЫбор проверяемого поля"_w));
  // A read-only line edit has no double-click signal, so the event filter catches the double click
  // and opens the picker.
  Edit2->installEventFilter(this);
  fieldRow->addWidget(Edit2, 1);
  BitBtn1 = new QToolButton(this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setText("...");
  BitBtn1->setToolTip(Edit2->toolTip());
  fieldRow->addWidget(BitBtn1);
  fieldRow->addWidget(PlainLabel(QtText("Уровень"_w), this));
  ComboBox4 = new QComboBox(this);
  ComboBox4->setObjectName("ComboBox4");
  ComboBox4->setToolTip(QtText("Уроверь сообщения"_w));
  for (const char* level : {"Ошибка"_w, "Предупреждение"_w, "Замечание"_w, "Инф.по ЭД-Документу"_w,
                            "Критическая ошибка"_w})
    ComboBox4->addItem(QtText(level));
  fieldRow->addWidget(ComboBox4);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setToolTip(QtText("Включить/отключить проверку"_w));
  ComboBox1->addItem(QtText("Вкл"_w));
  ComboBox1->addItem(QtText("Выкл"_w));
  fieldRow->addWidget(ComboBox1);
  layout->addLayout(fieldRow);

  layout->addWidget(PlainLabel(QtText("Условие"_w), this));
  auto* gridRow = new QHBoxLayout;
  StringGrid1 = new QTableWidget(0, 4, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({QtText("Поле"_w), QtText("Операция"_w), QtText("Значение"_w), QString()});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
  StringGrid1->setItemDelegate(new TCondDelegate(StringGrid1));
  StringGrid1->setColumnWidth(0, 120);
  StringGrid1->setColumnWidth(1, 200);
  StringGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  // The join column holds its widest caption ("Или (Or)") and the drop-down arrow
  // of its editor: its captions never wrap.
  int joinWidth = 50;
  // The column is as wide as the widest caption plus 32 pixels, and at least 50: a caption of 40
  // pixels asks for 72, one of 10 would ask for 42 and gets 50.
  for (const std::string& join : CondJoinCaptions())
    joinWidth = std::max(joinWidth, StringGrid1->fontMetrics().horizontalAdvance(QtText(join)) + 32);
  StringGrid1->setColumnWidth(3, joinWidth);
  StringGrid1->setWordWrap(false);
  // The filter sees the grid's keys before the grid does, so the row keys can be taken out of its
  // normal handling.
  StringGrid1->installEventFilter(this);
  gridRow->addWidget(StringGrid1, 1);
  auto* gridButtons = new QVBoxLayout;
  auto tool = [&](QToolButton*& button, const char* name, const char* text, const char* hint) {
    button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(QtText(hint));
    gridButtons->addWidget(button);
  };
  tool(SpeedButton1, "SpeedButton1", "+", "Добавить условие"_w);
  tool(SpeedButton2, "SpeedButton2", "-", "Удалить условие"_w);
  tool(FieldBtn, "FieldBtn", "...", "Поле докуента"_w);
  gridButtons->addStretch(1);
  gridRow->addLayout(gridButtons);
  layout->addLayout(gridRow, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button1 = AddButton(this, buttons, "Button1", "Ок"_w);
  Button2 = AddButton(this, buttons, "Button2", "Отмена"_w);
  layout->addLayout(buttons);
  resize(640, 360);

  // The criterion into the controls (the window's show).
  picker_ = std::make_unique<TFieldsListForm>(rt, kind, this);
  // The controls are filled before any signal is connected, so none of these writes runs a
  // handler.
  const TUserErrorInput input = UserErrorInput(err);
  Edit1->setText(QtText(input.Message));
  Edit2->setText(QtText(input.Field));
  ComboBox1->setCurrentIndex(input.Enabled ? 0 : 1);
  // The level is the position in the list of five above, so a stored value outside it is pulled to
  // the nearest end: 7 becomes 4, -1 becomes 0.
  ComboBox4->setCurrentIndex(std::clamp(input.Level, 0, 4));
  SetGridRows(input.Rows);
  Edit1->setFocus();

  connect(StringGrid1, &QTableWidget::cellChanged, this, [this](int row, int column) { CellChanged(row, column); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column == kFieldColumn) PickField(false);
    else if (QTableWidgetItem* item = StringGrid1->item(row, column); item && (item->flags() & Qt::ItemIsEditable))
      StringGrid1->editItem(item);
  });
  // Selecting an operation or join cell (a click, the arrow keys) shows its
  // combo over the cell at once; the field and value cells take typing.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    if (filling_ || row < 0 || (column != kOperationColumn && column != kJoinColumn)) return;
    // The call is queued so that the click or key that moved the current cell is dealt with before
    // the editor opens. The grid may have been refilled by then, so the item is looked up again by
    // row and column instead of keeping a pointer that could be dead.
    QMetaObject::invokeMethod(
        StringGrid1,
        [this, selectedRow = row, selectedColumn = column] {
          // Still the current cell, and still one that edits.
          QTableWidgetItem* item = StringGrid1->item(selectedRow, selectedColumn);
          if (item && StringGrid1->currentItem() == item && (item->flags() & Qt::ItemIsEditable))
            StringGrid1->editItem(item);
        },
        Qt::QueuedConnection);
  });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { AddRow(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { DeleteRow(); });
  connect(BitBtn1, &QToolButton::clicked, this, [this] { PickField(true); });
  connect(FieldBtn, &QToolButton::clicked, this, [this] { PickField(false); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TUserErrorPropForm::~TUserErrorPropForm() = default;

// Reads the grid as it stands, captions and all, in column order. A cell without an item counts as
// empty text.
std::vector<TCondRow> TUserErrorPropForm::GridRows() const {
  std::vector<TCondRow> rows;
  auto text = [this](int row, int column) {
    const QTableWidgetItem* item = StringGrid1->item(row, column);
    return item ? FromQtText(item->text()) : std::string();
  };
  for (int row = 0; row < StringGrid1->rowCount(); ++row)
    rows.push_back(TCondRow{text(row, 0), text(row, 1), text(row, 2), text(row, 3)});
  return rows;
}

// Rebuilds the whole grid from the rows. The table owns its items and deletes the ones replaced,
// so no item pointer may be kept across this call. New items are fully editable, which is why
// UpdateCellFlags has to follow.
void TUserErrorPropForm::SetGridRows(const std::vector<TCondRow>& rows) {
  filling_ = true;
  StringGrid1->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const TCondRow& r = rows[static_cast<std::size_t>(row)];
    const std::string* cells[] = {&r.Field, &r.Operation, &r.Value, &r.Join};
    for (int column = 0; column < 4; ++column)
      StringGrid1->setItem(row, column, new QTableWidgetItem(QtText(*cells[column])));
  }
  UpdateCellFlags();
  filling_ = false;
}

// Works out which cells can be edited: the value unless the operation takes none, and the join on
// every row but the last, as it links a row to the next. With three rows, rows 0 and 1 have a
// usable join and row 2 does not. Each row must already have its items, since they are used
// without a null test.
void TUserErrorPropForm::UpdateCellFlags() {
  // setFlags makes the table emit cellChanged, hence the flag. The old value is restored, not
  // simply cleared, because SetGridRows calls this with the flag already up.
  const bool was = filling_;
  filling_ = true;
  const int last = StringGrid1->rowCount() - 1;
  for (int row = 0; row <= last; ++row) {
    const int op = CondOperationIndex(FromQtText(StringGrid1->item(row, kOperationColumn)->text()));
    // A cell that cannot be edited cannot be selected either: a click or an
    // arrow key leaves the current cell where it is.
    auto setEditable = [&](int column, bool on) {
      QTableWidgetItem* item = StringGrid1->item(row, column);
      constexpr Qt::ItemFlags kUsable = Qt::ItemIsEditable | Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      item->setFlags(on ? item->flags() | kUsable : item->flags() & ~kUsable);
    };
    // An empty or unknown operation has index -1 and leaves the value open for typing.
    setEditable(kValueColumn, op < 0 || CondOperationHasValue(op));
    setEditable(kJoinColumn, row != last);
  }
  filling_ = was;
}

void TUserErrorPropForm::CellChanged(int row, int column) {
  // Only the operation decides what the rest of the row may hold, so changes in other columns need
  // no follow-up.
  if (filling_ || column != kOperationColumn) return;
  // An operation without a value empties the row's value.
  const int op = CondOperationIndex(FromQtText(StringGrid1->item(row, column)->text()));
  if (op >= 0 && !CondOperationHasValue(op)) {
    filling_ = true;
    StringGrid1->item(row, kValueColumn)->setText(QString());
    filling_ = false;
  }
  UpdateCellFlags();
}

// The rows are taken out, extended by AddCondRow and put back whole, so the row that was last gets
// its join back for editing. AddCondRow returns the row to make current.
void TUserErrorPropForm::AddRow() {
  std::vector<TCondRow> rows = GridRows();
  const int row = AddCondRow(rows);
  SetGridRows(rows);
  StringGrid1->setCurrentCell(row, kFieldColumn);
  StringGrid1->setFocus();
}

void TUserErrorPropForm::DeleteRow() {
  if (ShowMessageBox(rt_, "Удалить строку условия?"_w, TMsgKind::YesNo) != TMsgResult::Yes) return;
  std::vector<TCondRow> rows = GridRows();
  // With no current cell the row is -1, and the first row is taken instead.
  const int current = std::max(StringGrid1->currentRow(), 0);
  DeleteCondRow(rows, current);
  SetGridRows(rows);
  // The cursor stays at the same place or moves up to the new last row: deleting row 2 of three
  // leaves two rows, and min(2, 1) gives row 1.
  StringGrid1->setCurrentCell(std::min(current, StringGrid1->rowCount() - 1), kFieldColumn);
}

// Serves both the checked field and the grid's current cell. For the grid it acts only on the
// field column or, for a comparison, on the value column; elsewhere it returns without opening the
// picker.
void TUserErrorPropForm::PickField(bool forEdit2) {
  const int row = StringGrid1->currentRow();
  const int column = StringGrid1->currentColumn();
  if (!forEdit2 && (row < 0 || (column != kFieldColumn && column != kValueColumn))) return;
  if (!forEdit2 && column == kValueColumn) {
    // Only a comparison takes another field as its value.
    const int op = CondOperationIndex(FromQtText(StringGrid1->item(row, kOperationColumn)->text()));
    if (!CondOperationCompares(op)) return;
  }
  const QString current = forEdit2 ? Edit2->text() : StringGrid1->item(row, column)->text();
  // The search runs before exec, so the picker opens on the field already entered. Its result is
  // cleared at the show and may be read only after an accepted run.
  picker_->FindField(FromQtText(current));
  if (picker_->exec() != QDialog::Accepted) return;
  const QString picked = QtText(picker_->Result());
  if (forEdit2) {
    Edit2->setText(picked);
    // The chosen field is also offered to the last condition if that has no field yet; text
    // already there is kept. In an empty grid the row is -1 and item gives null.
    QTableWidgetItem* lastField = StringGrid1->item(StringGrid1->rowCount() - 1, kFieldColumn);
    if (lastField && lastField->text().isEmpty()) lastField->setText(picked);
  } else {
    StringGrid1->item(row, column)->setText(picked);
  }
}

void TUserErrorPropForm::Button1Click() {
  TUserErrorInput input;
  input.Message = FromQtText(Edit1->text());
  input.Field = FromQtText(Edit2->text());
  input.Level = ComboBox4->currentIndex();
  input.Enabled = ComboBox1->currentIndex() == 0;
  input.Rows = GridRows();
  // An empty string means the rule was stored. Otherwise the text is shown over this window, which
  // stays open with everything typed so that it can be corrected.
  const std::string error = StoreUserErrorInput(input, err_);
  if (!error.empty()) {
    ShowMessageBox(rt_, error, TMsgKind::Error);
    return;
  }
  accept();
}

bool TUserErrorPropForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit2 && event->type() == QEvent::MouseButtonDblClick) {
    PickField(true);
    return true;
  }
  // The row keys act only while no cell is being edited (the editor, a
  // child of the grid, holds the focus then).
  const QWidget* focus = QApplication::focusWidget();
  const bool editing = focus && focus != StringGrid1 && StringGrid1->isAncestorOf(focus);
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress && !editing) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // In an empty grid both sides are -1, so Down adds the first row there as well. On a row above
    // the last, Down goes through to the grid and moves the cursor.
    const bool lastRow = StringGrid1->currentRow() == StringGrid1->rowCount() - 1;
    if (key == Qt::Key_F7 || key == Qt::Key_Insert || (key == Qt::Key_Down && lastRow)) {
      AddRow();
      return true;
    }
    // Delete removes the whole row, after the question in DeleteRow, and not the text of the cell;
    // true keeps the key from the grid.
    if (key == Qt::Key_F8 || key == Qt::Key_Delete) {
      DeleteRow();
      return true;
    }
  }
  return TOwnerDialog::eventFilter(watched, event);
}

// ---- the electronic-document switches ----------------------------------------------

TEdDocsSetupForm::TEdDocsSetupForm(TRuntime& rt, QWidget* parent) : TOwnerDialog(rt, parent) {
  setObjectName("EdDocsSetupForm");
  setWindowTitle(QtText("Настройка проверяемыж ЭД-2 Документов"_w));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setMinimumSize(480, 330);
  auto* layout = new QVBoxLayout(this);
  ElTree1 = new QTreeWidget(this);
  ElTree1->setObjectName("ElTree1");
  ElTree1->setHeaderHidden(true);
  layout->addWidget(ElTree1, 1);
  const TEdDocItems items = ScanEdDocs(rt);
  // The two lists below run in the same order as these captions, and Items reads them back by
  // position: branch 0 is Docs, branch 1 is Checks.
  const char* tops[] = {"Проверка формализованных документов гр.44"_w, "Сверка данных с ЭД-2 документами"_w};
  const std::vector<TEdDocItem>* lists[] = {&items.Docs, &items.Checks};
  for (int t = 0; t < 2; ++t) {
    auto* top = new QTreeWidgetItem(ElTree1, QStringList{QtText(tops[t])});
    for (const TEdDocItem& item : *lists[t]) {
      auto* child = new QTreeWidgetItem(top, QStringList{QtText(item.Text)});
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      child->setCheckState(0, item.Checked ? Qt::Checked : Qt::Unchecked);
      OwnColours(child);
    }
    top->setExpanded(true);
  }
  auto* buttons = new QHBoxLayout;
  SpeedButton7 = AddButton(this, buttons, "SpeedButton7", "Включить все"_w);
  SpeedButton8 = AddButton(this, buttons, "SpeedButton8", "Отключить все"_w);
  buttons->addStretch(1);
  OkButton = AddButton(this, buttons, "OkButton", "ОК"_w);
  CancelButton = AddButton(this, buttons, "CancelButton", "Отмена"_w);
  OkButton->setDefault(true);
  layout->addLayout(buttons);
  resize(520, 400);
  connect(SpeedButton7, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
  connect(SpeedButton8, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Changes only the tree. Nothing is stored until OK, so Cancel still drops it.
void TEdDocsSetupForm::SetAllChecked(bool on) {
  for (int t = 0; t < ElTree1->topLevelItemCount(); ++t) {
    QTreeWidgetItem* top = ElTree1->topLevelItem(t);
    for (int c = 0; c < top->childCount(); ++c) top->child(c)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
}

// Rebuilds both lists from the tree, text and check together, so the tree alone holds the state
// while the window is open. The branches carry no check and are not returned.
TEdDocItems TEdDocsSetupForm::Items() const {
  TEdDocItems items;
  for (int t = 0; t < ElTree1->topLevelItemCount() && t < 2; ++t) {
    const QTreeWidgetItem* top = ElTree1->topLevelItem(t);
    for (int c = 0; c < top->childCount(); ++c)
      (t == 0 ? items.Docs : items.Checks)
          .push_back(TEdDocItem{FromQtText(top->child(c)->text(0)), top->child(c)->checkState(0) == Qt::Checked});
  }
  return items;
}

// Stores every item, not just those changed, and then closes.
void TEdDocsSetupForm::OkButtonClick() {
  StoreEdDocs(rt_, Items());
  accept();
}

void ShowEdDocsSetup(TRuntime& rt, QWidget* parent) {
  TEdDocsSetupForm form(rt, parent);
  form.exec();
}

// ---- installing -----------------------------------------------------------------

void InstallConfigDialogs(TConfigForm& form) {
  // The callbacks hold the form by reference and are kept in the form's own members. The form is
  // also the parent of each window, which keeps the window above it.
  form.EditUserError = [&form](TRuntime& rt, const std::string& kind, TUserError& err) {
    const TDocInfo* info = KindInfo(rt, kind);
    // An unknown kind counts as a cancelled edit: no window opens and the error is left untouched.
    if (!info) return false;
    TUserErrorPropForm editor(rt, *info, err, &form);
    // True is returned only after OK has stored the rule in err, so the caller can tell a stored
    // edit from a cancelled one.
    return editor.exec() == QDialog::Accepted;
  };
  form.ShowBoxSelection = [&form](TRuntime& rt, const std::string& kind) { ShowBoxSelectionForm(rt, kind, &form); };
  form.ShowEdSettings = [&form](TRuntime& rt) { ShowEdDocsSetup(rt, &form); };
}

}  // namespace ferian
