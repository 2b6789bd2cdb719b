#include "ui/protocol/protocolform.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>

#include "core/startup/msgowners.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/legalacts.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "ui/protocol/docviewer.h"
#include "ui/protocol/protocolimages.h"
#include "ui/protocol/protocolprint.h"

namespace ferian {

// The tree of findings for the view: items made when the view asks for
// them, each row the same height, so that tens of thousands of findings
// open at once.
class TErrorTreeModel : public QAbstractItemModel {
 public:
  TErrorTreeModel(TProtocolView& view, std::vector<QIcon> images) : view_(view), images_(std::move(images)) {}

  const std::vector<QIcon>& Images() const { return images_; }
  void Reset(const std::function<void()>& rebuild) {
    beginResetModel();
    rebuild();
    endResetModel();
  }

  // An index's internal id: 0 for a top item, its top's row + 1 for a child.
  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid())
      return row < static_cast<int>(view_.Tree.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0) return {};
    const TErrorTreeItem* top = view_.Item({parent.row(), -1});
    if (!top || row >= static_cast<int>(top->Children.size())) return {};
    return createIndex(row, 0, quintptr(parent.row() + 1));
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
  }
  int rowCount(const QModelIndex& parent) const override {
    if (!parent.isValid()) return static_cast<int>(view_.Tree.size());
    if (parent.internalId() != 0) return 0;
    const TErrorTreeItem* top = view_.Item({parent.row(), -1});
    return top ? static_cast<int>(top->Children.size()) : 0;
  }
  int columnCount(const QModelIndex&) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override {
    const TErrorTreeItem* item = view_.Item(Pos(index));
    if (!item) return {};
    if (role == Qt::DisplayRole) return QtText(item->Text);
    if (role == Qt::DecorationRole && item->Image >= 0 && item->Image < static_cast<int>(images_.size()))
      return images_[static_cast<std::size_t>(item->Image)];
    return {};
  }

  static TTreePos Pos(const QModelIndex& index) {
    if (!index.isValid()) return {};
    if (index.internalId() == 0) return {index.row(), -1};
    return {static_cast<int>(index.internalId() - 1), index.row()};
  }

 private:
  TProtocolView& view_;
  std::vector<QIcon> images_;
};

// The findings tree under the mouse: what the user presses is what is
// chosen and highlighted (a group head passes the choice to its first child,
// just below it, also when that finding is shown already). Nothing moves under
// the pointer while the mouse works on the tree: the groups the choice leaves
// behind close, and the chosen item is scrolled into sight, only when the
// gesture is over (the buttons up and a double click's time gone, or a key
// pressed). A double click chooses as its first click did and never closes a
// group; moves with a button down choose nothing.
class TErrorTreeView final : public QTreeView {
 public:
  explicit TErrorTreeView(QWidget* parent) : QTreeView(parent) {
    setExpandsOnDoubleClick(false);
    gestureEnd_.setSingleShot(true);
    connect(&gestureEnd_, &QTimer::timeout, this, [this] {
      // A button held down (its release may go to a menu the press opened).
      if (QGuiApplication::mouseButtons() != Qt::NoButton)
        gestureEnd_.start();
      else
        EndGesture();
    });
  }

  // The mouse works on the tree: what would move rows waits for OnGestureEnd.
  bool InGesture() const { return inGesture_; }
  // The gesture is over; the form closes the groups it left behind.
  std::function<void()> OnGestureEnd;
  // After a press: the item pressed (invalid off the items, or on a head's
  // expand sign), for the form to choose a head's first child.
  std::function<void(const QModelIndex&)> OnPressed;

  void EndGesture() {
    if (!inGesture_) return;
    inGesture_ = false;
    gestureEnd_.stop();
    if (OnGestureEnd) OnGestureEnd();
    scrollTo(currentIndex());
  }

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
    if (!inGesture_) QTreeView::scrollTo(index, hint);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { Press(event, false); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { Press(event, true); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() != Qt::NoButton) return;
    QTreeView::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QTreeView::mouseReleaseEvent(event);
    if (inGesture_) gestureEnd_.start(QApplication::doubleClickInterval());
  }
  void keyPressEvent(QKeyEvent* event) override {
    EndGesture();
    QTreeView::keyPressEvent(event);
    // A head reached passes the focus to its first child: that one is highlighted.
    HighlightCurrent();
  }

