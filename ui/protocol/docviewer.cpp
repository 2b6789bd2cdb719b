// The electronic view: painting, scrolling, the editor and the mouse.
#include "ui/protocol/docviewer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/fieldinput.h"
#include "core/run/progress.h"
#include "core/run/protocolview.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

// Shares of the light colour in sixteenths, from the top of a gradient to its bottom. Entry 3 is
// 16, the pure light colour, and entry 11 is 6, where the base colour shows most. A weight above
// 16 would push the mix beyond the light colour.
constexpr int kGradientWeights[17] = {8, 10, 15, 16, 13, 11, 10, 9, 8, 7, 7, 6, 7, 8, 9, 10, 11};

// The declaration program's fonts have no Linux files: the nearest DejaVu faces.
QString FontFamily(const std::string& name) {
  if (SameText(name, "Fixedsys") || SameText(name, "Courier New") || SameText(name, "Courier"))
    return QStringLiteral("DejaVu Sans Mono");
  if (SameText(name, "Small Fonts") || SameText(name, "MS Sans Serif") || name.empty())
    return QStringLiteral("DejaVu Sans");
  return QtText(name);
}

}  // namespace

// ---- the editor ------------------------------------------------------------------------------

TFieldMemo::TFieldMemo(TDocViewer* viewer, QWidget* parent) : QLineEdit(parent), viewer_(viewer) {
  // The editor stays hidden until ShowFieldEditor has given it a place and a text.
  setFrame(false);
  hide();
}

// Qt's own event handler would use Tab to move the focus before keyPressEvent sees it, so the key
// is caught here. When the viewer does not take it, the usual focus change follows.
bool TFieldMemo::event(QEvent* e) {
  // Tab and Shift+Tab move between fields instead of the focus chain.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && viewer_->EditorKeyDown(k->key(), k->modifiers()))
      return true;
  }
  return QLineEdit::event(e);
}

void TFieldMemo::keyPressEvent(QKeyEvent* e) {
  // Escape gives up what was typed; with nothing typed it goes to the window.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && viewer_->CancelFieldEdit()) return;
  // The viewer has the first say on each key; only those it does not use for moving between fields
  // edit the text.
  if (viewer_->EditorKeyDown(e->key(), e->modifiers())) return;
  QLineEdit::keyPressEvent(e);
}

void TFieldMemo::wheelEvent(QWheelEvent* e) { viewer_->Wheel(e); }

// ---- the viewer ----------------------------------------------------------------------------------

TDocViewer::TDocViewer(TRuntime& rt, TProtocolView& view, QWidget* parent)
    : QAbstractScrollArea(parent), rt_(rt), view_(view), pal_(view.Palette()) {
  setFocusPolicy(Qt::StrongFocus);
  // With both bars always shown the viewport does not change size when a range changes, so
  // SetScrollBars can work the ranges out from that size.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Moves must arrive with no button pressed too, or mouseMoveEvent could not change the cursor
  // over a link.
  viewport()->setMouseTracking(true);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, WinColor(pal_.Entries[0].Color2, palette()));
  viewport()->setPalette(p);
  viewport()->setAutoFillBackground(true);
}

// The editor is a child of the viewport, so its geometry is in viewport coordinates and Qt deletes
// it with the viewport. Further calls keep the first editor.
void TDocViewer::CreateMemo() {
  if (!editor_) editor_ = new TFieldMemo(this, viewport());
}

