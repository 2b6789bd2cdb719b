/*
 * Presents a document as a tree of blocks and fields, built level by level as it is asked for. The
 * root is the block current after MAIN is selected; Children then makes an item's fields first and
 * its child blocks after them. The tree owns the items, and parents and lists hold plain pointers
 * to them.
 */
#include "core/documents/doctree.h"

#include "core/documents/document.h"

namespace ferian {

std::string TDocTreeItem::Text() const {
  if (!Block) return {};
  if (IsBlock()) return Block->Alias.empty() ? Block->Name : Block->Alias;
  return Block->FieldBlock ? Block->FieldBlock->FieldName(Field) : std::string();
}

std::string TDocTreeItem::Value() const { return IsBlock() || !Block ? std::string() : Block->Value(Field); }

TDocTree::TDocTree(TDocument& doc) : doc_(doc) {
  doc_.SelectBlock(nullptr, "MAIN", 1);
  if (const TDataBlock* main = doc_.CurrentBlock()) top_.push_back(Make(main, -1, nullptr));
}

TDocTreeItem* TDocTree::Make(const TDataBlock* block, int field, TDocTreeItem* parent) {
  items_.push_back(std::make_unique<TDocTreeItem>());
  TDocTreeItem* item = items_.back().get();
  item->Block = block;
  item->Field = field;
  item->Parent = parent;
  return item;
}

// Returned by reference, so the empty list is static and outlives the call.
const std::vector<TDocTreeItem*>& TDocTree::Children(TDocTreeItem* item) {
  static const std::vector<TDocTreeItem*> none;
  if (!item || !item->IsBlock()) return none;
  // Children are made once, so repeated calls give the same items.
  const auto found = children_.find(item);
  if (found != children_.end()) return found->second;
  std::vector<TDocTreeItem*> children;
  const TDataBlock* block = item->Block;
  // Skipped fields leave gaps: an item keeps the field's index in the block, which Text and Value
  // look up.
  if (const TFieldBlock* fields = block->FieldBlock)
    for (int i = 0; i < fields->Count(); ++i)
      if (fields->FieldType(i) != 'B') children.push_back(Make(block, i, item));
  std::vector<std::string> names;
  doc_.GetChildBlockNames(block, names);
  // Each repeat of a block, reached through Next, becomes an item of its own.
  for (const std::string& name : names)
    for (const TDataBlock* child = doc_.FindBlock(block, name, 1); child; child = child->Next)
      children.push_back(Make(child, -1, item));
  return children_.emplace(item, std::move(children)).first->second;
}

}  // namespace ferian
