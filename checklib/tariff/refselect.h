// What the answer selection window shows for a tariff question, without the
// window: the answers it lists (the enabled ones), the line selected first
// (the first "no" answer), the line breaking and row heights of the answer
// texts, the legal act and comment of the selected answer, and the detail page
// built from the table's .mem texts. The window (ui/main/selectform.h) is a
// thin shell over these routines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/startup/userio.h"

namespace ferian {

class TRuntime;
class TTarifOrdList;
struct TOrder;

// The answers the grid lists: the enabled ones, in order.
std::vector<const TAnswer*> ShownAnswers(const std::vector<TAnswer>& answers);
// The grid line (from 1) selected when the window opens: the first answer
// whose upper code is "-", else line 1.
int InitialAnswerLine(const std::vector<const TAnswer*>& shown);
// With fewer than two answers to choose from the window closes at once.
bool SelectionClosesAtOnce(const std::vector<const TAnswer*>& shown);

// The width of a text on the grid's canvas, in pixels.
using TTextWidth = std::function<int(std::string_view)>;
// The lines of an answer text drawn in a cell of that width (at most six).
std::vector<std::string> BreakAnswerLines(std::string_view text, int width, const TTextWidth& measure);
// The height of an answer's grid row: 16 per line, at most six lines.
int AnswerRowHeight(std::string_view text, int width, const TTextWidth& measure);

// The labels under the grid for the selected answer.
struct TAnswerLabels {
  std::string OrderTitle;  // the legal act: by the answer's mark, else by its code
  std::string Comment;     // the comment: by the comment key, else by its last character
};
TAnswerLabels SelectedAnswerLabels(const TTarifOrdList* orders, const TAnswer& answer);
// The act that a click on the act label opens: by the answer's mark only.
const TOrder* ActToOpen(const TTarifOrdList* orders, const TAnswer& answer);

// The detail page: the .mem texts of the row's Ref words (key: the row's mark,
// ";", the word) in an HTML page with the goods item at the top; empty when
// the table has no such texts (the details button stays hidden).
std::string BuildDetailPage(TRuntime& rt, const TRefRowQuestion& question);

// Where a link clicked on the detail page goes: "Order:" and "Ord:" links open
// the act named after the first ':' (up to 255 characters); every other link
// goes to the desktop, which takes only http and https addresses.
enum class TDetailLink { Act, Web };
TDetailLink RouteDetailLink(std::string_view link, std::string& target);

}  // namespace ferian