// A plain colour has red in its lowest byte: 0x00800000 becomes red 0, green 0, blue 128. With the
// top bit set the low byte picks a palette role instead, so 0x80000005 gives Base, and an unlisted
// number gives Button.
QColor TDocViewer::WinColor(std::int32_t color, const QPalette& palette) {
  const auto c = static_cast<std::uint32_t>(color);
  if (c & 0x80000000u) {
    // System colours: the roles of the widget palette.
    switch (c & 0xFF) {
      case 5: return palette.color(QPalette::Base);
      case 8: return palette.color(QPalette::Text);
      case 13: return palette.color(QPalette::Highlight);
      case 14: return palette.color(QPalette::HighlightedText);
      case 18: return palette.color(QPalette::ButtonText);
      default: return palette.color(QPalette::Button);
    }
  }
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// A size of zero or less counts as 8 points before growPoints is added: size 0 with 4 more gives
// 12. Style is a bit set, 1 for bold and 2 for italic, so 3 gives both.
QFont TDocViewer::PaletteFont(const TPaletteEntry& entry, int growPoints) {
  QFont f(FontFamily(entry.FontName));
  f.setPointSize(std::max(1, (entry.FontSize > 0 ? entry.FontSize : 8) + growPoints));
  f.setBold(entry.Style & 1);
  f.setItalic(entry.Style & 2);
  return f;
}

std::int32_t TDocViewer::XOffset() const { return horizontalScrollBar()->value(); }
// The vertical bar counts in steps of 8 pixels, the horizontal one in pixels: a vertical value of
// 10 is 80 pixels down the page. Code that reads or sets the vertical bar has to convert.
std::int32_t TDocViewer::TopOffset() const { return verticalScrollBar()->value() * 8; }

// Lays the document out only while it has no places, so showing the same one again reuses them.
// Both pointers are kept for painting and editing, and so must stay valid until they are replaced.
void TDocViewer::CreateDrawBlocks(TDocStruct* ds, TDBFBase* tables) {
  ds_ = ds;
  tables_ = tables;
  if (ds_ && tables_ && ds_->Places.empty()) {
    // A declaration of many goods takes a while to lay out: the progress
    // window shows it, a step for each record placed. Meanwhile the windows
    // are only repainted: the window has no Cancel, and a click must not
    // reach a page half laid out.
    TCheckFormScope progress(rt_, false, "Просмотр документа"_w, "Подготовка к просмотру..."_w, "",
                             tables_->GetTotalRecords());
    LayoutDocStruct(
        *ds_, *tables_, pal_.VScale, [this] { return rt_.CheckAborted; },
        [this] {
          StepCheckProgress(rt_, 1);
          if (rt_.pump) rt_.pump->ProcessPaintMessages();
        });
  }
  SetScrollBars();
  ResetViewer();
}

// The selection is cleared and the editor hidden before the bars move, because a moving bar calls
// scrollContentsBy, which would otherwise place the editor again for the old field.
void TDocViewer::ResetViewer() {
  current_ = {};
  if (editor_) editor_->hide();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

// Must run again whenever the page height or the viewport changes. For a page 1000 high at VScale
// 100 in a viewport of 600, the vertical range ends at (1000 + 16 - 600) / 8 = 52. Its page step
// is 600 / 8 - 4 = 71 units, or 568 pixels, so 32 pixels of the former view stay visible.
void TDocViewer::SetScrollBars() {
  const std::int32_t width = ds_ ? PageWidth(*ds_) : 0;
  const std::int32_t height = ds_ ? PageHeight(*ds_, pal_.VScale) : 0;
  const int cw = viewport()->width();
  const int ch = viewport()->height();
  horizontalScrollBar()->setRange(0, std::max(0, width - cw));
  horizontalScrollBar()->setPageStep(std::max(1, cw));
  horizontalScrollBar()->setSingleStep(16);
  verticalScrollBar()->setRange(0, std::max(0, (height + MulDiv(16, pal_.VScale, 100) - ch) / 8));
  verticalScrollBar()->setPageStep(std::max(1, ch / 8 - 4));
  verticalScrollBar()->setSingleStep(4);
}

void TDocViewer::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  SetScrollBars();
  // The editor is cut to the edges of the viewport, so a new size calls for a new geometry.
  if (current_.Valid()) ShowFieldEditor(false, false);
}

void TDocViewer::scrollContentsBy(int dx, int dy) {
  // dy comes in units of the vertical bar and is turned into pixels here; dx is in pixels already.
  viewport()->scroll(dx, dy * 8);
  if (current_.Valid() && editor_ && editor_->isVisible()) ShowFieldEditor(false, false);
}

void TDocViewer::wheelEvent(QWheelEvent* e) {
  // One wheel event moves three single steps of 4 units, which is 3 * 4 * 8 = 96 pixels, however
  // large its delta is.
  const int steps = e->angleDelta().y() > 0 ? -3 : 3;
  verticalScrollBar()->setValue(verticalScrollBar()->value() + steps * verticalScrollBar()->singleStep());
  e->accept();
}

// Makes a strip one pixel wide that drawImage stretches over the bar, and keeps it by height and
// base colour, so a repaint does not compute it again. In a strip of height 20, row 10 takes
// weight 16 * 10 / 20 = index 8, which is 8: half light, half base. Over the base 0xC0C0C0 its red
// is (255 * 8 + 192 * 8) / 16 = 223.
const QImage& TDocViewer::Gradient(int height, QRgb base) {
  const auto key = std::make_pair(height, base);
  auto it = gradients_.find(key);
  if (it != gradients_.end()) return it->second;
  const int h = std::max(height, 1);
  QImage img(1, h + 1, QImage::Format_RGB32);
  const QRgb light = (base & 0xFFFFFF) == 0xFFFFFF ? qRgb(0xFF, 0xFF, 0xE0) : qRgb(0xFF, 0xFF, 0xF0);
  for (int f = 0; f <= h; ++f) {
    const int w = kGradientWeights[std::min(16, 16 * f / h)];
    auto mix = [&](int a, int b) { return std::clamp((a * w + b * (16 - w)) / 16, 0, 255); };
    img.setPixel(0, f, qRgb(mix(qRed(light), qRed(base)), mix(qGreen(light), qGreen(base)),
                            mix(qBlue(light), qBlue(base))));
  }
  return gradients_.emplace(key, std::move(img)).first->second;
}

void TDocViewer::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), WinColor(pal_.Entries[0].Color2, palette()));
  if (!ds_ || !tables_) return;
  // The range is half open: last is the first place that is not painted.
  const auto [first, last] = VisiblePlaces(*ds_, TopOffset(), viewport()->height(), pal_.VScale);
  for (std::size_t i = first; i < last; ++i) PaintPlace(p, *ds_->Places[i]);
}

