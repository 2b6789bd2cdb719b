#include "core/findings/adderror.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "core/findings/checkdoc.h"
#include "core/findings/rowfindings.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/docslist.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/files/fileio.h"
#include "core/text/flattable.h"
#include "core/text/listmatch.h"
#include "core/text/samebytes.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

constexpr std::string_view kNotFound = kFieldNotFound;

// Place of a finding in the document: table file, field path and record.
struct TPlace {
  std::string FileName;
  std::string FieldPath;
  std::int32_t RecordNo = 1;
};

// The document model of the document under check, if it is held as one.
TDocument* CurrentModel(const TRuntime& rt) {
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  return doc ? doc->Model.get() : nullptr;
}

// ---- places and values --------------------------------------------------------------

// Whether the box id names a field that the table under check lacks: a box
// in a field name's form that is no field of the table.
bool LacksField(const TCheckState& st, std::string_view boxId) {
  const TDBFFile* table = st.CurrentTable;
  return table && !table->FindFieldRec(boxId) && IsFieldNameForm(boxId);
}

// The kind of the document under check as GetCheckedDocKind gives it, a view
// where the kind is kept as a text, else formed in room.
std::string_view ModelKindView(const TRuntime& rt, const TCheckDoc& doc, std::string& room) {
  return room = rt.DocKinds.GetDocKindXmlName(doc.Model->KindName());
}
inline std::string_view CheckedDocKindView(const TRuntime& rt, std::string& room) {
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  if (!doc) return {};
  if (doc->Kind) return doc->Kind->Code;
  if (doc->Model) return ModelKindView(rt, *doc, room);
  return doc->KindCode;
}


// The answers of the no-merge list per box id as written, kept while the
// list is the same: a finding asks with its box id, and the list is split
// once instead of per finding. The list may grow during the run (the
// commodity-code check adds its boxes), which starts the answers afresh.
// The box ids asked are few: their answers lie in one array, found through
// a flat table of their exact texts. The two boxes asked last are compared
// first: findings of one check come mostly from a few boxes in turn.
struct TNoMergeAnswers {
  struct TAnswer {
    std::string Box;
    bool Listed = false;
  };
  std::string List;
  bool Built = false;
  std::vector<TAnswer> Answers;
  TFlatTable<> ByBox;  // numbers into Answers
  std::uint32_t Recent[2] = {TFlatTable<>::kNone, TFlatTable<>::kNone};  // numbers into Answers

  bool Listed(const std::string& list, std::string_view boxId) {
    if (!Built || !SameBytes(List, list)) {
      List = list;
      Built = true;
      Answers.clear();
      ByBox.Reset(0);
      Recent[0] = Recent[1] = TFlatTable<>::kNone;
    }
    for (const std::uint32_t recent : Recent)
      if (recent != TFlatTable<>::kNone && SameBytes(Answers[recent].Box, boxId)) return Answers[recent].Listed;
    const std::uint64_t hash = TExactTextHash{}(boxId);
    const auto same = [&](std::uint32_t known) { return SameBytes(Answers[known].Box, boxId); };
    std::uint32_t found = ByBox.Find(hash, same);
    if (found == TFlatTable<>::kNone) {
      found = static_cast<std::uint32_t>(Answers.size());
      const bool listed = ListMatch(AnsiUpperCase(boxId), list, BlankCommaSemicolon());
      bool added = false;
      ByBox.Insert(hash, found, same, added);
      Answers.push_back({std::string(boxId), listed});
    }
    Recent[1] = Recent[0];
    Recent[0] = found;
    return Answers[found].Listed;
  }
};

// The rooms GetBoxLabel forms its texts in, kept for the run.
struct TBoxLabelRooms {
  bool Formed = false;
  std::string ParvekDir;   // the folder LabelsFile was formed for
  std::string LabelsFile;  // the path of Fields.Chk
  std::string Kind;        // the kind of the document, where formed
  std::string Section;     // KIND.FILE
  std::string Value;       // the entry found
};

// What recording asks per finding and answers alike for every finding of a
// table or a kind of document, kept with the text it answers for and
// compared with it each time: the upper-cased name of the table file last
// recorded in, and whether the boxes of the kind last checked are exempt
// from merging unless named by a letter.
struct TFindingRooms {
  std::string TablePath;  // the table's file path as given
  std::string TableName;  // its last part, upper case
  bool TableKnown = false;
  std::string Kind;
  bool KindKnown = false;
  bool LetterBoxKind = false;
  TNoMergeAnswers NoMerge;
  TBoxLabelRooms Labels;
};

// The upper-cased last part of a table's file path into name.
void UpperTableName(TRuntime& rt, const std::string& path, std::string& name) {
  TFindingRooms& rooms = rt.State<TFindingRooms>();
  if (!rooms.TableKnown || !SameBytes(rooms.TablePath, path)) {
    rooms.TablePath = path;
    rooms.TableName.assign(FileNamePart(path));
    AnsiUpperCaseInPlace(rooms.TableName);
    rooms.TableKnown = true;
  }
  name = rooms.TableName;
}

