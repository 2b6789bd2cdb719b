// The XML tree window: a document read into the document model shown as a
// two-column tree, blocks as branches and fields as leaves with their values.
#pragma once

#include <QAbstractItemModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>
#include <string>

#include "core/documents/doctree.h"

class QPushButton;
class QTreeView;

namespace ferian {

class TRuntime;
class TDocument;

// The tree of a document for a view; items are made as branches open.
class TXmlTreeModel : public QAbstractItemModel {
 public:
  explicit TXmlTreeModel(TDocument& doc, QObject* parent = nullptr);
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::vector<TDocTreeItem*>& ChildrenOf(const QModelIndex& parent) const;
  mutable TDocTree tree_;
};

// The value cell: one line, cut with an ellipsis in the word that does not fit.
class TWordElideDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The text cut to fit the width, in the word that no longer fits, with an
// ellipsis; whole when it fits.
QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width);

class TXmlTreeForm : public QDialog {
 public:
  // The document is the caller's; the window only reads it.
  TXmlTreeForm(TRuntime& rt, TDocument& doc, QWidget* parent = nullptr);
  QTreeView* ElTree1 = nullptr;
  QPushButton* CloseButton = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ElTree1Resize();
  std::unique_ptr<TXmlTreeModel> model_;
};

// The main window's "Показать XML в виде дерева": the XML file of XML mode
// read into a document and shown modally; an empty file gives its error.
void ShowXmlTree(TRuntime& rt, QWidget* owner);

}  // namespace ferian
