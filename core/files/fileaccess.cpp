#include "core/files/fileaccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/text/text.h"

namespace ferian {

namespace {

constexpr unsigned kWrite = kMayWrite;

// A user's groups: known, or not (a user the database does not know).
struct TUserGroups {
  bool Known = false;
  std::vector<unsigned> Ids;
  bool Has(unsigned gid) const { return std::find(Ids.begin(), Ids.end(), gid) != Ids.end(); }
};

TUserGroups GroupsOf(unsigned uid) {
  TUserGroups groups;
  if (uid == static_cast<unsigned>(::geteuid())) {
    // This process's own groups, whatever the user database says.
    groups.Known = true;
    groups.Ids.push_back(static_cast<unsigned>(::getegid()));
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
      std::vector<gid_t> own(static_cast<std::size_t>(n));
      const int got = ::getgroups(n, own.data());
      for (int i = 0; i < got; ++i)
        groups.Ids.push_back(static_cast<unsigned>(own[static_cast<std::size_t>(i)]));
    }
    return groups;
  }
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) != 0 || !found)
    return groups;
  // The groups a login of the user gets: his own and those the group database gives him.
  int n = 64;
  std::vector<gid_t> ids(static_cast<std::size_t>(n));
  if (::getgrouplist(pw.pw_name, pw.pw_gid, ids.data(), &n) < 0) {
    ids.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, ids.data(), &n) < 0) return groups;
  }
  groups.Known = true;
  groups.Ids.push_back(static_cast<unsigned>(pw.pw_gid));
  for (int i = 0; i < n; ++i) groups.Ids.push_back(static_cast<unsigned>(ids[static_cast<std::size_t>(i)]));
  return groups;
}

// The file's classes as the kernel reads them: the owner's and the others'
// bits from the mode (an access list keeps them equal), the group entries
// (the owning group's and the named ones), the named users, the mask.
struct TClasses {
  unsigned OwnerPerm = 0, OtherPerm = 0, Mask = 7;
  std::vector<std::pair<unsigned, unsigned>> Users, Groups;  // (id, bits)
};

TClasses ClassesOf(const TFileRights& file) {
  TClasses c;
  const auto mode = static_cast<unsigned>(file.St.st_mode);
  c.OwnerPerm = (mode >> 6) & 7;
  c.OtherPerm = mode & 7;
  if (file.Acl.empty()) {
    c.Groups.emplace_back(static_cast<unsigned>(file.St.st_gid), (mode >> 3) & 7);
    return c;
  }
  for (const TAclEntry& e : file.Acl) {
    if (e.Tag == kAclUser)
      c.Users.emplace_back(e.Id, e.Perm);
    else if (e.Tag == kAclGroupObj)
      c.Groups.emplace_back(static_cast<unsigned>(file.St.st_gid), e.Perm);
    else if (e.Tag == kAclGroup)
      c.Groups.emplace_back(e.Id, e.Perm);
    else if (e.Tag == kAclMask)
      c.Mask = e.Perm;
  }
  return c;
}

bool Grants(unsigned perm, unsigned want) {
  return (perm & want) == want;
}

TMay Answer(bool yes) {
  return yes ? TMay::Yes : TMay::No;
}

// The worse of two answers for "every one may": No before Unknown before Yes.
TMay Worse(TMay a, TMay b) {
  if (a == TMay::No || b == TMay::No) return TMay::No;
  return a == TMay::Unknown || b == TMay::Unknown ? TMay::Unknown : TMay::Yes;
}

constexpr const char* kAclAttribute = "system.posix_acl_access";

