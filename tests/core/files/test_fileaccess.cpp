// Who may do what with a file: the system's answer for a user, from the
// file's owner, mode and access list and the user's groups.
#include "core/files/fileaccess.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// An access list as the system keeps it: its version, then each entry's
// tag, bits and id (little-endian).
std::string AclBytes(const std::vector<TAclEntry>& entries, unsigned version = 2) {
  std::string out;
  auto put = [&](unsigned value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(version, 4);
  for (const TAclEntry& e : entries) {
    put(e.Tag, 2);
    put(e.Perm, 2);
    put(e.Id, 4);
  }
  return out;
}

// The rights of a file as given: its owner, group and mode, its access list
// (none: the mode's bits alone), and whether that list could be read.
TFileRights FileRights(unsigned uid, unsigned gid, unsigned mode, std::vector<TAclEntry> acl = {},
                       bool known = true) {
  struct stat st{};
  st.st_mode = S_IFREG | mode;
  st.st_uid = uid;
  st.st_gid = gid;
  TFileRights r = RightsOf(st);
  r.Acl = std::move(acl);
  r.AclKnown = known;
  return r;
}

}  // namespace

// An access list read from the attribute's bytes (as setfacl -m u:1000:rw
// leaves it on a 0644 file): whole, or refused where it is not.
TEST(FileAccess, AnAccessListIsReadFromItsAttribute) {
  const std::string fromSetfacl = std::string(
      "\x02\x00\x00\x00\x01\x00\x06\x00\xff\xff\xff\xff\x02\x00\x06\x00\xe8\x03\x00\x00"
      "\x04\x00\x04\x00\xff\xff\xff\xff\x10\x00\x06\x00\xff\xff\xff\xff\x20\x00\x04\x00\xff\xff\xff\xff",
      44);
  std::vector<TAclEntry> entries;
  ASSERT_TRUE(ParseAcl(fromSetfacl, entries));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[1].Tag, 0x02u);
  EXPECT_EQ(entries[1].Perm, 6u);
  EXPECT_EQ(entries[1].Id, 1000u);
  EXPECT_EQ(entries[3].Tag, 0x10u);
  for (const std::string& broken : {std::string(), fromSetfacl.substr(0, 43), AclBytes({{0x01, 6, 0}}, 1),
                                    AclBytes({{0x40, 6, 0}}), AclBytes({{0x02, 9, 5}})})
    EXPECT_FALSE(ParseAcl(broken, entries));
}

