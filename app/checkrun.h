// The check run of a batch start, as the main window runs it when it is first shown.
#pragma once

namespace ferian {

class TRuntime;

// Runs the check of the document of the command line and writes or shows its protocol.
void RunBatchCheck(TRuntime& rt);

}  // namespace ferian