// The file's access list read whole, whatever its size: the attribute's size
// asked first, and asked again where it grew in between.
template <typename TGet>
void ReadAcl(TFileRights& rights, const TGet& get) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) {
      // No list, or a file system without lists: the mode's bits decide.
      if (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) rights.AclKnown = false;
      return;
    }
    std::vector<char> buf(static_cast<std::size_t>(size) + 1);
    const ssize_t got = get(buf.data(), buf.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) {
      if (errno == ENODATA) return;  // removed in between
      rights.AclKnown = false;
      return;
    }
    if (!ParseAcl(std::string_view(buf.data(), static_cast<std::size_t>(got)), rights.Acl))
      rights.AclKnown = false;
    return;
  }
  rights.AclKnown = false;
}

}  // namespace

bool ParseAcl(std::string_view attribute, std::vector<TAclEntry>& entries) {
  entries.clear();
  auto number = [&](std::size_t at, std::size_t size) {
    unsigned value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(attribute[at + i]);
    return value;
  };
  if (attribute.size() < 4 || (attribute.size() - 4) % 8 != 0 || number(0, 4) != 2) return false;
  for (std::size_t at = 4; at < attribute.size(); at += 8) {
    TAclEntry e;
    e.Tag = number(at, 2);
    e.Perm = number(at + 2, 2);
    e.Id = number(at + 4, 4);
    if (e.Perm > 7 || (e.Tag != kAclUserObj && e.Tag != kAclUser && e.Tag != kAclGroupObj &&
                       e.Tag != kAclGroup && e.Tag != kAclMask && e.Tag != kAclOther))
      return false;
    entries.push_back(e);
  }
  return true;
}

TFileRights RightsOf(int fd) {
  TFileRights rights;
  if (::fstat(fd, &rights.St) != 0) {
    rights.AclKnown = false;
    return rights;
  }
  ReadAcl(rights, [&](char* buf, std::size_t size) { return ::fgetxattr(fd, kAclAttribute, buf, size); });
  return rights;
}

TFileRights RightsOfPath(const std::string& path) {
  TFileRights rights;
  if (::stat(path.c_str(), &rights.St) != 0) {
    rights.AclKnown = false;
    return rights;
  }
  ReadAcl(rights,
          [&](char* buf, std::size_t size) { return ::getxattr(path.c_str(), kAclAttribute, buf, size); });
  return rights;
}

TFileRights RightsOf(const struct stat& st) {
  TFileRights rights;
  rights.St = st;
  return rights;
}

namespace {

// Whether every user of the group who is neither the file's owner nor a user
// its list names may use it as wanted: an entry of the group itself that
// grants it decides for all of them; else each falls in other entries or in
// the others, all of which must grant it.
TMay GroupEntriesMay(unsigned gid, const TFileRights& file, unsigned want) {
  if (!file.AclKnown) return TMay::Unknown;
  const TClasses c = ClassesOf(file);
  bool matched = false, matchedGrants = false, everyEntryGrants = true;
  for (const auto& [id, perm] : c.Groups) {
    const bool grants = Grants(perm & c.Mask, want);
    everyEntryGrants = everyEntryGrants && grants;
    if (id == gid) {
      matched = true;
      matchedGrants = matchedGrants || grants;
    }
  }
  if (matched) return Answer(matchedGrants);
  return Answer(everyEntryGrants && Grants(c.OtherPerm, want));
}

}  // namespace

// Whether every user of the group may use the file as wanted: whichever of
// the file's classes a user of the group falls in.
TMay GroupMay(unsigned gid, const TFileRights& file, unsigned want) {
  if (!file.AclKnown) return TMay::Unknown;
  const TClasses c = ClassesOf(file);
  TMay all = TMay::Yes;
  // The file's owner and its named users, where they are of the group.
  if (!Grants(c.OwnerPerm, want)) {
    const TMay in = UserInGroup(static_cast<unsigned>(file.St.st_uid), gid);
    if (in != TMay::No) all = Worse(all, in == TMay::Yes ? TMay::No : TMay::Unknown);
  }
  for (const auto& [uid, perm] : c.Users) {
    if (Grants(perm & c.Mask, want)) continue;
    const TMay in = UserInGroup(uid, gid);
    if (in != TMay::No) all = Worse(all, in == TMay::Yes ? TMay::No : TMay::Unknown);
  }
  const TMay others = GroupEntriesMay(gid, file, want);
  return others == TMay::No ? TMay::No : Worse(all, others);
}

