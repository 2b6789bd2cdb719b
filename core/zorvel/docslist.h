// The document kinds this system checks: ChkDoc.ini names each kind with its
// tables and key fields, DocGrafs.chk lists the boxes of each kind, and the
// user's UsrErrInf.Chk keeps, per kind and customs procedure ("режим"), the
// boxes the user wants to have checked. The procedures of declarations for
// goods come from the declaration program's ZrvInfo.Dat.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
class TIniFile;

// One box of a document kind.
struct TDocGr {
  std::string Id;      // box id, the declaration program's field name
  std::string Label;   // "Графа " + id unless DocGrafs.chk names it
  std::string Fields;  // the box's fields as written in DocGrafs.chk
};

// One customs procedure of a document kind with the boxes selected for it.
struct TRegim {
  std::string Name;
  std::string Key;    // "QV_" + procedure code; "QV_" alone for the default
  std::string Types;  // the procedure's type codes joined by "|"
  std::string Boxes;  // selected boxes, a comma list without blanks
};

// One checkable document kind.
struct TDocInfo {
  std::string Code;       // upper case: "GTD", "DS1", "TD1", "OPN", "KUT"
  std::string FullName;   // at most 80 characters
  std::string ShortName;  // at most 80 characters
  std::vector<std::string> Files;  // table files, the main table first
  std::string ArmShowId;
  std::string ArmShowF;
  std::vector<TDocGr> Boxes;
  std::vector<TRegim> Regimes;
  std::vector<std::string> AddDocs;  // kinds of linked documents, upper case
  std::string KeyF = "G071+G072+G073";
  std::string TovField;
  bool ConvKey = false;

  // Index of the regime with this key, or -1.
  int IndexOfRegime(std::string_view key) const;
  // The box ids joined by ","; empty only for a kind without boxes, so that
  // a kind whose only box is "7" selects and fills that box.
  std::string AllBoxes() const;
};

// Where the descriptions and the user's selections live.
struct TDocKindFiles {
  std::string ParvekDir;    // ChkDoc.ini and DocGrafs.chk, ending with '/'
  std::string UserErrFile;  // UsrErrInf.Chk
  std::string ZrvPath;      // the declaration program's folder (ZrvInfo.Dat)
};

class TDocsList {
 public:
  std::vector<TDocInfo> Kinds;
  std::string XmlKinds = "GTD,DS1,DS2,DS3,DS4,OPN,KUT,TD1";
  // Kinds whose saved box selections an upgrade from an older version erases.
  // The erasure is a one-time migration: it happens at the first loading of
  // the run, after which the list is cleared, so that selections the user
  // saves later in the same run survive a reload.
  std::string ResetKinds;
  std::string VornKinds;

  // Reads every kind. previousVersion is the AppVer text the settings file
  // held before this start ("1.1.4.6" or empty). False when no kind could be
  // read; the reason has been shown.
  bool LoadDocKinds(TRuntime& rt, const TDocKindFiles& files, std::string_view previousVersion);

  // A kind from ChkDoc.ini, its boxes from DocGrafs.chk and its selections
  // from the user's file (each file read once for all kinds).
  TDocInfo ReadDocKind(TRuntime& rt, std::string_view code, const TIniFile& chkDoc, const TIniFile& grafs,
                       TIniFile& user);
  void ReadKindBoxes(TRuntime& rt, TDocInfo& info, const TIniFile& grafs) const;
  void ReadKindRegimes(TDocInfo& info, TIniFile& user);

  int IndexOfDocKind(std::string_view code) const;
  const TDocInfo* FindDocKind(std::string_view code) const;
  bool IsXmlDocKind(std::string_view code) const;

  // Writes every kind's selections to the user's file; false when it could
  // not be written.
  bool SaveBoxSelections();
  // Reads every kind's regimes and selections again (after the user's file changed).
  void ReloadBoxSelections();
  // The declaration program's folder of the run, when it changed since the
  // kinds were loaded: the procedures of the goods declaration (its
  // ZrvInfo.Dat) and the selections are read again from there. Nothing
  // happens for a list not loaded from files.
  void UseDeclProgramFolder(std::string_view zrvPath);

  void ClearDocKinds() { Kinds.clear(); }

  const TDocKindFiles& Files() const { return files_; }

 private:
  void ReadGtdTypes(TDocInfo& info, const TIniFile& user) const;
  TDocKindFiles files_;
};

// Loads rt.DocsList from the run's folders (ParvekDir, UserErrFile, ZrvPath)
// with the version that last started with the settings file (PrevAppVer).
bool LoadDocKinds(TRuntime& rt);

// The numeric form of a version text with its points removed; 0 when it is
// not a number.
long long VersionNumber(std::string_view version);

}  // namespace ferian