 private:
  void Press(QMouseEvent* event, bool doubleClick) {
    inGesture_ = true;
    gestureEnd_.start(QApplication::doubleClickInterval());
    const QPoint at = event->position().toPoint();
    const QPersistentModelIndex row = indexAt(at);
    // The expand sign of a head (left of the item's own place) opens or
    // closes the group and chooses nothing.
    const QPersistentModelIndex pressed = row.isValid() && visualRect(row).contains(at) ? row : QPersistentModelIndex();
    if (doubleClick)
      QTreeView::mouseDoubleClickEvent(event);
    else
      QTreeView::mousePressEvent(event);
    if (OnPressed) OnPressed(pressed);
    // The chosen item alone is highlighted, not the pressed head nor a range.
    if (row.isValid()) HighlightCurrent();
  }
  void HighlightCurrent() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->selectedIndexes() != QModelIndexList{current})
      selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  bool inGesture_ = false;
  QTimer gestureEnd_;
};

namespace {

QToolButton* ToolButton(QWidget* parent, const QIcon& icon, std::string_view hint) {
  auto* b = new QToolButton(parent);
  b->setIcon(icon);
  b->setToolTip(QtText(hint));
  b->setAutoRaise(true);
  return b;
}

void SetLabelColor(QLabel* label, TLabelColor color) {
  switch (color) {
    case TLabelColor::Red: label->setStyleSheet("color: red"); break;
    case TLabelColor::Blue: label->setStyleSheet("color: blue"); break;
    case TLabelColor::Plain: label->setStyleSheet(QString()); break;
  }
}

}  // namespace

template <class F>
void TProtocolForm::Guarded(const char* handler, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    rt_.WriteLog(std::string("Окно протокола, "_w) + handler + ": " + e.what());
  } catch (...) {
    rt_.WriteLog(std::string("Окно протокола, "_w) + handler + ": Unknown exception");
  }
}

TProtocolForm::TProtocolForm(TRuntime& rt, TCheckDoc* context, const TDocInfo* viewKind, QWidget* parent)
    : QDialog(parent), rt_(rt), view_(rt, context, viewKind) {
  setObjectName("ProtocolForm");
  setWindowTitle(QtText(ProtocolCaption(rt, context, viewKind)));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(600, 460);
  model_ = std::make_unique<TErrorTreeModel>(view_, ProtocolImages());
  CreateControls();
  CreatePopupMenu();
}

TProtocolForm::~TProtocolForm() {
  // No owner of message boxes may name the window once it is gone.
  ForgetMsgOwner(rt_, this);
  // The view goes before its model's tree.
  ErrorTreeView->setModel(nullptr);
  for (const std::string& file : TemporaryFiles)
    if (FileExists(file)) DeleteOneFile(file);
}

