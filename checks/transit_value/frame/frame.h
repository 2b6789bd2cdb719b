// The common frame of the checkers of transit declarations ("TD1"), customs
// value declarations ("DS1".."DS4"), inventories ("OPN") and vehicle cards
// ("KUT"): the choice of the procedure, the boxes it fills, the box gate, the
// report of a filled box that the procedure leaves empty, and the walk of the
// user criteria over the document's tables. One routine each, driven by the
// kind's traits (frameunit.h); each kind's checker calls them by its own
// names, the thin entries below.
#pragma once

#include <string>
#include <string_view>

#include "checks/transit_value/frame/frameunit.h"
#include "core/findings/order.h"

namespace ferian {

class TRuntime;
class TCheckDoc;
class TDBFFile;

// Binds the document (its kind and its main table as the header), chooses
// the procedure and reads the boxes it fills: the entry's steps before the
// kind's own main parameters.
void PrepareFrameUnit(TRuntime& rt, TCheckDoc& doc, TFrameUnit& unit);

// The last procedure of the kind whose condition holds on the header and
// goods tables (one without a condition holds at once); the first one when
// none does. Logged with its name, key and selection.
void ChooseRegimeFrame(TRuntime& rt, TFrameUnit& unit);
// FillBoxes of the chosen procedure: Document.ini, corrected by Zrv.ini,
// or every box of the kind, as the kind's traits say.
void ReadFillBoxesFrame(TRuntime& rt, TFrameUnit& unit);
// True when the box's rules are to run now: the user selected the box for
// the procedure and the procedure fills it. Logs the previous box's " Ok"
// line and, with logStart, the box's start line.
bool BeginBoxFrame(TRuntime& rt, TFrameUnit& unit, std::string_view box, bool logStart);
// The same gate with the box's answers of the lists in hand:
// BeginBoxFrameWithLists (boxgate.h).
// True when the procedure fills the box; otherwise the box's data is
// reported with the kind's code.
bool IsBoxFillableFrame(TRuntime& rt, TFrameUnit& unit, std::string_view box);
// Records code for the data a box holds (transit and value declarations;
// the inventory and the vehicle cards record nothing). The link is copied
// for every finding and stays the caller's; text is the required value of
// a header field's finding.
void ReportFilledBoxFrame(TRuntime& rt, TFrameUnit& unit, std::string_view box, int code, const TOrder* link,
                          std::string_view text);
// The user criteria on one table's records and, below it, on the tables of
// the kind's walk; goodsNo selects the rows of one goods item. None for a
// null table or a kind without a walk.
void WalkUserErrorsFrame(TRuntime& rt, TFrameUnit& unit, TDBFFile* table, int goodsNo);

// "методе " with the valuation method and, when set, "(" sub-method ")";
// empty without a method.
std::string MethodTextDts(const TRuntime& rt);

// The kinds' own names of the frame's routines.
inline void ChooseRegimeTD(TRuntime& rt, TFrameUnit& unit) { ChooseRegimeFrame(rt, unit); }
inline void ReadFillBoxesTD(TRuntime& rt, TFrameUnit& unit) { ReadFillBoxesFrame(rt, unit); }
inline bool BeginBoxTD(TRuntime& rt, TFrameUnit& unit, std::string_view box, bool logStart) {
  return BeginBoxFrame(rt, unit, box, logStart);
}
inline bool IsBoxFillableTD(TRuntime& rt, TFrameUnit& unit, std::string_view box) {
  return IsBoxFillableFrame(rt, unit, box);
}
inline void ReportFilledBoxTD(TRuntime& rt, TFrameUnit& unit, std::string_view box, int code, const TOrder* link,
                              std::string_view text) {
  ReportFilledBoxFrame(rt, unit, box, code, link, text);
}
inline void WalkUserErrorsTD(TRuntime& rt, TFrameUnit& unit, TDBFFile* table, int goodsNo) {
  WalkUserErrorsFrame(rt, unit, table, goodsNo);
}

inline void ChooseRegimeDts(TRuntime& rt, TFrameUnit& unit) { ChooseRegimeFrame(rt, unit); }
inline void ReadFillBoxesDts(TRuntime& rt, TFrameUnit& unit) { ReadFillBoxesFrame(rt, unit); }
inline bool BeginBoxDts(TRuntime& rt, TFrameUnit& unit, std::string_view box, bool logStart) {
  return BeginBoxFrame(rt, unit, box, logStart);
}
inline bool IsBoxFillableDts(TRuntime& rt, TFrameUnit& unit, std::string_view box) {
  return IsBoxFillableFrame(rt, unit, box);
}
inline void ReportFilledBoxDts(TRuntime& rt, TFrameUnit& unit, std::string_view box, int code, const TOrder* link,
                               std::string_view text) {
  ReportFilledBoxFrame(rt, unit, box, code, link, text);
}
inline void WalkUserErrorsDts(TRuntime& rt, TFrameUnit& unit, TDBFFile* table, int goodsNo) {
  WalkUserErrorsFrame(rt, unit, table, goodsNo);
}

inline void ChooseRegimeOPN(TRuntime& rt, TFrameUnit& unit) { ChooseRegimeFrame(rt, unit); }
inline void ReadFillBoxesOPN(TRuntime& rt, TFrameUnit& unit) { ReadFillBoxesFrame(rt, unit); }
// The inventory's gate always logs the box's start line.
inline bool BeginBoxOPN(TRuntime& rt, TFrameUnit& unit, std::string_view box) {
  return BeginBoxFrame(rt, unit, box, true);
}
inline bool IsBoxFillableOPN(TRuntime& rt, TFrameUnit& unit, std::string_view box) {
  return IsBoxFillableFrame(rt, unit, box);
}
inline void ReportFilledBoxOPN(TRuntime& rt, TFrameUnit& unit, std::string_view box, int code, const TOrder* link,
                               std::string_view text) {
  ReportFilledBoxFrame(rt, unit, box, code, link, text);
}
inline void WalkUserErrorsOPN(TRuntime& rt, TFrameUnit& unit, TDBFFile* table, int goodsNo) {
  WalkUserErrorsFrame(rt, unit, table, goodsNo);
}

inline void ChooseRegimeKUTS(TRuntime& rt, TFrameUnit& unit) { ChooseRegimeFrame(rt, unit); }
inline void ReadFillBoxesKUTS(TRuntime& rt, TFrameUnit& unit) { ReadFillBoxesFrame(rt, unit); }
inline bool BeginBoxKUTS(TRuntime& rt, TFrameUnit& unit, std::string_view box, bool logStart) {
  return BeginBoxFrame(rt, unit, box, logStart);
}
inline bool IsBoxFillableKUTS(TRuntime& rt, TFrameUnit& unit, std::string_view box) {
  return IsBoxFillableFrame(rt, unit, box);
}
inline void ReportFilledBoxKUTS(TRuntime& rt, TFrameUnit& unit, std::string_view box, int code, const TOrder* link,
                                std::string_view text) {
  ReportFilledBoxFrame(rt, unit, box, code, link, text);
}

}  // namespace ferian