// The place's file name is upper case.
TPlace PlaceOfFinding(TRuntime& rt, std::string_view boxId) {
  TPlace place;
  if (TDBFFile* table = rt.CheckState.CurrentTable) {
    UpperTableName(rt, table->FileName(), place.FileName);
    place.RecordNo = table->RecNo();
    place.FieldPath = std::string(boxId);
  } else if (TDocument* model = CurrentModel(rt)) {
    const TDataBlock* block = model->CurrentBlock();
    place.RecordNo = block ? block->OccurNo : 1;
    place.FieldPath = StringReplace(BuildFieldPath(*model, boxId), "=", "\\");
  }
  return place;
}

// The label of a field of a model document: the second part of its entry in
// the kind's ".Fields" section of the description file, without the layout
// attributes that may follow it.
std::string ModelFieldLabel(TRuntime& rt, const TDocument& model, std::string_view boxId) {
  const TDCFDocInfo* info = rt.DocKinds.GetDocKindFields(model.KindName());
  if (!info) return {};
  const auto& names = info->FieldNames;
  const auto it = std::lower_bound(names.begin(), names.end(), boxId, [](const std::string& a, std::string_view b) {
    return AnsiCompareText(a, b) < 0;
  });
  if (it == names.end() || !AnsiSameText(*it, boxId)) return {};
  const std::vector<std::string> parts =
      SplitText(info->FieldValues[static_cast<std::size_t>(it - names.begin())], "|");
  std::string label = parts.size() > 1 ? parts[1] : std::string();
  for (const char* attribute : {"SEQ=", "PATTERN=", "NAMESPACE="}) {
    const std::size_t pos = label.find(attribute);
    if (pos != std::string::npos) label = Trim(label.substr(0, pos));
  }
  if (!label.empty() && label[0] == '!') label.erase(0, 1);
  return Trim(label);
}

// Whether c upper-cased is the Latin capital or digit named: only the
// capital itself and its small letter are.
constexpr bool UpperIs(char c, char named) {
  return c == named || (named >= 'A' && named <= 'Z' && c == static_cast<char>(named + ('a' - 'A')));
}

// The kinds whose boxes not named by a letter G, D, L or K are never merged.
bool IsLetterBoxKind(std::string_view kind) {
  if (kind.find(',') != std::string_view::npos) {
    static const TWordList kLetterBoxKinds("GTD,DS1,DS2,OPN,KTS,TD1", TCharSet(","));
    return kLetterBoxKinds.HasMatch(kind, TMatchMasks::Exact);
  }
  const std::string_view trimmed = TrimmedView(kind);  // as a list word is trimmed
  if (trimmed.size() != 3) return false;
  for (const char* listed : {"GTD", "DS1", "DS2", "OPN", "KTS", "TD1"})
    if (UpperIs(trimmed[0], listed[0]) && UpperIs(trimmed[1], listed[1]) && UpperIs(trimmed[2], listed[2]))
      return true;
  return false;
}

bool IsExemptFromMerging(TRuntime& rt, std::string_view boxId, int code, bool noMerge) {
  if (noMerge || IsReservedCode(code)) return true;
  if (boxId == "G071" || boxId == "G072" || boxId == "G073") return true;
  TFindingRooms& rooms = rt.State<TFindingRooms>();
  if (rooms.NoMerge.Listed(rt.NoMergeBoxes, boxId)) return true;
  std::string room;
  const std::string_view kind = CheckedDocKindView(rt, room);
  if (SameBytes(kind, "GTD") && (boxId == "G31_1" || boxId == "G45" || boxId == "G36" || boxId == "G230"))
    return true;
  if (!rooms.KindKnown || !SameBytes(rooms.Kind, kind)) {
    rooms.Kind.assign(kind);
    rooms.LetterBoxKind = !kind.empty() && IsLetterBoxKind(kind);
    rooms.KindKnown = true;
  }
  if (rooms.LetterBoxKind) {
    const char first = boxId.empty() ? '\0' : boxId[0];
    if (first != 'G' && first != 'D' && first != 'L' && first != 'K') return true;
  }
  return false;
}

bool LevelShown(const TRuntime& rt, int level) {
  switch (level) {
    case 0:
      return false;
    case 1:
      return rt.settings.ShwErr;
    case 2:
      return rt.settings.ShwWarn;
    case 3:
      return rt.settings.ShwNote;
    default:
      return true;  // ED-2 and critical errors always enter the protocol
  }
}

std::string KindShortName(const TRuntime& rt, const TCheckDoc& doc) {
  if (!doc.Kind && doc.Model) return rt.DocKinds.GetDocKindShortName(doc.Model->KindName());
  return GetCheckedDocShortNameOf(doc);
}

}  // namespace

// ---- the cut of a legal-act link out of a free text ------------------------------------

