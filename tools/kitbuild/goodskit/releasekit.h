// An application for release before the declaration of any size made from a
// small one: its goods items ("GoodsItemDetails" elements) repeated in turn
// until the application holds the number of goods items asked for, each copy
// renumbered ("GoodsNumeric") and the goods count ("GoodsQuantity") set to
// it. The text before the first goods item and after the last stays as it
// is, so a fault of a goods item stays a fault of each of its copies. For
// the benchmarks and for tests of large applications.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

// The application's XML text with goodsCount goods items; false with the
// reason in error when the text holds no goods item.
bool ExpandReleaseApplication(std::string_view source, int goodsCount, std::string& target,
                              std::string& error);

// The same from file to file.
bool ExpandReleaseApplicationFile(const std::string& sourceFile, const std::string& targetFile,
                                  int goodsCount, std::string& error);

}  // namespace ferian
