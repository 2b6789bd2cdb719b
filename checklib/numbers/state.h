// The run state of the number checks: the rows of the vehicle code
// reference and the certificates of the user's contracts, each read once
// per run. One section
// of the check library's run state (checklib/libstate.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ferian {

class TRuntime;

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

struct TNumbersRunState {
  // The rows of AVTOCODE.DBF, read once from the table's content of that
  // version (TDBFFile::ContentVersion: another table, the table read anew
  // or a record written each give another; 0: none read). Each card asks
  // the whole table twice: read anew every time, a reference of 500 rows
  // would more than double the check of 999 cards.
  std::uint64_t VehicleCodeVersion = 0;
  std::vector<TVehicleCodeRow> VehicleCodeRows;
  // The certificates of each contract of MySert.dbf (by the contract text,
  // upper case, its date in display form), read once per run.
  std::unordered_map<std::string, std::vector<TContractCertificate>> ContractCertificates;
};

// This room's section of the run state.
TNumbersRunState& NumbersRunState(TRuntime& rt);

}  // namespace ferian
