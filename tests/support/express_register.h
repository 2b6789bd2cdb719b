// Registers of express cargo of any size for tests and benchmarks: the kit's
// register (docs/ecd1) made into one of n waybills of m goods items each,
// every waybill a copy of the kit's first waybill holding m copies of its
// third goods item (20 EUR, 1820.84 RUB, gross 0.8 kg), its totals and the
// register's totals put right, so that a copy holds no fault of its own.
// With faultEvery set, every faultEvery-th waybill carries the faults a real
// register shows now and then: its gross weight 0.1 kg above its goods' (137),
// its first goods item a protected fish (331) and its second one a code that
// may be a cryptographic means (850 as a warning).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ferian::testing {

// The text with the first element name (from the position on) given the value.
inline std::size_t SetExpressElement(std::string& text, std::string_view name, std::string_view value,
                                     std::size_t from = 0) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const std::size_t at = text.find(open, from);
  if (at == std::string::npos) return from;
  const std::size_t end = text.find(close, at);
  if (end == std::string::npos) return from;
  text.replace(at + open.size(), end - at - open.size(), value);
  return at + open.size() + value.size();
}

inline std::string ExpressAmount(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The register of n waybills of m goods items made from the kit's register
// text (UTF-8); empty when the text is not the kit's register.
inline std::string MakeExpressRegister(const std::string& kitText, int waybills, int items, int faultEvery = 0) {
  const std::string openWaybill = "<GoodsShipment_HouseShipment>";
  const std::string closeWaybill = "</GoodsShipment_HouseShipment>";
  const std::string openItem = "<GoodsItemDetails>";
  const std::string closeItem = "</GoodsItemDetails>";
  const std::size_t first = kitText.find(openWaybill);
  const std::size_t firstEnd = kitText.find(closeWaybill);
  if (first == std::string::npos || firstEnd == std::string::npos) return {};
  const std::string waybill = kitText.substr(first, firstEnd + closeWaybill.size() - first);
  const std::size_t itemsStart = waybill.find(openItem);
  const std::size_t itemsEnd = waybill.rfind(closeItem);
  std::size_t third = itemsStart;
  for (int n = 1; n < 3 && third != std::string::npos; ++n) third = waybill.find(openItem, third + 1);
  if (itemsStart == std::string::npos || itemsEnd == std::string::npos || third == std::string::npos) return {};
  const std::string item = waybill.substr(third, waybill.find(closeItem, third) + closeItem.size() - third);
  std::string head = waybill.substr(0, itemsStart);
  const std::string tail = waybill.substr(itemsEnd + closeItem.size());

  SetExpressElement(head, "UnifiedGrossWeightQuantity_GoodsQuantity", ExpressAmount(0.8 * items, 1));
  SetExpressElement(head, "CAValueAmount_CurrencyQuantity", ExpressAmount(20.0 * items, 2));
  SetExpressElement(head, "CustomsCost_CurrencyQuantity", ExpressAmount(1820.84 * items, 2));
  std::string goods;
  goods.reserve((item.size() + 7) * static_cast<std::size_t>(items));
  for (int g = 0; g < items; ++g) goods += item + "\n    ";

  std::string text = kitText.substr(0, first);
  SetExpressElement(text, "GoodsShipment_CAValueAmount_CurrencyQuantity", ExpressAmount(20.0 * items * waybills, 2));
  SetExpressElement(text, "GoodsShipment_CustomsCost_CurrencyQuantity",
                    ExpressAmount(1820.84 * items * waybills, 2));
  SetExpressElement(text, "GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity",
                    ExpressAmount(0.8 * items * waybills, 1));
  text.reserve(text.size() + (head.size() + goods.size() + tail.size() + 3) * static_cast<std::size_t>(waybills));
  std::string faultyHead = head;
  SetExpressElement(faultyHead, "UnifiedGrossWeightQuantity_GoodsQuantity", ExpressAmount(0.8 * items + 0.1, 1));
  std::string faultyGoods = goods;
  std::size_t at = SetExpressElement(faultyGoods, "GoodsTNVEDCode", "0303901000");
  SetExpressElement(faultyGoods, "GoodsTNVEDCode", "0102310000", at);
  for (int w = 1; w <= waybills; ++w) {
    const bool faulty = faultEvery > 0 && w % faultEvery == 0;
    std::string numbered = faulty ? faultyHead : head;
    SetExpressElement(numbered, "ObjectOrdinal", std::to_string(w));
    text += numbered + (faulty ? faultyGoods : goods) + tail + "\n  ";
  }
  text += "</VORNEXPRESSCARGODECLARATION>\n";
  return text;
}

}  // namespace ferian::testing
