// The list of the goods declaration's box checks: the driver holds the order
// and the gates, the bodies come from this list. Each box check adds its line
// in checks/goods/register.cpp; a row whose body is not listed still opens its
// gate and advances the gauge.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferian {

class TRuntime;
struct TGtdUnit;
struct TGtdTovar;
struct TGoodsLoopState;
struct TRoisMarks;

// The body of a box (or of a rule block between the gates).
using TGtdBoxCheck = std::function<void(TRuntime&, TGtdUnit&)>;
// The body of a goods-item pass, for goods item goodsNo (from 1).
using TGtdGoodsCheck = std::function<void(TRuntime&, TGtdUnit&, int goodsNo)>;
// The body of a box of one goods item in the goods loop.
using TGtdItemCheck = std::function<void(TRuntime&, TGtdUnit&, TGtdTovar&, TGoodsLoopState&)>;
// The goods loop, with the intellectual-property register list or none.
using TGtdGoodsLoop = std::function<void(TRuntime&, TGtdUnit&, const TRoisMarks*)>;
// Loads the intellectual-property register list (the declaration database).
using TGtdRegisterLoader = std::function<std::unique_ptr<TRoisMarks>(TRuntime&)>;

struct TGtdCheckList {
  // Bodies by row name: box labels ("1" .. "54", "B", "NGTD") and the
  // rule blocks "SHIPFEE" (ship fee and list declaring) and "UN2023".
  std::unordered_map<std::string, TGtdBoxCheck> Boxes;
  // Per-goods bodies of the passes "36", "34", "44", "47".
  std::unordered_map<std::string, TGtdGoodsCheck> GoodsPasses;
  // Per-goods bodies that a pass runs after its body whether or not its gate
  // opened (box 36: the documents its preferences require in box 44).
  std::unordered_map<std::string, TGtdGoodsCheck> UngatedGoodsPasses;
  // Bodies of the goods loop's rows by row name: the box labels of the
  // goods item ("31", "33", "3", "32", ...), "332" (marking letter), "31ROIS"
  // (register numbers), "PRICES" (price references), "PROCESSING". The loop
  // opens each row's gate; a body runs only behind it.
  std::unordered_map<std::string, TGtdItemCheck> ItemBoxes;
  TGtdGoodsLoop GoodsLoop;
  TGtdRegisterLoader LoadRegister;

  void AddBox(std::string name, TGtdBoxCheck body) { Boxes[std::move(name)] = std::move(body); }
  void AddGoodsPass(std::string box, TGtdGoodsCheck body) { GoodsPasses[std::move(box)] = std::move(body); }
  void AddUngatedGoodsPass(std::string box, TGtdGoodsCheck body) {
    UngatedGoodsPasses[std::move(box)] = std::move(body);
  }
  void AddItemBox(std::string name, TGtdItemCheck body) { ItemBoxes[std::move(name)] = std::move(body); }
  const TGtdBoxCheck* FindBox(std::string_view name) const;
  const TGtdItemCheck* FindItemBox(std::string_view name) const;
  const TGtdGoodsCheck* FindGoodsPass(std::string_view box) const;
  const TGtdGoodsCheck* FindUngatedGoodsPass(std::string_view box) const;
};

}  // namespace ferian
