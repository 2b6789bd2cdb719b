// The run state of the check library: what the library remembers for the
// whole run (marks of the declaration program, remembered answers, caches of
// the lookups). Reached through the runtime's state slot,
// rt.State<TCheckLibState>(), created on first use and dropped when a run
// starts. Each topic keeps its members in a section of its own.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/tariff/rates.h"
#include "core/refs/refdb.h"
#include "checklib/tariff/tariffstate.h"
#include "core/files/inifile.h"

namespace ferian {

class TDBFFile;
struct TRegistryRunState;

// A certificate of a contract in the user's certificate reference: the
// commodity code it serves and its identifier in the certificate list.
struct TContractCertificate {
  std::string Tnved;
  std::string Id;
};

struct TCheckLibState {
  // ---- declaration data, marks and remembered answers ----
  // The declaration program's answers to its tariff questions: one marks
  // line per goods item of the document under check (CheckGTD.$$$).
  std::vector<std::string> Marks;
  // Answers given during the run: reference ";" goods number ";" answer.
  std::vector<std::string> Answers;
  // The standard VAT rate text of the declaration date ("18%" or "20%"),
  // empty until a declaration's check sets it.
  std::string StandardVatRate;
  // Country records read during the run, by code + "|" + date.
  std::unordered_map<std::string, TCountry> Countries;
  // The user's definitions of Zrv.ini by upper-cased name (built on first use).
  bool UserDefsLoaded = false;
  std::unordered_map<std::string, std::string> UserDefs;
  // Taxinfo.dat of the declaration program's folder (payment kinds and names).
  std::unique_ptr<TIniFile> TaxInfo;

  // ---- tariff tables ----
  TTariffState Tariff;

  // ---- payment rates ----
  // The declared payment of the goods item whose rate is looked up.
  TSelectStavka DeclaredStavka;

  // ---- number checks and registries ----
  // The rows of AVTOCODE.DBF as the vehicle code search compares them, read
  // once per run from the table they came from (the columns in the order
  // of the search).
  const TDBFFile* VehicleCodeTable = nullptr;
  std::vector<std::vector<std::string>> VehicleCodeRows;
  // The certificates of each contract of MySert.dbf (by the contract text,
  // upper case, its date in display form), read once per run.
  std::unordered_map<std::string, std::vector<TContractCertificate>> ContractCertificates;

  // ---- online registries ----
  // The HTTPS session and the declaration's caches (checklib/onlinestate.h).
  std::shared_ptr<TRegistryRunState> Registry;

  // ---- price limits ----
  // The reader of the price file pair (Price.Ind, Price.Dat) of the reference
  // folder, opened by the first price-limit test that has a value to test.
  std::unique_ptr<IPriceFile> PriceFile;

  // ---- goods texts and registers ----
  // The serial numbers of the declaration under check, each between ";"
  // (the declaration and its goods-group table they belong to).
  std::string SerialNumbers;
  const void* SerialNumbersDoc = nullptr;
  const TDBFFile* SerialNumbersTable = nullptr;
  // The mark index of the intellectual-property register by "MARK|group",
  // built from the register the goods checks loaded.
  std::unordered_map<std::string, std::size_t> RoisIndex;
  const void* RoisIndexSource = nullptr;
  std::size_t RoisIndexSize = 0;

  // ---- commodity nomenclature ----
  // The image of TN2.TNF, read on the first commodity-code check of the run;
  // empty while it could not be read, so that the next check tries again.
  std::string NomenclatureImage;
};

}  // namespace ferian
