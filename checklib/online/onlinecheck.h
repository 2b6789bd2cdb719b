// The online registry checks of box-44 permit documents: a certificate or
// declaration of conformity, a state registration certificate or a sanitary
// conclusion is looked up in the registry that keeps it, its status, number,
// dates and manufacturer's countries are compared with the declaration, and
// the differences become findings with a link to the registry. The
// certification body named in a conformity document's number is looked up in
// the registry of accredited persons.
//
// Answers and failures are kept for one declaration's check
// (checklib/online/onlinestate.h); a registry that failed is not asked again within it.
#pragma once

#include <string>
#include <string_view>

#include "core/refs/refkey.h"

namespace ferian {

class TRuntime;

// The results of CheckDocInRegistry.
inline constexpr int kRegistryAccessFailed = -2;
inline constexpr int kRegistryStopped = -1;
inline constexpr int kRegistryNotFound = 0;
inline constexpr int kRegistryValid = 1;
inline constexpr int kRegistryNotValid = 2;
inline constexpr int kRegistryDiffers = 3;
inline constexpr int kRegistryStatusUnknown = 5;

// The summary text of a document status (" - Найден, действует" ...).
std::string RegistryStatusText(int status);

// Looks the document up in its registry. The number, date and end date are
// boxes of the current document ("G442", "G443", "G447"; one the table lacks
// reads blank), or literal values, whose findings name no box. originCountry is the numeric
// code of the goods' country of origin for conformity documents, else empty.
// With report off nothing is recorded.
int CheckDocInRegistry(TRuntime& rt, bool report, std::string_view docCode, const TRefKey& numberBox,
                       const TRefKey& dateBox, const TRefKey& endDateBox, std::string_view originCountry);

// ---- the certification body ----

// The summary text of accreditation flags.
std::string CertBodyFlagsText(int flags);
// The certification body's code inside a conformity document's number, or empty.
std::string CertBodyCode(std::string_view number);
bool LookupCertBodyCache(TRuntime& rt, std::string_view code, int& flags);
int SearchAccreditedPersons(TRuntime& rt, std::string_view code, bool& failed, std::string& error,
                            std::string& searchLog);
int ParseAccreditedReply(std::string_view reply, std::string& error, std::string& searchLog);

// Checks the certification body of the document in the number box (or of a
// literal number), given the result of CheckDocInRegistry for it; returns the
// accreditation flags.
int CheckCertificationBody(TRuntime& rt, const TRefKey& numberBox, int registryResult);

// The register log file of the current declaration (ReestrLogPath): the
// summary, then the search log. Nothing without the setting ReestrLog.
void AppendRegistryLogFile(TRuntime& rt, std::string_view summary, std::string_view searchLog);
// Its name: "Проверка_по_реестрам_ДТ_", the key text (letters, digits, "-"
// and "_" kept, others "_"), "_", today as YYYYMMDD and ".txt" (Windows-1251).
std::string RegistryLogFileName(TRuntime& rt);

}  // namespace ferian
