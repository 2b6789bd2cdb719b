// A link to the legal act that a finding rests on. Whoever holds the pointer
// owns the link; a holder that keeps its own link hands out a copy.
#pragma once

#include <memory>
#include <string>

namespace ferian {

struct TOrder {
  std::string Code;   // act code; "INCOTERM" for the Incoterms; a text with "." is an address
  std::string Text2;  // a mark set by some checks (tariff marks), mostly empty
  std::string Title;  // the act's title as the protocol shows it
};

using TOrderPtr = std::unique_ptr<TOrder>;

// CopyOrder: a new link with the three texts copied; none for none.
inline TOrderPtr CopyOrder(const TOrder* order) {
  return order ? std::make_unique<TOrder>(*order) : nullptr;
}
inline TOrderPtr CopyOrder(const TOrderPtr& order) { return CopyOrder(order.get()); }

// FreeOrder: frees the link and leaves none.
inline void FreeOrder(TOrderPtr& order) { order.reset(); }

}  // namespace ferian
