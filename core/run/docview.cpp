// The electronic view's document structure, palette, layout and field moves.
#include "core/run/docview.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/fieldinput.h"
#include "core/files/fileio.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"

namespace ferian {

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  long long q = p / c;
  const long long r = p % c;
  // Half away from zero: twice the remainder reaches the divisor.
  if (r != 0 && 2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<long long>(c) : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<std::int32_t>(q);
}

std::string KeyListToPlus(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') continue;
    out += c == ',' ? '+' : c;
  }
  return out;
}

std::vector<std::string> SplitFileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

namespace {

int ToInt(std::string_view s) {
  long long v = 0;
  if (!TryStrToInt(Trim(s), v) || v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int>(v);
}

// A size or position of a form, scaled, is held within a million pixels (a
// block's own size within 0 and that): a damaged form file that names a block
// hundreds of millions of pixels high is drawn clipped, and the sums of the
// layout stay far from the range of its numbers.
constexpr std::int32_t kMaxFormSize = 1 << 20;

std::int32_t FormSize(std::int32_t scaled, std::int32_t low) { return std::clamp(scaled, low, kMaxFormSize); }

// Index of the line equal (ignoring case) to the head, from a line on; -1.
int FindSectionLine(const std::vector<std::string>& lines, std::string_view head, int from) {
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
    if (SameText(Trim(lines[i]), head)) return i;
  return -1;
}

// Blank-separated words.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The trimmed text after the first backquote; has is false without one.
std::string AfterQuote(std::string_view line, bool& has) {
  const std::size_t q = line.find('`');
  has = q != std::string_view::npos;
  return has ? Trim(line.substr(q + 1)) : std::string();
}

// The form section of a block: its line and the parent it names.
int FindFormSection(const std::vector<std::string>& lines, const std::string& name, std::string& parent) {
  const std::string plain = "[" + AnsiUpperCase(name) + "]";
  const std::string nested = "\\" + AnsiUpperCase(name) + "]";
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string up = AnsiUpperCase(Trim(lines[i]));
    if (up == plain) {
      parent = name == "MAIN" ? std::string() : std::string("MAIN");
      return i;
    }
    if (up.find(nested) != std::string::npos) {
      const std::string t = Trim(lines[i]);
      const std::size_t open = t.find('[');
      const std::size_t slash = t.find('\\');
      const std::size_t from = open == std::string::npos ? 0 : open + 1;
      parent = slash > from ? AnsiUpperCase(Trim(t.substr(from, slash - from))) : std::string();
      return i;
    }
  }
  return -1;
}

void ReadObjects(const std::vector<std::string>& lines, int section, TDocBlock& b, std::int32_t vScale,
                 std::int32_t hScale) {
  auto sx = [&](const std::string& w) { return FormSize(MulDiv(ToInt(w), hScale, 100), -kMaxFormSize); };
  auto sy = [&](const std::string& w) { return FormSize(MulDiv(ToInt(w), vScale, 100), -kMaxFormSize); };
  for (int i = section + 1; i < static_cast<int>(lines.size()); ++i) {
    const std::string line = Trim(lines[i]);
    if (!line.empty() && line[0] == '/') break;
    if (line.empty() || line[0] == ';') continue;
    const std::vector<std::string> w = Words(line);
    const std::string first = UpperCase(w[0]);
    auto word = [&](std::size_t n) { return n < w.size() ? w[n] : std::string(); };
    bool quoted = false;
    const std::string quote = AfterQuote(line, quoted);
    TBlockObject o;
    o.X = sx(word(1));
    o.Y = sy(word(2));
    o.Width = sx(word(3));
    o.Height = sy(word(4));
    if (first == "DATA") {
      if (w.size() < 6 || w[5][0] == '`') continue;
      o.Kind = kObjField;
      o.Text = w[5];
      o.Label = quote;
    } else if (first == "TEXT") {
      if (quote.empty()) continue;
      o.Kind = kObjText;
      o.Text = quote;
      if (quote[0] == '@') {
        const std::size_t lead = quote.find_first_not_of('@');
        const std::size_t at = lead == std::string::npos ? std::string::npos : quote.find('@', lead);
        if (at != std::string::npos) {
          o.Kind = kObjLink;
          o.Target = Trim(quote.substr(lead, at - lead));
          o.Text = Trim(quote.substr(at + 1));
        }
      }
    } else if (first == "LINE") {
      o.Kind = kObjLine;
    } else if (first.find('X') != std::string::npos) {
      const std::size_t x = first.find('X');
      b.Width = FormSize(MulDiv(ToInt(w[0].substr(0, x)), hScale, 100), 0);
      b.Height = FormSize(MulDiv(ToInt(Trim(w[0].substr(x + 1))), vScale, 100), 0);
      b.Caption = quote;
      continue;
    } else {
      continue;
    }
    b.Objects.push_back(std::move(o));
  }
}

}  // namespace

