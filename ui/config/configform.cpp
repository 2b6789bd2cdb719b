/*
 * Builds the configuration window, fills it from the runtime's settings and writes them back. One
 * row index, `rows_`, feeds both error grids through two models, and its current page decides
 * which of them shows rows. `LoadControls` copies the values into the controls, both at
 * construction and at each show; `OkButtonClick` copies them back and saves. A few choices go into
 * the runtime as soon as they are made: the grid edits, the reference flags, the two question
 * boxes and the protocol format. Clicks run `ApplyEnabling`, which greys the dependent controls,
 * and an event filter turns the grids' key presses into searching and editing.
 */
#include "ui/config/configform.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QStyle>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/startup/msgowners.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"
#include "ui/main/qtui.h"
#include "ui/main/startforms.h"

namespace ferian {

namespace {

// ---- the images of the grids, drawn here ---------------------------------------

// The level images (level 1 red cross, 2 yellow warning sign, 3 green
// information sign, 4 blue question mark).
QPixmap LevelPixmap(int level) {
  // Levels count from 1 here, while the row index counts them from 0, so the model adds one before
  // asking. Any number outside 1 to 3 gets the blue question mark.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(11);
  p.setFont(font);
  switch (level) {
    case 1:
      p.setBrush(QColor(210, 30, 30));
      p.setPen(Qt::NoPen);
      p.drawEllipse(1, 1, 14, 14);
      p.setPen(QPen(Qt::white, 2));
      p.drawLine(5, 5, 11, 11);
      p.drawLine(11, 5, 5, 11);
      break;
    case 2: {
      QPainterPath triangle;
      triangle.moveTo(8, 1);
      triangle.lineTo(15, 14);
      triangle.lineTo(1, 14);
      triangle.closeSubpath();
      p.setPen(QPen(QColor(120, 90, 0), 1));
      p.setBrush(QColor(250, 210, 30));
      p.drawPath(triangle);
      p.setPen(Qt::black);
      p.drawText(QRect(0, 3, 16, 12), Qt::AlignCenter, "!");
      break;
    }
    case 3:
      p.setBrush(QColor(40, 160, 60));
      p.setPen(Qt::NoPen);
      p.drawEllipse(1, 1, 14, 14);
      p.setPen(Qt::white);
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "i");
      break;
    default:
      p.setBrush(QColor(40, 80, 200));
      p.setPen(Qt::NoPen);
      p.drawEllipse(1, 1, 14, 14);
      p.setPen(Qt::white);
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "?");
      break;
  }
  return pixmap;
}

// The enabled (ticked) and disabled (empty) box.
QPixmap BoxPixmap(bool ticked) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.drawRect(2, 2, 11, 11);
  if (ticked) {
    p.setPen(QPen(QColor(0, 110, 0), 2));
    p.drawLine(4, 8, 7, 11);
    p.drawLine(7, 11, 12, 4);
  }
  return pixmap;
}

// Shared by the model's foreground role and the delegate's own text drawing, so a disabled row
// looks the same in the cells either of them colours.
const QColor kDisabledRow(192, 192, 192);


}  // namespace

// ---- the grids' model -----------------------------------------------------------

// The catalogue grid (user = false: level image, code, template, level name,
// enabled image) or the criteria grid (message, level name, enabled image)
// over the window's row index. Only the grid of the active inner page shows
// rows; at least one (empty) row is always there.
class TErrorGridModel : public QAbstractTableModel {
 public:
  // The model keeps a reference to the window's row index and owns nothing, so it has to be gone
  // before the index is. `~TConfigForm` sees to that order.
  TErrorGridModel(TErrorRowsView& rows, bool user, QObject* parent)
      : QAbstractTableModel(parent), rows_(rows), user_(user) {}

  // These positions are the catalogue's. The criteria grid has three columns numbered from 0, so
  // `kLevelImage` and `kCode` would hit its message and level columns; comparisons with them
  // therefore test `user_` first.
  enum Column { kLevelImage, kCode, kTemplate, kLevel, kEnabled };
  // The column of each role on this grid.
  int TextColumn() const { return user_ ? 0 : 2; }
  int LevelColumn() const { return user_ ? 1 : 3; }
  int EnabledColumn() const { return user_ ? 2 : 4; }
  bool User() const { return user_; }
  // Both models read the same row index, so the page must match the grid. On the UserErrors page
  // the criteria model is active; on any other page, DocsErrors included, the catalogue model is.
  bool Active() const { return (rows_.Page() == TErrorPage::UserErrors) == user_; }
  const TErrorRowsView& Rows() const { return rows_; }

  // A full reset also drops the view's current cell and closes an open editor, which is why
  // `RefreshGrids` sets the current cell again afterwards.
  void Refresh() {
    beginResetModel();
    endResetModel();
  }
  // The whole row is announced, not just the edited cell: a change of level also changes the
  // image, and a change of the enabled state also changes the text colour.
  void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid()) return 0;
    // An inactive grid or an empty result still reports one row, so the count here says nothing
    // about real data. With 0 rows it returns 1, and `HasRow(0)` is what tells the blank row from
    // a real one.
    return Active() ? std::max(1, rows_.RowCount()) : 1;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : (user_ ? 3 : 5);
  }

  // The check to make before asking the row index about a row: it rejects the blank filler row,
  // negative rows and any row while the other grid is the active one.
  bool HasRow(int row) const { return Active() && row >= 0 && row < rows_.RowCount(); }

  // The display role gives text for the painter, while the edit role gives the raw value the
  // editors need: the level as a number and the enabled state as a bool. Columns shown as pictures
  // return nothing for display.
  QVariant data(const QModelIndex& index, int role) const override {
    const int row = index.row();
    if (!HasRow(row)) return {};
    const int column = index.column();
    switch (role) {
      case Qt::DisplayRole:
        if (column == TextColumn()) return QtText(rows_.Message(row));
        if (column == LevelColumn()) return QtText(rows_.LevelName(row));
        if (!user_ && column == kCode) return QtText(rows_.Code(row));
        return {};
      case Qt::EditRole:
        if (column == TextColumn()) return QtText(rows_.Message(row));
        if (column == LevelColumn()) return rows_.LevelIndex(row);
        if (column == EnabledColumn()) return rows_.RowEnabled(row);
        return {};
      case Qt::DecorationRole:
        // The index counts levels from 0 and the picture function from 1: level index 0 gives
        // picture 1, the red cross.
        if (!user_ && column == kLevelImage) return LevelPixmap(rows_.LevelIndex(row) + 1);
        if (column == EnabledColumn()) return BoxPixmap(rows_.RowEnabled(row));
        return {};
      case Qt::ForegroundRole:
        if (!rows_.RowEnabled(row)) return kDisabledRow;
        return {};
      default:
        return {};
    }
  }

  // Returns false without touching the row for a blank row and for columns that are not editable
  // here, such as a criterion's message, which is changed through the rule editor. `flags` must
  // allow the same columns, or the view would open editors whose result is dropped.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !HasRow(index.row())) return false;
    const int row = index.row();
    const int column = index.column();
    if (column == LevelColumn())
      rows_.SetLevelIndex(row, value.toInt());
    else if (column == EnabledColumn())
      rows_.SetEnabled(row, value.toBool());
    else if (column == TextColumn() && !user_)
      rows_.SetMessage(row, FromQtText(value.toString()));
    else
      return false;
    // The view repaints from this signal, and it also makes the view load an open editor again;
    // the delegate's `setEditorData` has to cope with that second call.
    RowChanged(row);
    return true;
  }

  // The filler row stays selectable but not editable, so the grid can hold a current cell even
  // when there is nothing to show.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (HasRow(index.row()) && (index.column() == LevelColumn() || index.column() == EnabledColumn() ||
                                (!user_ && index.column() == TextColumn())))
      f |= Qt::ItemIsEditable;
    return f;
  }

  // The picture columns get an empty string, so their headers stay blank instead of showing a
  // section number.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == TextColumn()) return QtText("Описание ошибки"_w);
    if (section == LevelColumn()) return QtText("Уровень"_w);
    if (!user_ && section == kCode) return QtText("Код"_w);
    return QString();
  }

 private:
  TErrorRowsView& rows_;
  bool user_;
};

namespace {

// The grids' cells: enabled rows in black (white when selected), disabled ones
// in silver, the search text's first match drawn again in red; the in-place
// editors: the level combo, the enabled box, the template edit.
class TErrorGridDelegate : public QStyledItemDelegate {
 public:
  TErrorGridDelegate(TErrorGridModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  // Draws code and text cells by hand so that the match can be coloured; pictures, the level
  // column and the filler row go to the standard painting.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool textColumn = index.column() == model_->TextColumn() ||
                            (!model_->User() && index.column() == TErrorGridModel::kCode);
    if (!textColumn || !model_->HasRow(index.row())) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem opt = option;
    // The style option is filled with the cell's text, which is then taken out. The style so draws
    // just the background, selection and focus, and the text is not painted twice.
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const bool selected = opt.state & QStyle::State_Selected;
    const bool enabled = model_->Rows().RowEnabled(index.row());
    // The red match below starts from this same rectangle, so the two pixel margin applies to both
    // texts and they stay aligned.
    const QRect rect = opt.rect.adjusted(2, 0, -2, 0);
    painter->save();
    painter->setFont(opt.font);
    // Disabled wins over selected: a selected row that is switched off keeps the grey text and
    // does not turn white.
    painter->setPen(!enabled ? kDisabledRow : selected ? QColor(Qt::white) : QColor(Qt::black));
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    // The position found in the converted text is used as a position in the `QString`, and the
    // length below is the byte size of the search text. This relies on one byte for one character
    // in the program's text. A negative position means no match.
    const int at = model_->Rows().MatchStart(FromQtText(text));
    if (at >= 0) {
      const QFontMetrics metrics(opt.font);
      const int length = static_cast<int>(model_->Rows().SearchText().size());
      // The match is shifted by the width of the text before it. With "abcdef", position 2 and
      // length 3, the offset is the width of "ab" and "cde" is drawn in red over the black
      // letters.
      const int x = metrics.horizontalAdvance(text.left(at));
      painter->setPen(Qt::red);
      painter->drawText(rect.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        text.mid(at, length));
    }
    painter->restore();
  }

