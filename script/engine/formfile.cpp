/*
 * Parses the bytes of a binary form resource into a tree of objects, properties and values, then
 * builds live components from that tree. TFormReader moves one cursor through the bytes and throws
 * EFormFileError where they do not fit; TFormLoader walks the tree, makes the components under one
 * root and assigns their properties. LoadFormFile joins the two, runs the companion script through
 * its runner and binds the handler names that the loader collected. The tree must outlive the
 * load, because postponed properties are kept as pointers into it.
 */
#include "script/engine/formfile.h"

#include <utility>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "core/files/fileio.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/runner.h"

namespace ferian::script {

namespace {

// Objects, lists and collections nested deeper than this are refused: a
// hostile file must not exhaust the stack.
constexpr int kMaxNesting = 64;
// A form file larger than this is no form.
constexpr long long kMaxFormFileSize = 64LL * 1024 * 1024;

// Recursive descent with pos_ as the cursor. Bytes are checked with Need or Left before pos_ moves
// over them, so pos_ stays within data_ and the subtraction in Left cannot wrap round. Both views
// borrow the caller's memory.
class TFormReader {
 public:
  TFormReader(std::string_view bytes, std::string_view fileName) : data_(bytes), fileName_(fileName) {}

  // The header has to be read first, as it cuts data_ down to the resource. Bytes after the root
  // object are not looked at.
  TFormFile Read() {
    TFormFile file;
    file.ResourceName = ResourceHeader();
    if (Left() < 4 || data_.substr(pos_, 4) != "TPF0") Fail("no form signature TPF0");
    pos_ += 4;
    file.Root = Object(0);
    return file;
  }

 private:
  // The offset is the current pos_, which is why some callers step back over a byte they have
  // consumed before they fail.
  [[noreturn]] void Fail(const std::string& what) const {
    throw EFormFileError("Form file " + std::string(fileName_) + ": " + what + " at offset " + std::to_string(pos_));
  }
  std::size_t Left() const { return data_.size() - pos_; }
  // Compares n with what is left instead of adding it to pos_, so a huge n cannot overflow the
  // sum.
  void Need(std::size_t n) const {
    if (n > Left()) Fail("unexpected end of the file");
  }
  // Looks without consuming. At the end of the data it fails, so the loops that wait for a
  // terminator stop with an error when the terminator is absent.
  std::uint8_t Peek() const {
    Need(1);
    return static_cast<std::uint8_t>(data_[pos_]);
  }
  // Little-endian, for n up to 8: the bytes 0A 00 give 0x000A. Signed callers cast the result to
  // the type of the same width, so a single byte FF becomes 255 and then -1.
  std::uint64_t Unsigned(std::size_t n) {
    Need(n);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(data_[pos_ + i])) << (8 * i);
    pos_ += n;
    return value;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
  std::string Bytes(std::size_t n) {
    Need(n);
    std::string text(data_.substr(pos_, n));
    pos_ += n;
    return text;
  }
  // One length byte, so at most 255 characters; a zero length gives the empty string that ends a
  // set.
  std::string ShortString() { return Bytes(U8()); }
  // Tested here although Bytes would test it too, so that the message can name the length.
  std::size_t Length32() {
    const std::uint64_t n = Unsigned(4);
    if (n > Left()) Fail("a length of " + std::to_string(n) + " runs past the end of the file");
    return static_cast<std::size_t>(n);
  }

  // Reads the byte FF, the two-byte type 0x000A, a zero-terminated name, two skipped bytes and a
  // four-byte size, in that order.
  std::string ResourceHeader() {
    if (Left() == 0) Fail("the file is empty");
    if (U8() != 0xFF) Fail("no resource header");
    if (Unsigned(2) != 0x000A) Fail("not a form resource");
    std::string name;
    for (;;) {
      const std::uint8_t c = U8();
      if (c == 0) break;
      // Tested before the character is appended, so 255 characters pass and the 256th fails.
      if (name.size() >= 255) Fail("resource name too long");
      name += static_cast<char>(c);
    }
    Unsigned(2);  // memory flags
    const std::uint64_t size = Unsigned(4);
    if (size > Left()) Fail("the resource holds " + std::to_string(size) + " bytes, " + std::to_string(Left()) + " left");
    // Later reads now stop at the end of the resource even if the file goes on. The cut keeps the
    // start of the data, so pos_ and the offsets in messages still count from the beginning of the
    // file.
    data_ = data_.substr(0, pos_ + static_cast<std::size_t>(size));
    return name;
  }