void TDocStruct::LoadDocStruct(TRuntime& rt, const std::vector<std::string>& dcfLines, std::string_view kind,
                               std::int32_t vScale, std::int32_t hScale) {
  LoadDocStruct(rt, dcfLines, kind, vScale, hScale, nullptr);
}

void TDocStruct::LoadDocStruct(TRuntime& rt, const std::vector<std::string>& dcfLines, std::string_view kind,
                               std::int32_t vScale, std::int32_t hScale, const std::vector<std::string>* formLines) {
  KindCode = std::string(kind);
  Viewable = false;
  MainBlockName.clear();
  Blocks.clear();
  Places.clear();
  auto error = [&](const std::string& text) { ShowMessageBox(rt, text, 1); };
  auto load = [&]() {
    const TDocInfo* info = rt.DocsList.FindDocKind(kind);
    if (!info) {
      error("Ошибка! Документ "_w + KindCode + " не описан в файле Parvek.Ini"_w);
      return;
    }
    if (info->ArmShowId.empty()) {
      error("В файле ChkDoc.Ini не указана форма для просмотра документа"_w);
      return;
    }
    if (dcfLines.empty()) return;
    const int n = static_cast<int>(dcfLines.size());
    // The header section and where the files section is sought from.
    int from = 0;
    const int header = FindSectionLine(dcfLines, "[" + info->ArmShowId + ".Header]", 0);
    if (header >= 0) {
      for (int i = header + 1; i < n; ++i) {
        const std::string line = Trim(dcfLines[i]);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
          from = i - 1;
          break;
        }
        if (UpperCase(line).find("MAINBLOCK") != std::string::npos) {
          const std::size_t eq = line.find('=');
          MainBlockName = eq == std::string::npos ? std::string() : AnsiUpperCase(Trim(line.substr(eq + 1)));
          from = i + 1;
          break;
        }
      }
    }
    const int files = FindSectionLine(dcfLines, "[" + info->ArmShowId + ".Files]", from);
    for (int i = files < 0 ? n : files + 1; i < n; ++i) {
      const std::string line = Trim(dcfLines[i]);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') break;
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string file = AnsiUpperCase(Trim(line.substr(eq + 1)));
      const bool listed = std::any_of(info->Files.begin(), info->Files.end(),
                                      [&](const std::string& f) { return SameText(f, file); });
      if (!listed) continue;
      auto b = std::make_unique<TDocBlock>();
      const std::string head = Trim(line.substr(0, eq));
      const std::size_t open = head.find('[');
      if (open != std::string::npos) {
        b->Name = Trim(head.substr(0, open));
        b->KeyFields = KeyListToPlus(AnsiUpperCase(Trim(head.substr(open + 1, head.size() - open - 2))));
      } else {
        b->Name = head;
      }
      if (!info->Files.empty() && file == info->Files[0]) b->Name = "MAIN";
      b->File = file;
      Blocks.push_back(std::move(b));
    }
    if (Blocks.empty()) {
      error("Просмотр документа "_w + KindCode + " не описан в файле DCF"_w);
      return;
    }
    std::vector<std::string> read;
    if (!formLines) {
      const std::string formName = rt.ZrvPath + "Data/" + info->ArmShowF + ".sf2";
      const std::string found = ResolvePathCase(formName);
      std::string bytes;
      if (!FileExists(found) || !ReadWholeFile(found, bytes)) {
        error("Ошибка открытия файла "_w + info->ArmShowF + ".sf2");
        Blocks.clear();
        return;
      }
      read = SplitFileLines(bytes);
      formLines = &read;
    }
    const std::string labels = FieldsChkPath(rt);
    const bool haveLabels = FileExists(labels);
    for (auto& b : Blocks) {
      const int section = FindFormSection(*formLines, b->Name, b->Parent);
      if (section < 0) continue;
      ReadObjects(*formLines, section, *b, vScale, hScale);
      for (TBlockObject& o : b->Objects) {
        if (o.Kind != kObjField || !o.Label.empty() || !haveLabels) continue;
        std::string first;
        std::string value;
        rt.ErrorStrings.FieldLabels.Find(labels, b->File, o.Text, first);
        if (!rt.ErrorStrings.FieldLabels.Find(labels, KindCode + "." + b->File, o.Text, value)) value = first;
        const std::vector<std::string> parts = SplitText(value, "|");
        o.Label = parts.empty() ? std::string() : parts[0];
      }
    }
    std::erase_if(Blocks, [](const std::unique_ptr<TDocBlock>& b) { return b->Objects.empty(); });
    if (Blocks.empty())
      error("В документне "_w + KindCode + " не описано ни одного блока"_w);
    else if (!HasDocBlock("MAIN"))
      error("В документне "_w + KindCode + " не описан блок Mian"_w);
    Viewable = !Blocks.empty() && HasDocBlock("MAIN");
  };
  load();
  if (!Viewable) error("Документ "_w + KindCode + " не будет выведен на экран"_w);
}

