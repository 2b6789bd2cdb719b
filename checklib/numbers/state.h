// The run state of the number checks: the vehicle code rows and the
// certificates of the user's contracts, each read once per run. One section
// of the check library's run state (checklib/libstate.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/refs/keptref.h"
#include "core/refs/lookupstate.h"

namespace ferian {

class TRuntime;
class TDBFFile;

// A certificate of a contract in the user's certificate reference: the
// commodity code it serves and its identifier in the certificate list.
struct TContractCertificate {
  std::string Tnved;
  std::string Id;
};

// A range of a row of AVTOCODE.DBF as the vehicle code search compares it:
// both bounds "-" is any value; otherwise lower <= value <= upper, an
// unreadable lower bound being open and an unreadable upper bound -1.
struct TVehicleCodeRange {
  bool Any = false;
  bool HasLower = false;
  long long Lower = 0;
  long long Upper = -1;
};

// A row of AVTOCODE.DBF read for the search: its texts trimmed and upper
// case, its ranges read as numbers, its commodity code as written.
struct TVehicleCodeRow {
  std::string Type, Fuel, Hybrid;
  TVehicleCodeRange Mass, Volume, Age, Seats, EcoClass;
  std::string Tnved;
};

// The answer of the last maker question of a VIN (the first three characters
// in the maker reference), kept as the lookup cache keeps it: once the same
// question has been answered twice alike from the same cache, the cache's
// answer is given at once.
struct TKeptMakerAnswer {
  std::string Maker;
  TKeptPass Pass;
};

struct TNumbersRunState {
  // AVTOCODE.DBF, found and opened once and kept while what decided it
  // stays as it was (a lookup per card asks the same table).
  TKeptReference VehicleCodeReference;
  // The rows of AVTOCODE.DBF, read once from the table's content of that
  // version (TDBFFile::ContentVersion: another table, the table read anew
  // or a record written each give another; 0: none read).
  std::uint64_t VehicleCodeVersion = 0;
  std::vector<TVehicleCodeRow> VehicleCodeRows;
  // The certificates of each contract of MySert.dbf (by the contract text,
  // upper case, its date in display form), read once per run.
  std::unordered_map<std::string, std::vector<TContractCertificate>> ContractCertificates;
  // The last passing maker question of CheckVin.
  TKeptMakerAnswer MakerAnswer;
};

// This room's section of the run state.
TNumbersRunState& NumbersRunState(TRuntime& rt);

}  // namespace ferian