  // A type byte followed by a signed value of 1, 2 or 4 bytes; the 8-byte kind is refused here,
  // though Value accepts it.
  std::int64_t Integer() {
    const std::uint8_t type = U8();
    switch (type) {
      case fvInt8: return static_cast<std::int8_t>(Unsigned(1));
      case fvInt16: return static_cast<std::int16_t>(Unsigned(2));
      case fvInt32: return static_cast<std::int32_t>(Unsigned(4));
      // Steps back so that the reported offset is that of the type byte.
      default: --pos_; Fail("integer expected");
    }
  }

  // Each two-byte unit gives one character, so a surrogate pair becomes two question marks. The
  // caller has already limited units to half of the bytes left, which keeps the doubling from
  // overflowing.
  std::string WideText(std::size_t units) {
    Need(units * 2);
    std::string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
      const auto unit = static_cast<char16_t>(Unsigned(2));
      // Surrogate pairs hold nothing that Windows-1251 has.
      text += unit >= 0xD800 && unit <= 0xDFFF ? '?' : CodePointToWin1251(unit);
    }
    return text;
  }

  // Takes n as 10, 8 or 4. The 8 and 4 byte forms are copied as they lie, which relies on the host
  // having the file's byte order; memcpy is used because pos_ may be at an unaligned address.
  double Real(std::size_t n) {
    Need(n);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    double value = 0;
    if (n == 10) {
      value = ExtendedToDouble(p);
    } else if (n == 8) {
      std::memcpy(&value, p, 8);
    } else {
      float single = 0;
      std::memcpy(&single, p, 4);
      value = single;
    }
    pos_ += n;
    return value;
  }

  // A zero byte ends the list. It stands where the next name's length would be, so a property name
  // cannot be empty.
  void Properties(std::vector<TFormProperty>& props, int depth) {
    while (Peek() != 0) {
      TFormProperty prop;
      prop.Name = ShortString();
      prop.Value = Value(depth);
      props.push_back(std::move(prop));
    }
    ++pos_;
  }