TCutLink CutLinkFromText(std::string_view text) {
  TCutLink result;
  const std::string upper = AnsiUpperCase(text);
  const std::size_t open = upper.find("<A HERF");
  if (open == std::string::npos) {
    result.Message = std::string(text);
    return result;
  }
  // Without a closing "</A" the link part is empty: no link is made.
  std::size_t close = upper.find("</A", open);
  if (close == std::string::npos) close = open;
  const std::string linkPart = Trim(text.substr(open, close - open));
  std::string message = Trim(text.substr(0, open));

  std::string title;
  std::string target;
  const std::size_t gt = linkPart.find('>');
  if (gt != std::string::npos && gt + 1 < linkPart.size()) {
    title = Trim(linkPart.substr(gt + 1));
    target = Trim(linkPart.substr(std::min<std::size_t>(7, gt), gt - std::min<std::size_t>(7, gt)));
  } else {
    target = Trim(linkPart.size() > 7 ? linkPart.substr(7) : std::string());
  }
  if (!target.empty() && target.front() == '=') target = Trim(target.substr(1));
  if (!target.empty() && target.front() == '"') target = Trim(target.substr(1));
  if (!target.empty() && target.back() == '"') target = Trim(target.substr(0, target.size() - 1));
  if (title.empty()) title = target;
  if (message.empty()) message = title;
  result.Message = std::move(message);
  if (!target.empty()) result.Link = std::make_unique<TOrder>(TOrder{target, "", title});
  return result;
}

// ---- the current document --------------------------------------------------------------

std::string GetCheckedDocKind(const TRuntime& rt) {
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  if (!doc) return {};
  if (!doc->Kind && doc->Model) return rt.DocKinds.GetDocKindXmlName(doc->Model->KindName());
  return GetCheckedDocKindOf(*doc);
}

std::string GetCheckedDocLabel(const TRuntime& rt) {
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  return doc ? KindShortName(rt, *doc) : std::string();
}

namespace {

// The value of a box of the document under check as the readers give it;
// missing for a box the document lacks and without a document. A rule's read
// (remember) gives a field the table lacks a slot of its own, so that asking
// again costs one look-up; the template's and AddError's own reads do not.
inline std::string_view BoxValueView(TRuntime& rt, std::string_view boxId, std::string& room, bool* numericField,
                                     std::string_view missing, bool remember) {
  if (numericField) *numericField = false;
  if (!rt.CheckState.CurrentDoc) return missing;
  if (TDBFFile* table = rt.CheckState.CurrentTable) {
    const TFieldRec* field = remember ? table->FindFieldToRead(boxId) : table->FindFieldRec(boxId);
    if (!table->HasCurrentRecord()) return kNotFound;  // as GetFieldView answers without a record
    if (!field) return missing;
    if (numericField) *numericField = field->Type == 'N';
    return GetFieldView(rt, *table, *field, true, room);
  }
  if (TDocument* model = CurrentModel(rt)) return model->GetValueViewByPath(boxId, true, room);
  return missing;
}

// A value formed in the room is handed over as it is.
std::string OwnedValue(std::string_view value, std::string& room) {
  if (value.data() == room.data() && value.size() == room.size()) return std::move(room);
  return std::string(value);
}

}  // namespace

std::string_view GetFieldValueView(TRuntime& rt, std::string_view boxId, std::string& room, bool* numericField) {
  return BoxValueView(rt, boxId, room, numericField, {}, true);
}

std::string GetFieldValue(TRuntime& rt, std::string_view boxId) {
  std::string room;
  return OwnedValue(GetFieldValueView(rt, boxId, room), room);
}

std::string GetFieldValueOrNotFound(TRuntime& rt, std::string_view boxId) {
  std::string room;
  return OwnedValue(BoxValueView(rt, boxId, room, nullptr, kFieldNotFound, false), room);
}

std::optional<std::string> GetPresentFieldValue(TRuntime& rt, std::string_view boxId) {
  if (!rt.CheckState.CurrentDoc) return std::nullopt;
  std::string room;
  if (TDBFFile* table = rt.CheckState.CurrentTable) {
    const TFieldRec* field = table->FindFieldRec(boxId);
    if (!field || !table->HasCurrentRecord()) return std::nullopt;
    return OwnedValue(GetFieldView(rt, *table, *field, true, room), room);
  }
  if (TDocument* model = CurrentModel(rt)) return OwnedValue(model->GetValueViewByPath(boxId, true, room), room);
  return std::nullopt;
}

bool HasBox(TRuntime& rt, std::string_view boxId) {
  if (!rt.CheckState.CurrentDoc) return false;
  if (TDBFFile* table = rt.CheckState.CurrentTable) return table->FindFieldToRead(boxId) != nullptr;
  if (TDocument* model = CurrentModel(rt)) return model->HasFieldAtPath(boxId);
  return false;
}

std::string_view GetRowFieldValueView(TDBFFile& table, const TFieldRec* field, std::string& room,
                                      std::string_view missing) {
  if (!field || !table.HasCurrentRecord()) return missing;
  return GetFieldView(table.Runtime(), table, *field, true, room);
}

