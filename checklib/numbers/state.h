// The run state of the number checks: the vehicle code rows and the
// certificates of the user's contracts, each read once per run. One section
// of the check library's run state (checklib/libstate.h).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace ferian {

class TRuntime;
class TDBFFile;

// A certificate of a contract in the user's certificate reference: the
// commodity code it serves and its identifier in the certificate list.
struct TContractCertificate {
  std::string Tnved;
  std::string Id;
};

struct TNumbersRunState {
  // The rows of AVTOCODE.DBF as the vehicle code search compares them, read
  // once per run from the table they came from (the columns in the order
  // of the search).
  const TDBFFile* VehicleCodeTable = nullptr;
  std::vector<std::vector<std::string>> VehicleCodeRows;
  // The certificates of each contract of MySert.dbf (by the contract text,
  // upper case, its date in display form), read once per run.
  std::unordered_map<std::string, std::vector<TContractCertificate>> ContractCertificates;
};

// This room's section of the run state.
TNumbersRunState& NumbersRunState(TRuntime& rt);

}  // namespace ferian