  // Depth grows by one for a nested list or a collection item and starts at the depth of the
  // enclosing object, so objects and values share one limit: depth 64 is accepted, 65 fails.
  TFormValue Value(int depth) {
    if (depth > kMaxNesting) Fail("values nested too deeply");
    TFormValue value;
    // Remembers the type byte's position, so that an unknown type is reported there.
    const std::size_t at = pos_;
    value.Type = static_cast<TFormValueType>(U8());
    switch (value.Type) {
      case fvInt8: value.Int = static_cast<std::int8_t>(Unsigned(1)); break;
      case fvInt16: value.Int = static_cast<std::int16_t>(Unsigned(2)); break;
      case fvInt32: value.Int = static_cast<std::int32_t>(Unsigned(4)); break;
      case fvInt64: value.Int = static_cast<std::int64_t>(Unsigned(8)); break;
      case fvExtended: value.Real = Real(10); break;
      case fvSingle: value.Real = Real(4); break;
      case fvDate: value.Real = Real(8); break;
      // Kept as the raw 64-bit integer, which avoids rounding through a double; ToVariant passes
      // it on unscaled.
      case fvCurrency: value.Int = static_cast<std::int64_t>(Unsigned(8)); break;
      case fvString:
      case fvIdent: value.Text = ShortString(); break;
      // Both kinds are copied byte for byte, whereas fvUTF8String is converted to Windows-1251.
      case fvLString:
      case fvBinary: value.Text = Bytes(Length32()); break;
      case fvUTF8String: value.Text = Utf8ToWin1251(Bytes(Length32())); break;
      case fvWString:
      case fvUString: {
        const std::uint64_t units = Unsigned(4);
        // Dividing what is left avoids multiplying an untested count: with 10 bytes left, 5 units
        // pass and 6 fail.
        if (units > Left() / 2) Fail("a text of " + std::to_string(units) + " characters runs past the end of the file");
        value.Text = WideText(static_cast<std::size_t>(units));
        break;
      }
      // The type alone is the value, so no further bytes are read.
      case fvFalse:
      case fvTrue:
      case fvNil:
      case fvNull: break;
      case fvSet:
        for (std::string element = ShortString(); !element.empty(); element = ShortString())
          value.Set.push_back(std::move(element));
        break;
      case fvList:
        while (Peek() != fvNull) value.List.push_back(Value(depth + 1));
        // Steps over the fvNull that ends the list. Since that byte is the terminator, a null
        // value cannot be an element.
        ++pos_;
        break;
      case fvCollection:
        while (Peek() != fvNull) {
          TFormCollectionItem item;
          const std::uint8_t next = Peek();
          // The order number is optional and must be consumed to reach the fvList that opens the
          // item. ApplyCollection does not use it: items are added in file order.
          if (next == fvInt8 || next == fvInt16 || next == fvInt32) item.Order = Integer();
          if (U8() != fvList) {
            --pos_;
            Fail("collection item expected");
          }
          Properties(item.Props, depth + 1);
          value.Items.push_back(std::move(item));
        }
        ++pos_;
        break;
      default:
        pos_ = at;
        Fail("unknown value type " + std::to_string(static_cast<int>(value.Type)));
    }
    return value;
  }

  // A first byte of F0 to FF is a prefix with flags in its low four bits, so F2 gives flags 2. Any
  // other byte is already the length of the class name. The properties and then the children
  // follow, each list ended by its own zero byte.
  TFormObject Object(int depth) {
    if (depth > kMaxNesting) Fail("objects nested too deeply");
    TFormObject object;
    if ((Peek() & 0xF0) == 0xF0) {
      object.Flags = U8() & 0x0F;
      if (object.Flags & ffChildPos) object.ChildPos = Integer();
    }
    object.ClassName = ShortString();
    if (object.ClassName.empty()) Fail("object without a class name");
    object.Name = ShortString();
    Properties(object.Props, depth);
    while (Peek() != 0) object.Children.push_back(Object(depth + 1));
    ++pos_;
    return object;
  }

  std::string_view data_;
  std::string_view fileName_;
  std::size_t pos_ = 0;
};

}  // namespace

