// The check criteria of a run: the user may choose, before the check, which
// parts of it run (the logical check of the document, its linked documents,
// its linked electronic documents, the user's criteria). The window that asks
// is a thin shell over these routines.
#pragma once

namespace ferian {

class TRuntime;
class TCheckDoc;

struct TCheckModeChoice {
  bool Logical = true;     // "Логический контроль документа"
  bool Linked = true;      // "Проверять взаимосвязанные документы"
  bool Ed2 = true;         // "Проверять формализованные документы"
  bool Ed2Enabled = true;
  bool User = true;        // "Проверять по пользовательским критериям"
};

// False when there is nothing to choose: "/ONE" given, the kind has no user
// criteria and no user script file exists.
bool CheckModeNeeded(TRuntime& rt, const TCheckDoc& main);
// The boxes as the options of the run stand.
TCheckModeChoice InitialCheckModeChoice(TRuntime& rt);
// Sets the options and switches of the run from a confirmed choice.
void ApplyCheckModeChoice(TRuntime& rt, const TCheckModeChoice& choice);

}  // namespace ferian