void TProtocolForm::CreateControls() {
  const std::vector<QIcon>& images = model_->Images();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* tools = new QHBoxLayout;
  SaveArmToolButton = ToolButton(this, images[7], "Сохранить изменения"_w);
  SaveToolButton = ToolButton(this, images[0], "Сохранить протокол"_w);
  PrintToolButton = ToolButton(this, images[1], "Печать"_w);
  ExpToolButton = ToolButton(this, images[2], "Загрузить в браузере"_w);
  WordToolButton = ToolButton(this, images[6], "Загрузить в MS Word"_w);
  View1 = ToolButton(this, images[3], "Список ошибок"_w);
  View2 = ToolButton(this, images[4], "Список ошибок и документ"_w);
  View3 = ToolButton(this, images[5], "Просмотр документа"_w);
  for (QToolButton* b : {SaveArmToolButton, SaveToolButton, PrintToolButton, ExpToolButton, WordToolButton})
    tools->addWidget(b);
  tools->addSpacing(12);
  for (QToolButton* b : {View1, View2, View3}) {
    b->setCheckable(true);
    b->setAutoExclusive(true);
    tools->addWidget(b);
  }
  tools->addStretch();
  Label9 = PlainLabel(QtText("Документ"_w), this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setToolTip(QtText("Документ для просмотра"_w));
  ComboBox1->setMinimumContentsLength(30);
  tools->addWidget(Label9);
  tools->addWidget(ComboBox1);
  layout->addLayout(tools);

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setChildrenCollapsible(false);
  StructErrorPanel = new QWidget(Splitter1);
  StructErrorPanel->setMinimumHeight(75);
  auto* structLayout = new QVBoxLayout(StructErrorPanel);
  structLayout->setContentsMargins(0, 0, 0, 0);
  Label1 = PlainLabel(QtText("Ошибки в структуре данных"_w), StructErrorPanel);
  StructListBox = new QListWidget(StructErrorPanel);
  structLayout->addWidget(Label1);
  structLayout->addWidget(StructListBox);

  auto* documentArea = new QWidget(Splitter1);
  auto* areaLayout = new QVBoxLayout(documentArea);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  DocumentPanel = new QWidget(documentArea);
  auto* panelLayout = new QHBoxLayout(DocumentPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  Splitter2 = new QSplitter(Qt::Horizontal, DocumentPanel);
  errorTree_ = new TErrorTreeView(Splitter2);
  ErrorTreeView = errorTree_;
  ErrorTreeView->setMinimumWidth(140);
  ErrorTreeView->setHeaderHidden(true);
  ErrorTreeView->setUniformRowHeights(true);
  ErrorTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
  ErrorTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ErrorTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  ErrorTreeView->setModel(model_.get());
  DocVieverPanel = new QWidget(Splitter2);
  auto* viewerLayout = new QVBoxLayout(DocVieverPanel);
  viewerLayout->setContentsMargins(0, 0, 0, 0);
  // Over a view whose corrections cannot be kept, a line says so.
  ReadOnlyLabel = PlainLabel(DocVieverPanel);
  ReadOnlyLabel->setObjectName("ReadOnlyLabel");
  ReadOnlyLabel->setWordWrap(true);
  ReadOnlyLabel->setContentsMargins(4, 2, 4, 2);
  ReadOnlyLabel->hide();
  viewerLayout->addWidget(ReadOnlyLabel);
  DocViever = new TDocViewer(rt_, view_, DocVieverPanel);
  DocViever->CreateMemo();
  viewerLayout->addWidget(DocViever);
  DocViever->OnSelectFinding = [this](int index) { SelectFindingOfField(index); };
  DocViever->OnFieldLabel = [this](const std::string& text) {
    Label8->setText(QtText(text));
    Label8->setToolTip(PlainToolTip(QtText(text)));
  };
  DocVieverPanel->hide();
  panelLayout->addWidget(Splitter2);
  areaLayout->addWidget(DocumentPanel, 1);

  ShwErrorPanel = new QWidget(documentArea);
  auto* details = new QVBoxLayout(ShwErrorPanel);
  details->setContentsMargins(0, 4, 0, 0);
  Label7 = PlainLabel(QtText("Поле"_w), ShwErrorPanel);
  Label3 = PlainLabel(QtText("Сообщение"_w), ShwErrorPanel);
  QFont bold = Label3->font();
  bold.setBold(true);
  Label3->setFont(bold);
  Label3->setWordWrap(true);
  auto* memos = new QHBoxLayout;
  auto* valueColumn = new QVBoxLayout;
  Label5 = PlainLabel(QtText("Значение поля"_w), ShwErrorPanel);
  Memo2 = new QPlainTextEdit(ShwErrorPanel);
  auto* requiredColumn = new QVBoxLayout;
  Label4 = PlainLabel(QtText("Рекомендуемое значение"_w), ShwErrorPanel);
  Memo1 = new QPlainTextEdit(ShwErrorPanel);
  for (QPlainTextEdit* memo : {Memo2, Memo1}) {
    memo->setReadOnly(true);
    memo->setFixedHeight(48);
  }
  valueColumn->addWidget(Label5);
  valueColumn->addWidget(Memo2);
  requiredColumn->addWidget(Label4);
  requiredColumn->addWidget(Memo1);
  memos->addLayout(valueColumn);
  memos->addLayout(requiredColumn);
  OrderLabel = PlainLabel(QtText("Приказ"_w), ShwErrorPanel);
  OrderLabel->setStyleSheet("color: blue; text-decoration: underline");
  OrderLabel->setCursor(Qt::PointingHandCursor);
  details->addWidget(Label7);
  details->addWidget(Label3);
  details->addLayout(memos);
  details->addWidget(OrderLabel);
  areaLayout->addWidget(ShwErrorPanel);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  layout->addWidget(Splitter1, 1);

  auto* bottom = new QHBoxLayout;
  Label6 = PlainLabel(QtText("Всего ошибок по документу:"_w), this);
  Label8 = PlainLabel(this);
  // The current field's path takes the room left of the close button that
  // the count leaves; a longer one is cut on its left, never drawn over the
  // count (its whole text is the tooltip).
  Label8->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label6->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  CloseButton = new QPushButton(QtText("Закрыть"_w), this);
  CloseButton->setAutoDefault(false);
  bottom->addWidget(Label6);
  bottom->addWidget(Label8, 1);
  bottom->addSpacing(1);
  bottom->addWidget(CloseButton);
  layout->addLayout(bottom);

  connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) { Guarded("ComboBox1Change", [&] { ComboBox1Change(index); }); });
  connect(View1, &QToolButton::clicked, this, [this] { View1Click(); });
  connect(SaveArmToolButton, &QToolButton::clicked, this,
          [this] { Guarded("SaveArmToolButtonClick", [&] { SaveArmToolButtonClick(); }); });
  connect(View2, &QToolButton::clicked, this, [this] { Guarded("View2Click", [&] { View2Click(); }); });
  connect(View3, &QToolButton::clicked, this, [this] { Guarded("View3Click", [&] { View3Click(); }); });
  connect(SaveToolButton, &QToolButton::clicked, this, [this] { Guarded("SaveToolButtonClick", [&] { SaveToolButtonClick(); }); });
  connect(PrintToolButton, &QToolButton::clicked, this, [this] { Guarded("PrintToolButtonClick", [&] { PrintToolButtonClick(); }); });
  connect(ExpToolButton, &QToolButton::clicked, this, [this] { Guarded("ExpToolButtonClick", [&] { ExpToolButtonClick(); }); });
  connect(WordToolButton, &QToolButton::clicked, this, [this] { Guarded("WordToolButtonClick", [&] { WordToolButtonClick(); }); });
  connect(ErrorTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            Guarded("ErrorTreeViewItemSelectedChange", [&] { ErrorTreeViewItemSelectedChange(current); });
          });
  connect(ErrorTreeView, &QTreeView::clicked, this, [this] { Guarded("ErrorTreeViewClick", [&] { ErrorTreeViewClick(); }); });
  errorTree_->OnPressed = [this](const QModelIndex& pressed) {
    Guarded("ErrorTreeViewItemSelectedChange", [&] { TreeItemPressed(pressed); });
  };
  errorTree_->OnGestureEnd = [this] { CloseLeftGroups(); };
  connect(ErrorTreeView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (TErrorTreeItem* item = view_.Item(PosOf(index))) item->Expanded = true;
  });
  connect(ErrorTreeView, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (TErrorTreeItem* item = view_.Item(PosOf(index))) item->Expanded = false;
    // The group closed over the focused finding (by its expand sign): the
    // head takes the focus and the highlight, the finding stays shown.
    if (ErrorTreeView->currentIndex().parent() == index) {
      headOfClosed_ = true;
      ErrorTreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
      headOfClosed_ = false;
    }
  });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
  connect(Splitter2, &QSplitter::splitterMoved, this, [this] { Splitter2Moved(); });

  // The mouse gives the focus to the list it moves over; a press remembers Shift.
  for (QWidget* w : {ErrorTreeView->viewport(), StructListBox->viewport()}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  OrderLabel->installEventFilter(this);
}

