// TEMPORARY: moves into docview.h before the last commit.
#pragma once
#include <optional>
#include <string>
#include <string_view>
namespace ferian {
class TDBFBase;
struct TBlockPlace;
std::optional<std::string> ReadShownField(TDBFBase& tables, const TBlockPlace& place, std::string_view field);
}  // namespace ferian