void TDocViewer::PaintPlace(QPainter& p, const TBlockPlace& place) {
  const int x0 = -XOffset();
  int top = place.Top - TopOffset();
  if (place.Header) {
    std::string caption = place.Block->Caption;
    // The mark is searched for in an upper-case copy, so "%d" is found as well, while the caption
    // keeps its own case. Pos counts from 1: in "Item %D" it gives 6, so substr(0, 5) keeps "Item
    // " and substr(7) is what follows the mark. Record 3 then reads "Item № 3".
    const int at = Pos("%D", AnsiUpperCase(caption));
    if (at > 0) caption = caption.substr(0, at - 1) + "№ "_w + IntToStr(place.RecordNo) + caption.substr(at + 1);
    DrawBlockHeader(p, x0, top, place.Block->Width, MulDiv(20, pal_.VScale, 100), caption);
    // The header bar is 20 high and the objects start 25 below the top of the place, both before
    // scaling.
    top += MulDiv(25, pal_.VScale, 100);
  }
  const QRect client = viewport()->rect();
  for (const TBlockObject& o : place.Block->Objects) {
    // A line may have no width or height, and an empty rectangle intersects nothing, so each side
    // counts as at least 1; otherwise such lines would be skipped.
    const QRect r(x0 + o.X, top + o.Y, std::max(o.Width, 1), std::max(o.Height, 1));
    if (!r.intersects(client)) continue;
    DrawBlockObject(p, place, o, x0 + o.X, top + o.Y);
  }
}

