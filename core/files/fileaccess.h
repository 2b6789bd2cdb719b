// Who may do what with a file: the system's answer for a user, as the kernel
// gives it. The file's owner, its access list (named users and groups under
// its mask) where it has one, the owning group and the others; the user's
// groups as the user database gives them (this process's own for its user);
// the administrator may read and write every file.
//
// Where the answer cannot be known (a user the database does not know,
// whose groups would decide; an access list that cannot be read), it is
// Unknown, which no caller may take for a yes.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

enum class TMay { No, Yes, Unknown };

constexpr unsigned kMayRead = 4, kMayWrite = 2;

// The tags of an access list's entries, as the system keeps them.
constexpr unsigned kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08,
                   kAclMask = 0x10, kAclOther = 0x20;

// One entry of a file's POSIX access list (the tags and bits as the
// system.posix_acl_access attribute keeps them).
struct TAclEntry {
  unsigned Tag = 0;   // kAclUserObj .. kAclOther
  unsigned Perm = 0;  // 4 read, 2 write, 1 execute
  unsigned Id = 0;    // the user or group of a named entry
};
// Reads the attribute's bytes; false for a list that is not whole.
bool ParseAcl(std::string_view attribute, std::vector<TAclEntry>& entries);
// The attribute's bytes of a list (its entries in the order given).
std::string AclAttribute(const std::vector<TAclEntry>& entries);

// What decides who may use a file: its owner, group and mode, and its access
// list where it has one (read whole, whatever its size).
struct TFileRights {
  struct stat St{};
  bool AclKnown = true;        // false: the file has a list that could not be read
  std::vector<TAclEntry> Acl;  // empty: the mode's bits alone
};
TFileRights RightsOf(int fd);
TFileRights RightsOfPath(const std::string& path);  // through a link, as stat
TFileRights RightsOf(const struct stat& st);        // a file still to be made: its mode alone

// Whether the user is in the group (Unknown: a user the database does not know).
TMay UserInGroup(unsigned uid, unsigned gid);
// Whether the user may use the file as wanted (kMayRead, kMayWrite).
TMay UserMay(unsigned uid, const TFileRights& file, unsigned want);
// Whether every user of the group may use the file as wanted.
TMay GroupMay(unsigned gid, const TFileRights& file, unsigned want);
// Whether every user may use the file as wanted.
TMay EveryoneMay(const TFileRights& file, unsigned want);

// Why some user who may write the first file (its owner, the users and
// groups its mode and access list let write it, every user where anyone
// may) may not write the second (named by name), or why that cannot be
// known; empty only where the system says that all of them may.
std::string WhyWritersMayNot(const TFileRights& writersOf, const TFileRights& file, std::string_view name);
// The same for a sure no only: why a user or group who may write the first
// file surely may not write the second (its right taken away since, or never
// given); empty where none of them surely may not, an answer that cannot be
// known passed over.
std::string WhyAWriterMayNot(const TFileRights& writersOf, const TFileRights& file, std::string_view name);

// The users and groups other than a file's owner, owning group and others
// who may write every file given, as the system answers (a yes only): the
// files' owners and the users and groups their access lists let write.
struct TWriters {
  std::vector<unsigned> Users, Groups;
};
TWriters WritersOfAll(const std::vector<TFileRights>& files);

// Gives the open file exactly the writers its mode gives and the named
// users and groups given (read and write each), replacing any access list
// it has (one inherited from the folder's default list). False where the
// file system keeps no access lists and named writers were asked for.
bool SetNamedWriters(int fd, const TWriters& writers);
// The rights SetNamedWriters gives a file of the owner, group and mode given.
TFileRights NamedWritersRights(const struct stat& st, const TWriters& writers);
// The rights given, less every read one of the files given refuses, so that
// a file holding their content (or standing for them) lets no one read what
// they do not: a user a file names or owns, or a group it names or belongs
// to, who may not read every one of them gets an entry that reads nothing;
// its own group and the others lose their read where not all of them may
// read every file. The entries given (its writers) stay. lists false (a file
// system without lists): the mode alone, the group's and the others' read
// gone wherever anyone was refused. An answer that cannot be known is no yes.
TFileRights NarrowReads(TFileRights to, const std::vector<TFileRights>& files, bool lists);
// Gives the open file the mode and the access list given (none: the mode
// alone, any list it has removed first); its owner and group stay. False
// where a call fails (a list on a file system that keeps none).
bool GiveRights(int fd, const TFileRights& to);

// The name of a user or of a group for the user, else its number.
std::string UserName(unsigned uid);
std::string GroupName(unsigned gid);

}  // namespace ferian
