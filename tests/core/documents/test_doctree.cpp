// The document tree of the XML tree window.
#include "core/documents/doctree.h"

#include <gtest/gtest.h>

#include "core/documents/document.h"
#include "core/startup/runtime.h"

using namespace ferian;

namespace {

// Each item as "text=value" (blocks as "[text]"), children indented.
void Print(TDocTree& tree, const std::vector<TDocTreeItem*>& items, const std::string& indent, std::string& out) {
  // The recursion follows Children at each level and ends at an item whose list is empty, as it is
  // for a field.
  for (TDocTreeItem* item : items) {
    out += indent + (item->IsBlock() ? "[" + item->Text() + "]" : item->Text() + "=" + item->Value()) + "\n";
    Print(tree, tree.Children(item), indent + "  ", out);
  }
}

}  // namespace

// The elements come as A, Item, B, Item, Other, Item, but the tree puts the fields A and B before
// the blocks and lists the three ITEM occurrences together, ahead of OTHER. Element names and the
// texts x and z come out in upper case.
TEST(DocTree, OccurrencesAreSiblingsFieldsComeFirstAndTheRootShowsItsAlias) {
  TRuntime rt;
  TDocument doc(rt, "");
  ASSERT_TRUE(doc.LoadFromXml("<Decl><A>1</A><Item><N>1</N><Row><S>x</S></Row></Item><B>2</B>"
                              "<Item><N>2</N></Item><Other><Z>z</Z></Other><Item><N>3</N></Item></Decl>",
                              "x.xml", false, false));
  TDocTree tree(doc);
  std::string out;
  Print(tree, tree.TopLevel(), "", out);
  EXPECT_EQ(out,
            "[DECL]\n"
            "  A=1\n"
            "  B=2\n"
            "  [ITEM]\n"
            "    N=1\n"
            "    [ROW]\n"
            "      S=X\n"
            "  [ITEM]\n"
            "    N= 2\n"  // a later occurrence's value as the reader keeps it
            "  [ITEM]\n"
            "    N= 3\n"
            "  [OTHER]\n"
            "    Z=Z\n");
}

TEST(DocTree, AFieldItemHasNoChildrenAndAnEmptyDocumentNoItems) {
  TRuntime rt;
  TDocument doc(rt, "");
  ASSERT_TRUE(doc.LoadFromXml("<R><A>1</A></R>", "x.xml", false, false));
  TDocTree tree(doc);
  ASSERT_EQ(tree.TopLevel().size(), 1u);
  // Held by reference, because the test later compares this list's address with the one a second
  // call returns; a copy would have an address of its own.
  const auto& children = tree.Children(tree.TopLevel()[0]);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_TRUE(tree.Children(children[0]).empty());
  // Asked twice, the same items.
  EXPECT_EQ(&tree.Children(tree.TopLevel()[0]), &children);
  // Nothing is loaded into this document, so its tree must have no top-level item at all, not even
  // a bare root.
  TDocument empty(rt, "");
  TDocTree none(empty);
  EXPECT_TRUE(none.TopLevel().empty());
}