std::string_view GetRowFieldValueView(TDBFFile& table, std::string_view field, std::string& room,
                                      std::string_view missing) {
  // Only a rule's read, which takes a missing field as blank, gives it a slot.
  const TFieldRec* found = missing.empty() ? table.FindFieldToRead(field) : table.FindFieldRec(field);
  return GetRowFieldValueView(table, found, room, missing);
}

std::string GetRowFieldValue(TDBFFile& table, std::string_view field, std::string_view missing) {
  std::string room;
  return OwnedValue(GetRowFieldValueView(table, field, room, missing), room);
}

namespace {

// The catalogue's word on a code: its template (empty when the catalogue
// holds none for it), its level and whether it is switched off. The
// template stays in the catalogue: a finding that is dropped copies none.
struct TCodeInfo {
  std::string_view Template;
  std::uint8_t Level = 1;
  bool Disabled = false;
};

// A catalogue number as StrToIntDef reads it; a lone digit, as levels and
// switches mostly are, read at once.
long long CatalogueNumber(std::string_view text, long long def) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return text[0] - '0';
  return StrToIntDef(text, def);
}

TCodeInfo CatalogueInfo(const TRuntime& rt, int code) {
  TCodeInfo info;
  std::uint8_t level = 0;
  const TErrorsStringList& cat = rt.ErrorStrings;
  const int i = cat.IndexOfCode(code);
  if (i >= 0) {
    const auto at = static_cast<std::size_t>(i);
    if (at < cat.Templates.size()) info.Template = cat.Templates[at];
    if (at < cat.Levels.size())
      level = static_cast<std::uint8_t>(std::clamp<long long>(CatalogueNumber(cat.Levels[at], 0), 0, 255));
    if (at < cat.Enabled.size()) info.Disabled = CatalogueNumber(cat.Enabled[at], 1) == 0;
  }
  if (level != 0) info.Level = level;
  // The companion program reports this itself.
  if (code == 335 && rt.SiblingPresent) info.Disabled = true;
  return info;
}

// Room a message is given beyond its template for the values put in, so
// that filling it seldom asks for more. A template short enough to be held
// in the string itself is given none: its message may stay there.
constexpr std::size_t kValuesRoom = 64;
void ReserveForValues(std::string& text, std::size_t templateSize) {
  if (templateSize >= std::string().capacity()) text.reserve(templateSize + kValuesRoom);
}

// The template of a code into text: the catalogue's, else the one of an
// unknown code.
void FormTemplate(const TCodeInfo& info, int code, std::string& text) {
  if (!info.Template.empty()) {
    ReserveForValues(text, info.Template.size());
    text.assign(info.Template);
    return;
  }
  static constexpr std::string_view kUnknownHead = "Неизвестная ошибка номер "_w;
  static constexpr std::string_view kUnknownTail = " в поле %S"_w;
  // Formed whole on the stack and put in at once.
  char formed[kUnknownHead.size() + 16 + kUnknownTail.size()];
  kUnknownHead.copy(formed, kUnknownHead.size());
  char* const number = formed + kUnknownHead.size();
  char* const end = std::to_chars(number, number + 16, code).ptr;
  kUnknownTail.copy(end, kUnknownTail.size());
  const auto size = static_cast<std::size_t>(end - formed) + kUnknownTail.size();
  ReserveForValues(text, size);
  text.assign(formed, size);
}

}  // namespace

void GetErrorInfo(const TRuntime& rt, int code, std::string& errorTemplate, std::uint8_t& level,
                  bool& disabled) {
  const TCodeInfo info = CatalogueInfo(rt, code);
  FormTemplate(info, code, errorTemplate);
  level = info.Level;
  disabled = info.Disabled;
}

namespace {

// The label of a box as GetBoxLabel gives it: a view of the entry found in
// the labels file (valid until the next label is asked for), of the box id,
// or of a label formed in room.
std::string_view BoxLabelView(TRuntime& rt, std::string_view fileName, std::string_view boxId, std::string& room) {
  if (const TDocument* model = CurrentModel(rt)) {
    room = ModelFieldLabel(rt, *model, boxId);
    return room.empty() ? boxId : std::string_view(room);
  }
  TErrorsStringList& cat = rt.ErrorStrings;
  // The path of the labels file, the section and the value are formed in
  // rooms kept for the run: a finding allocates none of them.
  TBoxLabelRooms& rooms = rt.State<TFindingRooms>().Labels;
  if (!rooms.Formed || rooms.ParvekDir != rt.ParvekDir) {
    rooms.ParvekDir = rt.ParvekDir;
    rooms.LabelsFile = FieldsChkPath(rt);
    rooms.Formed = true;
  }
  // KIND.FILE, formed again only when it differs from the one formed last.
  std::string& section = rooms.Section;
  const std::string_view kind = CheckedDocKindView(rt, rooms.Kind);
  const std::string_view formed = section;
  if (formed.size() != kind.size() + 1 + fileName.size() || formed[kind.size()] != '.' ||
      !SameBytes(formed.substr(0, kind.size()), kind) || !SameBytes(formed.substr(kind.size() + 1), fileName)) {
    section.assign(kind);
    section.append(".").append(fileName);
  }
  std::string& value = rooms.Value;
  if (!cat.FieldLabels.Find(rooms.LabelsFile, section, fileName, boxId, value)) return boxId;
  // A label without alternatives.
  if (value.find('|') == std::string::npos) return value.empty() ? boxId : std::string_view(value);
  const std::vector<std::string> parts = SplitText(value, "|");
  room = parts.empty() ? std::string() : parts[0];
  // Alternatives "FIELD=VALUE/label": the box is labelled after the value
  // of another field of the current record.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const std::size_t slash = part.find('/');
    const std::size_t eq = part.find('=');
    if (slash == std::string::npos || eq == std::string::npos || eq > slash) continue;
    TDBFFile* table = rt.CheckState.CurrentTable;
    if (!table) continue;
    const std::string field = Trim(part.substr(0, eq));
    const std::string wanted = Trim(part.substr(eq + 1, slash - eq - 1));
    if (table->GetFieldText(field, true) == wanted) {
      room = Trim(part.substr(slash + 1));
      break;
    }
  }
  return room.empty() ? boxId : std::string_view(room);
}

}  // namespace