// Little-endian: eight bytes of mantissa with an explicit integer bit, then fifteen bits of
// exponent and the sign bit. For 1.0 the mantissa is 2^63 and the exponent 16383, so the scale is
// 2^-63 and the result 1.
double ExtendedToDouble(const unsigned char* bytes) {
  std::uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
  const unsigned signExp = static_cast<unsigned>(bytes[8]) | (static_cast<unsigned>(bytes[9]) << 8);
  const bool negative = (signExp & 0x8000) != 0;
  const int exponent = static_cast<int>(signExp & 0x7FFF);
  double value = 0;
  if (exponent == 0x7FFF) {
    // The shift drops the explicit integer bit, so only the fraction decides between infinity and
    // NaN.
    value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  } else if (mantissa != 0) {
    // The cast rounds the 64-bit mantissa to a double's 53 bits. Values beyond a double's range
    // become infinity or zero in ldexp.
    value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -value : value;
}

TFormFile ReadFormFile(std::string_view bytes, std::string_view fileName) {
  return TFormReader(bytes, fileName).Read();
}

// ---- loading into components --------------------------------------------------------------

namespace {

// Works in two passes: Apply makes the components and sets what can be set at once, then Load sets
// the properties kept in fixups_. Events only receive a code value here and are bound later. One
// loader serves one Load, as its lists are not emptied.
class TFormLoader {
 public:
  TFormLoader(TScriptEngine& engine, std::string fileName, TComponent& root, TMethodNameList& methods)
      : engine_(engine), fileName_(std::move(fileName)), root_(root), methods_(methods) {}

  // The order matters: references are set and the loading state is cleared on all components
  // before the first Loaded call, so Loaded finds the form complete. The root comes last in both
  // steps.
  void Load(const TFormObject& data) {
    if (root_.Name().empty()) root_.SetName(UniqueName(data.Name));
    root_.SetLoading(true);
    Apply(data, root_);
    // Only those still there: a property may have freed some (a notebook's
    // page list that lost lines).
    std::unordered_set<const TComponent*> alive;
    // Holds the addresses of the components that the root still owns. Pointers in loaded_ and
    // fixups_ are only compared with these, since a freed component must not be touched.
    for (int i = 0; i < root_.ComponentCount(); ++i) alive.insert(&root_.Components(i));
    std::erase_if(loaded_, [&](const TComponent* c) { return !alive.count(c); });
    // References to components of the form, once every component is there.
    for (const auto& [component, prop] : fixups_)
      if (component == &root_ || alive.count(component)) SetProperty(*component, *prop);
    for (TComponent* c : loaded_) c->SetLoading(false);
    root_.SetLoading(false);
    for (TComponent* c : loaded_) c->Loaded();
    root_.Loaded();
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EFormFileError("Form file " + fileName_ + ": " + what);
  }

  // The name, or Name_1, Name_2, ... when the root's owner has a component of that name.
  std::string UniqueName(const std::string& name) const {
    // Without an owner there are no neighbours to clash with. The root itself does not count as a
    // clash. If Form1 and Form1_1 are taken, the result is Form1_2.
    const TComponent* owner = root_.Owner();
    if (!owner || name.empty()) return name;
    std::string result = name;
    for (int i = 1; owner->FindComponent(result) && owner->FindComponent(result) != &root_; ++i)
      result = name + "_" + std::to_string(i);
    return result;
  }

  // A component's properties are applied before its children are made. All made components are
  // inserted into root_, however deeply nested, so names must be unique across the form. The
  // recursion is bounded by the nesting limit of the reader.
  void Apply(const TFormObject& data, TComponent& component) {
    for (const TFormProperty& prop : data.Props) ApplyProperty(component, prop);
    for (const TFormObject& child : data.Children) {
      const TClassInfo* cls = engine_.Classes.Find(child.ClassName);
      if (!cls) Fail("Class " + child.ClassName + " not found");
      // An inherited child takes the file's properties onto the component already there; if there
      // is none, it is made like any other. One that was found is not added to loaded_, so Load
      // neither clears its loading state nor calls its Loaded.
      TComponent* existing = (child.Flags & ffInherited) ? root_.FindComponent(child.Name) : nullptr;
      if (!existing) {
        if (root_.FindComponent(child.Name)) Fail("A component named " + child.Name + " already exists");
        std::unique_ptr<TComponent> made = engine_.Components.Classes.Create(engine_, *cls);
        if (!made) Fail("Class " + child.ClassName + " cannot be created");
        made->SetName(child.Name);
        // Set before the properties are applied, and cleared by Load once the references are in
        // place.
        made->SetLoading(true);
        existing = &root_.InsertComponent(std::move(made));
        loaded_.push_back(existing);
      }
      // A control sits in the windowed control that the file nests it in.
      auto* control = dynamic_cast<TControl*>(existing);
      auto* parent = dynamic_cast<TWinControl*>(&component);
      // A child that is no control, or whose container is no windowed control, gets no parent. The
      // inequality stops a component from becoming its own parent when the lookup returned the
      // container itself.
      if (control && parent && control != parent) control->SetParent(parent);
      Apply(child, *existing);
    }
  }

  // Takes one of three ways: an event, a reference to postpone, or a value to set now.
  void ApplyProperty(TComponent& component, const TFormProperty& prop) {
    const TPublishedProp* published = engine_.Components.Classes.FindProp(&component.Class(), prop.Name);
    if (published && published->Event) {
      TEventValue value;
      // The code value is the name's place in the list, so the third handler name of the file gets
      // 3; BindComponentEvents later takes the name by it.
      if (prop.Value.Type == fvIdent) value.Code = methods_.Add(prop.Value.Text);
      else if (prop.Value.Type != fvNil) Fail("Invalid property value of " + component.Name() + "." + prop.Name);
      component.SetEvent(published->Name, std::move(value));
      return;
    }
    // A name that is no constant may name a component of the form (a
    // label's FocusControl): it is set when the whole form is read.
    if (prop.Value.Type == fvIdent && !engine_.Constants.Find(prop.Value.Text)) {
      // The address points into the parsed tree, which LoadFormFile keeps until Load has returned.
      fixups_.emplace_back(&component, &prop);
      return;
    }
    SetProperty(component, prop);
  }

  // Tries the ways of setting from the most special to the general, and the first that accepts the
  // value ends the search. It also runs for the postponed properties, when names of components can
  // be resolved.
  void SetProperty(TComponent& component, const TFormProperty& prop) {
    try {
      if (prop.Value.Type == fvCollection) {
        ApplyCollection(RefOf(component), prop);
        return;
      }
      if (prop.Value.Type == fvList && IsLinesProperty(prop.Name)) {
        ApplyLines(RefOf(component), prop);
        return;
      }
      if (ApplyDefined(RefOf(component), prop)) return;
      // A component that takes a value no binding sets resolves a named
      // component itself once the form is loaded: it gets the name.
      if (prop.Value.Type == fvIdent && !engine_.Constants.Find(prop.Value.Text) &&
          component.SetPublishedValue(prop.Name, Variant::Str(prop.Value.Text)))
        return;
      const Variant value = ToVariant(prop.Value);
      if (component.SetPublishedValue(prop.Name, value)) return;
      SetObjectProperty(engine_, RefOf(component), prop.Name, value);
    } catch (const EFormFileError&) {
      // This error already names the form file, so it passes on unchanged; others gain the
      // component and property name below.
      throw;
    } catch (const std::exception& e) {
      Fail("Error reading " + component.Name() + "." + prop.Name + ": " + e.what());
    }
  }

  // "Items.Strings", "Lines.Strings": the lines of a string list property.
  static bool IsLinesProperty(std::string_view name) {
    // The longer-than test refuses a bare suffix, which would leave no list name.
    constexpr std::string_view suffix = ".Strings";
    return name.size() > suffix.size() && SameText(name.substr(name.size() - suffix.size()), suffix);
  }

  // The list's lines become the file's texts, through its Clear and Add.
  void ApplyLines(TObjectRef owner, const TFormProperty& prop) {
    // The 8 is the length of ".Strings", so "Items.Strings" gives "Items".
    const std::string_view listName = std::string_view(prop.Name).substr(0, prop.Name.size() - 8);
    const TObjectRef list = engine_.VariantToObject(GetObjectProperty(engine_, owner, listName));
    // Both members are looked up before either runs, so a list without Add is not emptied first.
    const int clear = list ? FindMemberEntry(engine_, list.Class, "CLEAR") : -1;
    const int add = list ? FindMemberEntry(engine_, list.Class, "ADD") : -1;
    if (clear < 0 || add < 0) throw EScriptRunError("Property " + std::string(listName) + " holds no string list");
    TArgs args;
    Variant result;
    TFunListItem& clearEntry = engine_.Functions.At(clear);
    clearEntry.Wrapper(list, clearEntry.MemberName, args, result);
    for (const TFormValue& line : prop.Value.List) {
      // A value of another kind stops the load with the earlier lines already added.
      switch (line.Type) {
        case fvString:
        case fvLString:
        case fvWString:
        case fvUTF8String:
        case fvUString: break;
        default: throw EScriptRunError("Invalid property value: a line is no text");
      }
      TFunListItem& addEntry = engine_.Functions.At(add);
      args[0] = Variant::Str(line.Text);
      addEntry.Wrapper(list, addEntry.MemberName, args, result);
    }
  }

  // A property the object's class defines for form files only ("Picture.Data").
  bool ApplyDefined(TObjectRef object, const TFormProperty& prop) {
    // Splits at the last dot: "Picture.Data" looks for "Data" on the object that Picture holds.
    // Without a setter it returns false, and SetProperty goes on with the whole name; a part
    // before the dot that holds no object is an error instead.
    std::string_view name = prop.Name;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
      const TObjectRef owner = engine_.VariantToObject(GetObjectProperty(engine_, object, name.substr(0, dot)));
      if (!owner) throw EScriptRunError("Property " + std::string(name.substr(0, dot)) + " holds no object");
      object = owner;
      name.remove_prefix(dot + 1);
    }
    const auto* set = engine_.Components.Classes.FindDefined(object.Class, name);
    if (!set) return false;
    (*set)(engine_, object, ToVariant(prop.Value));
    return true;
  }

  // Each item through the collection's Add, then its properties.
  void ApplyCollection(TObjectRef owner, const TFormProperty& prop) {
    // Unlike ApplyLines this clears nothing, so the items are added to whatever the collection
    // already holds.
    const TObjectRef collection = engine_.VariantToObject(GetObjectProperty(engine_, owner, prop.Name));
    if (!collection) throw EScriptRunError("Property " + prop.Name + " holds no collection");
    const int add = FindMemberEntry(engine_, collection.Class, "ADD");
    if (add < 0) throw EScriptRunError("Property " + prop.Name + " holds no collection");
    for (const TFormCollectionItem& item : prop.Value.Items) {
      TFunListItem& entry = engine_.Functions.At(add);
      TArgs args;
      Variant result;
      entry.Wrapper(collection, entry.MemberName, args, result);
      const TObjectRef itemRef = engine_.VariantToObject(result);
      if (!itemRef) throw EScriptRunError("The collection " + prop.Name + " made no item");
      for (const TFormProperty& itemProp : item.Props) {
        // Item properties are not postponed. An identifier that is no constant becomes a component
        // already made, or else its text.
        if (itemProp.Value.Type == fvCollection) ApplyCollection(itemRef, itemProp);
        else SetObjectProperty(engine_, itemRef, itemProp.Name, ToVariant(itemProp.Value));
      }
    }
  }

  // A value as a script would assign it: an identifier is the named constant
  // of that name (an enumeration value) or else its text; a set is the bits
  // of its elements' ordinals.
  Variant ToVariant(const TFormValue& value) const {
    switch (value.Type) {
      case fvInt8:
      case fvInt16:
      case fvInt32: return Variant::Int(static_cast<std::int32_t>(value.Int));
      case fvInt64: return Variant::Int64(value.Int);
      case fvExtended: return Variant::Double(value.Real);
      case fvSingle: return Variant::Single(static_cast<float>(value.Real));
      case fvDate: return Variant::Date(value.Real);
      case fvCurrency: return Variant::CurrencyRaw(value.Int);
      case fvFalse: return Variant::Bool(false);
      case fvTrue: return Variant::Bool(true);
      case fvNil: return Variant::Object(0);
      case fvIdent: {
        // Constants win over components of the same name, in keeping with the test in
        // ApplyProperty.
        if (const TResConstListItem* constant = engine_.Constants.Find(value.Text)) return constant->Value;
        if (TComponent* named = root_.FindComponent(value.Text)) return named->AsVariant();
        return Variant::Str(value.Text);
      }
      case fvSet: {
        // A set of elements that scripts do not name (a font's styles) goes
        // to the property as their names, separated by commas.
        std::int32_t bits = 0;
        // Bits and names are gathered together because one unsuitable element switches the whole
        // set to names. Ordinals 0 and 2 give 1 + 4 = 5; an empty set gives 0.
        std::string names;
        bool named = true;
        for (const std::string& element : value.Set) {
          names += (names.empty() ? "" : ",") + element;
          const TResConstListItem* constant = engine_.Constants.Find(element);
          const std::int64_t ordinal = constant ? constant->Value.AsInt64() : -1;
          // The bits are held in 32 bits, so ordinals outside 0 to 31 cannot be represented; a
          // missing constant arrives here as -1.
          if (ordinal < 0 || ordinal > 31) named = false;
          else bits |= static_cast<std::int32_t>(1u << ordinal);
        }
        return named ? Variant::Int(bits) : Variant::Str(names);
      }
      case fvList: {
        // The second bound is the last index: three elements give 0 to 2, an empty list 0 to -1.
        Variant array = Variant::Array(0, static_cast<int>(value.List.size()) - 1);
        for (std::size_t i = 0; i < value.List.size(); ++i) array.StoreElement(static_cast<int>(i), ToVariant(value.List[i]));
        return array;
      }
      case fvCollection: throw EScriptRunError("A collection is no value");
      // Reached by the text kinds and binary data, and by fvNull, for which the reader stored no
      // text.
      default: return Variant::Str(value.Text);
    }
  }

  TScriptEngine& engine_;
  std::string fileName_;
  TComponent& root_;
  TMethodNameList& methods_;
  // The components made by this loader, a container before its children; the root owns them.
  std::vector<TComponent*> loaded_;
  // A component here may have been freed since, so Load checks the pointer against the living ones
  // before using it.
  std::vector<std::pair<TComponent*, const TFormProperty*>> fixups_;
};

// The companion script beside the form file: the same name with ".PAS",
// found without regard to case; empty when there is none.
std::string CompanionScript(const std::string& formPath) {
  // The exact name is tried first, and the folder is searched only if that fails.
  const std::string wanted = ChangeFileExt(formPath, ".PAS");
  if (FileExists(wanted)) return wanted;
  const std::string found = FindNameInFolder(ExtractFilePath(formPath), ExtractFileName(wanted));
  if (found.empty()) return {};
  const std::string path = ExtractFilePath(formPath) + found;
  return FileExists(path) ? path : std::string();
}

// Without a runtime the text is dropped silently.
void ShowEngineMessage(TScriptEngine& engine, const std::string& text) {
  if (TRuntime* rt = engine.Components.Runtime) ShowMessageBox(*rt, text, TMsgKind::Plain);
}

}  // namespace