void TProtocolForm::CreatePopupMenu() {
  PopupMenu1 = new QMenu(this);
  QMenu* grouping = PopupMenu1->addMenu(QtText("Порядок группировки"_w));
  QMenu* sorting = PopupMenu1->addMenu(QtText("Сортировать ошибки"_w));
  N1 = grouping->menuAction();
  N2 = sorting->menuAction();
  auto add = [this](QMenu* menu, std::string_view caption, TTreeMenuItem item, bool group) {
    QAction* action = menu->addAction(QtText(caption));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, item, group] {
      Guarded(group ? "GroupIDChange" : "SortIDChange", [&] { group ? GroupIDChange(item) : SortIDChange(item); });
    });
    return action;
  };
  N3 = add(grouping, "Без группировки"_w, TTreeMenuItem::N3, true);
  N4 = add(grouping, "По графе документа"_w, TTreeMenuItem::N4, true);
  N5 = add(grouping, "По графе и номеру ошибки"_w, TTreeMenuItem::N5, true);
  N6 = add(grouping, "Только идентичные ошибки"_w, TTreeMenuItem::N6, true);
  N7 = add(sorting, "По номеру товара"_w, TTreeMenuItem::N7, false);
  N8 = add(sorting, "По номеру графы"_w, TTreeMenuItem::N8, false);
  N9 = add(sorting, "С учетом уровня ошибок"_w, TTreeMenuItem::N9, false);
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
  connect(ErrorTreeView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ErrorTreeView->viewport()->mapToGlobal(at)); });
}