// Whether a user may write a file is the system's answer: the owner's bits
// for the owner; a named entry under the mask; the group entries the user
// is in (one that lets him, under the mask), else the others' bits; the
// administrator always. For a user the user database does not know, whose
// groups would decide, it is known only where every class he may fall in
// answers the same; where the access list cannot be read, only for the owner.
TEST(FileAccess, WhoMayWriteAFileIsTheSystemsAnswerWithItsAccessList) {
  // A user the user database knows, with his own group, and one it does not know.
  const passwd* pw = nullptr;
  ::setpwent();
  while ((pw = ::getpwent()) != nullptr && (pw->pw_uid == 0 || pw->pw_gid == 0)) {
  }
  const bool haveKnown = pw != nullptr;
  const unsigned known = haveKnown ? pw->pw_uid : 0, own = haveKnown ? pw->pw_gid : 0;
  ::endpwent();
  constexpr unsigned kUnknown = 23999, kOwnerUid = 23998, kOtherGroup = 23997;
  struct TCase {
    const char* name;
    unsigned uid;
    unsigned mode;  // with a list: the mask in the group's bits, as the system keeps it
    unsigned gid;   // the file's group
    std::vector<TAclEntry> acl;
    TMay expected;
    bool aclKnown = true;
    bool needsKnown = false;
  };
  const std::vector<TCase> cases = {
      {"the administrator", 0, 0444, kOtherGroup, {}, TMay::Yes},
      {"the owner, 0644", kOwnerUid, 0644, kOtherGroup, {}, TMay::Yes},
      {"the owner, 0444", kOwnerUid, 0444, kOtherGroup, {}, TMay::No},
      {"the owner, his list unreadable", kOwnerUid, 0644, kOtherGroup, {}, TMay::Yes, false},
      {"a user of the file's group, 0664", known, 0664, own, {}, TMay::Yes, true, true},
      {"a user of the file's group, 0646", known, 0646, own, {}, TMay::No, true, true},
      {"a user of no group of the file's, 0664", known, 0664, kOtherGroup, {}, TMay::No, true, true},
      {"a named entry rw under the mask rw",
       known,
       0664,
       kOtherGroup,
       {{0x01, 6, 0}, {0x02, 6, known}, {0x04, 4, 0}, {0x10, 6, 0}, {0x20, 4, 0}},
       TMay::Yes,
       true,
       true},
      {"a named entry rw under the mask r",
       known,
       0644,
       kOtherGroup,
       {{0x01, 6, 0}, {0x02, 6, known}, {0x04, 4, 0}, {0x10, 4, 0}, {0x20, 4, 0}},
       TMay::No,
       true,
       true},
      {"a named group entry of his group",
       known,
       0664,
       kOtherGroup,
       {{0x01, 6, 0}, {0x04, 4, 0}, {0x08, 6, own}, {0x10, 6, 0}, {0x20, 4, 0}},
       TMay::Yes,
       true,
       true},
      {"the owning group r, the mask rw (the mode shows 0664)",
       known,
       0664,
       own,
       {{0x01, 6, 0}, {0x04, 4, 0}, {0x08, 6, kOtherGroup}, {0x10, 6, 0}, {0x20, 6, 0}},
       TMay::No,
       true,
       true},
      {"an unknown user, the group rw, the others r", kUnknown, 0664, kOtherGroup, {}, TMay::Unknown},
      {"an unknown user, the group r, the others r", kUnknown, 0644, kOtherGroup, {}, TMay::No},
      {"an unknown user, the group and the others rw", kUnknown, 0666, kOtherGroup, {}, TMay::Yes},
      {"an unknown user named rw",
       kUnknown,
       0664,
       kOtherGroup,
       {{0x01, 6, 0}, {0x02, 6, kUnknown}, {0x04, 4, 0}, {0x10, 6, 0}, {0x20, 4, 0}},
       TMay::Yes},
      {"an unknown user, a named group rw",
       kUnknown,
       0664,
       kOtherGroup,
       {{0x01, 6, 0}, {0x04, 4, 0}, {0x08, 6, own}, {0x10, 6, 0}, {0x20, 4, 0}},
       TMay::Unknown},
      {"a list that cannot be read", kUnknown, 0644, kOtherGroup, {}, TMay::Unknown, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsKnown && !haveKnown) continue;
    struct stat st{};
    st.st_mode = S_IFREG | c.mode;
    st.st_uid = kOwnerUid;
    st.st_gid = c.gid;
    TFileRights file = RightsOf(st);
    file.Acl = c.acl;
    file.AclKnown = c.aclKnown;
    EXPECT_EQ(static_cast<int>(UserMay(c.uid, file, 2)), static_cast<int>(c.expected));
  }
}

