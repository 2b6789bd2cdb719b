// The databases the checks consult: the register of intellectual property,
// the notification register and the declaration program's own database. The
// descriptions and their connections belong to whoever opens them (the
// start-up of the SQL connections, or a test); the lookups only read them
// and test the connection's open state before every use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/connect/connectinfo.h"

namespace ferian::db {

struct TCheckDatabases {
  TConnectInfo* Rois = nullptr;   // register of intellectual property
  TConnectInfo* Notif = nullptr;  // register of notifications on encryption goods
  TConnectInfo* Decl = nullptr;   // the declaration program's database
};

// Whether the description has a connection and it is open.
bool IsConnected(const TConnectInfo* info);

// The folder GUID of deleted documents, as the declaration program writes it.
inline constexpr const char* kDeletedFolderGuid = "00000000-0000-0000-0000-000000000002";
// "(" + column + " NOT IN ('<guid>','{<guid>}'))": a document in the folder of
// deleted documents, whichever form its folder GUID was stored in, is left out.
std::string NotDeletedCondition(std::string_view column);

// A table or column name that may be put into a statement in square
// brackets: letters (Latin, and every byte from 128 up), digits, "_", "@",
// "\" and "#", and "." between parts; never empty, at most 128 characters.
bool IsSafeSqlName(std::string_view name);

}  // namespace ferian::db
