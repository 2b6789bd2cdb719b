/*
 * Reads the XML file named by the runtime into a document and shows it in a modal window as a
 * two-column tree of field names and values. The view asks the model for indexes, the model looks
 * the children up in tree_, and an index carries the pointer of its tree item, from which the text
 * and the parent are found again. The second column has its own delegate that draws the value
 * shortened to the cell. The document must outlive the window, because the model's tree is built
 * on it.
 */
#include "ui/main/xmltreeform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "ui/main/qtui.h"

namespace ferian {

// ---- the model ---------------------------------------------------------------------

TXmlTreeModel::TXmlTreeModel(TDocument& doc, QObject* parent) : QAbstractItemModel(parent), tree_(doc) {}

// An invalid index stands for the invisible root, so it gives the top-level items.
const std::vector<TDocTreeItem*>& TXmlTreeModel::ChildrenOf(const QModelIndex& parent) const {
  if (!parent.isValid()) return tree_.TopLevel();
  return tree_.Children(static_cast<TDocTreeItem*>(parent.internalPointer()));
}

// Both columns of a row carry the same item pointer, so a cell of either column leads to the same
// item. A column other than 0 or 1, or a row outside the children, gives an invalid index.
QModelIndex TXmlTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column > 1 || row < 0) return {};
  const std::vector<TDocTreeItem*>& children = ChildrenOf(parent);
  if (row >= static_cast<int>(children.size())) return {};
  return createIndex(row, column, children[static_cast<std::size_t>(row)]);
}

// A parent's row is its place among its own siblings, which is searched for from the first one.
// The parent index is put in column 0 because rowCount gives children to that column only.
QModelIndex TXmlTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  TDocTreeItem* item = static_cast<TDocTreeItem*>(child.internalPointer());
  TDocTreeItem* up = item->Parent;
  if (!up) return {};
  const std::vector<TDocTreeItem*>& siblings = up->Parent ? tree_.Children(up->Parent) : tree_.TopLevel();
  const auto at = std::find(siblings.begin(), siblings.end(), up);
  return createIndex(static_cast<int>(at - siblings.begin()), 0, up);
}

// The value cells have no children; without this test each branch would appear to hang under both
// of its cells.
int TXmlTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(ChildrenOf(parent).size());
}

int TXmlTreeModel::columnCount(const QModelIndex&) const { return 2; }

QVariant TXmlTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto* item = static_cast<const TDocTreeItem*>(index.internalPointer());
  if (role == Qt::DisplayRole) return QtText(index.column() == 0 ? item->Text() : item->Value());
  if (role == Qt::BackgroundRole) return QColor(Qt::white);
  return {};
}

QVariant TXmlTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QtText(section == 0 ? "Наименование поля"_w : "Значение поля"_w);
}

// ---- the value cell ------------------------------------------------------------------

// One line; the word that no longer fits is cut and an ellipsis follows it.
QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  return metrics.elidedText(text, Qt::ElideRight, width);
}

// The style first draws the cell with its text removed, which leaves the background and the
// selection, and the text is then drawn over it by hand. It takes the WindowText colour on
// selected rows too.
void TWordElideDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  const QString text = cell.text;
  cell.text.clear();
  QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
  // Three pixels are kept free on each side: a cell 100 wide leaves 94 for the text, and the
  // elision is measured against that same width.
  const QRect area = cell.rect.adjusted(3, 0, -3, 0);
  painter->save();
  painter->setPen(cell.palette.color(QPalette::WindowText));
  painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    ElideAtWord(text, cell.fontMetrics, area.width()));
  painter->restore();
}

// ---- the window ----------------------------------------------------------------------

TXmlTreeForm::TXmlTreeForm(TRuntime& rt, TDocument& doc, QWidget* parent) : QDialog(parent) {
  setObjectName("XmlTreeForm");
  setWindowTitle(QtText("Просмотр XML"_w));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(790, 390);
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  auto* layout = new QVBoxLayout(this);
  ElTree1 = new QTreeView(this);
  ElTree1->setObjectName("ElTree1");
  ElTree1->setSelectionMode(QAbstractItemView::SingleSelection);
  ElTree1->setUniformRowHeights(true);
  // The model is held by model_ and has no Qt parent, so exactly one owner deletes it.
  model_ = std::make_unique<TXmlTreeModel>(doc);
  ElTree1->setModel(model_.get());
  ElTree1->setItemDelegateForColumn(1, new TWordElideDelegate(ElTree1));
  ElTree1->header()->setStretchLastSection(false);
  // The tree expands automatically: a block opens when it is selected.
  connect(ElTree1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    // The current cell may be in the value column, which has no children, so the index is moved to
    // column 0 before it is tested and expanded.
    const QModelIndex item = current.siblingAtColumn(0);
    if (item.isValid() && model_->hasChildren(item) && !ElTree1->isExpanded(item)) ElTree1->expand(item);
  });
  layout->addWidget(ElTree1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  CloseButton = new QPushButton(QtText("Закрыть"_w), this);
  CloseButton->setObjectName("CloseButton");
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });  // CloseButtonClick
  bottom->addWidget(CloseButton);
  layout->addLayout(bottom);
  // A provisional width: showEvent sets it again once the window has its real size.
  ElTree1->setColumnWidth(0, ElTree1->viewport()->width() / 2 - 8);
  LogFormCreated(rt, "TXmlTreeForm", "XmlTreeForm");
}

// Keeps the name column as the user left it unless it is gone or fills the whole viewport, and
// gives the rest to the value column. With a viewport of 700 and an unusable name column, the name
// gets 700 / 2 - 8 = 342 and the value 358, less a visible scroll bar. The value column never
// falls below 30.
void TXmlTreeForm::ElTree1Resize() {
  const int client = ElTree1->viewport()->width();
  if (ElTree1->columnWidth(0) <= 0 || ElTree1->columnWidth(0) >= client) ElTree1->setColumnWidth(0, client / 2 - 8);
  const int scrollBar = ElTree1->verticalScrollBar()->isVisible() ? ElTree1->verticalScrollBar()->width() : 0;
  ElTree1->setColumnWidth(1, std::max(30, client - ElTree1->columnWidth(0) - scrollBar));
}

void TXmlTreeForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ElTree1Resize();
}

// The name column goes back to about half on showing, before ElTree1Resize works out the value
// column from it. Depth 0 then opens the top-level blocks only.
void TXmlTreeForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ElTree1->setColumnWidth(0, ElTree1->viewport()->width() / 2 - 8);
  ElTree1Resize();
  ElTree1->expandToDepth(0);
}

void ShowXmlTree(TRuntime& rt, QWidget* owner) {
  if (!rt.XmlMode || !FileExists(rt.XmlFileName)) return;
  std::string text;
  ReadWholeFile(rt.XmlFileName, text);
  if (text.empty()) {
    ShowMessageBox(rt, "Ошибка чтения файла "_w + rt.XmlFileName + "(пустой файл?)"_w, TMsgKind::Error);
    return;
  }
  // Declared before the form and so destroyed after it: the form's model still refers to the
  // document until the form is gone.
  TDocument doc(rt, "");
  if (!doc.LoadFromXml(std::move(text), rt.XmlFileName, true, false)) return;
  TXmlTreeForm form(rt, doc, owner);
  form.exec();
}

}  // namespace ferian