namespace {

// A tmpfs of the test's own over a folder while it lives, which keeps far
// longer access lists than most disk file systems; none where the test may
// not mount one.
struct TListsFileSystem {
  std::string at;
  bool mounted = false;
  explicit TListsFileSystem(std::string folder) : at(std::move(folder)) {
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=4m") == 0;
  }
  ~TListsFileSystem() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

// An access list of the owner rw, the named users given (read only, from
// the first id on), the group r, the mask rw and the others r.
std::vector<TAclEntry> LongList(unsigned named, unsigned firstId) {
  std::vector<TAclEntry> acl = {{kAclUserObj, 6, 0}};
  for (unsigned i = 0; i < named; ++i) acl.push_back({kAclUser, 4, firstId + i});
  acl.push_back({kAclGroupObj, 4, 0});
  acl.push_back({kAclMask, 6, 0});
  acl.push_back({kAclOther, 4, 0});
  return acl;
}

}  // namespace

// An access list is read whole, whatever its size: 1,100 named entries (on a
// tmpfs, which keeps them) are all read, and the answer for a user they do
// not name is the others' bits, not "cannot be known".
TEST(FileAccess, ALongAccessListIsReadWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs the administrator";
  TempDir dir;
  TListsFileSystem lists(dir.Path());
  if (!lists.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string path = dir.Path() + "DBRTOVAR.DBF";
  ASSERT_TRUE(WriteFileAtomic(path, "table"));
  ASSERT_EQ(::chown(path.c_str(), 23456, 23457), 0);
  const std::string list = AclAttribute(LongList(1100, 30000));
  ASSERT_GT(list.size(), 8u * 1024);
  ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0);
  for (const TFileRights& file : {RightsOfPath(path), RightsOf(::open(path.c_str(), O_RDONLY | O_CLOEXEC))}) {
    EXPECT_TRUE(file.AclKnown);
    EXPECT_EQ(file.Acl.size(), 1104u);
    EXPECT_EQ(static_cast<int>(UserMay(23999, file, kMayWrite)), static_cast<int>(TMay::No));
    EXPECT_EQ(static_cast<int>(UserMay(31099, file, kMayRead)), static_cast<int>(TMay::Yes));
  }
}

// Whether every writer of one file may write another is the system's answer
// for each of them; one that cannot be known is no yes, and says why.
TEST(FileAccess, AWriterWhoseRightCannotBeKnownIsNoYes) {
  constexpr unsigned kUnknown = 23999, kOwnerUid = 23998, kGroup = 23997;
  const TFileRights table = FileRights(kOwnerUid, kGroup, 0664);
  const std::string anyone = "его может изменить любой пользователь, а файл DBRTOVAR.DBF - не любой"_w;
  struct TCase {
    const char* name;
    TFileRights writersOf, file;
    std::string why;   // empty: all of them may
    std::string sure;  // a writer who surely may not (WhyAWriterMayNot)
  };
  const std::vector<TCase> cases = {
      {"the table's owner", FileRights(kOwnerUid, kGroup, 0644), table, "", ""},
      {"the table's owner, the table's group", FileRights(kOwnerUid, kGroup, 0664), table, "", ""},
      {"the administrator, the others rw", FileRights(0, 0, 0666), FileRights(kOwnerUid, kGroup, 0666), "", ""},
      {"a user the database does not know", FileRights(kUnknown, kGroup, 0644), table,
       "может ли его владелец (пользователь 23999) записывать файл DBRTOVAR.DBF, узнать нельзя: такого пользователя нет в базе пользователей системы"_w,
       ""},
      {"a named entry of a user the database does not know",
       FileRights(kOwnerUid, kGroup, 0664,
              {{kAclUserObj, 6, 0},
               {kAclUser, 6, kUnknown},
               {kAclGroupObj, 4, 0},
               {kAclMask, 6, 0},
               {kAclOther, 4, 0}}),
       table,
       "его может изменить пользователь 23999, а может ли он записывать файл DBRTOVAR.DBF, узнать нельзя: такого пользователя нет в базе пользователей системы"_w,
       ""},
      {"its own list unreadable", FileRights(kOwnerUid, kGroup, 0644, {}, false), table,
       "его список доступа прочитать не удалось, и кто может его изменить, узнать нельзя"_w, ""},
      {"the table's list unreadable", FileRights(kUnknown, kGroup, 0644),
       FileRights(kOwnerUid, kGroup, 0664, {}, false),
       "может ли его владелец (пользователь 23999) записывать файл DBRTOVAR.DBF, узнать нельзя: список доступа файла DBRTOVAR.DBF прочитать не удалось"_w,
       ""},
      {"anyone, the table the group's", FileRights(kOwnerUid, kGroup, 0666), table, anyone, anyone},
      {"a user the database does not know, anyone", FileRights(kUnknown, kGroup, 0666), table,
       "может ли его владелец (пользователь 23999) записывать файл DBRTOVAR.DBF, узнать нельзя: такого пользователя нет в базе пользователей системы"_w,
       anyone},
      {"the table's group, the table of another group now", FileRights(kOwnerUid, kGroup, 0664),
       FileRights(kOwnerUid, kGroup + 1, 0664),
       "его могут изменить пользователи группы 23997, а файл DBRTOVAR.DBF может записывать не каждый из них"_w,
       "его могут изменить пользователи группы 23997, а файл DBRTOVAR.DBF может записывать не каждый из них"_w},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WhyWritersMayNot(c.writersOf, c.file, "DBRTOVAR.DBF"), c.why);
    EXPECT_EQ(WhyAWriterMayNot(c.writersOf, c.file, "DBRTOVAR.DBF"), c.sure);
  }
}

