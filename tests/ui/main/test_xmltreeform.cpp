// The XML tree window, offscreen.
#include "ui/main/xmltreeform.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "core/documents/document.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/ui/qt_environment.h"

using namespace ferian;

namespace {

// The initializer of this namespace-scope constant registers the environment before main runs, so
// it is set up ahead of the first test; googletest owns the object and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

}  // namespace

TEST(XmlTreeForm, ShowsBlocksWithTheirFieldsAndClosesWithItsButton) {
  TRuntime rt;
  TDocument doc(rt, "");
  ASSERT_TRUE(doc.LoadFromXml("<R><A>1</A><I><N>1</N></I><I><N>2</N></I></R>", "x.xml", false, false));
  TXmlTreeForm form(rt, doc);
  EXPECT_EQ(form.windowTitle().toStdString(), Win1251ToUtf8("Просмотр XML"_w));
  EXPECT_EQ(form.size(), QSize(790, 390));
  QAbstractItemModel* model = form.ElTree1->model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
            Win1251ToUtf8("Наименование поля"_w));
  ASSERT_EQ(model->rowCount(), 1);
  const QModelIndex root = model->index(0, 0);
  EXPECT_EQ(root.data().toString(), "R");
  ASSERT_EQ(model->rowCount(root), 3);
  EXPECT_EQ(model->index(0, 1, root).data().toString(), "1");
  EXPECT_EQ(model->index(1, 0, root).data().toString(), "I");
  EXPECT_EQ(model->index(2, 0, root).data().toString(), "I");
  EXPECT_EQ(model->parent(model->index(0, 0, model->index(2, 0, root))), model->index(2, 0, root));
  bool closed = false;
  // Queued before exec(), which blocks: the timer fires once the dialog's own event loop runs. If
  // the click did not end that loop, exec() would not return.
  QTimer::singleShot(0, [&] {
    form.CloseButton->click();
    closed = true;
  });
  form.exec();
  EXPECT_TRUE(closed);
}

TEST(XmlTreeForm, LongValuesAreCutInTheWordThatNoLongerFits) {
  const QFont font;
  const QFontMetrics metrics(font);
  const QString text = "alpha beta gamma delta epsilon";
  EXPECT_EQ(ElideAtWord(text, metrics, 10000), text);
  // Room for "alpha beta gamma" less a pixel, and the ellipsis: the cut word
  // keeps the letters that fit.
  const QString ellipsis(QChar(0x2026));
  // One pixel short of "alpha beta gamma" plus the ellipsis, so "gamma" cannot stay whole.
  const int width = metrics.horizontalAdvance("alpha beta gamma") + metrics.horizontalAdvance(ellipsis) - 1;
  const QString cut = ElideAtWord(text, metrics, width);
  EXPECT_TRUE(cut.endsWith(ellipsis)) << cut.toStdString();
  // The ellipsis is a single QChar, so chopped(1) leaves just the kept text, which must be an
  // unaltered beginning of the original.
  EXPECT_TRUE(text.startsWith(cut.chopped(1))) << cut.toStdString();
  EXPECT_TRUE(cut.chopped(1).startsWith("alpha beta gam")) << cut.toStdString();
}

TEST(XmlTreeForm, SelectingABlockOpensIt) {
  TRuntime rt;
  TDocument doc(rt, "");
  ASSERT_TRUE(doc.LoadFromXml("<R><A>1</A><I><N>1</N><S><V>x</V></S></I><I><N>2</N></I></R>", "x.xml", false, false));
  TXmlTreeForm form(rt, doc);
  form.show();
  QTreeView* tree = form.ElTree1;
  QAbstractItemModel* model = tree->model();
  const QModelIndex root = model->index(0, 0);
  const QModelIndex first = model->index(1, 0, root);
  const QModelIndex second = model->index(2, 0, root);
  ASSERT_EQ(first.data().toString(), "I");
  EXPECT_TRUE(tree->isExpanded(root));
  EXPECT_FALSE(tree->isExpanded(first));
  EXPECT_FALSE(tree->isExpanded(second));
  // By keyboard: down from the field onto the block.
  tree->setFocus();
  tree->setCurrentIndex(model->index(0, 0, root));
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(tree->currentIndex(), first);
  EXPECT_TRUE(tree->isExpanded(first));
  const QModelIndex nested = model->index(1, 0, first);
  ASSERT_EQ(nested.data().toString(), "S");
  EXPECT_FALSE(tree->isExpanded(nested));
  // By click, on the value column as well; a field stays as it is.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(nested.siblingAtColumn(1)).center());
  // The click landed in column 1, so the current index is brought back to column 0 before it is
  // compared.
  EXPECT_EQ(tree->currentIndex().siblingAtColumn(0), nested);
  EXPECT_TRUE(tree->isExpanded(nested));
  // The rectangle is asked for only now, because opening S put its V row above this block and
  // moved it down.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(second).center());
  EXPECT_TRUE(tree->isExpanded(second));
  EXPECT_TRUE(tree->isExpanded(first));  // the block left behind stays open
  // Closed by its arrow (Left), the selected block stays closed.
  QTest::keyClick(tree, Qt::Key_Left);
  EXPECT_FALSE(tree->isExpanded(second));
  EXPECT_EQ(tree->currentIndex(), second);
}