// Whether every user may use the file as wanted.
TMay EveryoneMay(const TFileRights& file, unsigned want) {
  if (!file.AclKnown) return TMay::Unknown;
  const TClasses c = ClassesOf(file);
  bool all = Grants(c.OwnerPerm, want) && Grants(c.OtherPerm, want);
  for (const auto& [id, perm] : c.Users) all = all && Grants(perm & c.Mask, want);
  for (const auto& [id, perm] : c.Groups) all = all && Grants(perm & c.Mask, want);
  return Answer(all);
}

TMay UserInGroup(unsigned uid, unsigned gid) {
  const TUserGroups groups = GroupsOf(uid);
  if (!groups.Known) return TMay::Unknown;
  return Answer(groups.Has(gid));
}

TMay UserMay(unsigned uid, const TFileRights& file, unsigned want) {
  // The administrator reads and writes every file.
  if (uid == 0) return TMay::Yes;
  const TClasses c = ClassesOf(file);
  if (static_cast<unsigned>(file.St.st_uid) == uid) return Answer(Grants(c.OwnerPerm, want));
  if (!file.AclKnown) return TMay::Unknown;
  for (const auto& [id, perm] : c.Users)
    if (id == uid) return Answer(Grants(perm & c.Mask, want));
  const TUserGroups groups = GroupsOf(uid);
  if (groups.Known) {
    // In one group entry or more: one of them must grant it; else the others' bits.
    bool member = false;
    for (const auto& [id, perm] : c.Groups) {
      if (!groups.Has(id)) continue;
      member = true;
      if (Grants(perm, want)) return Answer(Grants(c.Mask, want));
    }
    return member ? TMay::No : Answer(Grants(c.OtherPerm, want));
  }
  // Groups not known: the answer is known only where every class a user
  // may fall in gives the same.
  bool some = false, every = true;
  for (const auto& [id, perm] : c.Groups) {
    const bool grants = Grants(perm & c.Mask, want);
    some = some || grants;
    every = every && grants;
  }
  const bool others = Grants(c.OtherPerm, want);
  if (every && others) return TMay::Yes;
  if (!some && !others) return TMay::No;
  return TMay::Unknown;
}

std::string AclAttribute(const std::vector<TAclEntry>& entries) {
  std::string out;
  auto put = [&](unsigned value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const TAclEntry& e : entries) {
    put(e.Tag, 2);
    put(e.Perm, 2);
    put(e.Tag == kAclUser || e.Tag == kAclGroup ? e.Id : 0xFFFFFFFFu, 4);
  }
  return out;
}