// The writers of a set of files: their owners and the users and groups
// their lists let write, each only where it may write every file (one
// named rw on one file and not on the other is none, nor a group where the
// right of one of its users cannot be known); given to
// a new file as named entries, replacing a list it had.
TEST(FileAccess, TheWritersOfEveryFileAreGivenToANewFile) {
  constexpr unsigned kOwnerUid = 23998, kGroup = 23997, kSaverUid = 23996, kOtherGroup = 23995,
                     kOther = 23994;
  const auto rights = [](unsigned mode, std::vector<TAclEntry> acl) {
    return FileRights(kOwnerUid, kGroup, mode, std::move(acl));
  };
  const TFileRights first = rights(0664, {{kAclUserObj, 6, 0},
                                          {kAclUser, 6, kSaverUid},
                                          {kAclUser, 6, kOther},
                                          {kAclGroupObj, 4, 0},
                                          {kAclGroup, 6, kOtherGroup},
                                          {kAclMask, 6, 0},
                                          {kAclOther, 4, 0}});
  const TFileRights second = rights(0664, {{kAclUserObj, 6, 0},
                                           {kAclUser, 6, kSaverUid},
                                           {kAclGroupObj, 4, 0},
                                           {kAclGroup, 6, kOtherGroup},
                                           {kAclMask, 6, 0},
                                           {kAclOther, 4, 0}});
  const TWriters writers = WritersOfAll({first, second});
  EXPECT_EQ(writers.Users, (std::vector<unsigned>{kSaverUid, kOwnerUid}));
  EXPECT_EQ(writers.Groups, (std::vector<unsigned>{kOtherGroup}));
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to other users needs the administrator";
  TempDir dir;
  const std::string path = dir.Path() + ".journal";
  ASSERT_TRUE(WriteFileAtomic(path, "journal"));
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  // A list it had (as one inherited from the folder) goes.
  const std::string inherited = AclAttribute({{kAclUserObj, 6, 0},
                                              {kAclUser, 7, kOther},
                                              {kAclGroupObj, 4, 0},
                                              {kAclMask, 6, 0},
                                              {kAclOther, 4, 0}});
  if (::fsetxattr(fd, "system.posix_acl_access", inherited.data(), inherited.size(), 0) != 0) {
    ::close(fd);
    GTEST_SKIP() << "the file system of the temporary folder keeps no access lists";
  }
  // The mode given first, as a save gives it: the group's bits become the list's mask.
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  ASSERT_TRUE(SetNamedWriters(fd, writers));
  TFileRights now = RightsOf(fd);
  EXPECT_TRUE(now.AclKnown);
  EXPECT_EQ(WhyWritersMayNot(now, first, "DBR.DBF"), "");
  EXPECT_EQ(WhyWritersMayNot(now, second, "DBRTOVAR.DBF"), "");
  EXPECT_TRUE(std::none_of(now.Acl.begin(), now.Acl.end(), [](const TAclEntry& e) { return e.Id == kOther; }));
  EXPECT_EQ(static_cast<int>(UserMay(kOwnerUid, now, kMayWrite)), static_cast<int>(TMay::Yes));
  EXPECT_EQ(static_cast<int>(UserMay(kSaverUid, now, kMayWrite)), static_cast<int>(TMay::Yes));
  // No named writers: the mode alone.
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  ASSERT_TRUE(SetNamedWriters(fd, {}));
  now = RightsOf(fd);
  EXPECT_TRUE(now.Acl.empty());
  EXPECT_EQ(now.St.st_mode & 0777, 0644u);
  ::close(fd);
}

