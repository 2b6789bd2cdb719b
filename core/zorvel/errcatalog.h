// The error catalogue: the maker's message templates, levels and switched-off
// codes (Errors.Chk), the information references (Ref.Chk), the declaration
// program's reference list (Refers.dat), the user's own changes and criteria
// (UsrErrInf.Chk).
//
// Every finding carries a catalogue code; the catalogue decides its message,
// its level and whether it is reported at all. The code, level and off lists
// are matched against the codes once, when they are loaded, so recording a
// finding only looks its code up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/files/fileio.h"
#include "core/files/filewatch.h"
#include "core/text/flattable.h"

namespace ferian {

class TRuntime;
class TIniFile;

// One user criterion: when its condition holds on a record of its table, a
// finding with its own message is reported on its field.
struct TUserError {
  std::string Table;      // base name of the DBF table, compared without regard to case
  std::string Field;      // the box the finding is reported on
  std::string Message;    // may hold a legal-act link
  std::uint8_t Level = 0; // 0..4; the protocol level is Level + 1
  std::string Condition;
  bool Enabled = true;
};

// The user's criteria per document kind code, in file order.
class TUserErrList {
 public:
  struct TKindErrors {
    std::string Kind;
    std::vector<TUserError> Errors;
  };

  // The criteria of one kind, or none.
  const std::vector<TUserError>* Find(std::string_view kind) const;
  std::vector<TUserError>* Find(std::string_view kind);
  // The list of a kind, made empty when the kind had none (kinds are unique).
  std::vector<TUserError>& Ensure(std::string_view kind);
  const std::vector<TKindErrors>& Kinds() const { return kinds_; }
  void Clear() { kinds_.clear(); }

 private:
  std::vector<TKindErrors> kinds_;
};

// The box labels of Fields.Chk, read once and read again when the file
// changes (the configuration windows may edit it between checks, and an
// edit is seen by the next question). The file and its folder are watched
// for changes (TFileWatch), so that a question costs no system call; the
// path itself is looked at again at most once a second (a folder above it
// moved away and another put in its place). Where no watch can be set up,
// the file is held open while it exists and a question costs one fstat of
// the held descriptor: a rewrite in place changes its stamp, a replacement
// or removal leaves the held file without links; while the file is missing
// the path is looked at on every question.
class TFieldLabels {
 public:
  TFieldLabels() = default;
  TFieldLabels(const TFieldLabels& other);
  TFieldLabels& operator=(const TFieldLabels& other);
  ~TFieldLabels();

  // The value of a key of a section (both without regard to case); false
  // when the file, the section or the key is missing.
  bool Find(const std::string& fileName, std::string_view section, std::string_view key,
            std::string& value);
  // The same for the first of two sections holding the key, with one look
  // at the file for both.
  bool Find(const std::string& fileName, std::string_view section, std::string_view otherSection,
            std::string_view key, std::string& value);

 private:
  // Reads the file again when it changed; false when it is missing.
  bool Refresh(const std::string& fileName);
  // asked: which of the kept sections the question uses.
  bool Lookup(std::size_t asked, std::string_view section, std::string_view key, std::string& value);
  void Load(const std::string& fileName);
  void CloseFile();
  std::string fileName_;
  int fd_ = -1;
  TFileStamp stamp_;  // of the file read (all zero: missing)
  long long pathLookedAt_ = 0;  // coarse monotonic clock, milliseconds
  TFileWatch watch_;
  bool exists_ = false;
  // The labels: the file as read, its index built when it is read (the
  // first of a key written twice holds); questions only read it, so copies
  // share it.
  std::shared_ptr<const TIniFile> labels_;
  // The two sections asked last (a kind's section of a table and the
  // table's own) with their numbers in the labels as read: findings in one
  // table ask the same ones, and a name compared as written spares finding
  // the section again. Forgotten when the labels are read again.
  struct TAskedSection {
    std::string Name;
    int Number = -1;  // -1: no such section
    bool Known = false;
  };
  TAskedSection asked_[2];
};

// The catalogue in memory; one instance for the run, held by the runtime.
class TErrorsStringList {
 public:
  // Parallel lists in the order of section ErrText of Errors.Chk.
  std::vector<std::string> Codes;
  std::vector<std::string> Templates;
  std::vector<std::string> Levels;   // "1" error, "2" warning, "3" remark, "4" ED-2 error
  std::vector<std::string> Enabled;  // "1" reported, "0" switched off