void TDocViewer::DrawBlockHeader(QPainter& p, int left, int top, int width, int height, const std::string& caption) {
  const int right = left + width;
  auto fill = [&](const QRect& r, QRgb base) { p.drawImage(r, Gradient(r.height(), base)); };
  fill(QRect(left, top, width, height + 1), qRgb(0xC0, 0xC0, 0xC0));
  const TPaletteEntry& e6 = pal_.Entries[5];
  p.setFont(PaletteFont(e6));
  p.setPen(WinColor(e6.FontColor, palette()));
  // drawText takes the baseline, so the ascent is added to make the given point the top of the
  // text.
  p.drawText(QPoint(left + 5, top + 4 + p.fontMetrics().ascent()), QtText(caption));
  // The record buttons add and delete records: none where nothing is kept.
  if (readOnly_) return;
  const int bt = top + MulDiv(3, pal_.VScale, 100);
  const int bb = top + height - MulDiv(3, pal_.VScale, 100);
  // The distances of each button's left and right side from the right end of the bar, the add
  // button first. With the bar ending at 600 and HScale 100 they cover 558 to 572 and 581 to 595.
  // HeaderButtonAt finds clicks on these buttons, so the two must agree when a box is moved.
  for (const auto& [from, to] : {std::pair{42, 28}, std::pair{19, 5}}) {
    const QRect box(QPoint(right - MulDiv(from, pal_.HScale, 100), bt), QPoint(right - MulDiv(to, pal_.HScale, 100), bb));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    fill(box.adjusted(2, 2, -1, -1), qRgb(0x80, 0x80, 0x80));
  }
  p.setFont(PaletteFont(e6, 4));
  p.setPen(WinColor(e6.FontColor, palette()));
  const int fh = p.fontMetrics().height();
  const int ascent = p.fontMetrics().ascent();
  p.drawText(QPoint(right - MulDiv(40, pal_.HScale, 100), top + height / 2 - fh / 2 - 2 + ascent), "+");
  p.drawText(QPoint(right - MulDiv(15, pal_.HScale, 100) + 1, top + height / 2 - fh / 2 - 4 + ascent), "-");
}

void TDocViewer::DrawBlockObject(QPainter& p, const TBlockPlace& place, const TBlockObject& o, int x, int y) {
  switch (o.Kind) {
    case kObjField: {
      const TPaletteEntry& e2 = pal_.Entries[1];
      // A field the table lacks is an empty box; a value is drawn as it
      // reads, "NOT_FOUND" too.
      const std::optional<std::string> shown = ReadShownField(*tables_, place, o.Text);
      const bool missing = !shown;
      const std::string value = shown.value_or(std::string());
      // Level 0 draws an ordinary field; any other level changes both the frame and the fill. The
      // level is looked up for this record, so the same field of another record can look
      // different.
      const int level = missing ? 0 : view_.ErrorLevelAt(place.Block->File, o.Text, place.RecordNo);
      QColor frame;
      QColor fillColor;
      if (missing) {
        frame = WinColor(pal_.Entries[0].Color1, palette());
        fillColor = WinColor(pal_.Entries[0].Color2, palette());
      } else {
        frame = level ? WinColor(e2.FontColor, palette()) : WinColor(e2.Color1, palette());
        fillColor = WinColor(FieldFillColor(pal_, level), palette());
      }
      // The frame lies one pixel outside the field's own area on the left and top, which leaves
      // the text at the field's origin.
      const QRect r(QPoint(x - 1, y - 1), QPoint(x + o.Width, y + o.Height));
      p.setPen(frame);
      p.setBrush(fillColor);
      p.drawRect(r);
      if (!missing) {
        p.setFont(PaletteFont(e2));
        p.setPen(WinColor(e2.FontColor, palette()));
        // A value longer than its field is cut at the frame; without the clip it would run over
        // its neighbours. The restore lifts the clip for the next object.
        p.save();
        p.setClipRect(r);
        p.drawText(QPoint(x, y + p.fontMetrics().ascent()), QtText(value));
        p.restore();
      }
      break;
    }
    case kObjText: {
      const TPaletteEntry& e1 = pal_.Entries[0];
      p.setFont(PaletteFont(e1));
      p.setPen(WinColor(e1.FontColor, palette()));
      p.drawText(QPoint(x, y + p.fontMetrics().ascent()), QtText(o.Text));
      break;
    }
    case kObjLine:
      p.setPen(QColor(0x80, 0x80, 0x80));
      // The longer side gives the direction, and equal sides give a vertical line.
      if (o.Height < o.Width)
        p.drawLine(x, y, x + o.Width, y);
      else
        p.drawLine(x, y, x, y + o.Height);
      break;
    case kObjLink: {
      QFont f = PaletteFont(pal_.Entries[0]);
      f.setBold(false);
      f.setItalic(false);
      f.setUnderline(true);
      p.setFont(f);
      p.setPen(QColor(0, 0, 0xFF));
      p.drawText(QPoint(x, y + p.fontMetrics().ascent()), QtText(o.Text));
      break;
    }
    default:
      break;
  }
}

