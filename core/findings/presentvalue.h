// TEMPORARY: moves into adderror.h before the last commit.
#pragma once
#include <optional>
#include <string>
#include <string_view>
namespace ferian {
class TRuntime;
std::optional<std::string> GetPresentFieldValue(TRuntime& rt, std::string_view boxId);
}  // namespace ferian