// A file of a save reads no wider than the files it stands for: a user or
// group their lists name, or an owner of theirs, who may not read one of
// them gets an entry reading nothing; its group and the others lose their
// read where not all of them read every file; a writer named keeps his
// entry. Without lists, the group's and the others' read go wherever anyone
// was refused.
TEST(FileAccess, AFileOfASaveReadsNoWiderThanTheFilesItStandsFor) {
  constexpr unsigned kOwnerUid = 23998, kGroup = 23997, kSaverUid = 23996, kShut = 23995, kWriter = 23994;
  // A table naming a user who reads nothing, its group reading it (0640) or everyone (0644).
  auto shutting = [&](unsigned other) {
    return FileRights(kOwnerUid, kGroup, 0640 | other,
                      {{kAclUserObj, 6, 0},
                       {kAclUser, 0, kShut},
                       {kAclGroupObj, 4, 0},
                       {kAclMask, 4, 0},
                       {kAclOther, other, 0}});
  };
  const TFileRights side = FileRights(kSaverUid, kGroup, 0644);
  struct TCase {
    const char* name;
    TFileRights to;
    std::vector<TFileRights> files;
    bool lists;
    TMay shutReads;           // the user the table shuts out
    unsigned groupAndOthers;  // the group's and the others' bits as the kernel reads them
  };
  const std::vector<TCase> cases = {
      {"0640 + u:shut:---", FileRights(kSaverUid, kGroup, 0640), {shutting(0)}, true, TMay::No, 040},
      {"0644 + u:shut:---", side, {shutting(4)}, true, TMay::No, 044},
      {"0644 + u:shut:---, without lists", side, {shutting(4)}, false, TMay::No, 0},
      {"two tables, the second its owner's only (a journal)", side,
       {FileRights(kOwnerUid, kGroup, 0644), FileRights(kOwnerUid, kGroup, 0600)}, true, TMay::No, 0},
      {"a table everyone reads", side, {FileRights(kOwnerUid, kGroup, 0644)}, true, TMay::Yes, 044},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TFileRights narrowed = NarrowReads(c.to, c.files, c.lists);
    EXPECT_EQ(static_cast<int>(UserMay(kShut, narrowed, kMayRead)), static_cast<int>(c.shutReads));
    unsigned groupBits = (static_cast<unsigned>(narrowed.St.st_mode) >> 3) & 7;
    for (const TAclEntry& e : narrowed.Acl)
      if (e.Tag == kAclGroupObj) groupBits = e.Perm;
    EXPECT_EQ((groupBits << 3) | (static_cast<unsigned>(narrowed.St.st_mode) & 7), c.groupAndOthers);
    // Its owner's bits stay; a list it gets is one the system takes (its entries in order, a mask).
    EXPECT_EQ(narrowed.St.st_mode & 0700, c.to.St.st_mode & 0700);
    EXPECT_TRUE(narrowed.Acl.empty() ||
                std::is_sorted(narrowed.Acl.begin(), narrowed.Acl.end(), [](const TAclEntry& a, const TAclEntry& b) {
                  return a.Tag != b.Tag ? a.Tag < b.Tag : a.Id < b.Id;
                }));
  }
  // The writers named keep their entries, and the mask lets them write.
  const TFileRights written = FileRights(kOwnerUid, kGroup, 0664,
                                     {{kAclUserObj, 6, 0},
                                      {kAclUser, 6, kWriter},
                                      {kAclUser, 0, kShut},
                                      {kAclGroupObj, 4, 0},
                                      {kAclMask, 6, 0},
                                      {kAclOther, 4, 0}});
  const TFileRights narrowed =
      NarrowReads(NamedWritersRights(FileRights(kWriter, kGroup, 0644).St, WritersOfAll({written})), {written}, true);
  EXPECT_EQ(static_cast<int>(UserMay(kWriter, narrowed, kMayWrite)), static_cast<int>(TMay::Yes));
  EXPECT_EQ(static_cast<int>(UserMay(kOwnerUid, narrowed, kMayWrite)), static_cast<int>(TMay::Yes));
  EXPECT_EQ(static_cast<int>(UserMay(kShut, narrowed, kMayRead)), static_cast<int>(TMay::No));
  EXPECT_EQ(WhyWritersMayNot(narrowed, written, "DBR.DBF"), "");
}