// On an exception the form stays with its owner, partly built; RunFormFile frees it in that case.
// Messages use the name as given, while reading uses the resolved path.
TComponent& LoadFormFile(const std::string& fileName, TComponent& form) {
  TScriptEngine& engine = form.Engine();
  TMethodNameList methods;
  const std::string path = ResolvePathCase(fileName);
  const long long size = FileSizeOf(path);
  if (size < 0) throw EFormFileError("Cannot open file " + fileName);
  // Tested before reading, so an oversized file is not brought into memory.
  if (size > kMaxFormFileSize) throw EFormFileError("Form file " + fileName + ": too large for a form");
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) throw EFormFileError("Cannot open file " + fileName);
  const TFormFile file = ReadFormFile(bytes, fileName);
  TFormLoader(engine, fileName, form, methods).Load(file.Root);
  auto* asForm = dynamic_cast<TScriptForm*>(&form);
  // Whatever the file set, the form is hidden until the caller shows it, as RunFormFile does after
  // the load.
  if (asForm) asForm->Hide();

  // Without a companion script the collected handler names are discarded and no routine is bound.
  const std::string scriptPath = CompanionScript(path);
  if (!scriptPath.empty()) {
    // The form owns the script component, which the bound events need as long as they can fire.
    THalComp& script = form.Insert(std::make_unique<THalComp>(engine));
    if (!script.LoadScriptFromFile(scriptPath)) throw EFormFileError("Cannot open file " + scriptPath);
    script.ScriptName = scriptPath;
    script.PrepareRunner();
    // Both settings must be on the runner before RunScript. Handlers are later found through its
    // kept identifier table.
    script.Runner()->KeepIdentifiers = true;
    script.Runner()->CompileOnly = true;
    script.RunScript();
    // The components as they are now: binding adds event objects to the form.
    std::vector<TComponent*> components{&form};
    for (int i = 0; i < form.ComponentCount(); ++i) components.push_back(&form.Components(i));
    for (TComponent* c : components) BindComponentEvents(*c, form, script, methods);
  }

  if (asForm) {
    TEventArgs none;
    // Fired after the binding, so that a handler from the companion script can receive it.
    asForm->FireEvent("OnCreate", none);
    const TEventValue* close = asForm->FindEvent("OnClose");
    // Checked after OnCreate, so a handler that OnCreate assigned is respected as well as a bound
    // one.
    if (!close || !close->Assigned()) {
      TEventValue freeOnClose;
      freeOnClose.Native = [](TComponent*, TEventArgs& args) {
        // The event may arrive without values, so the slot for the close action is made first.
        // Setting it to caFree is what lets CloseScriptForm free the form.
        if (args.Values.empty()) args.Values.resize(1);
        args.Values[0] = Variant::Byte(TScriptForm::caFree);
      };
      asForm->SetEvent("OnClose", std::move(freeOnClose));
    }
  }
  return form;
}