namespace {

// Why some user who may write the first file may not write the second: its
// owner, the others, its named users, its group entries, in that order.
// unknownCounts: an answer that cannot be known is a reason too (else only
// a sure no is, and a list of the first file that cannot be read says
// nothing of its writers but its owner).
std::string RefusedWriter(const TFileRights& writersOf, const TFileRights& file, std::string_view name,
                          bool unknownCounts) {
  const std::string fileName(name);
  const std::string what = " не может записывать файл "_w + fileName;
  // Why an answer cannot be known: the file's list, or the user database.
  const std::string unknown =
      !file.AclKnown ? ", узнать нельзя: список доступа файла "_w + fileName + " прочитать не удалось"_w
                     : ", узнать нельзя: пользователей нет в базе пользователей системы"_w;
  // Its owner may always write it (he may change its mode).
  const auto owner = static_cast<unsigned>(writersOf.St.st_uid);
  const TMay ownerMay = UserMay(owner, file, kWrite);
  if (ownerMay == TMay::No) return "его владелец (пользователь "_w + UserName(owner) + ")" + what;
  if (ownerMay == TMay::Unknown && unknownCounts)
    return "может ли его владелец (пользователь "_w + UserName(owner) + ") записывать файл "_w + fileName +
           (file.AclKnown ? ", узнать нельзя: такого пользователя нет в базе пользователей системы"_w
                          : unknown);
  if (!writersOf.AclKnown)
    return unknownCounts
               ? "его список доступа прочитать не удалось, и кто может его изменить, узнать нельзя"_w
               : std::string();
  const TClasses writers = ClassesOf(writersOf);
  if (Grants(writers.OtherPerm, kWrite)) {
    const TMay all = EveryoneMay(file, kWrite);
    if (all == TMay::No)
      return "его может изменить любой пользователь, а файл "_w + fileName + " - не любой"_w;
    if (all == TMay::Unknown && unknownCounts)
      return "его может изменить любой пользователь, а может ли любой записывать файл "_w + fileName +
             unknown;
  }
  for (const auto& [uid, perm] : writers.Users) {
    if (!Grants(perm & writers.Mask, kWrite)) continue;
    const TMay may = UserMay(uid, file, kWrite);
    if (may == TMay::No)
      return "его может изменить пользователь "_w + UserName(uid) + ", а файл "_w + fileName +
             " он записывать не может"_w;
    if (may == TMay::Unknown && unknownCounts)
      return "его может изменить пользователь "_w + UserName(uid) + ", а может ли он записывать файл "_w +
             fileName +
             (file.AclKnown ? ", узнать нельзя: такого пользователя нет в базе пользователей системы"_w
                            : unknown);
  }
  for (const auto& [gid, perm] : writers.Groups) {
    if (!Grants(perm & writers.Mask, kWrite)) continue;
    const TMay may = GroupMay(gid, file, kWrite);
    if (may == TMay::No)
      return "его могут изменить пользователи группы "_w + GroupName(gid) + ", а файл "_w + fileName +
             " может записывать не каждый из них"_w;
    if (may == TMay::Unknown && unknownCounts)
      return "его могут изменить пользователи группы "_w + GroupName(gid) +
             ", а может ли каждый из них записывать файл "_w + fileName + unknown;
  }
  return {};
}

}  // namespace

std::string WhyWritersMayNot(const TFileRights& writersOf, const TFileRights& file, std::string_view name) {
  return RefusedWriter(writersOf, file, name, true);
}

std::string WhyAWriterMayNot(const TFileRights& writersOf, const TFileRights& file, std::string_view name) {
  return RefusedWriter(writersOf, file, name, false);
}

TWriters WritersOfAll(const std::vector<TFileRights>& files) {
  TWriters found;
  std::vector<unsigned> users, groups;
  for (const TFileRights& f : files) {
    if (!f.AclKnown) return found;
    users.push_back(static_cast<unsigned>(f.St.st_uid));
    groups.push_back(static_cast<unsigned>(f.St.st_gid));
    for (const TAclEntry& e : f.Acl) {
      if (e.Tag == kAclUser)
        users.push_back(e.Id);
      else if (e.Tag == kAclGroup)
        groups.push_back(e.Id);
    }
  }
  auto everyFile = [&](const auto& may) {
    return !files.empty() &&
           std::all_of(files.begin(), files.end(), [&](const TFileRights& f) { return may(f) == TMay::Yes; });
  };
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  // The administrator writes every file without an entry.
  for (const unsigned uid : users)
    if (uid != 0 && everyFile([&](const TFileRights& f) { return UserMay(uid, f, kWrite); }))
      found.Users.push_back(uid);
  for (const unsigned gid : groups)
    if (everyFile([&](const TFileRights& f) { return GroupMay(gid, f, kWrite); }))
      found.Groups.push_back(gid);
  return found;
}

