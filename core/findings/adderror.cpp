#include "core/findings/adderror.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/docslist.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/text/listmatch.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

constexpr std::string_view kNotFound = "NOT_FOUND";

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

// The last "\" or "/"-separated part of a box id, field path or file path
// (as ExtractFileName cuts it).
std::string_view LastPathPart(std::string_view path) {
  std::size_t at = path.size();
  while (at > 0 && path[at - 1] != '\\' && path[at - 1] != '/') --at;
  return path.substr(at);
}

// The kind of the document under check as GetCheckedDocKind gives it, a view
// where the kind is kept as a text, else formed in room.
std::string_view CheckedDocKindView(const TRuntime& rt, std::string& room) {
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  if (!doc) return {};
  if (doc->Kind) return doc->Kind->Code;
  if (doc->Model) return room = rt.DocKinds.GetDocKindXmlName(doc->Model->KindName());
  return doc->KindCode;
}

TPlace PlaceOfFinding(TRuntime& rt, std::string_view boxId) {
  TPlace place;
  if (TDBFFile* table = rt.CheckState.CurrentTable) {
    place.FileName.assign(LastPathPart(table->FileName()));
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

// The answers of the no-merge list per box id, kept while the list is the
// same: a finding asks with its box id, and the list is split once instead
// of per finding. The list may grow during the run (the commodity-code
// check adds its boxes), which starts the answers afresh.
struct TNoMergeAnswers {
  std::string List;
  bool Built = false;
  std::unordered_map<std::string, bool, TUpperCasedHash, std::equal_to<>> ByBox;

  bool Listed(const std::string& list, std::string_view boxId) {
    if (!Built || List != list) {
      List = list;
      Built = true;
      ByBox.clear();
    }
    const auto it = ByBox.find(boxId);
    if (it != ByBox.end()) return it->second;
    const bool listed = ListMatch(AnsiUpperCase(boxId), list, BlankCommaSemicolon());
    ByBox.emplace(std::string(boxId), listed);
    return listed;
  }
};

// The kinds whose boxes not named by a letter G, D, L or K are never merged.
bool IsLetterBoxKind(std::string_view kind) {
  if (kind.find_first_of(",") != std::string_view::npos) {
    static const TWordList kLetterBoxKinds("GTD,DS1,DS2,OPN,KTS,TD1", TCharSet(","));
    return kLetterBoxKinds.HasMatch(kind, TMatchMasks::Exact);
  }
  const std::string_view trimmed = TrimmedView(kind);  // as a list word is trimmed
  if (trimmed.size() != 3) return false;
  const char upper[3] = {UpCaseChar(trimmed[0]), UpCaseChar(trimmed[1]), UpCaseChar(trimmed[2])};
  for (const char* listed : {"GTD", "DS1", "DS2", "OPN", "KTS", "TD1"})
    if (upper[0] == listed[0] && upper[1] == listed[1] && upper[2] == listed[2]) return true;
  return false;
}

bool IsExemptFromMerging(TRuntime& rt, std::string_view boxId, int code, bool noMerge) {
  if (noMerge || IsReservedCode(code)) return true;
  if (boxId == "G071" || boxId == "G072" || boxId == "G073") return true;
  if (rt.State<TNoMergeAnswers>().Listed(rt.NoMergeBoxes, boxId)) return true;
  std::string room;
  const std::string_view kind = CheckedDocKindView(rt, room);
  if (kind == "GTD" && (boxId == "G31_1" || boxId == "G45" || boxId == "G36" || boxId == "G230"))
    return true;
  if (!kind.empty() && IsLetterBoxKind(kind)) {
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

// Where a placeholder ("%" and upper-case letters) lies in the text from
// position from on, its letters in any case; npos when it does not. As
// FindUpperCased, with the text walked from one "%" to the next.
std::size_t FindPlaceholder(std::string_view text, std::string_view placeholder, std::size_t from = 0) {
  for (std::size_t pos = text.find('%', from); pos != std::string_view::npos; pos = text.find('%', pos + 1)) {
    if (text.size() - pos < placeholder.size()) return std::string_view::npos;
    std::size_t i = 1;
    while (i < placeholder.size() && UpCaseChar(text[pos + i]) == placeholder[i]) ++i;
    if (i == placeholder.size()) return pos;
  }
  return std::string_view::npos;
}

// Replaces the first occurrence of a placeholder, its letters in any case.
bool ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view value) {
  const std::size_t pos = FindPlaceholder(text, placeholder);
  if (pos == std::string::npos) return false;
  text.replace(pos, placeholder.size(), value);
  return true;
}

// The rooms GetBoxLabel forms its texts in, kept for the run.
struct TBoxLabelRooms {
  bool Formed = false;
  std::string ParvekDir;   // the folder LabelsFile was formed for
  std::string LabelsFile;  // the path of Fields.Chk
  std::string Kind;        // the kind of the document, where formed
  std::string Section;     // KIND.FILE
  std::string Value;       // the entry found
};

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

std::string_view GetFieldValueView(TRuntime& rt, std::string_view boxId, std::string& room, bool* numericField) {
  if (numericField) *numericField = false;
  if (!rt.CheckState.CurrentDoc) return kNotFound;
  if (TDBFFile* table = rt.CheckState.CurrentTable) {
    const TFieldRec* field = table->FindFieldRec(boxId);
    if (!field) return kNotFound;
    if (numericField) *numericField = field->Type == 'N';
    return GetFieldView(rt, *table, *field, true, room);
  }
  if (TDocument* model = CurrentModel(rt)) return model->GetValueViewByPath(boxId, true, room);
  return kNotFound;
}

std::string GetFieldValue(TRuntime& rt, std::string_view boxId) {
  std::string room;
  const std::string_view value = GetFieldValueView(rt, boxId, room);
  // A value formed in the room is handed over as it is.
  if (value.data() == room.data() && value.size() == room.size()) return room;
  return std::string(value);
}

void GetErrorInfo(const TRuntime& rt, int code, std::string& errorTemplate, std::uint8_t& level,
                  bool& disabled) {
  const std::string codeText = IntToStr(code);
  level = 0;
  disabled = false;
  bool known = false;
  const TErrorsStringList& cat = rt.ErrorStrings;
  const int i = cat.IndexOfCode(codeText);
  if (i >= 0) {
    const auto at = static_cast<std::size_t>(i);
    if (at < cat.Templates.size() && !cat.Templates[at].empty()) {
      errorTemplate = cat.Templates[at];
      known = true;
    }
    if (at < cat.Levels.size()) level = static_cast<std::uint8_t>(std::clamp<long long>(StrToIntDef(cat.Levels[at], 0), 0, 255));
    if (at < cat.Enabled.size()) disabled = StrToIntDef(cat.Enabled[at], 1) == 0;
  }
  if (!known) errorTemplate = "Неизвестная ошибка номер "_w + codeText + " в поле %S"_w;
  if (level == 0) level = 1;
  // The companion program reports this itself.
  if (code == 335 && rt.SiblingPresent) disabled = true;
}

std::string GetBoxLabel(TRuntime& rt, std::string_view fileName, std::string_view boxId) {
  if (const TDocument* model = CurrentModel(rt)) {
    std::string label = ModelFieldLabel(rt, *model, boxId);
    return label.empty() ? std::string(boxId) : label;
  }
  std::string label;
  TErrorsStringList& cat = rt.ErrorStrings;
  // The path of the labels file, the section and the value are formed in
  // rooms kept for the run: a finding allocates none of them.
  TBoxLabelRooms& rooms = rt.State<TBoxLabelRooms>();
  if (!rooms.Formed || rooms.ParvekDir != rt.ParvekDir) {
    rooms.ParvekDir = rt.ParvekDir;
    rooms.LabelsFile = FieldsChkPath(rt);
    rooms.Formed = true;
  }
  std::string& section = rooms.Section;
  section.assign(CheckedDocKindView(rt, rooms.Kind));
  section.append(".").append(fileName);
  std::string& value = rooms.Value;
  const bool found = cat.FieldLabels.Find(rooms.LabelsFile, section, fileName, boxId, value);
  if (found && value.find('|') == std::string::npos) {
    label = value;  // a label without alternatives
  } else if (found) {
    const std::vector<std::string> parts = SplitText(value, "|");
    label = parts.empty() ? std::string() : parts[0];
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
        label = Trim(part.substr(slash + 1));
        break;
      }
    }
  }
  if (label.empty()) label = std::string(boxId);
  return label;
}

namespace {

// Fills the placeholders of a template in place.
void ExpandTemplateInPlace(TRuntime& rt, std::string& text, std::string_view fileName, std::string_view boxId) {
  TCheckState& st = rt.CheckState;
  // Each placeholder in turn, as the text stands after the ones before it;
  // a value is formed only when its placeholder is there, and put in where
  // the placeholder was found. A text without any "%" has nothing to fill:
  // once a value leaves none, the rest is skipped.
  const auto nothingLeft = [&text] { return text.find('%') == std::string::npos; };
  const auto put = [&](std::size_t pos, std::size_t length, std::string_view value) {
    text.replace(pos, length, value);
    return nothingLeft();
  };
  if (nothingLeft()) {
    st.ObjectText.clear();
    return;
  }

  do {
    std::size_t pos = FindPlaceholder(text, "%S");
    if (pos != std::string::npos) {
      std::string label = GetBoxLabel(rt, fileName, boxId);
      if (pos == 0 && !label.empty()) label[0] = UpCaseChar(label[0]);
      if (put(pos, 2, label)) break;
    }
    pos = FindPlaceholder(text, "%F");
    if (pos != std::string::npos) {
      std::string room;
      if (put(pos, 2, GetFieldValueView(rt, boxId, room))) break;
    }
    pos = FindPlaceholder(text, "%R");
    if (pos != std::string::npos && put(pos, 2, st.RefInfo.RefName)) break;
    pos = FindPlaceholder(text, "%DOC");
    if (pos != std::string::npos && put(pos, 4, GetCheckedDocLabel(rt))) break;
    pos = FindPlaceholder(text, "%MAINDOC");
    if (pos != std::string::npos) {
      const TCheckDoc* doc = st.CurrentDoc;
      const bool linked = doc && doc->Parent;
      if (put(pos, 8, linked ? KindShortName(rt, *doc->Parent) : std::string())) break;
    }
    pos = FindPlaceholder(text, "%D");
    if (pos != std::string::npos) {
      const bool done = put(pos, 2, st.DateText);
      st.DateText.clear();
      if (done) break;
    }
    pos = text.find("%USD");  // sought as written
    if (pos != std::string::npos && put(pos, 4, st.UsdText)) break;
    pos = FindPlaceholder(text, "%EUR");
    if (pos != std::string::npos && put(pos, 4, st.EurText)) break;
    pos = FindPlaceholder(text, "%NMET");
    if (pos != std::string::npos) {
      std::string method;
      if (st.MethodNo != 0) {
        method = IntToStr(st.MethodNo);
        if (st.MethodSubNo != 0) method += "(" + IntToStr(st.MethodSubNo) + ")";
      }
      if (put(pos, 5, method)) break;
    }
    pos = FindPlaceholder(text, "%NTOV");
    if (pos != std::string::npos && put(pos, 5, IntToStr(st.GoodsNo))) break;
    if (FindPlaceholder(text, "%TXT") != std::string::npos) {
      const std::vector<std::string> parts = SplitText(st.ObjectText, "|");
      for (char digit = '1'; digit <= '9'; ++digit) {
        const std::size_t index = static_cast<std::size_t>(digit - '1');
        const char placeholder[] = {'%', 'T', 'X', 'T', digit};
        ReplaceFirst(text, std::string_view(placeholder, sizeof placeholder),
                     index < parts.size() ? std::string_view(parts[index]) : std::string_view());
      }
      // Every other "%TXT" takes the whole object text; the inserted text is
      // not searched again.
      std::size_t from = 0;
      for (;;) {
        const std::size_t at = FindPlaceholder(text, "%TXT", from);
        if (at == std::string::npos) break;
        text.replace(at, 4, st.ObjectText);
        from = at + st.ObjectText.size();
      }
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

void AddError(TRuntime& rt, std::string_view boxId, int code, std::string_view text, TOrderPtr link,
              std::uint8_t levelArg, std::string_view ed2Id, bool noMerge) {
  TCheckState& st = rt.CheckState;

  // 1. Code 117 (box 14 differs from the boxes it may repeat): the boxes
  //    compared with, when the caller named none.
  if (code == 117 && st.ObjectText.empty()) st.ObjectText = "2/8 или 9"_w;

  // 2. Message, level and whether the finding is reported.
  std::string message;
  std::string required;
  int level = 0;
  bool disabled = false;
  if (code == kFreeTextCode) {
    TCutLink cut = CutLinkFromText(text);
    message = std::move(cut.Message);
    if (cut.Link) link = std::move(cut.Link);
    level = levelArg + 1;
  } else if (code == kEd2TextCode || code == kPlainTextCode) {
    message = code == kEd2TextCode ? std::string("[ЭД-2] "_w) + std::string(text) : std::string(text);
    required = std::move(st.ObjectText);
    st.ObjectText.clear();
    level = levelArg;
  } else {
    std::uint8_t catalogueLevel = 0;
    GetErrorInfo(rt, code, message, catalogueLevel, disabled);
    level = levelArg != 0 ? levelArg : catalogueLevel;
    required = std::string(text);
  }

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
  // must not remove an earlier one at its place.
  if (!LevelShown(rt, level)) {
    st.ObjectText.clear();
    return;
  }

  TCheckDoc* doc = st.CurrentDoc;
  if (!doc) {
    st.ObjectText.clear();
    return;
  }

  // 6. One finding per place: the lowest level number wins.
  if (!IsExemptFromMerging(rt, boxId, code, noMerge) &&
      doc->Errors.DedupError(place.FileName, place.FieldPath, place.RecordNo,
                             static_cast<std::uint8_t>(level))) {
    st.ObjectText.clear();
    return;
  }

  // 7. The message.
  AnsiUpperCaseInPlace(place.FileName);
  ExpandTemplateInPlace(rt, message, place.FileName, AnsiUpperCase(LastPathPart(boxId)));

  // 8. The value of the box when the finding was made.
  // A box that is no field of the table under check has no place in it.
  std::string valueRoom;
  std::string_view fieldValue;
  if (st.CurrentTable && !st.CurrentTable->HasField(boxId))
    place.FieldPath.clear();
  else
    fieldValue = GetFieldValueView(rt, boxId, valueRoom);
  if (fieldValue == kNotFound) fieldValue = {};

  // 10. Into the protocol of the document.
  AnsiUpperCaseInPlace(place.FieldPath);
  doc->Errors.AddDocError(place.FileName, place.FieldPath, st.GoodsNo, st.BoxLabel, place.RecordNo, code,
                          TrimmedView(message), static_cast<std::uint8_t>(std::min(level, 255)), fieldValue,
                          required, st.GoodsLabel, std::move(link), ed2Id);
}

}  // namespace ferian