// ---- selection and editing -----------------------------------------------------------------------

void TDocViewer::SelectErrorField(const std::string& file, const std::string& path, int goodsNo, int recordNo) {
  // Only sets the selection; nothing is scrolled or shown until ShowFieldEditor is called. The
  // qualified name is needed because this method hides the free function of the same name.
  current_ = ds_ ? ferian::SelectErrorField(*ds_, file, path, goodsNo, recordNo) : TFieldRef{};
}

// Puts the editor over the current field with the text read anew from the tables, so whatever was
// typed and not committed is replaced. In read-only mode the editor is filled but stays hidden,
// while the page still scrolls and the callbacks still run.
void TDocViewer::ShowFieldEditor(bool scroll, bool selectInTree) {
  if (!editor_) return;
  // Hidden before the bars move below: scrollContentsBy calls this method only while the editor is
  // visible, so the scrolling does not re-enter it.
  editor_->hide();
  if (!current_.Valid() || !tables_) return;
  if (scroll) {
    const TScrollPos pos = ScrollFieldIntoView(current_, {XOffset(), verticalScrollBar()->value()},
                                               viewport()->width(), viewport()->height(), pal_.HScale, pal_.VScale);
    horizontalScrollBar()->setValue(pos.X);
    verticalScrollBar()->setValue(pos.V);
  }
  const TBlockObject& f = *current_.Field;
  // The left shift depends on HScale: none at 100, and 5 * (2 - 1) = 5 pixels at 200.
  const int left = f.X - XOffset() - 5 * (MulDiv(1, pal_.HScale, 100) - 1);
  const int top = PlaceBodyTop(*current_.Place, pal_.VScale) + f.Y - TopOffset();
  // The editor ends at the edge of the viewport. For a field scrolled out of view the result can
  // be negative, which setGeometry below raises to 1.
  const int width = std::min(f.Width, viewport()->width() - left);
  const int height = std::min(f.Height, viewport()->height() - top);
  editor_->setGeometry(left, top, std::max(width, 1), std::max(height, 1));
  const TPaletteEntry& e4 = pal_.Entries[3];
  editor_->setFont(PaletteFont(e4));
  const std::string& file = current_.Place->Block->File;
  const int level = view_.ErrorLevelAt(file, f.Text, current_.Place->RecordNo);
  QPalette p = editor_->palette();
  p.setColor(QPalette::Base, WinColor(EditorColor(pal_, level), palette()));
  p.setColor(QPalette::Text, WinColor(e4.FontColor, palette()));
  editor_->setPalette(p);
  const TEditorText text = ReadFieldForEditor(*tables_, current_);
  // The limit is set before the text, since a line edit cuts its text to the limit in force, and
  // that would be the former field's.
  editor_->setMaxLength(text.MaxLength > 0 ? text.MaxLength : 32767);
  editor_->setText(QtText(text.Text));
  // With the cursor at the end, the Right key leads straight on to the next field.
  editor_->end(false);
  if (!readOnly_) {
    editor_->show();
    editor_->setFocus();
  }
  if (selectInTree && OnSelectFinding) OnSelectFinding(view_.ErrorIndexAt(file, f.Text, current_.Place->RecordNo));
  if (OnFieldLabel) {
    std::string label = file + "\\" + f.Text;
    if (!f.Label.empty()) label += " (" + f.Label + ")";
    // A label above 84 characters keeps its first 80 and gets "...)", which makes 84 again with
    // the bracket closed.
    if (label.size() > 84) label = label.substr(0, 80) + "...)";
    OnFieldLabel(label);
  }
}