QModelIndex TProtocolForm::IndexOf(TTreePos pos) const {
  if (!pos.Valid()) return {};
  const QModelIndex top = model_->index(pos.Top, 0, QModelIndex());
  return pos.Child < 0 ? top : model_->index(pos.Child, 0, top);
}

TTreePos TProtocolForm::PosOf(const QModelIndex& index) const { return TErrorTreeModel::Pos(index); }

// ---- opening and choosing a document ----------------------------------------------------

void TProtocolForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  Guarded("FormShow", [&] { FormShow(); });
}

void TProtocolForm::FormShow() {
  ComboBox1->clear();
  for (const TProtocolDocEntry& entry : view_.Docs()) ComboBox1->addItem(QtText(entry.ComboText));
  ComboBox1->setEnabled(view_.Docs().size() > 1);
  ComboBox1->setCurrentIndex(view_.Docs().empty() ? -1 : 0);
  ComboBox1Change(ComboBox1->currentIndex());
  ErrorTreeView->header()->setStretchLastSection(true);
  PushMsgOwner(rt_, this);
}

void TProtocolForm::ComboBox1Change(int index) {
  TProtocolDocState state;
  model_->Reset([&] { state = view_.ChooseDocument(index); });
  shownTop_ = -1;
  leftTops_.clear();

  StructListBox->clear();
  for (const std::string& line : view_.StructLines) StructListBox->addItem(QtText(line));
  StructErrorPanel->setVisible(state.StructPanelShown);
  const QList<int> splitSizes = Splitter1->sizes();
  if (state.StructPanelShown) {
    // The structure errors open at the height the splitter rule allows.
    if (splitSizes.size() == 2) Splitter1->setSizes({splitSizes[0] + splitSizes[1], 0});
    Splitter1Moved();
  } else if (splitSizes.size() == 2) {
    // Without them the document area takes the whole height.
    Splitter1->setSizes({0, std::max(splitSizes[0] + splitSizes[1], Splitter1->height())});
  }

  View1->setEnabled(state.View1Enabled);
  View2->setEnabled(state.View2Enabled);
  View3->setEnabled(state.View3Enabled);
  DocumentPanel->setVisible(state.TreeShown);
  ShwErrorPanel->setVisible(state.TreeShown);
  for (QToolButton* b : {SaveToolButton, PrintToolButton, ExpToolButton, WordToolButton})
    b->setEnabled(state.OutputsEnabled);
  SaveArmToolButton->setEnabled(state.SaveArmEnabled);
  DocViever->SetReadOnly(!state.SaveArmEnabled);
  ReadOnlyLabel->setText(QtText(state.ReadOnlyNotice));
  ReadOnlyLabel->setVisible(!state.ReadOnlyNotice.empty());
  Label6->setText(QtText(state.Label6));
  SetLabelColor(Label6, state.Label6Color);
  Label8->clear();
  Label8->setToolTip(QString());
  setWindowTitle(QtText(state.Caption));
  if (!state.ErrorMessage.empty()) ShowMessageBox(rt_, state.ErrorMessage, TMsgKind::Error);

  switch (state.Pressed) {
    case TViewButton::View1: View1->setChecked(true); break;
    case TViewButton::View2: View2->setChecked(true); break;
    case TViewButton::View3: View3->setChecked(true); break;
  }
  // The electronic view: beside the tree, or alone without findings.
  if (state.View3Enabled) {
    DocumentPanel->show();
    DocViever->CreateDrawBlocks(view_.ShownStruct(), view_.ShownTables());
    ErrorTreeView->setVisible(state.Pressed != TViewButton::View3);
    DocVieverPanel->setVisible(state.Pressed != TViewButton::View1);
    if (state.Pressed == TViewButton::View2) TreeAtMinimumWidth();
  } else {
    DocViever->CreateDrawBlocks(nullptr, nullptr);
    DocVieverPanel->hide();
    ErrorTreeView->show();
  }
  ShowDetails({});
  FocusItem(view_.FirstItem());
  if (state.TreeShown)
    ErrorTreeView->setFocus();
  else if (state.View3Enabled && state.Pressed != TViewButton::View1)
    DocViever->setFocus();
  else if (state.StructPanelShown)
    StructListBox->setFocus();
  else if (ComboBox1->isEnabled())
    ComboBox1->setFocus();
}

