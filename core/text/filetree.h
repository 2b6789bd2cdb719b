// The walk over a folder tree that the search for a file below a folder
// (FindFileInTree) makes, for callers that list the tree once and answer
// many names from the listing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/textutil.h"

namespace ferian {

// visit(folder, files) for each folder in the order the search tests them (a
// folder where the first of its files stands among its entries in name
// order; the top folder only with TestFiles; names beginning with '.'
// skipped; a folder reached twice through links once), with the names of the
// folder's files. The walk ends when visit answers true, and so does the result.
using TFolderVisit = std::function<bool(const std::string& folder, const std::vector<std::string>& files)>;
bool WalkFileTree(TTreeTop top, std::string_view folder, const TFolderVisit& visit);

}  // namespace ferian