bool TDocStruct::HasDocBlock(std::string_view name) const { return DocBlockNumber(name) > 0; }

int TDocStruct::DocBlockNumber(std::string_view name) const {
  const std::string up = AnsiUpperCase(name);
  for (std::size_t i = 0; i < Blocks.size(); ++i)
    if (AnsiUpperCase(Blocks[i]->Name) == up) return static_cast<int>(i) + 1;
  return 0;
}

int TDocStruct::PlaceNumber(const TBlockPlace* place) const {
  for (std::size_t i = 0; i < Places.size(); ++i)
    if (Places[i].get() == place) return static_cast<int>(i) + 1;
  return 0;
}

// ---- palette ---------------------------------------------------------------------------

TPalette DefaultPalette() {
  TPalette p;
  p.Entries[0] = {"Бланк"_w, 0xA0A000, kClBtnFace, "Small Fonts", 7, 0, 0};
  p.Entries[1] = {"Поле"_w, 0xA0A000, 0xD2D200, "Fixedsys", 8, 0, 0};
  p.Entries[3] = {"Активное поле"_w, 0xA0A000, 0xFFFF80, "Fixedsys", 8, 0, 0};
  p.Entries[5] = {"Разделитель блоков"_w, 0x808080, 0, "MS Sans Serif", 8, 0, 1};
  return p;
}

TPalette ReadPalette(const std::vector<std::string>& lines, int pixelsPerInch) {
  TPalette p = DefaultPalette();
  std::size_t i = 0;
  auto more = [&]() { return i < lines.size(); };
  auto next = [&]() { return i < lines.size() ? Trim(lines[i++]) : std::string(); };
  if (!more()) return p;
  const bool points = Copy(lines[0], 1, 3) == "PAL";
  if (points) ++i;
  if (more() && (Trim(lines[i]) == "2D" || Trim(lines[i]) == "3D")) ++i;
  if (!more()) return p;
  long long scale = 0;
  p.HScale = TryStrToInt(next(), scale) && scale >= INT32_MIN && scale <= INT32_MAX ? static_cast<int>(scale) : 100;
  p.VScale = ToInt(next());
  for (TPaletteEntry& e : p.Entries) {
    if (!more()) break;
    e.Name = next();
    e.Color1 = ToInt(next());
    e.Color2 = ToInt(next());
    e.FontName = next();
    const int size = ToInt(next());
    e.FontSize = points ? size : MulDiv(-72, size, pixelsPerInch > 0 ? pixelsPerInch : 96);
    e.FontColor = ToInt(next());
    e.Style = static_cast<std::uint8_t>(ToInt(next()) & 0xFF);
  }
  return p;
}

TPalette LoadPalette(const TRuntime& rt, int pixelsPerInch) {
  std::string name;
  if (rt.settings.UseZrvPal)
    name = rt.GTDSetup.Palette;
  else if (!rt.settings.PalName.empty())
    name = ResolvePathCase(rt.ZrvPath + "Data/" + rt.settings.PalName);
  std::string bytes;
  if (name.empty() || !FileExists(name) || !ReadWholeFile(name, bytes)) return DefaultPalette();
  return ReadPalette(SplitFileLines(bytes), pixelsPerInch);
}

std::int32_t FieldFillColor(const TPalette& pal, int level) {
  switch (level) {
    case 1: case 5: return 0xC8C8FF;
    case 2: return 0xC8FFFF;
    case 3: return 0xC8FFC8;
    case 4: return 0xFFC8C8;
    default: return pal.Entries[1].Color2;
  }
}

std::int32_t EditorColor(const TPalette& pal, int level) {
  switch (level) {
    case 1: case 5: return 0x0000FF;
    case 2: return 0x00FFFF;
    case 3: return 0x00FF00;
    case 4: return 0xFF0000;
    default: return pal.Entries[3].Color2;
  }
}

// ---- layout ---------------------------------------------------------------------------