void TProtocolForm::View1Click() {
  // The tree alone: the electronic view is not shown.
  DocVieverPanel->hide();
  ErrorTreeView->show();
  View1->setChecked(true);
}

void TProtocolForm::TreeAtMinimumWidth() {
  const QList<int> sizes = Splitter2->sizes();
  if (sizes.size() != 2) return;
  const int tree = ErrorTreeView->minimumWidth();
  Splitter2->setSizes({tree, std::max(sizes[0] + sizes[1] - tree, 0)});
}

void TProtocolForm::View2Click() {
  if (ErrorTreeView->isVisible() && DocVieverPanel->isVisible()) return;
  ErrorTreeView->show();
  DocVieverPanel->show();
  TreeAtMinimumWidth();
  View2->setChecked(true);
  if (DocViever->Current().Valid()) DocViever->ShowFieldEditor(true, true);
}

void TProtocolForm::View3Click() {
  ErrorTreeView->hide();
  DocumentPanel->show();
  DocVieverPanel->show();
  View3->setChecked(true);
  if (DocViever->Current().Valid()) DocViever->ShowFieldEditor(true, true);
}

void TProtocolForm::SelectFindingOfField(int errorIndex) {
  if (errorIndex < 0) {
    if (!ErrorTreeView->currentIndex().isValid()) return;
    ShowDetails({});
    ErrorTreeView->selectionModel()->clearCurrentIndex();
    ErrorTreeView->clearSelection();
    view_.ShownErrorIndex = -1;
    return;
  }
  if (errorIndex == view_.ShownErrorIndex) return;
  fromViewer_ = true;
  FocusItem(view_.FindErrorItem(errorIndex));
  fromViewer_ = false;
}

// ---- the tree ---------------------------------------------------------------------------

void TProtocolForm::FocusItem(TTreePos pos) {
  const QModelIndex index = IndexOf(pos);
  if (!index.isValid()) return;
  if (pos.Child >= 0) ErrorTreeView->expand(index.parent());
  ErrorTreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  ErrorTreeView->scrollTo(index);
}

void TProtocolForm::ErrorTreeViewItemSelectedChange(const QModelIndex& current) {
  const TTreePos pos = PosOf(current);
  // Auto-collapse: the group left behind closes when another top item is
  // reached; under the mouse, once its gesture is over.
  if (pos.Valid()) {
    if (shownTop_ >= 0 && shownTop_ != pos.Top) leftTops_.push_back(shownTop_);
    shownTop_ = pos.Top;
  }
  if (!errorTree_->InGesture()) CloseLeftGroups();
  if (headOfClosed_) return;
  const TItemChoice choice = view_.ChooseItem(pos);
  if (choice.What == TItemChoice::Redirect) {
    FocusItem(choice.Target);
  } else if (choice.What == TItemChoice::Show) {
    ShowDetails(choice.Details);
    // The finding's field in the electronic view, its editor over it; the
    // goods item is the one the details name.
    if (!fromViewer_ && DocVieverPanel->isVisible() && view_.ShownErrorIndex >= 0) {
      const TDocError& e = *view_.ShownErrors[static_cast<std::size_t>(view_.ShownErrorIndex)];
      DocViever->SelectErrorField(e.FileName, e.FieldPath, choice.Details.GoodsNo, view_.ShownRecordOf(e));
      DocViever->ShowFieldEditor(true, false);
      ErrorTreeView->setFocus();
    }
  }
}

void TProtocolForm::CloseLeftGroups() {
  std::vector<int> left;
  left.swap(leftTops_);
  for (int top : left)
    if (top != shownTop_) ErrorTreeView->collapse(IndexOf({top, -1}));
}

void TProtocolForm::TreeItemPressed(const QModelIndex& pressed) {
  const TTreePos pos = PosOf(pressed);
  const TErrorTreeItem* item = view_.Item(pos);
  // A pressed head stands for its first finding, also when that one is shown
  // already (the head is not chosen again then, and would stay highlighted).
  const TTreePos first{pos.Top, 0};
  if (item && pos.Child < 0 && !item->Children.empty() && PosOf(ErrorTreeView->currentIndex()) != first)
    FocusItem(first);
}