  // Information references of Ref.Chk and whether their messages are shown ("1").
  std::vector<std::string> RefCodes;
  std::vector<std::string> RefMsgFlags;
  std::string WarningRefs;  // comma list of references whose findings count as warnings
  std::string SkipEd2Doc;   // kinds of linked electronic documents not to check
  std::string SkipEd2Chk;   // kinds whose script checks are skipped

  // The declaration program's reference list: file names (upper case) and
  // titles, in the list's order. The list changes only through AddReference
  // and SetReferences, which keep the titles' index with it.
  const std::vector<std::string>& RefFiles() const { return refFiles_; }
  const std::vector<std::string>& RefTitles() const { return refTitles_; }
  void AddReference(std::string file, std::string title);
  void SetReferences(std::vector<std::string> files, std::vector<std::string> titles);

  // Position of a code (its decimal text) in the parallel lists, -1 when absent.
  int IndexOfCode(std::string_view code) const;
  int IndexOfCode(int code) const;
  // Title of a reference by file name (without regard to case), with or
  // without its extension; the first entry of the name holds; empty when
  // unknown.
  std::string ReferenceTitle(std::string_view fileName) const;
  // Whether the messages of an information reference are shown; unknown ones are.
  bool RefMessagesOn(std::string_view refCode) const;

  // Box labels of Fields.Chk.
  TFieldLabels FieldLabels;


  // Rebuilds the code index after the code list changed.
  void ReindexCodes();

 private:
  TFlatTable<> codeIndex_;  // Codes by their text: numbers into Codes
  // Indexes a reference entry under its name as written and without its
  // extension, where no earlier entry holds that key.
  void IndexReference(std::size_t entry);
  std::vector<std::string> refFiles_;
  std::vector<std::string> refTitles_;
  // The entries by the names a title is asked by: numbers into refFiles_.
  std::unordered_map<std::string, std::size_t> refIndex_;
};

// The maker's files in the program's data folder (rt.ParvekDir).
std::string ErrorsChkPath(const TRuntime& rt);
std::string FieldsChkPath(const TRuntime& rt);
std::string RefChkPath(const TRuntime& rt);

// ---- reading -----------------------------------------------------------------

// Refers.dat of the reference folder into the reference list, then Ref.Chk.
void ReadReferenceList(TRuntime& rt);
// Refers.dat of the reference folder now set: the reference list (file names
// and titles) in place of the one read before; empty without the file.
void ReadReferenceTitles(TRuntime& rt);
// Ref.Chk: information references, their message flags, warning references.
void ReadInfoRefList(TRuntime& rt);
// Codes and templates of Errors.Chk (the maker's defaults).
void ReadErrorTexts(TRuntime& rt);
// Levels and enabled flags of Errors.Chk (the maker's defaults).
void ReadErrorLevels(TRuntime& rt);
// The maker's catalogue plus the user's texts and levels.
void ReadUserErrorTexts(TRuntime& rt);
// The maker's levels plus the user's changes, reference switches, warning
// references and skip lists. Also drops unsaved changes of the configuration.
void ReadUserErrorLevels(TRuntime& rt);

// Loads the user criteria of every document kind (kind codes in the order of
// the document-kind list) from the given settings file, or from the user's
// catalogue file when none is given, and merges them into the runtime's list.
// True when a kind got a new list, an appended or a replaced criterion.
bool ReadUserErrors(TRuntime& rt, const std::vector<std::string>& kindCodes,
                    std::unique_ptr<TIniFile> file = nullptr);
// Writes every criterion into the file (sections "UserErr." + kind code).
void WriteUserErrors(TRuntime& rt, const std::vector<std::string>& kindCodes, TIniFile& file);
// Writes the user's catalogue changes (only what differs from the maker's
// files) and the criteria into the user's catalogue file. False when the file
// could not be written.
bool SaveErrorSettings(TRuntime& rt, std::string_view warningRefs,
                       const std::vector<std::string>& kindCodes);

// One criterion in its stored form and back. Parsing fails (false) when the
// value has fewer than three "|" or its enabled part is not a Boolean.
std::string UserErrorKey(const TUserError& err, int n);
std::string UserErrorValue(const TUserError& err);
bool ParseUserError(std::string_view key, std::string_view value, TUserError& err);

}  // namespace ferian
