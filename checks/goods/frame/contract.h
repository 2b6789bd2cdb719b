// The contract data of a declaration from its electronic contract (box 44,
// code 03011) and the contract's specifications (code 03012, kind "SCH"),
// read while the declaration program keeps its data in its database and the
// electronic documents are not switched off.
#pragma once

namespace ferian {

class TRuntime;
class TGtdInfo;
struct TGtdUnit;

void ReadElectronicContractGTD(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info);

}  // namespace ferian
