// Form files: the platform's binary form resources (a 16-bit resource
// header, then "TPF0" and the root object with its properties and its
// nested objects), read by a reader of our own that checks every length
// against what is left, and loaded into components of the class table with
// a companion ".PAS" script whose routines handle the form's events. Also
// the back ends of the built-ins "RunForm" and "RunMacro".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/component.h"
#include "script/engine/controls.h"
#include "script/engine/registry.h"

namespace ferian::script {

// A form file that cannot be read: its name, what is wrong, and where.
class EFormFileError : public EScriptRunError {
 public:
  using EScriptRunError::EScriptRunError;
};

// The value types of the binary form format.
enum TFormValueType : std::uint8_t {
  fvNull = 0,
  fvList = 1,
  fvInt8 = 2,
  fvInt16 = 3,
  fvInt32 = 4,
  fvExtended = 5,
  fvString = 6,
  fvIdent = 7,
  fvFalse = 8,
  fvTrue = 9,
  fvBinary = 10,
  fvSet = 11,
  fvLString = 12,
  fvNil = 13,
  fvCollection = 14,
  fvSingle = 15,
  fvCurrency = 16,
  fvDate = 17,
  fvWString = 18,
  fvInt64 = 19,
  fvUTF8String = 20,
  fvUString = 21,
};

struct TFormProperty;

struct TFormCollectionItem {
  std::optional<std::int64_t> Order;
  std::vector<TFormProperty> Props;
};

// One value as read. Texts are Windows-1251 (wide and UTF-8 texts converted).
struct TFormValue {
  TFormValueType Type = fvNull;
  std::int64_t Int = 0;       // integers; currency in ten-thousandths
  double Real = 0;            // extended, single, date
  std::string Text;           // strings, identifiers, binary data
  std::vector<TFormValue> List;
  std::vector<std::string> Set;
  std::vector<TFormCollectionItem> Items;
};

struct TFormProperty {
  std::string Name;
  TFormValue Value;
};

// The object flags of the format.
enum : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TFormObject {
  std::uint8_t Flags = 0;
  std::optional<std::int64_t> ChildPos;
  std::string ClassName;
  std::string Name;
  std::vector<TFormProperty> Props;
  std::vector<TFormObject> Children;
};

struct TFormFile {
  std::string ResourceName;
  TFormObject Root;
};

// Reads a whole form file (resource header included). A truncated or
// corrupt file gives EFormFileError naming the file and the offset.
TFormFile ReadFormFile(std::string_view bytes, std::string_view fileName = {});
// The 10-byte extended real of the format as a double.
double ExtendedToDouble(const unsigned char* bytes);

class TMethodNameList;
class TScriptForm;

// Reads the form file into the form (the root object): names (a form without
// a name takes the file's, made unique among its owner's components as
// Name_1, Name_2, ...), properties through the registry, components through
// the class table, owned by the form. With a companion ".PAS" file beside
// it, compiles that script in a THalComp owned by the form and binds the
// events the file names to its routines; a form then runs its OnCreate and
// frees itself when closed unless it has its own OnClose. The root.
TComponent& LoadFormFile(const std::string& fileName, TComponent& form);

// A new form owned by the application, loaded from the file and shown (not
// modally). A run without a display refuses it with a run error.
TScriptForm& RunFormFile(TScriptEngine& engine, const std::string& fileName);

// Closes the form as its window does: OnCloseQuery, OnClose, and the form
// freed by its owner when the close action says so. True when freed.
bool CloseScriptForm(TScriptForm& form);

// Runs a script file: "File %S not found" leaves the value as it was;
// otherwise the value is Null and then the script's Result. The script
// component is owned by the owner (may be none) and freed after the run,
// also after an error.
void RunMacroFile(TScriptEngine& engine, const std::string& fileName, TComponent* owner, Variant& value);

}  // namespace ferian::script