std::string GetBoxLabel(TRuntime& rt, std::string_view fileName, std::string_view boxId) {
  std::string room;
  return std::string(BoxLabelView(rt, fileName, boxId, room));
}

namespace {

// The text of a message while its placeholders are filled, with the places
// of every "%" in it kept in order: each step finds its placeholder by
// walking those places instead of searching the text again, and a value put
// in adds the places of its own "%" (a later step fills a placeholder a
// value brings, or one that a "%" before the value forms with it).
class TTemplateText {
 public:
  explicit TTemplateText(std::string& text) : text_(text) { AddMarks(0, text_.size(), 0); }
  TTemplateText(const TTemplateText&) = delete;
  TTemplateText& operator=(const TTemplateText&) = delete;

  bool NothingLeft() const { return count_ == 0; }

  // The first mark from mark from on where the placeholder ("%" and upper-case
  // Latin letters or digits) stands, its letters in any case (exactCase: as
  // written); npos when none does. A placeholder whose first letter follows
  // no "%" of the text is not looked for.
  std::size_t Find(std::string_view placeholder, std::size_t from = 0, bool exactCase = false) const {
    if ((followers_ & LetterBit(placeholder[1])) == 0) return npos;
    for (std::size_t mark = from; mark < count_; ++mark) {
      const std::size_t pos = marks_[mark];
      if (text_.size() - pos < placeholder.size()) return npos;
      std::size_t i = 1;
      if (exactCase)
        while (i < placeholder.size() && text_[pos + i] == placeholder[i]) ++i;
      else
        while (i < placeholder.size() && UpperIs(text_[pos + i], placeholder[i])) ++i;
      if (i == placeholder.size()) return mark;
    }
    return npos;
  }
  std::size_t Position(std::size_t mark) const { return marks_[mark]; }

  // Puts the value in place of the placeholder of the given length at the
  // mark; gives the first mark after the value.
  std::size_t Put(std::size_t mark, std::size_t length, std::string_view value) {
    const std::size_t pos = marks_[mark];
    text_.replace(pos, length, value);
    --count_;
    for (std::size_t later = mark; later < count_; ++later) marks_[later] = marks_[later + 1] - length + value.size();
    // A "%" just before the placeholder is now followed by what came in.
    if (pos > 0 && text_[pos - 1] == '%') NoteFollower(pos);
    return AddMarks(pos, value.size(), mark);
  }

  static constexpr std::size_t npos = std::string::npos;

 private:
  static constexpr std::size_t kInlineMarks = 32;

  // The bit of a Latin letter in either case (the case table folds no other
  // character into one), 0 for any other character.
  static constexpr std::uint32_t LetterBit(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    return c >= 'A' && c <= 'Z' ? std::uint32_t{1} << (c - 'A') : 0;
  }
  // Notes the character at pos, which follows a "%".
  void NoteFollower(std::size_t pos) {
    if (pos < text_.size()) followers_ |= LetterBit(text_[pos]);
  }

  // The marks of the "%" in the given part of the text, placed from mark at
  // on; gives the mark after them.
  std::size_t AddMarks(std::size_t from, std::size_t length, std::size_t at) {
    const char* const begin = text_.data();
    const char* const end = begin + from + length;
    for (const char* p = begin + from; p != end; ++p) {
      p = static_cast<const char*>(std::memchr(p, '%', static_cast<std::size_t>(end - p)));
      if (!p) break;
      if (count_ == capacity_) Grow();
      if (at < count_) std::copy_backward(marks_ + at, marks_ + count_, marks_ + count_ + 1);
      marks_[at++] = static_cast<std::size_t>(p - begin);
      ++count_;
      NoteFollower(static_cast<std::size_t>(p - begin) + 1);
    }
    return at;
  }
  // A text of many "%" keeps its marks on the heap.
  void Grow() {
    if (marks_ == inline_) spill_.assign(inline_, inline_ + count_);
    spill_.resize(2 * capacity_);
    marks_ = spill_.data();
    capacity_ = spill_.size();
  }

