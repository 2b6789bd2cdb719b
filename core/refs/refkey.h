// A key value of a reference look-up, told by its type: a box of the document
// under check, whose value the ordinary box readers give (a field the table
// lacks reads as every rule reads it), or a literal value. A check says which
// where it passes the key: BoxKey("G34") or LiteralKey(code). No look-up asks
// a table or a layout whether a box is there to decide what a key is.
//
// Text a user wrote (a script's key list, a procedure condition) names a box
// or a value in one text: UserRefKey turns it into a key in one place, by the
// reading such text has always had ("%%" then the literal; an id of a box the
// document under check has; any other text is its own value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferian {

class TRuntime;

enum class TRefKeyKind : std::uint8_t { Box, Literal };

struct TRefKey {
  TRefKeyKind Kind = TRefKeyKind::Literal;
  std::string Text;  // the box id, or the literal value

  bool IsBox() const { return Kind == TRefKeyKind::Box; }
  bool operator==(const TRefKey&) const = default;
};
using TRefKeys = std::vector<TRefKey>;

// A key that is the box of that id.
inline TRefKey BoxKey(std::string_view boxId) { return TRefKey{TRefKeyKind::Box, std::string(boxId)}; }
// A key that is the value itself.
inline TRefKey LiteralKey(std::string_view value) { return TRefKey{TRefKeyKind::Literal, std::string(value)}; }

// The value a key gives: a literal's text, or the box's value as the box
// readers give it (upper case). A view of the literal, or of the record or
// room; valid until either changes.
std::string_view RefKeyValueView(TRuntime& rt, const TRefKey& key, std::string& room);
std::string RefKeyValue(TRuntime& rt, const TRefKey& key);

// A user's key text as a key: "%%" followed by a literal; the id of a box of
// the document under check (asked of its structure: a box typed as
// "NOT_FOUND" is a box); any other text, a literal of itself.
TRefKey UserRefKey(TRuntime& rt, std::string_view text);
TRefKeys UserRefKeys(TRuntime& rt, const std::vector<std::string>& texts);

}  // namespace ferian