// The display is checked before anything is made. The application component owns the form, so the
// returned reference is good only until the form is freed.
TScriptForm& RunFormFile(TScriptEngine& engine, const std::string& fileName) {
  IScriptFormUi* ui = ScriptFormUi();
  if (!ui || !ui->HasDisplay()) throw EScriptRunError("Cannot show the form of " + fileName + ": no display");
  const TClassInfo* cls = engine.Classes.Find("TForm");
  std::unique_ptr<TComponent> made = cls ? engine.Components.Classes.Create(engine, *cls) : nullptr;
  // This test of the type is what permits the static_cast below.
  if (!made || !dynamic_cast<TScriptForm*>(made.get())) throw EScriptRunError("Class TForm not found");
  TComponent& app = ScriptApplication(engine);
  auto& form = static_cast<TScriptForm&>(app.InsertComponent(std::move(made)));
  try {
    LoadFormFile(fileName, form);
    form.Show();
  } catch (...) {
    // Removes the partly loaded form from the application; the reference is dead afterwards.
    app.FreeComponent(form);
    throw;
  }
  return form;
}

// True means that the form has been freed and the reference must not be used again. A form without
// an owner is not freed here and gives false, even if it answered caFree.
bool CloseScriptForm(TScriptForm& form) {
  if (form.Close() != TScriptForm::caFree) return false;
  TComponent* owner = form.Owner();
  if (!owner) return false;
  owner->FreeComponent(form);
  return true;
}