  // Chooses the editor by column: a combo for the level, a box for the enabled state, and the
  // standard line edit for the template. The view owns the returned widget through its parent.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() == model_->LevelColumn()) {
      auto* combo = new QComboBox(parent);
      combo->setObjectName("LevelComboBox");
      // The item's position in the combo is the level index itself, as `setModelData` writes
      // `currentIndex` straight back. Names may be cut off at the end but not reordered or
      // skipped.
      const auto& names = ErrorLevelNames();
      // "Критическая Ошибка" only for the user criteria.
      const int count = model_->User() ? static_cast<int>(names.size()) : 4;
      for (int i = 0; i < count; ++i) combo->addItem(QtText(names[i]));
      // A pick is committed and the combo closed at once, with no need to leave the cell.
      // `activated` fires for a user's pick and not for `setCurrentIndex`, so loading the editor
      // commits nothing. The cast is needed because this method is const and the two signals are
      // not.
      connect(combo, &QComboBox::activated, this, [this, combo] {
        auto* self = const_cast<TErrorGridDelegate*>(this);
        emit self->commitData(combo);
        emit self->closeEditor(combo);
      });
      return combo;
    }
    if (index.column() == model_->EnabledColumn()) {
      auto* box = new QCheckBox(parent);
      box->setObjectName("EnabledCheckBox");
      box->setAutoFillBackground(true);
      // The catalogue's box commits at each toggle. A criterion's box has no such connection, so
      // its state goes into the model when the view commits the editor.
      if (!model_->User())
        connect(box, &QCheckBox::toggled, this, [this, box] {
          emit const_cast<TErrorGridDelegate*>(this)->commitData(box);
        });
      return box;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor->setObjectName("TemplateEdit");
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // A level beyond the combo's items, for example index 4 in the catalogue's list of four,
      // falls back to the first entry instead of leaving the combo without a choice.
      const int item = index.data(Qt::EditRole).toInt();
      combo->setCurrentIndex(item >= 0 && item < combo->count() ? item : 0);
      return;
    }
    if (auto* box = qobject_cast<QCheckBox*>(editor)) {
      // The view calls this again after the row reports a change. For a criterion that is on, the
      // box starts unchecked and a commit writes off; without this mark the second call would
      // invert off to checked, and a later commit would switch the criterion on again.
      if (box->property("shown").toBool()) return;
      box->setProperty("shown", true);
      const bool on = index.data(Qt::EditRole).toBool();
      // A criterion's box shows the opposite state: one selection of the cell
      // switches the criterion on or off.
      const QSignalBlocker block(box);
      // A criterion that is on opens with an empty box, one that is off with a ticked box. The
      // signals are blocked because `toggled` would otherwise commit this initial state as if the
      // user had clicked.
      box->setChecked(model_->User() ? !on : on);
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override {
    // The enabled box covers its whole cell: placed as a text editor, it
    // would take the room right of the cell's picture, which the narrow
    // column does not have, and show nowhere.
    if (qobject_cast<QCheckBox*>(editor)) {
      editor->setGeometry(option.rect);
      return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
  }

  // Hands over an int for the combo and a bool for the box, the types the model's `setData`
  // converts to. Other editors go through the base class.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, combo->currentIndex(), Qt::EditRole);
      return;
    }
    if (auto* box = qobject_cast<QCheckBox*>(editor)) {
      model->setData(index, box->isChecked(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  TErrorGridModel* model_;
};

// Every page gets a vertical layout here. The builders depend on it: they cast `layout()` to
// `QVBoxLayout` to add rows and stretches.
QWidget* NewPage(QTabWidget* tabs, const char* name, const char* caption) {
  auto* page = new QWidget(tabs);
  page->setObjectName(name);
  new QVBoxLayout(page);
  tabs->addTab(page, QtText(caption));
  return page;
}

// Like `NewPage`, gives the group a vertical layout of its own, so `AddBool` and the nested rows
// can be used on a group as well as on a page.
QGroupBox* NewGroup(QWidget* page, const char* name, const char* caption) {
  auto* group = new QGroupBox(QtText(caption), page);
  group->setObjectName(name);
  new QVBoxLayout(group);
  page->layout()->addWidget(group);
  return group;
}

// A grid whose editing state the window can ask.
class TErrorGrid : public QTableView {
 public:
  using QTableView::QTableView;
  // `state()` is protected in the Qt view, so a subclass has to expose it. `GridKey` casts its
  // grid to this type, so a grid sent there must come from `NewGrid`.
  bool Editing() const { return state() == EditingState; }
};

// Cells are selected singly rather than by row, because the column of the current cell decides
// whether an in-place editor opens.
QTableView* NewGrid(QWidget* page, const char* name, const char* hint) {
  auto* grid = new TErrorGrid(page);
  grid->setObjectName(name);
  grid->setToolTip(QtText(hint));
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->setWordWrap(false);
  page->layout()->addWidget(grid);
  return grid;
}

// The parent is passed apart from the layout because several rows are filled before they are added
// to a page, when the layout cannot supply a parent yet.
QPushButton* NewButton(QWidget* parent, QLayout* layout, const char* name, const char* caption,
                       const char* hint = nullptr) {
  auto* button = new QPushButton(QtText(caption), parent);
  button->setObjectName(name);
  if (hint) button->setToolTip(QtText(hint));
  layout->addWidget(button);
  return button;
}

// Joins the entries with the double semicolon that Qt's file dialogs expect between filters. The
// order is kept, and the protocol dialog relies on it to turn a filter's position into a format
// number.
QString QtFilter(const char* filter) {
  QStringList entries;
  for (const std::string& entry : DialogFilterEntries(filter)) entries << QtText(entry);
  return entries.join(";;");
}

}  // namespace

// ---- building -------------------------------------------------------------------

TConfigForm::TConfigForm(TRuntime& rt, QWidget* parent)
    : QDialog(parent), rt_(rt), rows_(std::make_unique<TErrorRowsView>(rt)) {
  // `rows_` already exists at this point, from the initialiser list, since the grid models made in
  // `BuildErrorPages` bind to it. All pages must be built before `LoadControls`, which touches
  // controls on each of them.
  setObjectName("ConfigForm");
  setWindowTitle(QtText("Конфигурация"_w));
  // Only a system menu: the window's own buttons, not the window manager's
  // defaults (which would add minimise and maximise).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setMinimumSize(645, 356);
  // Large enough for the longest page (the options per document kind).
  resize(780, 720);
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl1");
  layout->addWidget(PageControl, 1);

  BuildErrorPages();
  BuildConfigPage();
  BuildDocsPage();
  BuildPathPage();
  BuildViewPage();

  auto* buttons = new QHBoxLayout;
  QPushButton* about = NewButton(this, buttons, "SpeedButton1", "О программе..."_w);
  buttons->addStretch(1);
  QPushButton* ok = NewButton(this, buttons, "OkButton", "ОК"_w);
  QPushButton* cancel = NewButton(this, buttons, "CancelButton", "Отмена"_w);
  // Push buttons in a dialog are auto default, so Enter on a focused one would press it. That is
  // switched off for these three, in line with `keyPressEvent` ignoring Enter.
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  about->setAutoDefault(false);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  connect(about, &QPushButton::clicked, this, [this] {
    TAboutForm form(rt_, this);
    form.exec();
  });
  // Loads once without waiting for the first show, so the controls hold real values even if a
  // caller uses them beforehand; `showEvent` loads again.
  LoadControls();
}

TConfigForm::~TConfigForm() {
  // A window destroyed while still shown is on the stack of message owners, and the flag says
  // whether `hideEvent` has already taken it off.
  if (ownerPushed_) PopMsgOwner(rt_, this);
  ForgetMsgOwner(rt_, this);
  // The grids ask the row index while they go: they go first.
  delete PageControl;
  // The models are children of this dialog, but leaving them to Qt's child deletion would be too
  // late: `rows_` is a member and goes before the base class deletes its children. Here the row
  // index is still alive.
  delete errModel_;
  delete userModel_;
}

// Ties a box to a bool of the settings through a member pointer. The pair in `bools_` is what
// `LoadControls` reads from and `OkButtonClick` writes to, so a setting added through here needs
// no further code. With a null pointer the caller handles the value itself.
QCheckBox* TConfigForm::AddBool(QWidget* page, const char* name, const char* caption, bool TSettings::*setting) {
  auto* box = new QCheckBox(QtText(caption), page);
  box->setObjectName(name);
  page->layout()->addWidget(box);
  if (setting) bools_.push_back({setting, box});
  // `clicked` comes from the user alone, unlike `toggled`. So loading the values does not
  // recompute the enabling box by box, and `ApplyEnabling` can untick boxes without calling
  // itself.
  connect(box, &QCheckBox::clicked, this, [this] { ApplyEnabling(); });
  return box;
}

// Builds the pages for the catalogue, the criteria and the references. The two grids look alike to
// the rest of the class because each has a `TErrorGridModel` and a `TErrorGridDelegate`, differing
// by the `user` flag.
void TConfigForm::BuildErrorPages() {
  ErrorsTabSheet = NewPage(PageControl, "ErrorsTabSheet", "Ошибки"_w);
  ElPageControl2 = new QTabWidget(ErrorsTabSheet);
  ElPageControl2->setObjectName("ElPageControl2");
  ErrorsTabSheet->layout()->addWidget(ElPageControl2);

  // "Все ошибки": the catalogue.
  AllErrorsTabSheet = NewPage(ElPageControl2, "AllErrorsTabSheet", "Все ошибки"_w);
  ErrStringGrid = NewGrid(AllErrorsTabSheet, "ErrStringGrid", "Для поиска просто набирайте текст"_w);
  errModel_ = new TErrorGridModel(*rows_, false, this);
  ErrStringGrid->setModel(errModel_);
  ErrStringGrid->setItemDelegate(new TErrorGridDelegate(errModel_, ErrStringGrid));
  auto* allRow = new QHBoxLayout;
  QPushButton* defaults = NewButton(AllErrorsTabSheet, allRow, "SpeedButton4", "Стандартные"_w,
                                    "Восстановить настройку по умолчанию"_w);
  QPushButton* allOn = NewButton(AllErrorsTabSheet, allRow, "SpeedButton5", "Включить все"_w);
  QPushButton* allOff = NewButton(AllErrorsTabSheet, allRow, "SpeedButton6", "Отключить все"_w);
  allRow->addStretch(1);
  allRow->addWidget(PlainLabel(QtText("Найти"_w), AllErrorsTabSheet));
  Edit1 = new QLineEdit(AllErrorsTabSheet);
  Edit1->setObjectName("Edit1");
  allRow->addWidget(Edit1);
  QPushButton* find1 = NewButton(AllErrorsTabSheet, allRow, "FindButton1", "Найти"_w);
  static_cast<QVBoxLayout*>(AllErrorsTabSheet->layout())->addLayout(allRow);
  // This button and the one on the reference page share one handler, which restores both sets of
  // defaults and looks at the current tab to place the focus.
  connect(defaults, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(allOn, &QPushButton::clicked, this, [this] {
    rows_->SetAllEnabled(true);
    RefreshGrids();
  });
  connect(allOff, &QPushButton::clicked, this, [this] {
    rows_->SetAllEnabled(false);
    RefreshGrids();
  });
  connect(find1, &QPushButton::clicked, this, [this] { FindClick(Edit1); });

  // "Пользовательские ошибки": the criteria of a kind.
  UsrErrTabSheet = NewPage(ElPageControl2, "UsrErrTabSheet", "Пользовательские ошибки"_w);
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(PlainLabel(QtText("Документ"_w), UsrErrTabSheet));
  ErrDocsComboBox2 = new QComboBox(UsrErrTabSheet);
  ErrDocsComboBox2->setObjectName("ErrDocsComboBox2");
  kindRow->addWidget(ErrDocsComboBox2, 1);
  // Tool buttons: an icon each, the hint as their tooltip (and their
  // accessible name), so that the kind's combo keeps its room.
  const auto tool = [&](QToolButton*& button, const char* name, const char* hint, const char* theme,
                        QStyle::StandardPixmap fallback) {
    button = new QToolButton(UsrErrTabSheet);
    button->setObjectName(name);
    // The standard icon is used when the desktop theme has none under that name, so the button
    // does not end up blank.
    button->setIcon(QIcon::fromTheme(theme, style()->standardIcon(fallback)));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setToolTip(QtText(hint));
    button->setAccessibleName(QtText(hint));
    kindRow->addWidget(button);
  };
  tool(TBEdit, "TBEdit", "Редактировать ошибку"_w, "document-edit", QStyle::SP_FileDialogDetailedView);
  tool(TBNew, "TBNew", "Создать новую ошибку"_w, "document-new", QStyle::SP_FileIcon);
  tool(TBCopy, "TBCopy", "Скопировать ошибку"_w, "edit-copy", QStyle::SP_FileLinkIcon);
  tool(TBDelete, "TBDelete", "Удалить ошибку"_w, "edit-delete", QStyle::SP_TrashIcon);
  QToolButton* save = nullptr;
  QToolButton* load = nullptr;
  tool(save, "TBSave", "Сохранить ошибки"_w, "document-save", QStyle::SP_DialogSaveButton);
  tool(load, "TBLoad", "Загрузить ошибки из файла"_w, "document-open", QStyle::SP_DialogOpenButton);
  static_cast<QVBoxLayout*>(UsrErrTabSheet->layout())->addLayout(kindRow);
  UserErrStringGrid = NewGrid(UsrErrTabSheet, "UserErrStringGrid", "Насторйка пользовательских ошибок"_w);
  userModel_ = new TErrorGridModel(*rows_, true, this);
  UserErrStringGrid->setModel(userModel_);
  UserErrStringGrid->setItemDelegate(new TErrorGridDelegate(userModel_, UserErrStringGrid));
  // A double click on a criterion opens the rule editor, so it must not start an in-place one as
  // well. The level and enabled editors still open, because the selection handler calls `edit`
  // directly and that does not depend on the triggers.
  UserErrStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* userRow = new QHBoxLayout;
  QPushButton* userOn = NewButton(UsrErrTabSheet, userRow, "SpeedButton9", "Включить все"_w);
  QPushButton* userOff = NewButton(UsrErrTabSheet, userRow, "SpeedButton10", "Отключить все"_w);
  userRow->addStretch(1);
  userRow->addWidget(PlainLabel(QtText("Найти"_w), UsrErrTabSheet));
  Edit2 = new QLineEdit(UsrErrTabSheet);
  Edit2->setObjectName("Edit2");
  userRow->addWidget(Edit2);
  QPushButton* find2 = NewButton(UsrErrTabSheet, userRow, "FindButton2", "Найти"_w);
  static_cast<QVBoxLayout*>(UsrErrTabSheet->layout())->addLayout(userRow);
  connect(TBEdit, &QToolButton::clicked, this, [this] { TBEditClick(); });
  connect(TBNew, &QToolButton::clicked, this, [this] { TBNewClick(); });
  connect(TBCopy, &QToolButton::clicked, this, [this] { TBCopyClick(); });
  connect(TBDelete, &QToolButton::clicked, this, [this] { TBDeleteClick(); });
  connect(save, &QToolButton::clicked, this, [this] {
    const QString file = QFileDialog::getSaveFileName(this, QtText("Сохранить пользовтельские ошибки"_w), QString(),
                                                      QtFilter(kCriteriaFileFilter));
    // An empty name means the dialog was cancelled, and then nothing is written.
    if (!file.isEmpty()) ExportCriteria(FromQtText(file));
  });
  connect(load, &QToolButton::clicked, this, [this] {
    QFileDialog dialog(this, QtText("Загрузить пользовательские ошибки"_w), QString(), QtFilter(kCriteriaFileFilter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      ImportCriteria(FromQtText(dialog.selectedFiles().first()));
  });
  connect(userOn, &QPushButton::clicked, this, [this] {
    rows_->SetAllEnabled(true);
    RefreshGrids();
  });
  connect(userOff, &QPushButton::clicked, this, [this] {
    rows_->SetAllEnabled(false);
    RefreshGrids();
  });
  connect(find2, &QPushButton::clicked, this, [this] { FindClick(Edit2); });
  connect(ErrDocsComboBox2, &QComboBox::currentIndexChanged, this, [this] { ErrDocsComboBox2Change(); });
  connect(UserErrStringGrid, &QTableView::doubleClicked, this, [this] { TBEditClick(); });

  // "Ошибки по графам": kept disabled and hidden.
  DocsErrTabSheet = NewPage(ElPageControl2, "DocsErrTabSheet", "Ошибки по графам"_w);
  // The page exists but cannot be reached by the user; its tab is hidden and disabled as well.
  // `ElPageControl2Change` still maps it to its own page value.
  DocsErrTabSheet->setEnabled(false);
  ElPageControl2->setTabVisible(ElPageControl2->indexOf(DocsErrTabSheet), false);
  ElPageControl2->setTabEnabled(ElPageControl2->indexOf(DocsErrTabSheet), false);
  connect(ElPageControl2, &QTabWidget::currentChanged, this, [this] { ElPageControl2Change(); });

  // The template and message columns take the width the other columns leave.
  const auto columns = [](QTableView* grid, int flexible, const std::vector<std::pair<int, int>>& fixed) {
    QHeaderView* header = grid->horizontalHeader();
    // Set before the widths, as the header would otherwise hold a section at the style's own
    // minimum, which can be more than the 17 pixels of the enabled column.
    header->setMinimumSectionSize(17);
    for (const auto& [column, width] : fixed) {
      header->setSectionResizeMode(column, QHeaderView::Fixed);
      header->resizeSection(column, width);
    }
    header->setSectionResizeMode(flexible, QHeaderView::Stretch);
  };
  // The level column shows the longest level name whole, as text and in its
  // drop-down editor.
  const auto levelWidth = [](const QTableView* grid, bool user) {
    const auto& names = ErrorLevelNames();
    // The same count as in the delegate's `createEditor`. The two must agree, or the column is
    // measured for names its combo does not offer, or misses one that it does.
    const int count = user ? static_cast<int>(names.size()) : 4;
    QComboBox probe;
    probe.setFont(grid->font());
    const QFontMetrics metrics(grid->font());
    int width = 95;
    for (int i = 0; i < count; ++i) {
      const QString name = QtText(names[static_cast<std::size_t>(i)]);
      probe.addItem(name);
      width = std::max(width, metrics.horizontalAdvance(name) + 4 + 6);
    }
    // Takes the widest of three: 95 pixels, the longest name plus 10, and what the combo asks for
    // with its arrow. If the longest name takes 120 and the combo 150, the result is 150.
    return std::max(width, probe.sizeHint().width());
  };
  // The column numbers here repeat those of the model: text 2, level 3 and enabled 4 in the
  // catalogue; text 0, level 1 and enabled 2 for the criteria. A column moved in the model has to
  // move here too.
  columns(ErrStringGrid, 2, {{0, 18}, {1, 30}, {3, levelWidth(ErrStringGrid, false)}, {4, 17}});
  columns(UserErrStringGrid, 0, {{1, levelWidth(UserErrStringGrid, true)}, {2, 17}});
  for (QTableView* grid : {ErrStringGrid, UserErrStringGrid}) {
    // The filter sees the grid's keys before the view does, which lets typed letters drive the
    // window's search instead of Qt's built-in one.
    grid->installEventFilter(this);
    auto* model = static_cast<TErrorGridModel*>(grid->model());
    // Selecting the level or the enabled column shows its editor over the cell.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid, model](const QModelIndex& current) {
              // `RefreshGrids` moves the current cell itself and raises `refreshing_` meanwhile,
              // so a program move opens no editor. The call to `edit` is queued so that the change
              // of cell, and the click that caused it, are over before the editor appears.
              if (refreshing_ || !current.isValid() || !model->HasRow(current.row())) return;
              if (current.column() == model->LevelColumn() || current.column() == model->EnabledColumn())
                QMetaObject::invokeMethod(grid, [grid, current] { grid->edit(current); }, Qt::QueuedConnection);
            });
  }
  for (QLineEdit* edit : {Edit1, Edit2}) edit->installEventFilter(this);

  // "Справочники": information references and warning references.
  RefTabSheet = NewPage(PageControl, "RefTabSheet", "Справочники"_w);
  RefTabSheet->layout()->addWidget(
      PlainLabel(QtText("Информационные сообщения при попадании кода товара в справочник"_w), RefTabSheet));
  RefListBox = new QListWidget(RefTabSheet);
  RefListBox->setObjectName("RefListBox");
  RefTabSheet->layout()->addWidget(RefListBox);
  auto* refRow = new QHBoxLayout;
  QPushButton* refDefaults = NewButton(RefTabSheet, refRow, "SpeedButton2", "Стандартные"_w);
  QPushButton* refOn = NewButton(RefTabSheet, refRow, "SpeedButton7", "Включить все"_w);
  QPushButton* refOff = NewButton(RefTabSheet, refRow, "SpeedButton8", "Отключить все"_w);
  refRow->addStretch(1);
  static_cast<QVBoxLayout*>(RefTabSheet->layout())->addLayout(refRow);
  RefTabSheet->layout()->addWidget(PlainLabel(
      QtText("Справочники, при отсутствии данных в которых выдается замечание, а не ошибка"_w), RefTabSheet));
  auto* warnRow = new QHBoxLayout;
  FilenameEdit2 = new QLineEdit(RefTabSheet);
  FilenameEdit2->setObjectName("FilenameEdit2");
  warnRow->addWidget(FilenameEdit2, 1);
  QPushButton* warnBrowse = NewButton(RefTabSheet, warnRow, "FilenameEdit2Button", "..."_w);
  static_cast<QVBoxLayout*>(RefTabSheet->layout())->addLayout(warnRow);
  connect(refDefaults, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  // Sets the check marks only; each changed item then reports through `itemChanged`, and that
  // handler stores the flag.
  const auto setAll = [this](bool on) {
    for (int i = 0; i < RefListBox->count(); ++i)
      RefListBox->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  };
  connect(refOn, &QPushButton::clicked, this, [setAll] { setAll(true); });
  connect(refOff, &QPushButton::clicked, this, [setAll] { setAll(false); });
  // The item carries the position of its reference in the catalogue, put there by
  // `FillRefListBox`, because the row in the list need not be that position. The flag is stored in
  // the runtime at once and reaches the settings files when OK saves them.
  connect(RefListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    SetRefFlag(rt_.ErrorStrings, item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
  });
  connect(warnBrowse, &QPushButton::clicked, this, [this] { EditWarningRefs(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] {
    // Arriving on the page puts the focus in the list and picks its first row if there is no
    // current one, so the keyboard works straight away.
    if (PageControl->currentWidget() != RefTabSheet) return;
    RefListBox->setFocus();
    if (RefListBox->count() > 0 && !RefListBox->currentItem()) RefListBox->setCurrentRow(0);
  });
}

void TConfigForm::BuildConfigPage() {
  ConfigTabSheet = NewPage(PageControl, "ConfigTabSheet", "Конфигурация"_w);
  QGroupBox* info = NewGroup(ConfigTabSheet, "GroupBox1", "Информация об ошибках"_w);
  CheckBox1 = AddBool(info, "CheckBox1", "Показывать предупреждения (зеленые)"_w, &TSettings::ShwNote);
  CheckBox2 = AddBool(info, "CheckBox2", "Показывать замечания (желтые)"_w, &TSettings::ShwWarn);
  CheckBox3 = AddBool(info, "CheckBox3", "Показывать ошибки (красные)"_w, &TSettings::ShwErr);
  RefersRadioGroup = NewGroup(ConfigTabSheet, "RefersRadioGroup", "Опрос справочников"_w);
  // The position of each entry is the stored value of `RefAskId`: 0 for no questions, 1 for asking
  // again. Reordering the captions would change the meaning of saved settings.
  const char* refItems[] = {"Не задавать вопросов на этапе проверки"_w, "При проверке переспрашивать вопросы"_w};
  for (int i = 0; i < 2; ++i) {
    RefersRadio[i] = new QRadioButton(QtText(refItems[i]), RefersRadioGroup);
    RefersRadio[i]->setObjectName(QString("RefersRadioButton%1").arg(i));
    RefersRadioGroup->layout()->addWidget(RefersRadio[i]);
    connect(RefersRadio[i], &QRadioButton::clicked, this, [this] { ApplyEnabling(); });
  }
  // These two are not bound to a setting because `ApplyEnabling` unticks them when it greys them.
  // Through `bools_` that forced off would be saved; as it is, `OkButtonClick` takes them while
  // they are enabled and otherwise leaves the stored answer alone.
  CheckBox4 = AddBool(ConfigTabSheet, "CheckBox4", "Запоминать ответ для всех товаров"_w, nullptr);
  CheckBox10 = AddBool(ConfigTabSheet, "CheckBox10", "Использовать ответы данные в программе \"Зорвел\""_w, nullptr);
  // Both are taken at once.
  connect(CheckBox4, &QCheckBox::clicked, this, [this](bool on) { rt_.settings.RefAskOnce = on; });
  connect(CheckBox10, &QCheckBox::clicked, this, [this](bool on) { rt_.settings.UseZrvAsk = on; });
  QGroupBox* protocol = NewGroup(ConfigTabSheet, "GroupBox2", "Протокол проверки"_w);
  CheckBox5 =
      AddBool(protocol, "CheckBox5", "По завершении сохранить протокол ошибок как:"_w, &TSettings::NoProtocolShow);
  auto* fileRow = new QHBoxLayout;
  FilenameEdit1 = new QLineEdit(protocol);
  FilenameEdit1->setObjectName("FilenameEdit1");
  fileRow->addWidget(FilenameEdit1, 1);
  FilenameEdit1Button = NewButton(protocol, fileRow, "FilenameEdit1Button", "..."_w);
  static_cast<QVBoxLayout*>(protocol->layout())->addLayout(fileRow);
  connect(FilenameEdit1Button, &QPushButton::clicked, this, [this] {
    // A greyed file name is not chosen, and its format not taken, from here either.
    if (!FilenameEdit1->isEnabled()) return;
    QFileDialog dialog(this, QString(), ExtractFilePath(FromQtText(FilenameEdit1->text())).empty()
                                            ? QString()
                                            : QtText(ExtractFilePath(FromQtText(FilenameEdit1->text()))),
                       QtFilter(kProtocolFileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // `ErrFileExtid` counts filters from 1 and this list from 0, so format 2 selects `filters[1]`.
    // A stored number outside the list leaves the dialog's own first choice.
    const QStringList filters = dialog.nameFilters();
    const int current = rt_.settings.ErrFileExtid;
    if (current >= 1 && current <= filters.size()) dialog.selectNameFilter(filters[current - 1]);
    dialog.selectFile(FilenameEdit1->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // Turns the chosen filter back into a number from 1. A filter not found gives -1 + 1 = 0,
    // which the called method ignores, keeping the format as it was.
    FilenameEdit1AfterDialog(static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1,
                             FromQtText(dialog.selectedFiles().first()));
  });
  CheckBox7 = AddBool(ConfigTabSheet, "CheckBox7", "Не проверять взаимосвязанные документы"_w,
                      &TSettings::CheckMainOnly);
  auto* ed2Row = new QHBoxLayout;
  // Made by hand because it shares a row with its button. It does both things `AddBool` would do:
  // register the pair in `bools_` and recompute the enabling on a click.
  CheckBox9 = new QCheckBox(QtText("Отключить проверку формализованных документов"_w), ConfigTabSheet);
  CheckBox9->setObjectName("CheckBox9");
  bools_.push_back({&TSettings::NotUseEd2Doc, CheckBox9});
  connect(CheckBox9, &QCheckBox::clicked, this, [this] { ApplyEnabling(); });
  ed2Row->addWidget(CheckBox9);
  SpeedButton11 = new QToolButton(ConfigTabSheet);
  SpeedButton11->setObjectName("SpeedButton11");
  SpeedButton11->setText("...");
  SpeedButton11->setToolTip(QtText("Настроить проверяемые ЭД-2 Документы"_w));
  ed2Row->addWidget(SpeedButton11);
  ed2Row->addStretch(1);
  static_cast<QVBoxLayout*>(ConfigTabSheet->layout())->addLayout(ed2Row);
  // `ShowEdSettings` is a hook installed from outside and may be empty. The button is greyed in
  // that case as well, and this check keeps an empty function from being called.
  connect(SpeedButton11, &QToolButton::clicked, this, [this] {
    if (ShowEdSettings) ShowEdSettings(rt_);
  });
  CheckBox11 = AddBool(ConfigTabSheet, "CheckBox11", "Выбор вариантов проверки при старте"_w, &TSettings::AskCheckMode);
  AddBool(ConfigTabSheet, "ZrvGrafChkBox",
          "Использовать пользовательские настройки заполняемых граф программы \"Зорвел\""_w, &TSettings::UseZrvGraf);
  AddBool(ConfigTabSheet, "UsrErrChkBox", "Выключить проверку пользовательских ошибок"_w, &TSettings::NotUseUsrErr);
  static_cast<QVBoxLayout*>(ConfigTabSheet->layout())->addStretch(1);
}

void TConfigForm::BuildDocsPage() {
  DocsTabSheet = NewPage(PageControl, "DocsTabSheet", "Документы"_w);
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(PlainLabel(QtText("Документ"_w), DocsTabSheet));
  DocumentComboBox = new QComboBox(DocsTabSheet);
  DocumentComboBox->setObjectName("DocumentComboBox");
  kindRow->addWidget(DocumentComboBox, 1);
  Button1 = NewButton(DocsTabSheet, kindRow, "Button1", "Настройка проверяемых граф"_w);
  static_cast<QVBoxLayout*>(DocsTabSheet->layout())->addLayout(kindRow);
  connect(DocumentComboBox, &QComboBox::currentIndexChanged, this, [this] { DocumentComboBoxChange(); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (ShowBoxSelection) ShowBoxSelection(rt_, CurrentKind(DocumentComboBox));
  });

  // The options sit in two panels, and `DocumentComboBoxChange` shows the one for the chosen kind.
  // Boxes in a hidden panel keep their state and are still saved by OK.
  DTSPanel = new QWidget(DocsTabSheet);
  DTSPanel->setObjectName("DTSPanel");
  new QVBoxLayout(DTSPanel);
  DocsTabSheet->layout()->addWidget(DTSPanel);
  AddBool(DTSPanel, "PalWCheckBox", "Веса брутто в ДТС проверять с учетом веса поддонов"_w, &TSettings::DTSPalWAdd);

  ZrvPanel = new QWidget(DocsTabSheet);
  ZrvPanel->setObjectName("ZrvPanel");
  new QVBoxLayout(ZrvPanel);
  DocsTabSheet->layout()->addWidget(ZrvPanel);
  ROISCheckBox = AddBool(ZrvPanel, "ROISCheckBox", "Проверять товары  по РОИС"_w, &TSettings::CheckROIS);
  ROISinTovgCheckBox = AddBool(ZrvPanel, "ROISinTovgCheckBox", "Проверять все характеристики товара (не только ТМ)"_w,
                               &TSettings::CheckROISTovG);
  AddBool(ZrvPanel, "CheckTM", "Проверять товары по справочнику ТМ"_w, &TSettings::UseTM);
  AddBool(ZrvPanel, "G33_C_CheckBox", "Гр.33 признак \"С\" как в старой инструкции (свободно от лицензирования)"_w,
          &TSettings::Fill33CForLic);
  AddBool(ZrvPanel, "UPKFillCheckBox", "В гр.31 под 2.1 заполняется количество инд. упаковок"_w, &TSettings::FillUPK);
  QGroupBox* fill = NewGroup(ZrvPanel, "GroupBox3", "Обязательное заполнение характеристик товара"_w);
  auto* fillRow = new QHBoxLayout;
  static_cast<QVBoxLayout*>(fill->layout())->addLayout(fillRow);
  // One row per characteristic that must be filled in. The loop below makes a bound box from each,
  // so a new one needs an entry here and its bool in the settings.
  const struct {
    const char* name;
    const char* caption;
    bool TSettings::*setting;
  } fills[] = {{"TMFillCheckBox", "\"Торговая марка\""_w, &TSettings::FillTM},
               {"FirmFillCheckBox", "\"Производитель\""_w, &TSettings::FillFirm},
               {"ArtFillCheckBox", "\"Артикул\""_w, &TSettings::FillArt},
               {"MarkFillCheckBox", "\"Марка\""_w, &TSettings::FillMark},
               {"ModelFillCheckBox", "\"Модель\""_w, &TSettings::FillModel}};
  for (const auto& f : fills) {
    QCheckBox* box = AddBool(fill, f.name, f.caption, f.setting);
    // `AddBool` has put the box under the others in the group; it is taken out of that layout and
    // placed in the horizontal row instead. Removing it from the layout does not change its
    // parent.
    fill->layout()->removeWidget(box);
    fillRow->addWidget(box);
  }
  AddBool(fill, "KizCheckBox", "Проверка КИЗ"_w, &TSettings::CheckDTI);
  AddBool(fill, "KizCountCheckBox", "Контроль количества КИЗ (не более 50)"_w, &TSettings::CheckDTI50);
  AddBool(ZrvPanel, "ChkPrCheckBox", "Проверять цены по справочнику  среднеконтрактных цен"_w, &TSettings::CheckPrice);
  AddBool(ZrvPanel, "ChkDocCheckBox", "Проверять разрешительные документы по справочнику сертификатов"_w,
          &TSettings::CheckSertBase);
  auto* weightRow = new QHBoxLayout;
  ChkPWeigth = AddBool(ZrvPanel, "ChkPWeigth", "Сообщение при весе поддона менее                 кг"_w,
                       &TSettings::CheckPWeigth);
  ZrvPanel->layout()->removeWidget(ChkPWeigth);
  weightRow->addWidget(ChkPWeigth);
  PWEdit = new QSpinBox(ZrvPanel);
  PWEdit->setObjectName("PWEdit");
  // The spin box cannot hold a stored number outside 1 to 99 and clamps it. `loadedPWeigth_` keeps
  // the real one so that OK does not overwrite it with the clamped value.
  PWEdit->setRange(1, 99);
  weightRow->addWidget(PWEdit);
  weightRow->addStretch(1);
  static_cast<QVBoxLayout*>(ZrvPanel->layout())->addLayout(weightRow);
  ChkSertCheckBox =
      AddBool(ZrvPanel, "ChkSertCheckBox", "Проверять сертификаты и декларации соответствия по Интернет реестрам"_w,
              &TSettings::CheckReestr);
  ChkOrganCheckBox = AddBool(ZrvPanel, "ChkOrganCheckBox", "Проверять орган выдачи СС/ДС"_w, &TSettings::CheckOrgan);
  auto* logRow = new QHBoxLayout;
  RLogChkBox = AddBool(ZrvPanel, "RLogChkBox", "Сохранять лог проверки"_w, &TSettings::ReestrLog);
  ZrvPanel->layout()->removeWidget(RLogChkBox);
  logRow->addWidget(RLogChkBox);
  RLogPath = new QLineEdit(ZrvPanel);
  RLogPath->setObjectName("RLogPath");
  logRow->addWidget(RLogPath, 1);
  RLogPathButton = NewButton(ZrvPanel, logRow, "RLogPathButton", "..."_w);
  static_cast<QVBoxLayout*>(ZrvPanel->layout())->addLayout(logRow);
  connect(RLogPathButton, &QPushButton::clicked, this, [this] {
    // The folder goes back with a closing delimiter; a cancelled dialog returns an empty name and
    // leaves the edit as it was.
    if (!RLogPath->isEnabled()) return;
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), RLogPath->text());
    if (!folder.isEmpty()) RLogPath->setText(QtText(IncludeTrailingPathDelimiter(FromQtText(folder))));
  });
  auto* daysRow = new QHBoxLayout;
  auto* label2 =
      PlainLabel(QtText("Срок действия разрешительных документов не менее                  дней"_w), ZrvPanel);
  label2->setObjectName("Label2");
  daysRow->addWidget(label2);
  SertMinDaysEdit = new QSpinBox(ZrvPanel);
  SertMinDaysEdit->setObjectName("SertMinDaysEdit");
  SertMinDaysEdit->setRange(1, 99);
  daysRow->addWidget(SertMinDaysEdit);
  daysRow->addStretch(1);
  static_cast<QVBoxLayout*>(ZrvPanel->layout())->addLayout(daysRow);
  static_cast<QVBoxLayout*>(DocsTabSheet->layout())->addStretch(1);
}

void TConfigForm::BuildPathPage() {
  PathTabSheet = NewPage(PageControl, "PathTabSheet", "Каталоги"_w);
  using THandler = void (TConfigForm::*)();
  // Makes a caption, an edit and its browse button, and wires both ways of changing the value to
  // the same check. The parameters are captured by value in the inner functions, since they run
  // long after this helper has returned.
  const auto edit = [this](const char* name, const char* caption, bool folder, const char* filter,
                           const char* title, THandler changed, QPushButton** button = nullptr) {
    PathTabSheet->layout()->addWidget(PlainLabel(QtText(caption), PathTabSheet));
    auto* row = new QHBoxLayout;
    auto* line = new QLineEdit(PathTabSheet);
    line->setObjectName(name);
    row->addWidget(line, 1);
    QPushButton* browse = NewButton(PathTabSheet, row, (std::string(name) + "Button").c_str(), "..."_w);
    static_cast<QVBoxLayout*>(PathTabSheet->layout())->addLayout(row);
    // Handed out for the reference folder alone, whose button has to grey together with its edit
    // in `ApplyEnabling`.
    if (button) *button = browse;
    connect(browse, &QPushButton::clicked, this, [this, line, folder, filter, title, changed] {
      if (!line->isEnabled()) return;
      const QString dialogTitle = title ? QtText(title) : QString();
      if (folder) {
        const QString chosen = QFileDialog::getExistingDirectory(this, dialogTitle, line->text());
        if (chosen.isEmpty()) return;
        line->setText(QtText(IncludeTrailingPathDelimiter(FromQtText(chosen))));
      } else {
        const QString chosen = QFileDialog::getOpenFileName(this, dialogTitle, line->text(), QtFilter(filter));
        if (chosen.isEmpty()) return;
        line->setText(chosen);
      }
      // `setText` raises no `editingFinished` and clears the modified mark, so after a browse the
      // check has to be called here or it would not run.
      if (changed) (this->*changed)();
    });
    // Checked when the user has finished an edit (a message at each typed
    // character would stop the typing) and after a browse.
    if (changed)
      connect(line, &QLineEdit::editingFinished, this, [this, line, changed] {
        // `editingFinished` also comes when the focus merely leaves an untouched edit, and that
        // should bring up no message. The mark is cleared before the check runs: a message box
        // shown by the check takes the focus away, and the event that follows would otherwise
        // start the check a second time.
        if (!line->isModified()) return;
        line->setModified(false);
        (this->*changed)();
      });
    return line;
  };
  ZrvDirectoryEdit = edit("ZrvDirectoryEdit", "Путь к программе \"Зорвел\""_w, true, nullptr, nullptr,
                          &TConfigForm::ZrvDirectoryEditChange);
  FileZrvIniEdit = edit("FileZrvIniEdit", "Файл настроек программы \"Зорвел\""_w, false, kZrvIniFileFilter,
                        nullptr, &TConfigForm::FileZrvIniEditChange);
  CheckBox8 = AddBool(PathTabSheet, "CheckBox8", "Путь к справочникам задается в программе Зорвел"_w,
                      &TSettings::RefFromZrvIni);
  RefDirectoryEdit = edit("RefDirectoryEdit", "Путь к справочникам"_w, true, nullptr, nullptr,
                          &TConfigForm::RefDirectoryEditChange, &RefDirectoryEditButton);
  TolmarDirectoryEdit = edit("TolmarDirectoryEdit", "Путь к программе просмотра приказов"_w, false,
                             kTolmarFileFilter, "Укажите путь к программе просмотра приказов"_w, nullptr);
  AddBool(PathTabSheet, "RegTICheckBox", "При проверке искать справочник участников ВЭД в каталоге документов"_w,
          &TSettings::FindRegTiInBase);
  static_cast<QVBoxLayout*>(PathTabSheet->layout())->addStretch(1);
  // A click runs two handlers: the `ApplyEnabling` connected by `AddBool`, and this one, which
  // also reads the reference folder from the settings file.
  connect(CheckBox8, &QCheckBox::clicked, this, [this] { CheckBox8Click(); });
}

void TConfigForm::BuildViewPage() {
  ViewTabSheet = NewPage(PageControl, "ViewTabSheet", "Вид"_w);
  auto* groups = new QHBoxLayout;
  auto* group = new QGroupBox(QtText("Группировка ошибок"_w), ViewTabSheet);
  group->setObjectName("GrupIdRadioGroup");
  new QVBoxLayout(group);
  // The position is the stored `GroupId`, from 0 for no grouping to 3 for identical errors only.
  // `LoadControls` and `OkButtonClick` both use it as the index into `GroupRadio`.
  const char* groupItems[] = {"Не группировать ошибки"_w, "По графе документа"_w, "По графе и номеру ошибки"_w,
                              "Только идентичные ошибки"_w};
  for (int i = 0; i < 4; ++i) {
    GroupRadio[i] = new QRadioButton(QtText(groupItems[i]), group);
    GroupRadio[i]->setObjectName(QString("GrupIdRadioButton%1").arg(i));
    group->layout()->addWidget(GroupRadio[i]);
  }
  groups->addWidget(group, 1);
  auto* sort = new QGroupBox(QtText("Сортировка ошибок"_w), ViewTabSheet);
  sort->setObjectName("SortGroupBox");
  new QVBoxLayout(sort);
  // Radio buttons exclude one another by their parent, so sorting, grouping and colours each need
  // a group box of their own.
  SortButton1 = new QRadioButton(QtText("По номеру товара"_w), sort);
  SortButton1->setObjectName("SortButton1");
  SortButton2 = new QRadioButton(QtText("По номеру графы"_w), sort);
  SortButton2->setObjectName("SortButton2");
  sort->layout()->addWidget(SortButton1);
  sort->layout()->addWidget(SortButton2);
  AddBool(sort, "CheckBox6", "Сортировка с учетом уровня ошибок"_w, &TSettings::SortByLevel);
  // The grouping and sorting groups share the width half and half.
  groups->addWidget(sort, 1);
  static_cast<QVBoxLayout*>(ViewTabSheet->layout())->addLayout(groups);
  QGroupBox* colors = NewGroup(ViewTabSheet, "ColorGroupBox", "Настройка цветовой схемы"_w);
  ColorButton1 = new QRadioButton(QtText("Использовать цветовую схему как в Зорвел"_w), colors);
  ColorButton1->setObjectName("ColorButton1");
  ColorButton2 = new QRadioButton(QtText("Другую"_w), colors);
  ColorButton2->setObjectName("ColorButton2");
  PalComboBox = new QComboBox(colors);
  PalComboBox->setObjectName("PalComboBox");
  colors->layout()->addWidget(ColorButton1);
  colors->layout()->addWidget(ColorButton2);
  colors->layout()->addWidget(PalComboBox);
  for (QRadioButton* b : {ColorButton1, ColorButton2})
    connect(b, &QRadioButton::clicked, this, [this] { ApplyEnabling(); });
  static_cast<QVBoxLayout*>(ViewTabSheet->layout())->addStretch(1);
}

// ---- showing and taking the values ------------------------------------------------

void TConfigForm::MakeMainWindow() {
  // The flag changes how the window ends: OK and Cancel call `close()` instead of finishing a
  // modal run. OK then also leaves the folders of the runtime alone, as their page is hidden here
  // and cannot have been edited.
  mainWindow_ = true;
  setWindowTitle(QtText("Настройка проверки"_w));
  const int index = PageControl->indexOf(PathTabSheet);
  if (index >= 0) PageControl->setTabVisible(index, false);
  // Lets the closing of this window count towards ending the application, as there is no other
  // main window behind it.
  setAttribute(Qt::WA_QuitOnClose, true);
}

// Runs the window modally and returns 1 when it was accepted and 2 otherwise, including when it
// was closed by its title button. The caller's page number goes through `ConfigPageIndex` and is
// not the tab position itself.
int TConfigForm::ShowConfigForm(int pageIndex) {
  PageControl->setCurrentIndex(ConfigPageIndex(pageIndex));
  return exec() == QDialog::Accepted ? 1 : 2;
}

// The code of the kind travels as the item's data, with the full name as the visible text. A combo
// without a current item gives an empty string, which the callers have to allow for.
std::string TConfigForm::CurrentKind(const QComboBox* box) const {
  return FromQtText(box->currentData().toString());
}

void TConfigForm::PrepareErrorPages() {
  for (QComboBox* box : {ErrDocsComboBox2, DocumentComboBox}) {
    // Clearing and filling would fire the change handlers at intermediate states, with the grids
    // refreshed for each. The signals are held back and the selected kind is passed on by hand
    // afterwards.
    const QSignalBlocker block(box);
    box->clear();
    for (const TDocInfo& info : rt_.DocsList.Kinds) box->addItem(QtText(info.FullName), QtText(info.Code));
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
  }
  rows_->SelectKind(CurrentKind(ErrDocsComboBox2));
  {
    // Returning to the first inner page must not run `ElPageControl2Change`; its steps are done
    // below in order: clear the search edits, set the page, and then refresh, since the models
    // read the page to know which of them is active.
    const QSignalBlocker block(ElPageControl2);
    ElPageControl2->setCurrentWidget(AllErrorsTabSheet);
  }
  Edit1->clear();
  Edit2->clear();
  rows_->SetPage(TErrorPage::AllErrors);
  RefreshGrids();
  FillRefListBox();
  FilenameEdit2->setText(QtText(rt_.ErrorStrings.WarningRefs));
}

void TConfigForm::FillRefListBox() {
  // An item belongs to the list as soon as it is made, so `setCheckState` would fire `itemChanged`
  // before the position is stored. The handler would read a missing position as 0 and overwrite
  // the flag of the reference at position 0.
  const QSignalBlocker block(RefListBox);
  RefListBox->clear();
  for (const TRefRow& row : FillRefList(rt_.ErrorStrings)) {
    auto* item = new QListWidgetItem(QtText(row.Text), RefListBox);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(row.Checked ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, row.Position);
  }
}

// Copies the runtime into the controls, dropping whatever was typed and not accepted. Programmatic
// changes fire no `clicked`, so the panels and the enabling are brought up to date at the end,
// once all the values are in.
void TConfigForm::LoadControls() {
  TSettings& s = rt_.settings;
  PrepareErrorPages();
  for (const BoolControl& c : bools_) c.box->setChecked(s.*(c.setting));
  CheckBox4->setChecked(s.RefAskOnce);
  CheckBox10->setChecked(s.UseZrvAsk);
  // Any stored value but 1 selects the first choice, and a `GroupId` outside 0 to 3 selects the
  // last one. So exactly one button is checked even with a damaged settings file, and OK writes a
  // valid number back.
  RefersRadio[s.RefAskId == 1 ? 1 : 0]->setChecked(true);
  GroupRadio[s.GroupId >= 0 && s.GroupId <= 3 ? s.GroupId : 3]->setChecked(true);
  (s.SortId == 0 ? SortButton1 : SortButton2)->setChecked(true);
  (s.UseZrvPal ? ColorButton1 : ColorButton2)->setChecked(true);
  // Kept as stored, before the spin boxes clamp them; `OkButtonClick` compares against these to
  // see whether the user changed the number.
  loadedPWeigth_ = s.MinPWeigth;
  loadedSertDays_ = s.MinSertDays;
  PWEdit->setValue(s.MinPWeigth);
  SertMinDaysEdit->setValue(s.MinSertDays);
  RLogPath->setText(QtText(s.ReestrLogPath));
  // The protocol file carries the extension of its format.
  rt_.ErrFileName = WithProtocolFileExt(rt_.ErrFileName, s.ErrFileExtid);
  FilenameEdit1->setText(QtText(rt_.ErrFileName));
  ZrvDirectoryEdit->setText(QtText(rt_.ZrvPath));
  // The folder the other path edits currently follow. `ZrvDirectoryEditChange` needs the old
  // folder to recognise paths that are still defaults under it.
  zrvFolder_ = rt_.ZrvPath;
  FileZrvIniEdit->setText(QtText(rt_.ZrvIniPath));
  RefDirectoryEdit->setText(QtText(rt_.RefDir));
  TolmarDirectoryEdit->setText(QtText(rt_.TolmarPath));
  {
    // The list depends on the program folder and is read again at each load. Its current entry is
    // looked up by the stored palette name rather than by a stored position, so added palettes do
    // not shift the choice.
    const QSignalBlocker block(PalComboBox);
    PalComboBox->clear();
    const std::vector<std::string> names = PaletteNames(rt_.ZrvPath);
    for (const std::string& name : names) PalComboBox->addItem(QtText(name));
    PalComboBox->setCurrentIndex(PaletteIndex(names, s.PalName));
  }
  DocumentComboBoxChange();
  ApplyEnabling();
}

// Collects the state of the controls, lets `ConfigEnabling` decide, and applies the answer. The
// rules stay outside the window, so a new dependency is added there and merely carried over here.
// Call it after any change made by code, as only clicks reach it by themselves.
void TConfigForm::ApplyEnabling() {
  TConfigChecks c;
  c.RefAskId = RefersRadio[1]->isChecked() ? 1 : 0;
  c.AskCheckMode = CheckBox11->isChecked();
  c.CheckMainOnly = CheckBox7->isChecked();
  c.NotUseEd2Doc = CheckBox9->isChecked();
  c.NoProtocolShow = CheckBox5->isChecked();
  c.CheckROIS = ROISCheckBox->isChecked();
  c.CheckPWeigth = ChkPWeigth->isChecked();
  c.CheckReestr = ChkSertCheckBox->isChecked();
  c.ReestrLog = RLogChkBox->isChecked();
  c.OtherPalette = ColorButton2->isChecked();
  const std::string ini = FromQtText(FileZrvIniEdit->text());
  // The file is looked up on disk at each call, using the text in the edit and not the saved path,
  // so the answer follows what the user is typing in.
  c.ZrvIniExists = !ini.empty() && FileExists(ini);
  c.RefFromZrvIni = CheckBox8->isChecked();
  const TConfigEnabled e = ConfigEnabling(c);
  // Greys a box and also unticks it, for boxes whose tick means nothing while greyed. `setChecked`
  // fires no `clicked`, so this does not come back into `ApplyEnabling`. The boxes set directly
  // below keep their tick while grey.
  const auto enable = [](QCheckBox* box, bool on) {
    box->setEnabled(on);
    if (!on) box->setChecked(false);
  };
  enable(CheckBox4, e.CheckBox4);
  enable(CheckBox10, e.CheckBox10);
  enable(CheckBox8, e.CheckBox8);
  CheckBox7->setEnabled(e.CheckBox7);
  CheckBox9->setEnabled(e.CheckBox9);
  // Two conditions: the rule must allow it and the dialog's hook must be installed. The same goes
  // for the box selection, which also needs at least one kind in the combo.
  SpeedButton11->setEnabled(e.SpeedButton11 && static_cast<bool>(ShowEdSettings));
  // A file or folder edit is the edit with its browse button: both grey together.
  FilenameEdit1->setEnabled(e.FilenameEdit1);
  FilenameEdit1Button->setEnabled(e.FilenameEdit1);
  ROISinTovgCheckBox->setEnabled(e.ROISinTovgCheckBox);
  PWEdit->setEnabled(e.PWEdit);
  RLogChkBox->setEnabled(e.RLogChkBox);
  ChkOrganCheckBox->setEnabled(e.ChkOrganCheckBox);
  RLogPath->setEnabled(e.RLogPath);
  RLogPathButton->setEnabled(e.RLogPath);
  PalComboBox->setEnabled(e.PalComboBox);
  RefDirectoryEdit->setEnabled(e.RefDirectoryEdit);
  RefDirectoryEditButton->setEnabled(e.RefDirectoryEdit);
  Button1->setEnabled(static_cast<bool>(ShowBoxSelection) && DocumentComboBox->count() > 0);
  // Editing and creating a criterion need the rule editor's hook. Copying and deleting work on the
  // row index alone, so their buttons are not touched here.
  const bool editor = static_cast<bool>(EditUserError);
  TBEdit->setEnabled(editor);
  TBNew->setEnabled(editor);
}

void TConfigForm::DocumentComboBoxChange() {
  const std::string kind = CurrentKind(DocumentComboBox);
  static const TCharSet comma(",");
  // Kind "DS2" shows the first panel, "GTD" the second, and any other kind neither. An empty combo
  // gives an empty kind, which is ruled out before the list is searched.
  DTSPanel->setVisible(!kind.empty() && ListMatch(kind, "DS1,DS2,DS3,DS4", comma, TMatchItems::Any, TMatchMasks::Exact));
  ZrvPanel->setVisible(kind == "GTD");
}

void TConfigForm::OkButtonClick() {
  TSettings& s = rt_.settings;
  // Covers all the boxes registered in `bools_`, greyed ones included. The special cases below
  // come after it so that they can override what this loop has written.
  for (const BoolControl& c : bools_) s.*(c.setting) = c.box->isChecked();
  // A greyed box has been unticked by `ApplyEnabling`, which is not the user's answer, so the
  // stored setting stays.
  if (CheckBox4->isEnabled()) s.RefAskOnce = CheckBox4->isChecked();
  if (CheckBox10->isEnabled()) s.UseZrvAsk = CheckBox10->isChecked();
  // Replaces the value the loop has just stored: leaving out the related documents also switches
  // off the check of formalised ones. With `CheckBox7` ticked and `CheckBox9` empty the result is
  // true.
  s.NotUseEd2Doc = CheckBox9->isChecked() || CheckBox7->isChecked();
  s.RefAskId = RefersRadio[1]->isChecked() ? 1 : 0;
  for (int i = 0; i < 4; ++i)
    if (GroupRadio[i]->isChecked()) s.GroupId = i;
  s.SortId = SortButton1->isChecked() ? 0 : 1;
  s.UseZrvPal = ColorButton1->isChecked();
  s.PalName = FromQtText(PalComboBox->currentText());
  // A number of Parvek.ini outside the typing range stays unless the user changed it.
  const auto number = [](const QSpinBox* edit, int loaded) {
    // A stored 150 is shown as 99. If the box still says 99, that equals the clamped 150, so 150
    // is saved again; if the user sets 50, then 50 is saved.
    return edit->value() == std::clamp(loaded, edit->minimum(), edit->maximum()) ? loaded : edit->value();
  };
  s.MinPWeigth = number(PWEdit, loadedPWeigth_);
  s.MinSertDays = number(SertMinDaysEdit, loadedSertDays_);
  s.ReestrLogPath = FromQtText(RLogPath->text());
  rt_.ErrFileName = FromQtText(FilenameEdit1->text());
  if (!mainWindow_) {
    // An emptied folder edit stays empty (the start-up's own choice next
    // time); with a delimiter it would name the root of the file system.
    const auto folder = [](const QString& text) {
      const std::string path = FromQtText(text);
      return path.empty() ? path : IncludeTrailingPathDelimiter(path);
    };
    rt_.ZrvPath = folder(ZrvDirectoryEdit->text());
    // `HdrDir` is derived from the folder and must follow every change of it. The closing
    // delimiter added by `folder` is what allows the plain joining here; an empty folder gives an
    // empty `HdrDir` rather than a path at the root.
    rt_.HdrDir = rt_.ZrvPath.empty() ? std::string() : rt_.ZrvPath + "HDR/";
    rt_.ZrvIniPath = FromQtText(FileZrvIniEdit->text());
    rt_.RefDir = folder(RefDirectoryEdit->text());
    rt_.TolmarPath = FromQtText(TolmarDirectoryEdit->text());
    // What still follows the folder the edits last followed is no value of
    // the user's: its key stays as it was, whatever folder is saved.
    NoteFoldersOfTheKeys(rt_, zrvFolder_);
  }
  // The edit is the source here, so code that changes `WarningRefs` directly while the window is
  // open has to update the edit as well, or OK puts the old list back.
  rt_.ErrorStrings.WarningRefs = FromQtText(FilenameEdit2->text());
  // By this point everything from the controls is in the runtime, and the save calls work from
  // there without looking at the window. A value taken over later than this line would be missing
  // from the files.
  SettingsIntoUserFolder(rt_);
  SaveSettings(rt_);
  SaveErrorSettings(rt_, rt_.ErrorStrings.WarningRefs, KindCodes(rt_));
  // As a main window it was shown without a modal run, so there is no result for `accept` to give.
  if (mainWindow_) {
    close();
    return;
  }
  accept();
}

// The common way out for the button, for Escape in the grids and search edits, and for Escape in
// the window itself. It restores nothing in the runtime; it merely ends the window without running
// the save in `OkButtonClick`.
void TConfigForm::CancelButtonClick() {
  if (mainWindow_) {
    close();
    return;
  }
  reject();
}

// ---- folders and files --------------------------------------------------------------

void TConfigForm::ZrvDirectoryEditChange() {
  // Runs after a finished edit or a browse, not at each character. It first moves the dependent
  // paths, then checks the folder, then the settings file.
  const std::string folder = FromQtText(ZrvDirectoryEdit->text());
  // The reference folder, the viewer and the settings file still at the
  // start-up's default under the folder before go along, as the next start
  // will take them.
  if (!Trim(folder).empty()) {
    const TZrvFolderFollowers followed =
        FollowZrvFolder(rt_, zrvFolder_, folder,
                        {FromQtText(RefDirectoryEdit->text()), FromQtText(TolmarDirectoryEdit->text()),
                         FromQtText(FileZrvIniEdit->text())});
    RefDirectoryEdit->setText(QtText(followed.RefDir));
    TolmarDirectoryEdit->setText(QtText(followed.TolmarPath));
    FileZrvIniEdit->setText(QtText(followed.ZrvIniPath));
    // Remembered even when the check below finds no program in the folder, because the dependent
    // edits have already moved with it. A blank folder skips this step, so the last real one stays
    // the reference.
    zrvFolder_ = folder;
  }
  // The settings file is read from its edit again, as the step above may have just changed it.
  const TZrvFolderCheck check = CheckZrvFolder(folder, FromQtText(FileZrvIniEdit->text()));
  if (!check.HoldsProgram) {
    ShowMessageBox(rt_, "Проверьте правильность указания пути к программе Зорвел"_w, TMsgKind::Information);
    return;
  }
  // Either the present settings file is checked again, or a newly found one is put into the edit
  // and then checked. Setting the text does not start the check by itself, so it is called by
  // hand.
  if (check.RecheckIni) {
    FileZrvIniEditChange();
  } else if (!check.NewIniPath.empty()) {
    FileZrvIniEdit->setText(QtText(check.NewIniPath));
    FileZrvIniEditChange();
  }
}

void TConfigForm::FileZrvIniEditChange() {
  const std::string ini = FromQtText(FileZrvIniEdit->text());
  if (!ini.empty() && FileExists(ini)) {
    // Enabled directly because the box may still be grey from an earlier missing file;
    // `CheckBox8Click` then recomputes the rest and, with the box ticked, loads the reference
    // folder from this file.
    CheckBox8->setEnabled(true);
    CheckBox8Click();
    return;
  }
  ShowMessageBox(rt_, "Проверьте правильность указания пути к файлу настроек"_w, TMsgKind::Information);
  // Unticked before the recalculation, so that the reference folder's state is worked out as if
  // the setting were off. The wrong path itself stays in the edit for the user to correct.
  CheckBox8->setChecked(false);
  ApplyEnabling();
}

void TConfigForm::CheckBox8Click() {
  // Comes first because it can untick the box when the settings file is missing, and the test on
  // the next line has to see the final state.
  ApplyEnabling();
  if (!CheckBox8->isChecked()) return;
  const std::string ini = FromQtText(FileZrvIniEdit->text());
  if (ini.empty() || !FileExists(ini)) return;
  // This settings file is read in the DOS code page 866; with another one, a path in Cyrillic
  // letters would come out garbled. The file is taken from the edit, so an unsaved choice counts
  // already.
  const TIniFile zrvIni(ini, IniCodePage::Dos866);
  const std::string refDir = ReadRefersPath(rt_.drives, FromQtText(ZrvDirectoryEdit->text()), zrvIni);
  RefDirectoryEdit->setText(QtText(refDir));
}

void TConfigForm::RefDirectoryEditChange() {
  // A greyed folder is not the user's to correct, so no message about it appears. Otherwise the
  // check only informs: the path stays in the edit and OK will save it.
  if (!RefDirectoryEdit->isEnabled()) return;
  if (!RefFolderHoldsTypes(FromQtText(RefDirectoryEdit->text())))
    ShowMessageBox(rt_, "Проверьте правильность указания каталога справочников"_w, TMsgKind::Information);
}

void TConfigForm::FilenameEdit1AfterDialog(int filterIndex, const std::string& fileName) {
  // Accepts formats 1 to 3. The 0 that stands for a filter not found leaves the earlier format in
  // force, and both file names below are then given that format's extension.
  if (filterIndex >= 1 && filterIndex <= 3) rt_.settings.ErrFileExtid = filterIndex;
  // The format is taken at once, so the current name follows its extension; the chosen
  // name itself is only shown and becomes the protocol file on OK.
  rt_.ErrFileName = WithProtocolFileExt(rt_.ErrFileName, rt_.settings.ErrFileExtid);
  FilenameEdit1->setText(QtText(WithProtocolFileExt(fileName, rt_.settings.ErrFileExtid)));
}

// ---- the error pages ------------------------------------------------------------

void TConfigForm::RefreshGrids() {
  // Both models are reset, although one grid is visible: after a change of page one of them has
  // gained its rows and the other has shrunk to the filler row.
  errModel_->Refresh();
  userModel_->Refresh();
  QTableView* grid = rows_->Page() == TErrorPage::UserErrors ? UserErrStringGrid : ErrStringGrid;
  auto* model = static_cast<TErrorGridModel*>(grid->model());
  // Marks the move of the current cell as the program's own. The text column is chosen so that the
  // grid rests on a cell that opens no editor by being selected.
  refreshing_ = true;
  grid->setCurrentIndex(model->index(0, model->TextColumn()));
  refreshing_ = false;
  grid->viewport()->update();
}

void TConfigForm::ElPageControl2Change() {
  // The old search text belongs to the other grid, so both edits are emptied. The kind and the
  // page are set before `RefreshGrids`, since the models and the choice of grid depend on them.
  Edit1->clear();
  Edit2->clear();
  QWidget* page = ElPageControl2->currentWidget();
  if (page == UsrErrTabSheet) {
    rows_->SelectKind(CurrentKind(ErrDocsComboBox2));
    rows_->SetPage(TErrorPage::UserErrors);
  } else {
    rows_->SetPage(page == DocsErrTabSheet ? TErrorPage::DocsErrors : TErrorPage::AllErrors);
  }
  RefreshGrids();
}

void TConfigForm::ErrDocsComboBox2Change() {
  rows_->SelectKind(CurrentKind(ErrDocsComboBox2));
  RefreshGrids();
}

// Without a current cell the answer is row 0, which in an empty grid is the filler row. The result
// is therefore no proof of data: `TBEditClick` tests the position it leads to, and `GridKey` asks
// `HasRow`.
int TConfigForm::CurrentGridRow(const QTableView* grid) const {
  const QModelIndex current = grid->currentIndex();
  return current.isValid() ? current.row() : 0;
}

void TConfigForm::FindClick(QLineEdit* edit) {
  // The search lives in the row index, which keeps the text for the red marking, so the grids have
  // to be rebuilt after it.
  rows_->Find(FromQtText(edit->text()));
  RefreshGrids();
}

void TConfigForm::SpeedButton2Click() {
  // Moves the focus off the pressed button and into the list or grid of the page in view.
  if (PageControl->currentWidget() == RefTabSheet)
    RefListBox->setFocus();
  else
    ErrStringGrid->setFocus();
  RestoreCatalogueDefaults(rt_);
  // The restored list is shown at once. If the edit kept its old text, OK would write that back
  // over the defaults. The search is cleared and both lists are filled again for the same reason:
  // what they show came from before the restore.
  FilenameEdit2->setText(QtText(rt_.ErrorStrings.WarningRefs));
  rows_->ClearSearch();
  RefreshGrids();
  FillRefListBox();
}

void TConfigForm::ImportCriteria(const std::string& fileName) {
  rows_->LoadCriteria(fileName);
  RefreshGrids();
}

void TConfigForm::ExportCriteria(const std::string& fileName) { rows_->SaveCriteria(fileName); }

void TConfigForm::TBEditClick() {
  // Reached from the button, a double click and Enter. The hook may be empty, and outside the
  // criteria page the row numbers belong to the catalogue.
  if (!EditUserError || rows_->Page() != TErrorPage::UserErrors) return;
  std::vector<TUserError>* list = rows_->CurrentList();
  // A grid row is not an index into the list, so it is translated first; a negative position means
  // there is no criterion behind the row, as with the filler row.
  const int position = rows_->Position(CurrentGridRow(UserErrStringGrid));
  if (!list || position < 0) return;
  // The editor gets a reference into the list and changes the criterion in place. Repainting is
  // enough, and the current row stays where it was, which a full refresh would not allow.
  if (EditUserError(rt_, rows_->Kind(), (*list)[position])) UserErrStringGrid->viewport()->update();
}

void TConfigForm::TBNewClick() {
  if (!EditUserError || rows_->Kind().empty()) return;
  // The new criterion is built apart and joins the list after the editor has accepted it, so a
  // cancelled editor leaves the list untouched. Without a kind there is no list to add to, and the
  // method ends before that.
  TUserError err;
  err.Enabled = true;
  if (!EditUserError(rt_, rows_->Kind(), err)) return;
  rows_->AppendCriterion(std::move(err));
  RefreshGrids();
}

void TConfigForm::TBCopyClick() {
  if (rows_->CopyCriterion(CurrentGridRow(UserErrStringGrid))) RefreshGrids();
}

void TConfigForm::TBDeleteClick() {
  if (rows_->DeleteCriterion(CurrentGridRow(UserErrStringGrid))) RefreshGrids();
}

void TConfigForm::EditWarningRefs() {
  // The edit's text is put back after the dialog, and the chosen files are added to it rather than
  // replacing it. A cancelled dialog gives no files, so an empty list is passed on.
  const std::string kept = FromQtText(FilenameEdit2->text());
  const QStringList files = QFileDialog::getOpenFileNames(this, QString(), QtText(rt_.RefDir),
                                                          QtFilter(kWarningRefFileFilter));
  FilenameEdit2->setText(QtText(kept));
  std::vector<std::string> chosen;
  for (const QString& file : files) chosen.push_back(FromQtText(file));
  AddWarningFiles(chosen);
}

void TConfigForm::AddWarningFiles(const std::vector<std::string>& files) {
  FilenameEdit2->setText(QtText(AddWarningRefs(FromQtText(FilenameEdit2->text()), files)));
}

// ---- keys ---------------------------------------------------------------------

bool TConfigForm::GridKey(QTableView* grid, QKeyEvent* key) {
  const bool user = grid == UserErrStringGrid;
  switch (key->key()) {
    case Qt::Key_Escape:
      // Keys an editor does not consume travel up to the grid. Without this test, Escape meant for
      // an open editor would also clear the search or close the window.
      if (static_cast<TErrorGrid*>(grid)->Editing()) return true;
      // Escape works in two steps: while the row index has something to take back, the grids are
      // just refreshed; when it returns true, the window is cancelled.
      if (rows_->Escape()) {
        CancelButtonClick();
      } else {
        RefreshGrids();
      }
      return true;
    case Qt::Key_Backspace:
      rows_->Backspace();
      RefreshGrids();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // An editor's own Enter comes here too once the editor has taken it.
      if (static_cast<TErrorGrid*>(grid)->Editing()) return true;
      if (user) {
        TBEditClick();
      } else {
        // In the catalogue, Enter goes to the template cell whatever column is current and edits
        // it there. The filler row is skipped, as it has no template.
        const int row = CurrentGridRow(grid);
        if (errModel_->HasRow(row)) {
          const QModelIndex cell = errModel_->index(row, errModel_->TextColumn());
          grid->setCurrentIndex(cell);
          grid->edit(cell);
        }
      }
      return true;
    case Qt::Key_F7:
    case Qt::Key_Insert:
      // In the catalogue these keys have no action here, so they are passed on to the view; rows
      // are created and deleted for criteria alone.
      if (!user) return false;
      TBNewClick();
      return true;
    case Qt::Key_F8:
    case Qt::Key_Delete:
      if (!user) return false;
      TBDeleteClick();
      return true;
    default:
      break;
  }
  const QString text = key->text();
  // Left to the view: keys without text such as the arrows, control characters such as Tab (9),
  // and combinations with Ctrl or Alt. The rest is taken as search text.
  if (text.isEmpty() || text[0].unicode() <= 31 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return false;
  // The key's text is converted to the program's encoding first and then fed in byte by byte, the
  // unit in which the row index keeps its search.
  for (char c : FromQtText(text)) rows_->TypeChar(c);
  RefreshGrids();
  return true;
}

bool TConfigForm::FindEditKey(QLineEdit* edit, QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      FindClick(edit);
      return true;
    case Qt::Key_Escape:
      // The row index gets the edit's text to decide: true means there was nothing left to undo
      // and the window closes, false means the search was dropped, so the edit is emptied and the
      // grids rebuilt.
      if (rows_->FindEscape(FromQtText(edit->text()))) {
        CancelButtonClick();
      } else {
        edit->clear();
        RefreshGrids();
      }
      return true;
    default:
      return false;
  }
}

bool TConfigForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true keeps the key from the watched widget. Keys that neither handler takes go to
  // the base class and from there to the widget as usual. Other objects are left alone, so a
  // further grid or edit needs both the filter installed and a test here.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == ErrStringGrid || watched == UserErrStringGrid)
      return GridKey(static_cast<QTableView*>(watched), key);
    if (watched == Edit1 || watched == Edit2) return FindEditKey(static_cast<QLineEdit*>(watched), key);
  }
  return QDialog::eventFilter(watched, event);
}

void TConfigForm::keyPressEvent(QKeyEvent* event) {
  // Routed through `CancelButtonClick` instead of the dialog's own Escape handling, which would
  // call `reject` even when this is the main window.
  if (event->key() == Qt::Key_Escape) {
    CancelButtonClick();
    return;
  }
  // Enter does not press OK: only the button itself does.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

// ---- show, close, size ----------------------------------------------------------

void TConfigForm::showEvent(QShowEvent* event) {
  // Each show starts from the runtime's present values, so edits left over from a cancelled run do
  // not reappear.
  LoadControls();
  // Qt also sends a show event when a minimised window comes back, possibly with no hide handled
  // in between. The flag keeps the pushes and pops of the message owner in pairs.
  if (!ownerPushed_) {
    PushMsgOwner(rt_, this);
    ownerPushed_ = true;
  }
  // Centred on the screen (the main window's, when it has one), not on the
  // main window: a main window near the screen's edge would push it off.
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  // On an available area of 1920 by 1040 starting at 0,0, a window of 780 by 720 goes to 959 - 389
  // = 570 and 519 - 359 = 160. The window's frame is not counted in.
  if (screen) move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TConfigForm::hideEvent(QHideEvent* event) {
  // The counterpart of `showEvent`; clearing the flag also tells the destructor that there is
  // nothing left to pop.
  if (ownerPushed_) {
    PopMsgOwner(rt_, this);
    ownerPushed_ = false;
  }
  QDialog::hideEvent(event);
}

void TConfigForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The tabs share the width, a sixth each for the outer pages and a third for the inner ones,
  // less 10 pixels and not below 40. At a width of 780 that makes 780 / 6 - 10 = 120 and 780 / 3 -
  // 10 = 250.
  PageControl->tabBar()->setStyleSheet(QString("QTabBar::tab { min-width: %1px; }").arg(std::max(40, width() / 6 - 10)));
  ElPageControl2->tabBar()->setStyleSheet(
      QString("QTabBar::tab { min-width: %1px; }").arg(std::max(40, width() / 3 - 10)));
}

}  // namespace ferian