  std::string& text_;
  std::size_t inline_[kInlineMarks];
  std::vector<std::size_t> spill_;
  std::size_t* marks_ = inline_;
  std::size_t count_ = 0;
  std::size_t capacity_ = kInlineMarks;
  // The letters that have followed a "%" of the text (upper case, a bit each).
  std::uint32_t followers_ = 0;
};

// The value of a field of the table under check as the filling read it for
// "%F": which field, and the view of its text (in room, where formed there).
struct TFieldRead {
  const TFieldRec* Field = nullptr;
  std::string_view Value;
  std::string Room;
};

// Fills the placeholders of a template in place. read, when given, is told
// the field of the table that "%F" was filled from.
void ExpandTemplateInPlace(TRuntime& rt, std::string& message, std::string_view fileName, std::string_view boxId,
                           TFieldRead* read = nullptr) {
  TCheckState& st = rt.CheckState;
  // Each placeholder in turn, as the text stands after the ones before it;
  // a value is formed only when its placeholder is there, and put in where
  // the placeholder was found. Once no "%" is left, the rest is skipped.
  TTemplateText text(message);
  constexpr std::size_t npos = TTemplateText::npos;
  do {
    if (text.NothingLeft()) break;
    std::size_t mark = text.Find("%S");
    if (mark != npos) {
      const bool opening = text.Position(mark) == 0;
      std::string room;
      const std::string_view label = BoxLabelView(rt, fileName, boxId, room);
      text.Put(mark, 2, label);
      if (opening && !label.empty()) message[0] = UpCaseChar(message[0]);
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%F");
    if (mark != npos) {
      TDBFFile* table = st.CurrentTable;
      if (read && st.CurrentDoc && table) {
        // As GetFieldValueView reads it, with the field kept for the caller.
        // A field the table lacks is quoted blank, as every rule reads it.
        read->Field = table->FindFieldRec(boxId);
        read->Value = read->Field ? GetFieldView(rt, *table, *read->Field, true, read->Room)
                      : LacksField(st, boxId) ? std::string_view()
                                              : kNotFound;
        text.Put(mark, 2, read->Value);
      } else {
        std::string room;
        const std::string_view missing = LacksField(st, boxId) ? std::string_view() : kNotFound;
        text.Put(mark, 2, BoxValueView(rt, boxId, room, nullptr, missing, false));
      }
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%R");
    if (mark != npos) {
      text.Put(mark, 2, st.RefInfo.RefName);
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%DOC");
    if (mark != npos) {
      text.Put(mark, 4, GetCheckedDocLabel(rt));
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%MAINDOC");
    if (mark != npos) {
      const TCheckDoc* doc = st.CurrentDoc;
      const bool linked = doc && doc->Parent;
      text.Put(mark, 8, linked ? KindShortName(rt, *doc->Parent) : std::string());
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%D");
    if (mark != npos) {
      text.Put(mark, 2, st.DateText);
      st.DateText.clear();
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%USD", 0, true);  // sought as written
    if (mark != npos) {
      text.Put(mark, 4, st.UsdText);
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%EUR");
    if (mark != npos) {
      text.Put(mark, 4, st.EurText);
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%NMET");
    if (mark != npos) {
      std::string method;
      if (st.MethodNo != 0) {
        method = IntToStr(st.MethodNo);
        if (st.MethodSubNo != 0) method += "(" + IntToStr(st.MethodSubNo) + ")";
      }
      text.Put(mark, 5, method);
      if (text.NothingLeft()) break;
    }
    mark = text.Find("%NTOV");
    if (mark != npos) {
      text.Put(mark, 5, IntToStr(st.GoodsNo));
      if (text.NothingLeft()) break;
    }
    if (text.Find("%TXT") != npos) {
      // The first nine "|"-separated parts of the object text (an empty
      // one where it has fewer), as views of it.
      std::string_view parts[9];
      const std::string_view whole = st.ObjectText;
      for (std::size_t index = 0, start = 0; index < 9; ++index) {
        const std::size_t end = std::min(whole.find('|', start), whole.size());
        parts[index] = whole.substr(start, end - start);
        if (end == whole.size()) break;
        start = end + 1;
      }
      for (char digit = '1'; digit <= '9'; ++digit) {
        const char placeholder[] = {'%', 'T', 'X', 'T', digit};
        mark = text.Find(std::string_view(placeholder, sizeof placeholder));
        if (mark != npos) text.Put(mark, 5, parts[digit - '1']);
      }
      // Every other "%TXT" takes the whole object text; the inserted text is
      // not searched again.
      for (mark = text.Find("%TXT"); mark != npos; mark = text.Find("%TXT", mark))
        mark = text.Put(mark, 4, st.ObjectText);
    }
  } while (false);
  st.ObjectText.clear();
}

}  // namespace

std::string ExpandErrorTemplate(TRuntime& rt, std::string_view errorTemplate, std::string_view fileName,
                                std::string_view boxId) {
  std::string text(errorTemplate);
  ExpandTemplateInPlace(rt, text, fileName, boxId);
  return text;
}

// ---- AddError ---------------------------------------------------------------------------

namespace {

// Cuts the blanks and control characters off both ends of the text, as
// TrimmedView sees them, in its own room.
void TrimInPlace(std::string& text) {
  const std::string_view kept = TrimmedView(text);
  if (kept.size() == text.size()) return;
  if (kept.empty()) {
    text.clear();
    return;
  }
  const auto head = static_cast<std::size_t>(kept.data() - text.data());
  text.erase(head + kept.size());
  text.erase(0, head);
}

// A finding hidden by its level uses up the date as a shown one does: unless
// merging would have dropped it, its template is filled (and the filled text
// dropped), so that "%D" takes the date and clears it.
void UseDateOfHiddenFinding(TRuntime& rt, TCheckDoc& doc, std::string_view boxId, int code, bool noMerge,
                            const TPlace& place, std::uint8_t level, std::string& text) {
  bool asksForDate = false;
  for (std::size_t i = 0; i + 1 < text.size() && !asksForDate; ++i)
    asksForDate = text[i] == '%' && (text[i + 1] == 'D' || text[i + 1] == 'd');
  if (!asksForDate) return;
  if (!IsExemptFromMerging(rt, boxId, code, noMerge) &&
      doc.Errors.WouldDropError(place.FileName, place.FieldPath, place.RecordNo, level))
    return;
  ExpandTemplateInPlace(rt, text, place.FileName, AnsiUpperCase(FileNamePart(boxId)));
}

// A finding dropped before it is formed takes the object text, and the date
// its template asks for, as a recorded one takes them.
void DropFindingOnLackedField(TRuntime& rt, int code, std::string_view text) {
  TCheckState& st = rt.CheckState;
  if (!st.DateText.empty()) {
    const std::string_view message = IsReservedCode(code) ? text : CatalogueInfo(rt, code).Template;
    for (std::size_t i = message.find('%'); i != std::string_view::npos && i + 1 < message.size();
         i = message.find('%', i + 1)) {
      if (UpperIs(message[i + 1], 'D') && !(i + 3 < message.size() && UpperIs(message[i + 2], 'O') &&
                                               UpperIs(message[i + 3], 'C'))) {
        st.DateText.clear();
        break;
      }
    }
  }
  st.ObjectText.clear();
}

}  // namespace

void AddError(TRuntime& rt, std::string_view boxId, int code, std::string_view text, TOrderPtr link,
              std::uint8_t levelArg, std::string_view ed2Id, bool noMerge) {
  TCheckState& st = rt.CheckState;

  // 0. A field the table under check lacks holds nothing the user could fill
  //    or correct: a finding on its value is not recorded, and takes its
  //    texts with it, as one recorded would. A finding that judges the row
  //    (rowfindings.h) is recorded with the field path and value emptied
  //    (step 8), as is one on a linked electronic document, which only
  //    anchors there. Asked of the table's structure and the box id's form
  //    alone.
  if (LacksField(st, boxId) && !JudgesRow(code) && ed2Id.empty()) {
    DropFindingOnLackedField(rt, code, text);
    return;
  }

  // 1. Code 117 (box 14 differs from the boxes it may repeat): the boxes
  //    compared with, when the caller named none.
  if (code == 117 && st.ObjectText.empty()) st.ObjectText = "2/8 или 9"_w;

  // 2. Message, level and whether the finding is reported. A catalogue
  //    code's template is copied only once the finding is kept.
  const bool reserved = IsReservedCode(code);
  std::string message;
  std::string required;  // of a reserved code; a catalogue code's is text
  TCodeInfo info;
  int level = 0;
  if (code == kFreeTextCode) {
    TCutLink cut = CutLinkFromText(text);
    message = std::move(cut.Message);
    if (cut.Link) link = std::move(cut.Link);
    level = levelArg + 1;
  } else if (reserved) {
    message = code == kEd2TextCode ? std::string("[ЭД-2] "_w) + std::string(text) : std::string(text);
    required = std::move(st.ObjectText);
    st.ObjectText.clear();
    level = levelArg;
  } else {
    info = CatalogueInfo(rt, code);
    level = levelArg != 0 ? levelArg : info.Level;
  }
  const bool disabled = !reserved && info.Disabled;

  // 3. Goods of a declaration given as a list are labelled by their place in the list.
  std::string savedGoodsLabel;
  bool labelChanged = false;
  struct RestoreLabel {
    TCheckState& state;
    std::string& saved;
    const bool& changed;
    ~RestoreLabel() {
      if (changed) state.GoodsLabel = std::move(saved);
    }
  } restore{st, savedGoodsLabel, labelChanged};
  if (st.GoodsAsList && st.GoodsNo > 1 && GetCheckedDocKind(rt) == "GTD") {
    savedGoodsLabel = st.GoodsLabel;
    labelChanged = true;
    st.GoodsLabel = "Товар списка №"_w + IntToStr(st.GoodsNo - 1);
    if (!savedGoodsLabel.empty()) st.GoodsLabel += ", " + savedGoodsLabel;
  }

  // 4. Where the finding lies.
  TPlace place = PlaceOfFinding(rt, boxId);

  // 5. A switched-off code is not reported; its link goes with it. The object
  // text served this call only, whatever becomes of the finding.
  if (disabled) {
    st.ObjectText.clear();
    return;
  }

  // The level filter comes before merging: a finding that will not be shown
  // must not remove an earlier one at its place. It still takes the date its
  // template asks for, as it would have, had it been formed.
  if (!LevelShown(rt, level)) {
    if (!st.DateText.empty() && st.CurrentDoc) {
      std::string hidden;
      if (reserved)
        hidden = message;
      else
        FormTemplate(info, code, hidden);
      UseDateOfHiddenFinding(rt, *st.CurrentDoc, boxId, code, noMerge, place, static_cast<std::uint8_t>(level),
                             hidden);
    }
    st.ObjectText.clear();
    return;
  }

  TCheckDoc* doc = st.CurrentDoc;
  if (!doc) {
    st.ObjectText.clear();
    return;
  }

  // 6. One finding per place: the lowest level number wins. Where merging
  //    found the place, recording goes there without a second look-up.
  TErrorsList::TPlaceAt placeAt;
  if (!IsExemptFromMerging(rt, boxId, code, noMerge) &&
      doc->Errors.DedupError(place.FileName, place.FieldPath, place.RecordNo,
                             static_cast<std::uint8_t>(level), &placeAt)) {
    st.ObjectText.clear();
    return;
  }

  // 7. The message, formed in the entry's own text. The required value is
  //    taken first: the caller's text may be a state text the filling clears.
  auto entry = std::make_unique<TDocError>();
  if (reserved)
    entry->RequiredValue = std::move(required);
  else if (!text.empty())
    entry->RequiredValue.assign(text);
  std::string& entryMessage = entry->Message;
  if (reserved)
    entryMessage = std::move(message);
  else
    FormTemplate(info, code, entryMessage);
  // The template names the box by the last part of its id, upper-cased as
  // the place is: a box id without parts that is the place's field path
  // (a table's) is upper-cased once for both.
  const std::string_view lastPart = FileNamePart(boxId);
  const bool pathIsBox = lastPart.size() == boxId.size() && SameBytes(place.FieldPath, boxId);
  AnsiUpperCaseInPlace(place.FieldPath);
  std::string upperBoxRoom;
  const std::string_view upperBox =
      pathIsBox ? std::string_view(place.FieldPath) : std::string_view(upperBoxRoom = AnsiUpperCase(lastPart));
  TFieldRead read;
  ExpandTemplateInPlace(rt, entryMessage, place.FileName, upperBox, &read);
  TrimInPlace(entryMessage);

  // 8. The value of the box when the finding was made: the one "%F" read,
  // where it read the same field (nothing in between moves the record).
  // A box that is no field of the table under check has no place in it.
  std::string valueRoom;
  std::string_view fieldValue;
  if (TDBFFile* table = st.CurrentTable) {
    if (const TFieldRec* field = table->FindFieldRec(boxId)) {
      if (field == read.Field) {
        if (read.Value.data() == read.Room.data()) {
          valueRoom = std::move(read.Room);
          fieldValue = valueRoom;
        } else {
          fieldValue = read.Value;
        }
      } else {
        fieldValue = GetFieldView(rt, *table, *field, true, valueRoom);
      }
      // Without a current record the field holds no value (a value typed
      // as "NOT_FOUND" is kept as typed).
      if (!table->HasCurrentRecord()) fieldValue = {};
    } else {
      place.FieldPath.clear();
    }
  } else {
    fieldValue = BoxValueView(rt, boxId, valueRoom, nullptr, {}, false);
  }

  // 10. Into the protocol of the document.
  entry->FileName = std::move(place.FileName);
  entry->GoodsNo = st.GoodsNo;
  if (!st.BoxLabel.empty()) entry->BoxLabel = st.BoxLabel;  // a new entry's texts are empty
  entry->FieldPath = std::move(place.FieldPath);
  entry->RecordNo = place.RecordNo;
  entry->Code = code;
  entry->Level = static_cast<std::uint8_t>(std::min(level, 255));
  if (valueRoom.data() == fieldValue.data() && valueRoom.size() == fieldValue.size())
    entry->FieldValue = std::move(valueRoom);
  else
    entry->FieldValue.assign(fieldValue);
  if (!st.GoodsLabel.empty()) entry->GoodsLabel = st.GoodsLabel;
  entry->Order = std::move(link);
  if (!ed2Id.empty()) entry->Ed2Id.assign(ed2Id);
  doc->Errors.AddDocError(std::move(entry), placeAt);
}

}  // namespace ferian
