// The write of a save of corrections into the document's files and its
// journal: the part of the write-back that touches the folder.
//
// Every file of a save is written in place, through the descriptor the save
// opened and locked, so that its inode, names, owner, group and mode stay
// and a program that keeps the file open sees the new bytes. Before the
// first write the save puts the new and the old content of every file into
// side files of the documents folder and a journal that names them; the
// journal then records each write as it begins and ends. A save cut short at
// any point is completed or undone from the journal by the next save, check
// or view of that folder, and only over bytes the save itself wrote: a file
// is taken for a write of ours cut short only when every byte of it is the
// old or the new byte at its place. Everything else is kept and named.
//
// The journal names only entries of its own folder, by bare name; a journal
// that names anything else is not ours and is removed, never acted on.
// The journal and the side files get exactly the writers of the files they
// stand for (core/files/fileaccess.h), so that any user who may write all
// of them may settle the save, and no reader those files refuse; a journal
// is acted on only where the system says that everyone who may write it may
// write every file it names, a side file only where everyone who may write
// it may write its file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/fileaccess.h"

namespace ferian {

class TRuntime;

// ---- bytes at their places ----------------------------------------------------------------------

// What a file's content is with respect to a write of ours from old to new
// content (or back), which writes only the bytes that differ. A power loss
// may keep a later write of ours and lose an earlier one, so the order of
// the bytes is not asked: only that each is ours.
enum class TWriteState {
  Old,      // the old content
  New,      // the new content
  Partial,  // a write of ours cut short: every byte the old or the new one at its
            // place, the size the old, the new or between
  Other,    // anything else: a write of another program
};
TWriteState JudgeWrite(std::string_view now, std::string_view oldBytes, std::string_view newBytes);

// Which way a file is written: towards its new content, first byte first
// (a save, a completion), or back to its old content, last byte first (an
// undo). Either way every moment of the write is a Partial state.
enum class TWriteWay { Forward, Backward };

// Called before every system call that changes the folder (a write, a
// truncation, a sync, a removal); a test stops the process there.
using TWriteStep = std::function<void(const std::string& path)>;

// How a write over a file ended.
enum class TWritten {
  Done,           // the target content is there, synced
  Failed,         // a call failed (a full disk, a write error)
  ChangedBefore,  // the file was not what it was read as: nothing of ours was written
  ChangedDuring,  // another program wrote into the file while ours was written
};

// Writes the target content over an open file whose content is now: only
// the runs of bytes that differ, in the way's order, then the size, then a
// sync. Right before each write the bytes it replaces (and the file's size)
// are compared with now, so that a program writing without locks loses
// nothing to it; the write stops at the first difference or failing call.
TWritten WriteOver(int fd, std::string_view now, std::string_view target, TWriteWay way, const TWriteStep& step,
                   const std::string& path);

// A 64-bit hash of a content (FNV-1a), which tells a side file that lost or
// changed bytes from the one the journal describes.
std::uint64_t ContentHash(std::string_view bytes);

// ---- the journal --------------------------------------------------------------------------------

struct TJournalFile {
  std::string Name;     // the file of the document, by its name in the folder
  std::string NewName;  // the side file with its new content
  std::string OldName;  // the side file with its old content
  long long OldSize = 0, NewSize = 0;
  std::uint64_t OldHash = 0, NewHash = 0;
  // The file the save wrote (its device and inode when the save began), by
  // which a name that is a symbolic link is followed only to that file;
  // not known from a journal of the previous format.
  bool Identified = false;
  unsigned long long Device = 0, Inode = 0;
};

// What the journal records after its list, in order: a write of a file
// begins or ends (Index: the file), from here on the save is undone, the
// save is settled (completed or undone) though the journal could not be
// removed: it never acts again and stops nothing; or (from its start)
// this save was let past another one cut short that no one could
// settle (Journal: that one's journal, by its name in the folder), whose
// files it writes: once this save is completed, the tables hold its writes
// as the document's state and that journal is settled with it.
struct TJournalEvent {
  enum TKind { Begin, Done, Undo, Settled, LetPast } Kind = Begin;
  std::size_t Index = 0;
  std::string Journal;
};

struct TJournal {
  std::string Document;  // the document's key, for the user
  // The folder the save wrote in (its device and inode): a copy of the
  // folder holds other files than those the save wrote, found by their
  // names alone. Not known from a journal of an earlier format.
  bool FolderKnown = false;
  unsigned long long FolderDevice = 0, FolderInode = 0;
  std::vector<TJournalFile> Files;
  std::vector<TJournalEvent> Events;
  // Settled by someone who could not remove it (a folder with the sticky bit).
  bool Settled() const;
};

// An open journal: its folder (with '/'), its name there, its descriptor
// (read-write, flocked by whoever acts on it) and its content.
struct TOpenJournal {
  std::string Folder;
  std::string Name;
  int Fd = -1;
  TJournal J;
  // The side files other journals of the folder name: never this one's own,
  // so that settling this journal removes none of them.
  std::vector<std::string> OthersSides;
  // Settles the saves this one was let past (its LetPast events), called
  // once it is completed and before its journal goes; none: they stay.
  std::function<void(TOpenJournal&)> SettleLetPast;
};

// Whether a side file a journal names is one the save of that file wrote:
// named for the file (".<name>.ferian-save-XXXXXX").
bool SideFileOf(const TJournalFile& file, std::string_view side);

// Reads a journal's text; false for one that is not whole (its save was
// stopped while it was written, before any file was touched) or not one of
// ours: a list that names anything but entries of its own folder. An event
// cut short at the end was not synced, and the write it announced never began.
bool ReadJournal(std::string_view text, TJournal& j);

// Whether a journal's text is one an earlier version of the save wrote
// (its files are not judged by this one).
bool IsEarlierJournal(std::string_view text);
// The files an earlier version's journal names (each path's last part, a
// name in the folder); false where it is not whole.
bool EarlierJournalFiles(std::string_view text, std::vector<std::string>& names);

// Whose and how open a file of a save is: the mode, owner and group of the
// document's file it stands for (whoever may write that file may settle
// the save). An owner of -1 stays this user's. Writers: the other users and
// groups who may write every file it stands for (Stands), given named
// entries of its access list where the file system keeps lists; whatever
// list it got from the folder goes. Given only writers a recovery accepts
// (as WhyWritersMayNot judges it against each file of Stands): where the
// mode's write bits would let in anyone the recovery refuses, the others'
// write goes, then the group's, with the list and then with the mode alone
// (a file system without lists), each judged so; failing all, only its
// owner writes it. It holds their content (or stands for them): no one reads
// it whom one of them keeps from reading (NarrowReads), and until its rights
// are given only its owner opens it.
struct TFileAccess {
  unsigned Mode = 0600;
  unsigned Owner = static_cast<unsigned>(-1);
  unsigned Group = static_cast<unsigned>(-1);
  TWriters Writers;
  std::vector<TFileRights> Stands;
};

// A side file of a save in the folder (".<stem>.ferian-save-XXXXXX") with
// the content given, synced, given the access of the file it stands for and
// locked while the save runs, where the file system has locks, so that a
// cleanup elsewhere leaves it alone. It gets its name only once it is locked
// and whole (created unnamed); on a file system that cannot create a file
// unnamed it is named from the start, and a cleanup leaves such files alone
// while they are young (RemoveLeftSaveFiles). Its bare name in name, its
// descriptor in fd (also on failure, for the caller to drop).
bool WriteSideFile(const std::string& folder, std::string_view stem, std::string_view bytes, const TFileAccess& access,
                   std::string& name, int& fd, const TWriteStep& step);

// Whether the folder's file system creates files unnamed, so that no side
// file of a save is ever seen unlocked.
bool CreatesUnnamedFiles(const std::string& folder);

// Creates the journal in the folder: written, synced, the folder synced,
// flocked and given the access of the document's main table. False
// (nothing left) when it cannot be written.
bool CreateJournal(const std::string& folder, const TJournal& j, const TFileAccess& access, TOpenJournal& out,
                   const TWriteStep& step);
// Appends an event, synced before the write it announces begins.
bool AppendJournalEvent(TOpenJournal& oj, TJournalEvent e, const TWriteStep& step);
// Writes file k of the journal (open on fd, read as now) to the target
// content the way given, between its events "begin" and "done": the file
// compared whole with now right before, each write's bytes right before it
// (WriteOver), and the file read back and compared with the target after.
// A write announced that found the file changed before anything of ours
// was written is taken back from the events in memory: the file holds no
// byte of ours, so that an undo leaves it as another program wrote it.
TWritten WriteJournaled(TOpenJournal& oj, std::size_t k, int fd, std::string_view now, std::string_view target,
                        TWriteWay way, const TWriteStep& step);
// Removes the journal (the folder synced), then the side files that are its
// own: named for their file and named by no other journal of the folder.
// A journal that cannot be removed (a folder with the sticky bit, a journal
// of another user) is marked settled instead, so that it never acts again:
// false then, the journal left in the folder.
bool RemoveJournal(TOpenJournal& oj, const TWriteStep& step);

// Whether a name is one of the journal names (".ferian-save-journal-XXXXXX").
bool IsJournalName(std::string_view name);

// One file of the document as a save or a recovery holds it: opened through
// its name in the folder, locked against other writers, its content read.
struct THeldFile {
  int Fd = -1;
  std::string Bytes;
  bool Read = false;
};
enum class THold {
  Held,
  Busy,     // another program holds it
  NoWrite,  // this user may not write it
  Gone,     // not there
  Foreign,  // (a recovery) not the file the save wrote: no regular file, or a
            // symbolic link to another file
};
// Opens the file for writing and locks it whole without waiting: a record
// lock of the open file and a flock on it. A file system without locks is
// written without them.
THold HoldFile(const std::string& path, THeldFile& held);
// HoldFile's second half, for a file opened otherwise: the open file locked
// whole without waiting and read (Gone: it could not be read).
THold LockAndRead(THeldFile& held);
// The same for a recovery, of a file a journal names: only the very file the
// save wrote (its device and inode as the journal gives them), a regular
// file reached by its name or through a symbolic link. A file of a journal
// that does not identify its files (an earlier format, or a copy of the
// folder: Identified false) only by its name, never through a link.
THold HoldSavedFile(const std::string& path, const TJournalFile& file, THeldFile& held);
// What is seen of a file of a journal besides what it holds: whether it
// was read (what it holds may still not be known: its side files not
// trusted), and, for a table whose header counts other records than the
// file holds (a write cut in the middle), what it counts and holds.
struct TFileSeen {
  bool Read = false;
  std::string CutShort;
};
// What each file of a journal holds now (nullopt where it is not known),
// for the user: which files hold the corrections, which not, which part of
// them and which something else, which are broken (seen: CutShort) and
// which were read but hold neither the old nor the new content as far as
// can be known; and, where the document is then saved only in part, that
// it stays so when the journal is removed. Empty where nothing is known.
std::string JournalVersionsText(const TJournal& j, const std::vector<std::optional<TWriteState>>& states,
                                const std::vector<TFileSeen>& seen = {});
// What each file of an open journal holds, its content read from held
// (not known where it was not read): judged against the journal's hashes
// and side files.
std::vector<std::optional<TWriteState>> JournalFileStates(const TOpenJournal& oj, const std::vector<THeldFile>& held);
// Reads the whole content of an open file again.
bool ReadHeld(int fd, std::string& bytes);
void CloseFd(int& fd);
void SyncFolder(const std::string& folder);

// What became of an interrupted save.
struct TSettled {
  enum TOutcome {
    Completed,  // the files not yet written were written with their new content
    Undone,     // the files written so far got their old content back
    Kept,       // neither could be done without writing over another program's bytes, or a
                // write failed: everything stays for the next try
  } Outcome = Kept;
  std::string Text;  // for the user
  bool AskedToRemove = false;  // the text asks the user to remove the journal
  std::size_t RemoveAt = 0;    // where it names the journal to remove (who may remove it goes there)
  bool Stays = false;          // settled, the journal could not be removed: it is marked settled
  // Kept with nothing written, and side files of its own refused
  // (RefusedSideFiles): no one may settle it as it is.
  std::string Refused;
};

// The side files of an open journal whose writers include one who surely
// may not write the file they stand for, each with why, for the user
// ("файл ... с прежним содержимым файла DBR.DBF не принят: ..."): a right
// taken off that file since the save was cut short, or never given. Such a
// side file gives nothing. Empty where none.
std::string RefusedSideFiles(const TOpenJournal& oj);
// The same where the save can then be neither completed nor undone from
// the side files left, its files read as given (files: the document's files
// as the journal lists them); empty where it can, where none is refused, or
// where a file was not read.
std::string SaveRefusedBySideFiles(const TOpenJournal& oj, const std::vector<THeldFile>& files);

// Settles an interrupted save from its open journal: completes it where
// every file still to be written holds only bytes of ours, else undoes it
// where every file it wrote does; a file another program wrote since the
// save began that the undo need not touch keeps that write. held: the
// document's files as the journal lists them, held by the caller. The
// journal and the side files go when the save is settled.
TSettled SettleJournal(TOpenJournal& oj, std::vector<THeldFile>& held, const TWriteStep& step);

}  // namespace ferian