TFileRights NamedWritersRights(const struct stat& st, const TWriters& writers) {
  TFileRights to;
  to.St = st;
  const auto mode = static_cast<unsigned>(st.st_mode);
  std::vector<TAclEntry> acl = {{kAclUserObj, (mode >> 6) & 7, 0}};
  for (const unsigned uid : writers.Users)
    if (uid != static_cast<unsigned>(st.st_uid)) acl.push_back({kAclUser, 6, uid});
  const std::size_t users = acl.size() - 1;
  // The owning group, where it is a writer, writes through its own entry.
  const bool ownGroupWrites = std::find(writers.Groups.begin(), writers.Groups.end(),
                                        static_cast<unsigned>(st.st_gid)) != writers.Groups.end();
  acl.push_back({kAclGroupObj, ((mode >> 3) & 7) | (ownGroupWrites ? 6u : 0u), 0});
  for (const unsigned gid : writers.Groups)
    if (gid != static_cast<unsigned>(st.st_gid)) acl.push_back({kAclGroup, 6, gid});
  if (users == 0 && acl.size() == 2) {
    // The mode alone.
    if (ownGroupWrites) to.St.st_mode |= S_IWGRP;
    return to;
  }
  const unsigned mask = acl[users + 1].Perm | 6;
  acl.push_back({kAclMask, mask, 0});
  acl.push_back({kAclOther, mode & 7, 0});
  // The system shows the mask in the mode's group bits.
  to.St.st_mode = (st.st_mode & ~static_cast<mode_t>(070)) | static_cast<mode_t>(mask << 3);
  to.Acl = std::move(acl);
  return to;
}