namespace {

// The places stand within this many pixels of the page's top (an eighth of
// the range of the page's coordinates), and a layout holds at most so many
// places: a form whose blocks nest into more places, or stack lower, is shown
// clipped after the last place that fits.
constexpr std::int32_t kMaxPageTop = 1 << 28;
constexpr std::size_t kMaxPlaces = std::size_t{1} << 20;

std::int32_t PageBound(long long y) {
  return static_cast<std::int32_t>(std::clamp<long long>(y, -kMaxPageTop, kMaxPageTop));
}

// The top of the place below the given one, held within the page.
std::int32_t NextPlaceTop(const TBlockPlace& place, std::int32_t vScale) {
  return PageBound(static_cast<long long>(place.Top) + PlaceStep(place, vScale));
}

}  // namespace

std::int32_t PlaceStep(const TBlockPlace& place, std::int32_t vScale) {
  // (Summed wide: a block's height may come from anywhere.)
  return PageBound(static_cast<long long>(MulDiv(5, vScale, 100)) + place.Block->Height +
                   (place.Header ? MulDiv(25, vScale, 100) : 0));
}

std::int32_t PlaceBodyTop(const TBlockPlace& place, std::int32_t vScale) {
  return place.Top + (place.Header ? MulDiv(25, vScale, 100) : 0);
}

std::int32_t PageWidth(const TDocStruct& ds) { return ds.Places.empty() ? 0 : ds.Places.front()->Block->Width; }

std::int32_t PageHeight(const TDocStruct& ds, std::int32_t vScale) {
  if (ds.Places.empty()) return MulDiv(8, vScale, 100);
  const TBlockPlace& last = *ds.Places.back();
  return last.Top + last.Block->Height + MulDiv(8, vScale, 100);
}

std::pair<std::size_t, std::size_t> VisiblePlaces(const TDocStruct& ds, std::int32_t top, std::int32_t height,
                                                  std::int32_t vScale) {
  const std::int32_t margin = MulDiv(25, vScale, 100);
  // The tallest block bounds how far above the view a meeting place can start.
  std::int32_t tallest = 0;
  for (const auto& b : ds.Blocks) tallest = std::max(tallest, b->Height);
  const auto& p = ds.Places;
  const auto lower = std::lower_bound(p.begin(), p.end(), top - tallest - 2 * margin,
                                      [](const std::unique_ptr<TBlockPlace>& x, std::int32_t y) { return x->Top < y; });
  const auto upper = std::upper_bound(p.begin(), p.end(), top + height + margin,
                                      [](std::int32_t y, const std::unique_ptr<TBlockPlace>& x) { return y < x->Top; });
  std::size_t first = static_cast<std::size_t>(lower - p.begin());
  const std::size_t last = static_cast<std::size_t>(upper - p.begin());
  while (first < last) {
    const TBlockPlace& pl = *p[first];
    if (pl.Top + pl.Block->Height + margin >= top) break;
    ++first;
  }
  return {first, std::max(first, last)};
}

namespace {

struct TLayout {
  TDocStruct& ds;
  TDBFBase& tables;
  std::int32_t vScale;
  const std::function<bool()>& stop;
  const std::function<void()>& step;
  // Per block: its table's records by key value (built once).
  std::unordered_map<const TDocBlock*, std::unordered_map<std::string, std::vector<int>>> byKey;
  std::vector<std::vector<TDocBlock*>> children;  // per block index
  bool full = false;  // the page holds no more places

  void Block(std::size_t bi, std::int32_t& y, const std::string& parentKey) {
    if (full) return;
    TDocBlock* b = ds.Blocks[bi].get();
    TDBFFile* table = tables.FindTable(b->File);
    if (!table || table->RecordCount() == 0) return;
    const bool filtered = !b->KeyFields.empty() && b->Name != "MAIN" && !parentKey.empty();
    std::vector<int> all;
    const std::vector<int>* records = &all;
    if (filtered) {
      auto [it, fresh] = byKey.try_emplace(b);
      if (fresh) {
        for (int r = 1; r <= table->RecordCount(); ++r)
          if (table->GoToRecord(r)) it->second[table->GetKeyValue(b->KeyFields)].push_back(r);
      }
      static const std::vector<int> none;
      const auto found = it->second.find(parentKey);
      records = found == it->second.end() ? &none : &found->second;
    } else {
      all.reserve(table->RecordCount());
      for (int r = 1; r <= table->RecordCount(); ++r) all.push_back(r);
    }
    const bool single = ds.Blocks.size() == 1;
    bool firstPlaced = true;
    for (int r : *records) {
      if (full) return;
      if ((stop && stop()) || !table->GoToRecord(r)) continue;
      auto place = std::make_unique<TBlockPlace>();
      place->Top = y;
      place->RecordNo = r;
      place->Block = b;
      place->Header = ((b->Name != "MAIN" && !b->Caption.empty()) || single) &&
                      (firstPlaced || single || b->Name == ds.MainBlockName);
      firstPlaced = false;
      const long long next = static_cast<long long>(y) + PlaceStep(*place, vScale);
      ds.Places.push_back(std::move(place));
      if (next != PageBound(next) || ds.Places.size() >= kMaxPlaces) {
        full = true;
        return;
      }
      y = static_cast<std::int32_t>(next);
      for (std::size_t ci = bi + 1; ci < ds.Blocks.size(); ++ci) {
        TDocBlock* c = ds.Blocks[ci].get();
        if (c->Parent != b->Name) continue;
        std::string key;
        if (b->Name != "MAIN" && !c->KeyFields.empty()) {
          table->GoToRecord(r);
          key = table->GetKeyValue(c->KeyFields);
        }
        Block(ci, y, key);
      }
      if (step) step();
    }
  }
};

}  // namespace

