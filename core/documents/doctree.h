// The tree of a document as the XML tree window shows it: blocks as
// branches (named by their alias, else their name), their fields other than
// nested blocks as leaves with the value, the child blocks after the fields in
// the order their names first occur, every occurrence of a block a sibling of
// the first. Items are made when their parent's children are asked for.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ferian {

class TDocument;
class TDataBlock;

struct TDocTreeItem {
  const TDataBlock* Block = nullptr;  // the block, or the block of the field
  int Field = -1;                     // the field's index in its block; -1 for a block item
  TDocTreeItem* Parent = nullptr;

  bool IsBlock() const { return Field < 0; }
  // The block's alias (its name when it has none) or the field's name.
  std::string Text() const;
  // The field's value; empty for a block.
  std::string Value() const;
};

class TDocTree {
 public:
  // The document's first block "MAIN" is made current; the top level holds it
  // (the document's current block when it has none).
  explicit TDocTree(TDocument& doc);
  TDocTree(const TDocTree&) = delete;
  TDocTree& operator=(const TDocTree&) = delete;

  const std::vector<TDocTreeItem*>& TopLevel() const { return top_; }
  // The children of a block item (none for a field item), made on first call.
  const std::vector<TDocTreeItem*>& Children(TDocTreeItem* item);

 private:
  TDocTreeItem* Make(const TDataBlock* block, int field, TDocTreeItem* parent);

  TDocument& doc_;
  std::vector<std::unique_ptr<TDocTreeItem>> items_;
  std::vector<TDocTreeItem*> top_;
  std::unordered_map<const TDocTreeItem*, std::vector<TDocTreeItem*>> children_;
};

}  // namespace ferian
