/*
 * Resolves the bodies of the goods declaration's checks by row name and hands back a pointer into
 * the list's own map, or null, so a caller tests one pointer before it runs a body.
 */
#include "checks/goods/frame/checklist.h"

namespace ferian {

const TGtdBoxCheck* TGtdCheckList::FindBox(std::string_view name) const {
  const auto it = Boxes.find(std::string(name));
  // An entry that holds an empty std::function counts as absent, because calling it would throw.
  return it == Boxes.end() || !it->second ? nullptr : &it->second;
}

const TGtdItemCheck* TGtdCheckList::FindItemBox(std::string_view name) const {
  const auto it = ItemBoxes.find(std::string(name));
  return it == ItemBoxes.end() || !it->second ? nullptr : &it->second;
}

const TGtdGoodsCheck* TGtdCheckList::FindGoodsPass(std::string_view box) const {
  const auto it = GoodsPasses.find(std::string(box));
  return it == GoodsPasses.end() || !it->second ? nullptr : &it->second;
}

const TGtdGoodsCheck* TGtdCheckList::FindUngatedGoodsPass(std::string_view box) const {
  const auto it = UngatedGoodsPasses.find(std::string(box));
  return it == UngatedGoodsPasses.end() || !it->second ? nullptr : &it->second;
}

}  // namespace ferian