TFileRights NarrowReads(TFileRights to, const std::vector<TFileRights>& files, bool lists) {
  constexpr unsigned kRead = kMayRead;
  const auto own = static_cast<unsigned>(to.St.st_uid), group = static_cast<unsigned>(to.St.st_gid);
  const auto all = [&](const auto& may) {
    return std::all_of(files.begin(), files.end(), [&](const TFileRights& f) { return may(f) == TMay::Yes; });
  };
  const bool known = std::all_of(files.begin(), files.end(), [](const TFileRights& f) { return f.AclKnown; });
  // Who is asked: the files' owners and the users their lists name, their
  // groups and the groups their lists name.
  std::vector<unsigned> users, groups;
  for (const TFileRights& f : files) {
    users.push_back(static_cast<unsigned>(f.St.st_uid));
    groups.push_back(static_cast<unsigned>(f.St.st_gid));
    for (const TAclEntry& e : f.Acl) {
      if (e.Tag == kAclUser) users.push_back(e.Id);
      if (e.Tag == kAclGroup) groups.push_back(e.Id);
    }
  }
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  // An entry of the new file for a user or group already there (a writer) stays.
  const auto named = [&](unsigned tag, unsigned id) {
    return std::any_of(to.Acl.begin(), to.Acl.end(),
                       [&](const TAclEntry& e) { return e.Tag == tag && e.Id == id; });
  };
  std::vector<TAclEntry> refused;
  for (const unsigned uid : users)
    if (uid != own && uid != 0 && !named(kAclUser, uid) &&
        !(known && all([&](const TFileRights& f) { return UserMay(uid, f, kRead); })))
      refused.push_back({kAclUser, 0, uid});
  for (const unsigned gid : groups)
    if (gid != group && !named(kAclGroup, gid) &&
        !(known && all([&](const TFileRights& f) { return GroupEntriesMay(gid, f, kRead); })))
      refused.push_back({kAclGroup, 0, gid});
  // Its own group and the others read only where they read every file.
  const bool groupReads =
      known && all([&](const TFileRights& f) { return GroupEntriesMay(group, f, kRead); });
  const bool othersReads = known && std::all_of(files.begin(), files.end(), [](const TFileRights& f) {
                             return Grants(ClassesOf(f).OtherPerm, kRead);
                           });
  auto mode = static_cast<unsigned>(to.St.st_mode);
  if (!lists) {
    // The mode alone: a user or group refused reads as neither the group nor the others do.
    if (!groupReads || !refused.empty()) mode &= ~static_cast<unsigned>(S_IRGRP);
    if (!othersReads || !refused.empty()) mode &= ~static_cast<unsigned>(S_IROTH);
    to.St.st_mode = (to.St.st_mode & ~static_cast<mode_t>(07777)) | static_cast<mode_t>(mode & 07777);
    return to;
  }
  // With a list: the group's own entry and the others' lose their read, the
  // refused get entries of their own, the mask lets every entry be.
  std::vector<TAclEntry> acl = to.Acl;
  if (acl.empty())
    acl = {{kAclUserObj, (mode >> 6) & 7, 0}, {kAclGroupObj, (mode >> 3) & 7, 0}, {kAclOther, mode & 7, 0}};
  std::erase_if(acl, [](const TAclEntry& e) { return e.Tag == kAclMask; });
  acl.insert(acl.end(), refused.begin(), refused.end());
  unsigned ownerPerm = 0, groupPerm = 0, otherPerm = 0, mask = 0;
  bool entries = false;
  for (TAclEntry& e : acl) {
    if (e.Tag == kAclGroupObj && !groupReads) e.Perm &= ~kRead;
    if (e.Tag == kAclOther && !othersReads) e.Perm &= ~kRead;
    if (e.Tag == kAclUserObj) ownerPerm = e.Perm;
    if (e.Tag == kAclGroupObj) groupPerm = e.Perm;
    if (e.Tag == kAclOther) otherPerm = e.Perm;
    if (e.Tag == kAclUser || e.Tag == kAclGroup) entries = true;
    if (e.Tag == kAclUser || e.Tag == kAclGroup || e.Tag == kAclGroupObj) mask |= e.Perm;
  }
  if (!entries) {
    // Nothing named: the mode alone.
    to.Acl.clear();
    to.St.st_mode = (to.St.st_mode & ~static_cast<mode_t>(0777)) |
                    static_cast<mode_t>((ownerPerm << 6) | (groupPerm << 3) | otherPerm);
    return to;
  }
  acl.push_back({kAclMask, mask, 0});
  // The system keeps the entries in the order of their tags, the named ones by their ids.
  std::sort(acl.begin(), acl.end(), [](const TAclEntry& a, const TAclEntry& b) {
    return a.Tag != b.Tag ? a.Tag < b.Tag : a.Id < b.Id;
  });
  // It shows the mask in the mode's group bits.
  to.St.st_mode = (to.St.st_mode & ~static_cast<mode_t>(0777)) |
                  static_cast<mode_t>((ownerPerm << 6) | (mask << 3) | otherPerm);
  to.Acl = std::move(acl);
  return to;
}

bool GiveRights(int fd, const TFileRights& to) {
  if (to.Acl.empty()) {
    // The mode alone: a list inherited from the folder goes first, so that
    // its entries never write under the new mode's group bits.
    if (::fremovexattr(fd, kAclAttribute) != 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
      return false;
    return ::fchmod(fd, static_cast<unsigned>(to.St.st_mode) & 07777) == 0;
  }
  // The list sets the mode's bits with it, in one call.
  const std::string bytes = AclAttribute(to.Acl);
  return ::fsetxattr(fd, kAclAttribute, bytes.data(), bytes.size(), 0) == 0;
}

bool SetNamedWriters(int fd, const TWriters& writers) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  return GiveRights(fd, NamedWritersRights(st, writers));
}

std::string UserName(unsigned uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_name)
    return pw.pw_name;
  return std::to_string(uid);
}

std::string GroupName(unsigned gid) {
  std::vector<char> buf(65536);
  group gr{};
  group* found = nullptr;
  if (::getgrgid_r(static_cast<gid_t>(gid), &gr, buf.data(), buf.size(), &found) == 0 && found && gr.gr_name)
    return gr.gr_name;
  return std::to_string(gid);
}

}  // namespace ferian