void TDocViewer::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (editor_) {
    editor_->setReadOnly(readOnly);
    if (readOnly) editor_->hide();
  }
  // The block headers are drawn without their record buttons in read-only mode, so the page has to
  // be repainted.
  viewport()->update();
}

// Returns false when there is nothing to give up, which lets the editor pass Escape on. Otherwise
// the stored text is simply loaded again over the typed one.
bool TDocViewer::CancelFieldEdit() {
  if (readOnly_ || !editor_ || !editor_->isVisible() || !current_.Valid() || !tables_) return false;
  if (editor_->text() == QtText(ReadFieldForEditor(*tables_, current_).Text)) return false;
  ShowFieldEditor(false, false);
  return true;
}

// Stores the typed text in the current field. Unchanged and Changed let the caller go on; Refused
// means the text is still in the editor and the caller must not leave the field.
TDocViewer::TCommit TDocViewer::CommitFieldEdit(TOnRefusal onRefusal) {
  if (readOnly_ || !editor_ || !editor_->isVisible() || !current_.Valid() || !tables_) return TCommit::Unchanged;
  // The key fields come from the document's kind; a kind that is not found falls back to the fixed
  // list below.
  const TDocInfo* kind = ds_ ? rt_.DocsList.FindDocKind(ds_->KindCode) : nullptr;
  const QString typed = editor_->text();
  const std::string text = FromQtText(typed);
  std::string refusal;
  try {
    // A character the tables' texts have no byte for would be stored as "?".
    if (QtText(text) != typed) {
      refusal = UnholdableCharacterRefusal(current_.Field->Text);
    } else if (!ferian::CommitFieldEdit(*tables_, current_, text, kind ? kind->KeyF : std::string("G071+G072+G073"),
                                        &refusal) &&
               refusal.empty()) {
      // A false result without a refusal text ends here; one with a text goes on to the refusal
      // handling below.
      return TCommit::Unchanged;
    }
  } catch (const std::exception&) {
    return TCommit::Unchanged;
  }
  // Yes loads the stored value again and counts as Unchanged, so the window may close. No, the
  // default, falls through to the next block, which shows no second box because only Keep reports
  // the error there.
  if (!refusal.empty() && onRefusal == TOnRefusal::AskToDrop &&
      ShowMessageBox(rt_, refusal + "\r\n" + "Отказаться от введенного значения и закрыть окно?"_w,
                     TMsgKind::YesNo, TMsgResult::No) == TMsgResult::Yes) {
    ShowFieldEditor(false, false);
    return TCommit::Unchanged;
  }
  if (!refusal.empty()) {
    if (onRefusal == TOnRefusal::Keep) ShowMessageBox(rt_, refusal, TMsgKind::Error);
    // The box took the focus: the editor gets it back with the text as typed.
    editor_->setText(typed);
    editor_->show();
    editor_->setFocus();
    return TCommit::Refused;
  }
  viewport()->update();
  return TCommit::Changed;
}

// Returns true when the key has been used up. Left and Right leave the field only from the start
// or end of the text; in an empty field both hold, so either key leaves at once.
bool TDocViewer::EditorKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (!ds_ || !current_.Valid()) return false;
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool atEnd = editor_ && editor_->cursorPosition() == editor_->text().size();
  const bool atStart = editor_ && editor_->cursorPosition() == 0;
  const bool next = key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter ||
                    (key == Qt::Key_Tab && !shift) || (key == Qt::Key_Right && atEnd);
  const bool prev = key == Qt::Key_Up || key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift) ||
                    (key == Qt::Key_Left && atStart);
  if (!next && !prev) return false;
  // The commit comes before current_ moves, since it writes to the field current_ names. A refused
  // value uses up the key and the editor stays where it is.
  if (CommitFieldEdit() == TCommit::Refused) return true;
  current_ = next ? SelectNextField(*ds_, current_.Place, current_.Field)
                  : SelectPrevField(*ds_, current_.Place, current_.Field);
  ShowFieldEditor(true, true);
  return true;
}