void TProtocolForm::ShowDetails(const TFindingDetails& details) {
  Label7->setText(QtText(details.Label7));
  Label3->setText(QtText(details.Label3));
  Label3->setStyleSheet(details.Label3Red ? "color: red" : "");
  Memo2->setPlainText(QtText(details.Memo2));
  Memo1->setPlainText(QtText(details.Memo1));
  Memo2->moveCursor(QTextCursor::Start);
  Memo1->moveCursor(QTextCursor::Start);
  OrderLabel->setText(QtText(details.OrderLabel));
}

void TProtocolForm::ErrorTreeViewClick() {
  if (!shiftClick_) return;
  const std::string lines = view_.RawLines(PosOf(ErrorTreeView->currentIndex()));
  if (!lines.empty()) ShowMessageBox(rt_, lines, TMsgKind::Plain);
}

void TProtocolForm::OrderLabelClick() {
  const int index = view_.ShownErrorIndex;
  if (index < 0 || index >= static_cast<int>(view_.ShownErrors.size())) return;
  const TDocError& e = *view_.ShownErrors[static_cast<std::size_t>(index)];
  if (e.Order) ShowOrder(rt_, e.Order->Code);
}

void TProtocolForm::PopupMenu1Popup() {
  const std::pair<QAction*, TTreeMenuItem> items[] = {
      {N3, TTreeMenuItem::N3}, {N4, TTreeMenuItem::N4}, {N5, TTreeMenuItem::N5}, {N6, TTreeMenuItem::N6},
      {N7, TTreeMenuItem::N7}, {N8, TTreeMenuItem::N8}, {N9, TTreeMenuItem::N9}};
  for (const auto& [action, item] : items) action->setChecked(view_.MenuChecked(item));
}

void TProtocolForm::GroupIDChange(TTreeMenuItem item) { MenuChange(item); }

// The setting turns from the check mark the menu showed, which is the
// setting itself, not from the toggle of the menu item.
void TProtocolForm::SortIDChange(TTreeMenuItem item) { MenuChange(item); }

void TProtocolForm::MenuChange(TTreeMenuItem item) {
  TTreePos focus;
  model_->Reset([&] { focus = view_.MenuClick(item); });
  shownTop_ = -1;
  leftTops_.clear();
  ShowDetails({});
  FocusItem(focus);
}

// ---- layout -----------------------------------------------------------------------------

void TProtocolForm::Splitter1Moved() {
  if (!StructErrorPanel->isVisible()) return;
  const int rest = height() - CloseButton->height() - (ShwErrorPanel->isVisible() ? ShwErrorPanel->height() : 0) -
                   SaveToolButton->height();
  const int limit = std::max(rest / 4, StructErrorPanel->minimumHeight());
  QList<int> sizes = Splitter1->sizes();
  if (sizes.size() == 2 && sizes[0] > limit) {
    sizes[1] += sizes[0] - limit;
    sizes[0] = limit;
    Splitter1->setSizes(sizes);
  }
}

void TProtocolForm::Splitter2Moved() {
  if (!DocVieverPanel->isVisible()) return;
  const int limit = DocumentPanel->width() / 2;
  QList<int> sizes = Splitter2->sizes();
  if (sizes.size() == 2 && sizes[0] > limit) {
    sizes[1] += sizes[0] - limit;
    sizes[0] = limit;
    Splitter2->setSizes(sizes);
  }
}

void TProtocolForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Splitter1Moved();
  Splitter2Moved();
}

bool TProtocolForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    // FormMouseMove: the list under the mouse takes the focus.
    QWidget* target = watched == ErrorTreeView->viewport() ? static_cast<QWidget*>(ErrorTreeView)
                      : watched == StructListBox->viewport() ? static_cast<QWidget*>(StructListBox)
                                                             : nullptr;
    if (target && QApplication::focusWidget() != target) target->setFocus(Qt::MouseFocusReason);
  } else if (event->type() == QEvent::MouseButtonPress && watched == ErrorTreeView->viewport()) {
    shiftClick_ = (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier) != 0;
  } else if (event->type() == QEvent::MouseButtonRelease && watched == OrderLabel) {
    Guarded("OrderLabelClick", [&] { OrderLabelClick(); });
  }
  return QDialog::eventFilter(watched, event);
}

