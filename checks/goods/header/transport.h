// The rows of the transport boxes of the goods declaration (18, 21, 25, 26,
// 29, 30): each entry of such a box is one row of DBRTRANS.DBF whose NGR holds
// the box number. The header rules of a box decide that its rows are to be
// checked, then call CheckTransportTableGTD with the box.
#pragma once

#include <string_view>

namespace ferian {

class TRuntime;
struct TGtdUnit;

// Walks the rows of the box: vehicle numbers (18, 21), kinds of transport
// (25, 26), the customs office at the border (29), the transport at the
// place of goods (30); the user criteria, a progress step and the stop flag
// per row. The transport table is the table under check during the walk,
// the header table after it (after a stop too).
void CheckTransportTableGTD(TRuntime& rt, TGtdUnit& unit, std::string_view box);

}  // namespace ferian
