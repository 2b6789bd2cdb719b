// Reference files found and read again when they change between two checks.
#pragma once

namespace ferian {

class TRuntime;

// The reference tables a check read stay cached for the next check of the
// session. When one of their files was written again, moved or removed
// since it was read, every cached table is given up: the next check reads
// each reference as a run of its own would. Where each reference lies is
// found afresh by every check (a participants table exported into the
// documents folder, a copy put into the reference folder of a table found
// below it, win from the next check on), once per reference and check as a
// batch run finds it. Called when a check starts; a look at each cached
// file, nothing per question.
void ForgetChangedReferences(TRuntime& rt);

}  // namespace ferian