bool LayoutDocStruct(TDocStruct& ds, TDBFBase& tables, std::int32_t vScale, const std::function<bool()>& stop,
                     const std::function<void()>& step) {
  ds.Places.clear();
  if (ds.Blocks.empty()) return true;
  TLayout layout{ds, tables, vScale, stop, step, {}, {}};
  std::int32_t y = 1;
  layout.Block(0, y, std::string());
  return !layout.full;
}

// ---- selection ----------------------------------------------------------------------------

namespace {

const TBlockObject* FirstField(const TDocBlock& b, const TBlockObject* after) {
  bool past = after == nullptr;
  for (const TBlockObject& o : b.Objects) {
    if (!past) {
      past = &o == after;
      continue;
    }
    if (o.Kind == kObjField) return &o;
  }
  return nullptr;
}

const TBlockObject* LastField(const TDocBlock& b, const TBlockObject* before) {
  bool past = before == nullptr;
  for (auto it = b.Objects.rbegin(); it != b.Objects.rend(); ++it) {
    if (!past) {
      past = &*it == before;
      continue;
    }
    if (it->Kind == kObjField) return &*it;
  }
  return nullptr;
}

}  // namespace

TFieldRef SelectNextField(const TDocStruct& ds, TBlockPlace* place, const TBlockObject* field) {
  int n = ds.PlaceNumber(place);
  if (n == 0) return {};
  if (const TBlockObject* f = FirstField(*place->Block, field)) return {place, f};
  for (std::size_t i = n; i < ds.Places.size(); ++i)
    if (const TBlockObject* f = FirstField(*ds.Places[i]->Block, nullptr)) return {ds.Places[i].get(), f};
  return {place, field};
}

TFieldRef SelectPrevField(const TDocStruct& ds, TBlockPlace* place, const TBlockObject* field) {
  int n = ds.PlaceNumber(place);
  if (n == 0) return {};
  if (const TBlockObject* f = LastField(*place->Block, field)) return {place, f};
  for (int i = n - 2; i >= 0; --i)
    if (const TBlockObject* f = LastField(*ds.Places[i]->Block, nullptr)) return {ds.Places[i].get(), f};
  return {place, field};
}

TFieldRef SelectErrorField(const TDocStruct& ds, std::string_view file, std::string_view fieldPath, int goodsNo,
                           int recordNo) {
  const std::string upFile = AnsiUpperCase(file);
  if (!fieldPath.empty()) {
    const std::string upField = AnsiUpperCase(fieldPath);
    for (const auto& p : ds.Places) {
      if (AnsiUpperCase(p->Block->File) != upFile || p->RecordNo != recordNo) continue;
      for (const TBlockObject& o : p->Block->Objects)
        if (o.Kind == kObjField && AnsiUpperCase(o.Text) == upField) return {p.get(), &o};
      return {};
    }
    return {};
  }
  for (const auto& p : ds.Places) {
    if (AnsiUpperCase(p->Block->File) != upFile) continue;
    const std::vector<std::string> keys = SplitText(p->Block->KeyFields, "+");
    const std::string key = keys.empty() ? std::string() : keys.back();
    const std::string parent = p->Block->Parent.empty() ? std::string("MAIN") : p->Block->Parent;
    if (parent == "MAIN") goodsNo = 1;
    const int pb = ds.DocBlockNumber(parent);
    if (pb <= 1 || key.empty()) return {};
    return SelectErrorField(ds, ds.Blocks[pb - 1]->File, key, goodsNo, goodsNo);
  }
  return {};
}