// A missing file is only shown as a message and returns normally with value untouched; later
// failures throw.
void RunMacroFile(TScriptEngine& engine, const std::string& fileName, TComponent* owner, Variant& value) {
  const std::string path = ResolvePathCase(fileName);
  if (!FileExists(path)) {
    ShowEngineMessage(engine, "File " + fileName + " not found");
    return;
  }
  // With an owner, the move below empties holder and only the raw pointer remains; without one,
  // holder keeps the script. That is why the clean-up has two ways to free it.
  std::unique_ptr<THalComp> holder = std::make_unique<THalComp>(engine);
  THalComp* script = holder.get();
  if (owner) owner->InsertComponent(std::move(holder));
  // Freed after the run, also after an error.
  struct TFree {
    TComponent* Owner;
    THalComp* Script;
    std::unique_ptr<THalComp>& Holder;
    ~TFree() {
      if (Owner) Owner->FreeComponent(*Script);
      else Holder.reset();
    }
  } freeAfter{owner, script, holder};
  if (!script->LoadScriptFromFile(path)) throw EScriptRunError("Cannot open file " + fileName);
  script->ScriptName = fileName;
  script->SetChanged();
  // Reset only after the script has been loaded, so a file that cannot be opened leaves the
  // caller's value as it was.
  value = Variant::Null();
  script->EvaluateScript(value);
}

}  // namespace ferian::script
