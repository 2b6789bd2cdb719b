// The views of the data-aware controls of script forms: inside the frame
// of a control, the widget that shows its data (a table over the data set
// for the grid, fetching rows as it scrolls; a line edit for the edit; the
// navigator's buttons; a combo box over the list source for the lookup
// combo). Each follows the control's changes and gives what a person does
// back to the model.
#pragma once

#include <QWidget>

namespace ferian::script {
class TControl;
}

namespace ferian {

// Puts the data view of a data-aware control into its frame; none (and
// nothing done) for any other control.
QWidget* AddDataView(script::TControl& control, QWidget* frame);

}  // namespace ferian