void TProtocolForm::done(int result) {
  // A pending text the table cannot hold as typed: the user is asked
  // whether to give it up; No keeps the window open with the text in its
  // editor.
  bool refused = false;
  Guarded("CommitFieldEdit", [&] {
    refused = DocViever->CommitFieldEdit(TDocViewer::TOnRefusal::AskToDrop) == TDocViewer::TCommit::Refused;
  });
  if (refused) return;
  // FormClose: the owner of message boxes the window found returns (also
  // when a window it opened pushed itself after it), then the corrections
  // of the electronic view are offered for saving. The window is still
  // shown: the question and what the save says belong to it, and never
  // bring the main window up over it.
  PopMsgOwner(rt_, this);
  PushMsgOwner(rt_, this);
  Guarded("SaveArmToolButtonClick", [&] { SaveArmToolButtonClick(); });
  PopMsgOwner(rt_, this);
  QDialog::done(result);
}

void TProtocolForm::SaveArmToolButtonClick() {
  if (DocViever->CommitFieldEdit() == TDocViewer::TCommit::Refused) return;
  // Every correction the window shows and no save has written, also one
  // answered No in an earlier window over the same check.
  view_.OfferCorrections();
}

// ---- saving, printing, the browser and the word processor -------------------------------

void TProtocolForm::SaveToolButtonClick() {
  if (!view_.Context()) return;
  QFileDialog dialog(this, QtText("Сохранить как"_w));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const TSaveFilter& f : ProtocolSaveFilters()) filters << QtText(f.Name);
  dialog.setNameFilters(filters);
  const int start = rt_.settings.ErrFileExtid >= 1 && rt_.settings.ErrFileExtid <= 4 ? rt_.settings.ErrFileExtid : 1;
  dialog.selectNameFilter(filters[start - 1]);
  dialog.selectFile(QtText(rt_.ErrFileName));
  SaveDialog1 = &dialog;
  SaveDialog1TypeChange(start);
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [this, filters](const QString& filter) { SaveDialog1TypeChange(static_cast<int>(filters.indexOf(filter)) + 1); });
  const int answer = dialog.exec();
  SaveDialog1 = nullptr;
  if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const int filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  const std::string name = ProtocolSaveName(FromQtText(dialog.selectedFiles().front()), filter);
  SaveProtocolAs(rt_, *view_.Context(), name, filter);
}

void TProtocolForm::SaveDialog1TypeChange(int filterIndex) {
  if (SaveDialog1) SaveDialog1->setDefaultSuffix(QtText(SaveFilterExtension(filterIndex).substr(1)));
}

void TProtocolForm::PrintToolButtonClick() {
  if (!view_.Context()) return;
  const std::string file = WriteProtocolCopy(rt_, *view_.Context(), TProtocolCopy::Print);
  if (file.empty()) return;
  TemporaryFiles.push_back(file);
  std::unique_ptr<QTextDocument> document = LoadProtocolDocument(file);
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
          [&document](QPrinter* target) { PrintProtocolPages(*document, *target); });
  preview.exec();
}

void TProtocolForm::OpenCopy(TProtocolCopy copy) {
  if (!view_.Context()) return;
  const std::string file = WriteProtocolCopy(rt_, *view_.Context(), copy);
  if (file.empty()) return;
  TemporaryFiles.push_back(file);
  // Without a program bound to the file's kind nothing would open: the user
  // is told which program is missing.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QtText(file))))
    ShowMessageBox(rt_,
                   copy == TProtocolCopy::Word
                       ? "Не найдена программа для открытия файлов RTF (MS Word): протокол не открыт"_w
                       : "Не найдена программа для открытия файлов HTML (браузер): протокол не открыт"_w,
                   TMsgKind::Warning);
}

void TProtocolForm::ExpToolButtonClick() { OpenCopy(TProtocolCopy::Browser); }

void TProtocolForm::WordToolButtonClick() { OpenCopy(TProtocolCopy::Word); }

// ---- the entry ---------------------------------------------------------------------------

void ShowProtocolForm(TRuntime& rt, TCheckDoc* context, const TDocInfo* viewKind) {
  if (!context && !viewKind) return;
  try {
    auto* owner = static_cast<QWidget*>(const_cast<void*>(rt.msgOwners.current));
    TProtocolForm form(rt, context, viewKind, owner);
    // Maximised at every opening; its normal size is the screen's free area
    // as well, which is what shows where no window manager maximises a window.
    if (QScreen* screen = owner ? owner->screen() : QApplication::primaryScreen())
      form.setGeometry(screen->availableGeometry());
    form.setWindowState(Qt::WindowMaximized);
    form.exec();
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Окно протокола: "_w) + e.what());
  } catch (...) {
    rt.WriteLog("Окно протокола: Unknown exception"_w);
  }
}

}  // namespace ferian
