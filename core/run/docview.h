// The electronic view of a document without its widgets: the document's
// blank form read from the declaration program's description (.dcf) and form
// (.sf2) files, the viewer's palette, the layout of every record of every
// block one under the other ("places"), and moving between fields and links.
// ui/protocol draws it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
class TDBFBase;

// Windows' MulDiv: a * b / c with a 64-bit product, rounded half away from
// zero; -1 when c is 0 or the result does not fit.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// Every "," becomes "+", then every blank is removed.
std::string KeyListToPlus(std::string_view text);

enum : std::uint8_t { kObjField = 1, kObjText = 2, kObjLine = 3, kObjLink = 4 };

// One object of a block: positions relative to the block, already scaled.
struct TBlockObject {
  std::uint8_t Kind = 0;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Width = 0;   // a line: its horizontal extent
  std::int32_t Height = 0;  // a line: its vertical extent
  std::string Text;         // field: the table's field name; text, link: what is shown
  std::string Target;       // link: the block it leads to
  std::string Label;        // field: the box label
};

struct TDocBlock {
  std::string Name;       // "MAIN" for the block of the kind's first table
  std::string Parent;     // upper case; "MAIN" when the form names none; empty for MAIN
  std::string KeyFields;  // "G071+G072+G073"
  std::string File;       // upper case
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::string Caption;    // "%D" stands for the record number
  std::vector<TBlockObject> Objects;
};

// One record of a block laid out on the page.
struct TBlockPlace {
  std::int32_t Top = 0;       // page coordinates
  std::int32_t RecordNo = 0;  // 1-based, in the block's table
  bool Header = false;        // drawn with a header bar
  TDocBlock* Block = nullptr;
};

class TDocStruct {
 public:
  std::string KindCode;
  bool Viewable = false;
  std::string MainBlockName;  // the MAINBLOCK value, upper case
  std::vector<std::unique_ptr<TDocBlock>> Blocks;
  std::vector<std::unique_ptr<TBlockPlace>> Places;  // empty until first shown

  // Reads the kind's blocks: the lines of the description file, the form file
  // from the declaration program's Data folder. Shows an error box for each
  // fault; never throws for bad content.
  void LoadDocStruct(TRuntime& rt, const std::vector<std::string>& dcfLines, std::string_view kind,
                     std::int32_t vScale, std::int32_t hScale);
  // The same over the lines of a form file given by the caller.
  void LoadDocStruct(TRuntime& rt, const std::vector<std::string>& dcfLines, std::string_view kind,
                     std::int32_t vScale, std::int32_t hScale, const std::vector<std::string>* formLines);

  bool HasDocBlock(std::string_view name) const;
  int DocBlockNumber(std::string_view name) const;      // 1-based, 0 when none
  int PlaceNumber(const TBlockPlace* place) const;      // 1-based, 0 when none
};

// A text file's lines (CR LF, LF or CR ends a line), bytes as they are.
std::vector<std::string> SplitFileLines(std::string_view bytes);

// ---- palette -------------------------------------------------------------------

struct TPaletteEntry {
  std::string Name;
  std::int32_t Color1 = 0;
  std::int32_t Color2 = 0;
  std::string FontName;
  std::int32_t FontSize = 0;  // points
  std::int32_t FontColor = 0;
  std::uint8_t Style = 0;     // 1 bold, 2 italic
};

constexpr std::int32_t kClBtnFace = static_cast<std::int32_t>(0x8000000F);

struct TPalette {
  std::int32_t HScale = 100;
  std::int32_t VScale = 100;
  std::array<TPaletteEntry, 6> Entries;  // [0] is entry 1
};

TPalette DefaultPalette();
// The defaults, then the lines of a palette file over them; pixel heights
// become points at the given pixels per inch.
TPalette ReadPalette(const std::vector<std::string>& lines, int pixelsPerInch);
// The palette of the protocol window: the declaration program's own file when
// UseZrvPal is on, else PalName in its Data folder; the defaults without one.
TPalette LoadPalette(const TRuntime& rt, int pixelsPerInch);

// Fill of a field and background of the editor by the level of its finding
// (0: none). Colours are 0x00BBGGRR.
std::int32_t FieldFillColor(const TPalette& pal, int level);
std::int32_t EditorColor(const TPalette& pal, int level);

// ---- layout ----------------------------------------------------------------------

// Builds the places of every record of every block, children under the
// record they belong to, from page top 1. stop() true skips records; step()
// advances a progress gauge. Each child table is indexed once by key. False
// when the page was full (a place's top 2^28 pixels down, or 2^20 places) and
// the records after the last place were left out: the view shows the document
// clipped.
bool LayoutDocStruct(TDocStruct& ds, TDBFBase& tables, std::int32_t vScale,
                     const std::function<bool()>& stop = {}, const std::function<void()>& step = {});
