// Reference files read again when they change between two checks.
#pragma once

namespace ferian {

class TRuntime;

// The reference tables a check read stay cached for the next check of the
// session. When one of their files was written again, moved or removed
// since it was read, every cached table is given up: the next check reads
// each reference as a run of its own would. Called when a check starts;
// a look at each cached file, nothing per question.
void ForgetChangedReferences(TRuntime& rt);

}  // namespace ferian