TFieldRef FollowLink(const TDocStruct& ds, std::string_view link) {
  const std::vector<std::string> parts = SplitText(link, "|");
  if (ds.Places.empty()) return {};
  std::string block = parts.size() > 0 ? parts[0] : std::string();
  if (block.empty()) block = ds.Places.front()->Block->Name;
  long long rec = 1;
  if (parts.size() < 2 || !TryStrToInt(parts[1], rec)) rec = 1;
  const std::string target = parts.size() > 2 ? parts[2] : std::string();
  std::size_t i = 0;
  while (i < ds.Places.size() && !(ds.Places[i]->Block->Name == block && ds.Places[i]->RecordNo == rec)) ++i;
  for (++i; i < ds.Places.size(); ++i) {
    TBlockPlace* p = ds.Places[i].get();
    if (p->Block->Name == block && p->RecordNo > rec) break;
    if (p->Block->Name == target) {
      if (const TBlockObject* f = FirstField(*p->Block, nullptr)) return {p, f};
      return {};
    }
  }
  return {};
}

}  // namespace ferian

namespace ferian {

namespace {

bool Holds(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t x,
           std::int32_t y) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

}  // namespace

TFieldRef FieldAtPoint(const TDocStruct& ds, std::int32_t x, std::int32_t y, std::int32_t vScale) {
  const auto [first, last] = VisiblePlaces(ds, y, 1, vScale);
  for (std::size_t i = first; i < last; ++i) {
    TBlockPlace* p = ds.Places[i].get();
    const std::int32_t top = PlaceBodyTop(*p, vScale);
    for (const TBlockObject& o : p->Block->Objects)
      if (o.Kind == kObjField && Holds(o.X, top + o.Y, o.X + o.Width, top + o.Y + o.Height, x, y)) return {p, &o};
  }
  return {};
}

int HeaderButtonAt(const TDocStruct& ds, std::int32_t x, std::int32_t y, std::int32_t hScale, std::int32_t vScale,
                   TBlockPlace** place) {
  const auto [first, last] = VisiblePlaces(ds, y, 1, vScale);
  for (std::size_t i = first; i < last; ++i) {
    TBlockPlace* p = ds.Places[i].get();
    if (!p->Header) continue;
    const std::int32_t w = p->Block->Width;
    const std::int32_t top = p->Top + MulDiv(3, vScale, 100);
    const std::int32_t bottom = p->Top + MulDiv(20, vScale, 100) - MulDiv(3, vScale, 100);
    int hit = 0;
    if (Holds(w - MulDiv(42, hScale, 100), top, w - MulDiv(28, hScale, 100), bottom, x, y)) hit = 1;
    if (Holds(w - MulDiv(19, hScale, 100), top, w - MulDiv(5, hScale, 100), bottom, x, y)) hit = 2;
    if (hit) {
      if (place) *place = p;
      return hit;
    }
  }
  return 0;
}

std::string LinkAtPoint(const TDocStruct& ds, std::int32_t x, std::int32_t y, std::int32_t vScale,
                        const std::function<std::pair<int, int>(const std::string&)>& measure) {
  const auto [first, last] = VisiblePlaces(ds, y, 1, vScale);
  for (std::size_t i = first; i < last; ++i) {
    const TBlockPlace* p = ds.Places[i].get();
    const std::int32_t top = PlaceBodyTop(*p, vScale);
    for (const TBlockObject& o : p->Block->Objects) {
      if (o.Kind != kObjLink) continue;
      const auto [w, h] = measure(o.Text);
      if (Holds(o.X, top + o.Y, o.X + w, top + o.Y + h, x, y))
        return p->Block->Name + "|" + IntToStr(p->RecordNo) + "|" + o.Target;
    }
  }
  return {};
}

std::optional<std::string> ReadShownField(TDBFBase& tables, const TBlockPlace& place, std::string_view field) {
  if (!place.Block) return std::nullopt;
  TDBFFile* t = tables.FindTable(place.Block->File);
  if (!t) return std::nullopt;
  const TFieldRec* f = t->FindFieldRec(field);
  if (!f || !t->GoToRecord(place.RecordNo)) return std::nullopt;
  return t->GetFieldText(*f);
}

TEditorText ReadFieldForEditor(TDBFBase& tables, const TFieldRef& ref) {
  TEditorText out;
  if (!ref.Valid()) return out;
  TDBFFile* t = tables.FindTable(ref.Place->Block->File);
  if (!t) return out;
  const std::string& name = ref.Field->Text;
  if (t->HasField(name)) out.MaxLength = t->GetFieldSize(name, false) + (t->GetFieldType(name) == 'D' ? 2 : 0);
  if (std::optional<std::string> text = ReadShownField(tables, *ref.Place, name)) out.Text = std::move(*text);
  return out;
}

TScrollPos ScrollFieldIntoView(const TFieldRef& ref, TScrollPos pos, std::int32_t viewWidth, std::int32_t viewHeight,
                               std::int32_t hScale, std::int32_t vScale) {
  if (!ref.Valid()) return pos;
  const std::int32_t left = ref.Field->X;
  const std::int32_t right = left + ref.Field->Width;
  const std::int32_t top = PlaceBodyTop(*ref.Place, vScale) + ref.Field->Y;
  const std::int32_t bottom = top + ref.Field->Height;
  const std::int32_t h18 = MulDiv(18, hScale, 100);
  const std::int32_t v16 = MulDiv(16, vScale, 100);
  if (right > pos.X + viewWidth - h18) pos.X = right + h18 - viewWidth;
  if (bottom > pos.V * 8 + viewHeight - v16) pos.V += (bottom + v16 - viewHeight - pos.V * 8) / 8 + 1;
  if (left < pos.X) pos.X = left;
  if (top < pos.V * 8) pos.V -= (pos.V * 8 - top) / 8 + 1;
  pos.X = std::max(pos.X, 0);
  pos.V = std::max(pos.V, 0);
  return pos;
}

bool CommitFieldEdit(TDBFBase& tables, const TFieldRef& ref, std::string_view text, std::string_view keyFields,
                     std::string* refusal) {
  if (refusal) refusal->clear();
  if (!ref.Valid()) return false;
  TDBFFile* t = tables.FindTable(ref.Place->Block->File);
  if (!t || !t->GoToRecord(ref.Place->RecordNo)) return false;
  const std::string& name = ref.Field->Text;
  if (!t->HasField(name)) {
    // The table has no place for the value: said, as a value it cannot hold
    // is, unless nothing was typed.
    if (refusal && !Trim(text).empty())
      *refusal = "Поле "_w + AnsiUpperCase(Trim(name)) + ": в таблице "_w + ref.Place->Block->File +
                 " нет такого поля. Значение не принято."_w;
    return false;
  }
  if (t->GetFieldText(name, true) == AnsiUpperCase(text)) return false;
  const bool key = t == tables.MainTable() &&
                   ("+" + std::string(keyFields) + "+").find("+" + AnsiUpperCase(name) + "+") != std::string::npos;
  // Every table the value goes to must hold it as typed, before any changes.
  for (const auto& table : tables.Tables()) {
    if (table.get() != t && !key) continue;
    const TFieldRec* f = table->FindFieldRec(name);
    if (!f) continue;
    if (std::string why = FieldInputRefusal(*table, *f, text); !why.empty()) {
      if (refusal) *refusal = std::move(why);
      return false;
    }
  }
  if (!key) {
    t->SetFieldText(name, text);
    return true;
  }
  // The document's key before the change: only its records follow it, the
  // other documents of the set keep theirs.
  const std::string oldKey = t->GetKeyValue(keyFields);
  for (const auto& table : tables.Tables()) {
    if (!table->HasField(name)) continue;
    std::vector<int> mine;
    for (int r = 1; r <= table->RecordCount(); ++r)
      if (table->GoToRecord(r) && table->GetKeyValue(keyFields) == oldKey) mine.push_back(r);
    for (int r : mine) {
      table->GoToRecord(r);
      table->SetFieldText(name, text);
    }
  }
  t->GoToRecord(ref.Place->RecordNo);
  return true;
}

namespace {

void Relayout(TDocStruct& ds, std::size_t from, std::int32_t vScale) {
  for (std::size_t i = from; i < ds.Places.size(); ++i)
    ds.Places[i]->Top = i == 0 ? 1 : NextPlaceTop(*ds.Places[i - 1], vScale);
}

// Whether a block hangs, directly or deeper, under the named one.
bool Descends(const TDocStruct& ds, const TDocBlock* b, const std::string& ancestor) {
  for (int depth = 0; b && depth < static_cast<int>(ds.Blocks.size()); ++depth) {
    if (b->Parent.empty()) return false;
    if (b->Parent == ancestor) return true;
    const int n = ds.DocBlockNumber(b->Parent);
    b = n > 0 ? ds.Blocks[n - 1].get() : nullptr;
  }
  return false;
}

}  // namespace

TBlockPlace* AddBlockRecord(TDocStruct& ds, TDBFBase& tables, TBlockPlace* current, std::int32_t vScale) {
  const int p = ds.PlaceNumber(current);
  if (p == 0) return nullptr;
  TDBFFile* t = tables.FindTable(current->Block->File);
  if (!t || !t->GoToRecord(current->RecordNo)) return nullptr;
  // The new record takes the key of the record it is added at. In the view
  // of every document of the folder a block's places run on from one
  // document into the next: the run it joins is that of its own key.
  const bool header = current->Block->Name == ds.MainBlockName;
  std::vector<std::pair<std::string, std::string>> keys;
  for (const std::string& f : SplitText(current->Block->KeyFields, "+"))
    if (!f.empty() && t->HasField(f)) keys.emplace_back(f, t->GetFieldText(f));
  auto hasKey = [&](int record) {
    if (!t->GoToRecord(record)) return false;
    for (const auto& [f, v] : keys)
      if (t->GetFieldText(f) != v) return false;
    return true;
  };
  std::size_t last = static_cast<std::size_t>(p - 1);
  while (last + 1 < ds.Places.size() && ds.Places[last + 1]->Block->File == current->Block->File &&
         (header || hasKey(ds.Places[last + 1]->RecordNo)))
    ++last;
  TBlockPlace* L = ds.Places[last].get();
  // A record of a document's block stands after the last record with its
  // key, where its document reads it: in the view of every document of the
  // folder the other documents' records follow it. A document's header
  // record goes after the last.
  int at = t->RecordCount();
  if (!header && !keys.empty())
    for (int r = t->RecordCount(); r >= 1; --r)
      if (hasKey(r)) {
        at = r;
        break;
      }
  if (!t->AppendRecord()) return nullptr;
  for (int r = t->RecordCount() - 1; r > at; --r) t->ExchangeRecords(r - 1, r);
  const int added = at + 1;
  for (auto& q : ds.Places)
    if (q->Block->File == L->Block->File && q->RecordNo >= added) ++q->RecordNo;
  t->GoToRecord(added);
  for (const auto& [f, v] : keys) t->SetFieldText(f, v);
  auto place = std::make_unique<TBlockPlace>();
  place->RecordNo = added;
  place->Block = L->Block;
  TBlockPlace* made = place.get();
  if (L->Block->Name == ds.MainBlockName) {
    place->Header = true;
    const TBlockPlace& end = *ds.Places.back();
    place->Top = NextPlaceTop(end, vScale);
    ds.Places.push_back(std::move(place));
  } else {
    place->Top = NextPlaceTop(*L, vScale);
    ds.Places.insert(ds.Places.begin() + static_cast<std::ptrdiff_t>(last + 1), std::move(place));
    Relayout(ds, last + 2, vScale);
  }
  return made;
}

void DeletePlace(TDocStruct& ds, TDBFBase& tables, int number, std::int32_t vScale) {
  if (number < 1 || number > static_cast<int>(ds.Places.size())) return;
  const std::size_t n = static_cast<std::size_t>(number - 1);
  const TBlockPlace gone = *ds.Places[n];
  if (TDBFFile* t = tables.FindTable(gone.Block->File)) t->DeleteRecord(gone.RecordNo - 1);
  ds.Places.erase(ds.Places.begin() + static_cast<std::ptrdiff_t>(n));
  if (gone.Header && n < ds.Places.size() && ds.Places[n]->Block->File == gone.Block->File)
    ds.Places[n]->Header = true;
  // Every place of the table after the removed record, wherever it stands.
  for (auto& p : ds.Places)
    if (p->Block->File == gone.Block->File && p->RecordNo > gone.RecordNo) --p->RecordNo;
  Relayout(ds, n, vScale);
}

TFieldRef DeleteBlockRecord(TDocStruct& ds, TDBFBase& tables, TBlockPlace* current, std::int32_t vScale,
                            const std::function<bool()>& confirmGoods) {
  const int p = ds.PlaceNumber(current);
  if (p == 0) return {};
  const std::string name = current->Block->Name;
  if (name == ds.MainBlockName) {
    if (confirmGoods && !confirmGoods()) return {current, nullptr};
    while (p < static_cast<int>(ds.Places.size()) && Descends(ds, ds.Places[static_cast<std::size_t>(p)]->Block, name))
      DeletePlace(ds, tables, p + 1, vScale);
  }
  DeletePlace(ds, tables, p, vScale);
  if (ds.Places.empty()) return {};
  if (p == 1) return SelectNextField(ds, ds.Places.front().get(), nullptr);
  return SelectPrevField(ds, ds.Places[static_cast<std::size_t>(p - 2)].get(), nullptr);
}

}  // namespace ferian
