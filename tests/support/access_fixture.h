// The Access databases of a test program folder, written by our Jet 4 writer
// (tools/jetwrite) from the descriptions in tests/data/access/zorvel.
#pragma once

#include <string>

namespace ferian::testing {

// The program-folder paths of the kit's Access databases.
inline constexpr const char* kRoisRegister = "ORDERS/ROIS/Reg_ois.mdb";
inline constexpr const char* kNotifRegister = "ORDERS/NOTIF/notif.mdb";
inline constexpr const char* kLocalPriceDb = "DB/Rolvex.mdb";

// Writes the database described by tests/data/access/zorvel/<relative>.jet as
// programFolder + relative (folders created); returns the file's path.
std::string WriteAccessDatabase(const std::string& programFolder, const std::string& relative);
// Writes all three into the program folder (ending with '/').
void WriteAccessKit(const std::string& programFolder);

}  // namespace ferian::testing
