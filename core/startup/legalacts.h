// Links to the legal acts that findings rest on, and the small services that
// go with opening them: starting an external program (from an argument
// vector, never through a shell), file dates and versions, unique file names
// and emptying a folder tree.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/datetime.h"
#include "core/text/textview.h"
#include "core/findings/order.h"

namespace ferian {

class TRuntime;


// The address on the maker's web server for an act code without ".".
std::string OrderWebAddress(std::string_view code);
// The scheme of an address ("http", "file", lower case) or empty when it
// names none ("www.vorn.ru/act.htm", "www.vorn.ru:8080/act.htm").
std::string OrderAddressScheme(std::string_view address);
// Opens the act for the user: the Incoterms viewer; a code holding "." as a
// web address (without a scheme as http; a scheme other than http and https
// is refused with a log line); with viewerMode 2 (the declaration program's
// legal-act viewer option) any other code on the maker's web pages; else the
// legal-act viewer at TolmarPath with the one argument "IDV1=" + code.
void ShowOrder(TRuntime& rt, std::string_view code, int viewerMode);
// The same with the viewer mode of the declaration program's settings (UseTolmar).
void ShowOrder(TRuntime& rt, std::string_view code);

enum class TRunWait { NoWait, Wait };

// Starts program with the arguments (no shell, nothing quoted or split). With
// Wait, waits for its end while the message pump keeps the windows drawn;
// clicks and keys meanwhile are dropped.
// False (after the error message) when it cannot be started.
bool RunExternalProgram(TRuntime& rt, const std::string& program, const std::vector<std::string>& args,
                        TRunWait wait);
// Hands an http or https address to the desktop (xdg-open); anything else is refused.
bool OpenWebAddress(TRuntime& rt, std::string_view address);

// Last-write date of a file, 0 when it does not exist; "" is our executable.
TDateTime GetFileDate(std::string_view fileName);
// The version of a file (four numbers): ours for "", the version resource of
// a Windows program file (the declaration program's), "???" without one.
std::string GetFileVersionText(const TRuntime& rt, std::string_view fileName);

// The fraction of the current day times 100,000,000, rounded.
std::string TimeStampDigits(const TRuntime& rt);
// prefix + TimeStampDigits + suffix, created exclusively (an empty file that
// belongs to the caller from then on). Empty when it cannot be created.
std::string MakeUniqueFileName(const TRuntime& rt, std::string_view prefix, std::string_view suffix);

enum class TRemoveFolders { Keep, Remove };
// Deletes the files matching mask (any case) in folder and, recursively, in
// its sub-folders whose names match the mask and do not begin with "."; the
// sub-folders reached are removed, the folder itself with Remove. Symbolic
// links are never followed (a link is removed as a file); the empty path, "/",
// the home folder, the program's and the declaration program's folders are refused.
void DeleteFolderTree(TRuntime& rt, std::string_view folder, TRemoveFolders removeFolders, std::string_view mask);

// A comment to a legal act of a tariff table.
struct TOrderComment {
  std::string Key;
  std::string Text;
};

// The legal-act links and comments of one tariff table.
class TTarifOrdList {
 public:
  int Count() const { return static_cast<int>(orders_.size()); }
  int CommentCount() const { return static_cast<int>(comments_.size()); }
  const TOrder* GetOrder(int index) const;
  const TOrderComment* GetOrderComment(int index) const;
  void AddOrder(std::string_view code, std::string_view title, std::string_view second);
  void AddOrderComment(std::string_view text, std::string_view key);
  // The first index whose field equals the argument without regard to case; -1
  // when none or the argument is empty. (Hashed: a tariff lookup asks for
  // the act of every answer it gives.)
  int IndexOfOrder(std::string_view code) const;
  int IndexOfOrderByName(std::string_view second) const;
  int IndexOfOrderComment(std::string_view key) const;

 private:
  // The first index of each value in any case.
  using TFirstIndex = std::unordered_map<std::string, int, TUpperCasedHash, TUpperCasedEqual>;
  static int FirstIndexOf(const TFirstIndex& index, std::string_view value);
  std::vector<TOrder> orders_;
  std::vector<TOrderComment> comments_;
  TFirstIndex byCode_;
  TFirstIndex byName_;
  TFirstIndex byCommentKey_;
};

}  // namespace ferian