// Height of a place on the page with its gap: 5s + block height (+25s with a
// header), held within 2^28 pixels either way.
std::int32_t PlaceStep(const TBlockPlace& place, std::int32_t vScale);
// Top of the objects of a place: the place top, 25s lower with a header.
std::int32_t PlaceBodyTop(const TBlockPlace& place, std::int32_t vScale);
// Page size: the first place's block width; bottom of the last place + 8s.
std::int32_t PageWidth(const TDocStruct& ds);
std::int32_t PageHeight(const TDocStruct& ds, std::int32_t vScale);
// The places meeting the rows top .. top + height (with a margin of 25s),
// found by binary search on their tops: [first, last).
std::pair<std::size_t, std::size_t> VisiblePlaces(const TDocStruct& ds, std::int32_t top, std::int32_t height,
                                                  std::int32_t vScale);

// ---- selection -------------------------------------------------------------------

struct TFieldRef {
  TBlockPlace* Place = nullptr;
  const TBlockObject* Field = nullptr;
  bool Valid() const { return Place && Field; }
};

// The field after (before) the given one in its place, else the first (last)
// field of the following (preceding) places; the given one at the end.
TFieldRef SelectNextField(const TDocStruct& ds, TBlockPlace* place, const TBlockObject* field);
TFieldRef SelectPrevField(const TDocStruct& ds, TBlockPlace* place, const TBlockObject* field);
// The field of a finding: by file, field path and record; without a path the
// last key field of the file's first place, found in its parent's block.
TFieldRef SelectErrorField(const TDocStruct& ds, std::string_view file, std::string_view fieldPath, int goodsNo,
                           int recordNo);
// A link's text "block|record|target": the first field of the first place of
// the target after that block's record; none when there is none.
TFieldRef FollowLink(const TDocStruct& ds, std::string_view link);

// ---- hit tests and the editor ----------------------------------------------------------

// The field whose rectangle (borders included) holds the page point.
TFieldRef FieldAtPoint(const TDocStruct& ds, std::int32_t x, std::int32_t y, std::int32_t vScale);
// A header box at the page point: 1 add, 2 delete, 0 none; place the box's place.
int HeaderButtonAt(const TDocStruct& ds, std::int32_t x, std::int32_t y, std::int32_t hScale, std::int32_t vScale,
                   TBlockPlace** place);
// The text "block|record|target" of the link whose text box holds the page
// point; measure gives a text's width and height on the viewer.
std::string LinkAtPoint(const TDocStruct& ds, std::int32_t x, std::int32_t y, std::int32_t vScale,
                        const std::function<std::pair<int, int>(const std::string&)>& measure);

// What the view shows in a field of a place: the field's text as read (a
// value typed as "NOT_FOUND" too), or none when the place's table has no such
// field or its record cannot be reached: the view draws that as an empty box
// that takes no value. Whether the field is there is asked of the table's
// structure.
std::optional<std::string> ReadShownField(TDBFBase& tables, const TBlockPlace& place, std::string_view field);

// What the editor opens with: the value as ReadShownField reads it (empty for
// none) and the maximum length (the field's length, +2 for a date; 0, no
// limit, without the table or the field).
struct TEditorText {
  std::string Text;
  int MaxLength = 0;
};
TEditorText ReadFieldForEditor(TDBFBase& tables, const TFieldRef& ref);

// The scroll positions that show a field: horizontal in pixels, vertical in
// units of 8 pixels.
struct TScrollPos {
  std::int32_t X = 0;
  std::int32_t V = 0;
  bool operator==(const TScrollPos&) const = default;
};
TScrollPos ScrollFieldIntoView(const TFieldRef& ref, TScrollPos pos, std::int32_t viewWidth, std::int32_t viewHeight,
                               std::int32_t hScale, std::int32_t vScale);

// Writes the editor's text into the field's record; a key field of the main
// table (keyFields "+"-joined) changes in every record of every table whose
// document key is the old one. True when a value changed. A text that a
// table it goes to cannot hold as typed (FieldInputRefusal) changes nothing:
// false, with the message naming the field and the reason in refusal (when
// given; emptied otherwise). So does a text typed into a field the place's
// table lacks, whose message says that the table has no such field; an empty
// one there changes nothing without a word.
bool CommitFieldEdit(TDBFBase& tables, const TFieldRef& ref, std::string_view text, std::string_view keyFields,
                     std::string* refusal = nullptr);

// ---- adding and deleting records -------------------------------------------------------

// Appends a record after the run of places of the current block (a goods
// item at the end with a header); the new place, or nullptr.
TBlockPlace* AddBlockRecord(TDocStruct& ds, TDBFBase& tables, TBlockPlace* current, std::int32_t vScale);
// Deletes the place's record and the place; the places of that table with
// higher record numbers are renumbered and the following tops laid again.
void DeletePlace(TDocStruct& ds, TDBFBase& tables, int number, std::int32_t vScale);
// Deletes the current record, a goods item with its whole sub-tree once
// confirm() agrees; the field that becomes current (none when nothing is left
// or nothing was deleted: then the current one).
TFieldRef DeleteBlockRecord(TDocStruct& ds, TDBFBase& tables, TBlockPlace* current, std::int32_t vScale,
                            const std::function<bool()>& confirmGoods);

}  // namespace ferian