// The point is in page coordinates, and ds_ must be set, which the callers check. The link's
// extent depends on the font, so the callback measures the text in the underlined font.
std::string TDocViewer::LinkTextAt(const QPoint& page) {
  QFont f = PaletteFont(pal_.Entries[0]);
  f.setUnderline(true);
  const QFontMetrics m(f);
  return LinkAtPoint(*ds_, page.x(), page.y(), pal_.VScale, [&](const std::string& text) {
    return std::pair<int, int>(m.horizontalAdvance(QtText(text)), m.height());
  });
}

void TDocViewer::mousePressEvent(QMouseEvent* e) {
  if (!ds_ || !tables_ || e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
  // The typed value is stored before anything else; if it is refused, the click has no further
  // effect.
  if (CommitFieldEdit() == TCommit::Refused) return;
  // Adding both offsets turns the viewport point into a page point, which is what the hit tests
  // expect.
  const QPoint page = e->position().toPoint() + QPoint(XOffset(), TopOffset());
  TBlockPlace* clicked = nullptr;
  // The header buttons are tried first, then the links, then the fields. In read-only mode no
  // button is drawn, so none is looked for.
  const int box = readOnly_ ? 0 : HeaderButtonAt(*ds_, page.x(), page.y(), pal_.HScale, pal_.VScale, &clicked);
  if (box) {
    // The selection moves to the clicked block only when it is in a block of another name; the
    // actions below work on current_.Place.
    if (!current_.Place || current_.Place->Block->Name != clicked->Block->Name)
      current_ = SelectNextField(*ds_, clicked, nullptr);
    // The record concerned is scrolled into view before the question about it is asked.
    ShowFieldEditor(true, false);
    if (box == 1 && ShowMessageBox(rt_, "Добавить новую запись"_w, 3) == kIdYes) {
      if (TBlockPlace* made = AddBlockRecord(*ds_, *tables_, current_.Place, pal_.VScale)) {
        // The page has grown by a record, so the ranges are renewed before the new record's field
        // is scrolled to.
        SetScrollBars();
        current_ = SelectNextField(*ds_, made, nullptr);
      }
    } else if (box == 2 && ShowMessageBox(rt_, "Удалить текущую запись"_w, 3) == kIdYes) {
      TFieldRef now = DeleteBlockRecord(*ds_, *tables_, current_.Place, pal_.VScale, [&] {
        return ShowMessageBox(rt_, "При удалении товара будут удалены все дополнительные блоки. Продолжить?"_w, 3) ==
               kIdYes;
      });
      // A result with a place but no field leaves the ranges and the selection as they were. One
      // with neither means that no selection is left.
      if (now.Field || !now.Place) {
        SetScrollBars();
        current_ = now;
      }
    }
    viewport()->update();
  } else if (const std::string link = LinkTextAt(page); !link.empty()) {
    // A link whose target is not found keeps the current field.
    if (const TFieldRef to = FollowLink(*ds_, link); to.Valid()) current_ = to;
  } else if (const TFieldRef hit = FieldAtPoint(*ds_, page.x(), page.y(), pal_.VScale); hit.Valid()) {
    current_ = hit;
  }
  // A click that hits nothing also comes here and brings the current field back into view.
  if (current_.Place) ShowFieldEditor(true, true);
}

void TDocViewer::mouseMoveEvent(QMouseEvent* e) {
  if (ds_) {
    // The scroll offsets are added because links are looked up by their place on the page.
    const QPoint page = e->position().toPoint() + QPoint(XOffset(), TopOffset());
    viewport()->setCursor(LinkTextAt(page).empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
  QAbstractScrollArea::mouseMoveEvent(e);
}

}  // namespace ferian
