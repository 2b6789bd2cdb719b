/*
 * Keeps the state behind the extra controls and passes changes on to whatever shows them. Drawing
 * objects report through OnChange to the control that holds them, which then asks for a redraw;
 * timers report to one timer service shared by the process. The notebook keeps its child pages and
 * its caption list in step in both directions, with a flag that tells its own rewrites from a
 * script's. Form files may give an index before the pages or items it refers to, so setters are
 * lenient while loading and Loaded settles the values afterwards.
 */
#include "script/bindings/extctrls.h"

#include <algorithm>

#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/runner.h"

namespace ferian::script::bindings {

namespace {

IScriptTimerUi* gTimerUi = nullptr;

}  // namespace

// ---- drawing objects ---------------------------------------------------------------------------

TGraphicsObject::TGraphicsObject(TScriptEngine& engine, const char* className)
    : engine_(engine), class_(&ClassNamed(engine, className)) {}

TGraphicsObject::~TGraphicsObject() {
  // AsVariant may have given this address to the engine, so the engine has to drop it when the
  // object ends.
  engine_.Objects.Forget(this);
}

Variant TGraphicsObject::AsVariant() {
  // The address is that of the TGraphicsObject base, so code that turns it back into an object
  // must cast to that base before going to a derived class.
  return engine_.ObjectToVariant(static_cast<void*>(this), class_);
}

void TPicture::SetStoredData(const std::string& stored) {
  // A short string of the graphic's class, then the image; a bitmap's
  // image has its length in 32 bits before it.
  if (stored.empty()) {
    SetData({});
    return;
  }
  // Read as unsigned, so a length byte of 128 or more does not turn negative.
  const std::size_t nameLength = static_cast<unsigned char>(stored[0]);
  // The name must fit in the data: a length byte of 7, as for "TBitmap", needs at least 8 bytes.
  // The throw comes before SetData, so the old picture stays.
  if (1 + nameLength > stored.size()) throw EScriptRunError("Invalid picture data");
  std::string image = stored.substr(1 + nameLength);
  const std::string graphic = stored.substr(1, nameLength);
  // The four length bytes go only when the "BM" mark of a bitmap file follows them; a bitmap
  // stored without the length is kept whole. The size test also keeps compare from throwing on a
  // start past the end.
  if (graphic == "TBitmap" && image.size() >= 4 && image.compare(4, 2, "BM") == 0) image.erase(0, 4);
  SetData(std::move(image));
}

// ---- controls without a window -----------------------------------------------------------------

TGraphicControl::TGraphicControl(TScriptEngine& engine, const TClassInfo& cls)
    : TControl(engine, cls), font_(std::make_unique<TFont>(engine, ClassNamed(engine, "TFont"))) {}

TShape::TShape(TScriptEngine& engine, const TClassInfo& cls)
    : TGraphicControl(engine, cls), brush_(engine), pen_(engine) {
  SetBounds(0, 0, 65, 65);
  // The hooks capture this, which holds because brush and pen are members and end with the shape.
  brush_.OnChange = [this] { Redraw(); };
  pen_.OnChange = [this] { Redraw(); };
}

void TShape::SetShape(TShapeType shape) {
  // Values above the last shape become that shape: 9 is stored as 5, stCircle.
  shape_ = std::min(shape, stCircle);
  Redraw();
}

TPaintBox::TPaintBox(TScriptEngine& engine, const TClassInfo& cls)
    : TGraphicControl(engine, cls), canvas_(engine) {
  SetBounds(0, 0, 105, 105);
}

TImage::TImage(TScriptEngine& engine, const TClassInfo& cls)
    : TGraphicControl(engine, cls), picture_(engine), canvas_(engine) {
  SetBounds(0, 0, 105, 105);
  picture_.OnChange = [this] { Redraw(); };
}

void TBevel::SetShape(TBevelShape shape) {
  shape_ = std::min(shape, bsRightLine);
  Redraw();
}

void TBevel::SetStyle(TBevelStyle style) {
  // A value other than bsLowered counts as raised, so the field holds one of the two named styles.
  style_ = style == bsLowered ? bsLowered : bsRaised;
  Redraw();
}

// ---- timers ---------------------------------------------------------------------------------------

IScriptTimerUi* ScriptTimerUi() {
  return gTimerUi;
}
void SetScriptTimerUi(IScriptTimerUi* ui) {
  gTimerUi = ui;
}

TTimer::TTimer(TScriptEngine& engine, const TClassInfo& cls) : TComponent(engine, cls) {}

TTimer::~TTimer() {
  // The service hears of the end while the timer's own fields still exist; it must not keep the
  // pointer after this call.
  if (gTimerUi) gTimerUi->TimerFreed(*this);
}

void TTimer::Changed() {
  if (gTimerUi) gTimerUi->TimerChanged(*this);
}

void TTimer::SetEnabled(bool enabled) {
  // Setting the value it already has is not reported to the timer service.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void TTimer::SetInterval(std::uint32_t interval) {
  if (interval_ == interval) return;
  interval_ = interval;
  Changed();
}

bool TTimer::Running() const {
  // Looked up at each call, so a handler assigned or cleared later counts at the next query. A new
  // timer is enabled at 1000 but does not run until it has a handler.
  const TEventValue* handler = FindEvent("OnTimer");
  return enabled_ && interval_ > 0 && handler && handler->Assigned();
}

void TTimer::Tick() {
  TEventArgs none;
  FireEvent("OnTimer", none);
}

// ---- panels, notebooks, headers, radio groups --------------------------------------------

TCustomPanel::TCustomPanel(TScriptEngine& engine, const TClassInfo& cls) : TWinControl(engine, cls) {
  // Containers are no tab stops of their own (the platform's default).
  TabStop = false;
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::Resized() {
  // A handler that resizes its own panel would otherwise fire OnResize from within itself.
  if (Loading() || HandlerRunning(*this, "OnResize")) return;
  TEventArgs none;
  FireEvent("OnResize", none);
}

TPage::TPage(TScriptEngine& engine, const TClassInfo& cls) : TWinControl(engine, cls) {
  TabStop = false;
}

TNotebook::TNotebook(TScriptEngine& engine, const TClassInfo& cls)
    : TWinControl(engine, cls), list_(NewList(engine)) {
  TabStop = false;
  SetBounds(0, 0, 150, 150);
  list_->OnChange = [this](TStringList&) { ListChanged(); };
}

TNotebook::~TNotebook() {
  // The hook captures this, so it is cut before the members and the base are torn down.
  list_->OnChange = nullptr;
}

// Collected afresh from the child controls at each call, in their order; children that are not
// pages are skipped. An index into the result is therefore good only until the children change.
std::vector<TPage*> TNotebook::Pages() const {
  std::vector<TPage*> pages;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* page = dynamic_cast<TPage*>(&Controls(i))) pages.push_back(page);
  return pages;
}

void TNotebook::Refresh() {
  // Tells ListChanged that the coming changes are not a script's. Without it, the list emptied by
  // Clear could be taken as an order to free the pages.
  refreshing_ = true;
  // The destructor resets the flag on the early return below and also when an exception leaves the
  // method.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{refreshing_};
  const std::vector<TPage*> pages = Pages();
  bool same = list_->Count() == static_cast<int>(pages.size());
  for (std::size_t i = 0; same && i < pages.size(); ++i)
    same = list_->Get(static_cast<int>(i)) == pages[i]->Caption();
  // When the captions already match, the list is left untouched.
  if (same) return;
  list_->BeginUpdate();
  list_->Clear();
  for (TPage* page : pages) list_->Add(page->Caption());
  list_->EndUpdate();
}

TStringList& TNotebook::PageList() {
  Refresh();
  return *list_;
}

// The script changed the list: the pages follow its lines.
void TNotebook::ListChanged() {
  // A form file gives the pages as objects of their own; the list is theirs
  // once the file is read.
  if (refreshing_ || Loading()) return;
  // A snapshot from before the changes: pages made below do not enter it, and freeing one does not
  // shift the others. Lines and pages are matched by position, so with pages A, B and lines A, X,
  // C the second page is renamed X and a third, C, is made.
  std::vector<TPage*> pages = Pages();
  const auto lines = static_cast<std::size_t>(list_->Count());
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string caption = list_->Get(static_cast<int>(i));
    if (i < pages.size()) {
      pages[i]->SetCaption(caption);
      continue;
    }
    auto made = std::make_unique<TPage>(Engine(), ClassNamed(Engine(), "TPage"));
    // Owner and parent differ here: the notebook's owner, if it has one, frees the page, while the
    // notebook is the parent that shows it.
    TPage& page = Owner() ? Owner()->Insert(std::move(made)) : Insert(std::move(made));
    page.SetCaption(caption);
    page.SetBounds(0, 0, Width(), Height());
    page.SetParent(this);
  }
  for (std::size_t i = lines; i < pages.size(); ++i) {
    TComponent* owner = pages[i]->Owner();
    if (owner) owner->FreeComponent(*pages[i]);
  }
  // The page count may have changed, and with it the page that PageIndex picks.
  ShowActive();
}

int TNotebook::PageIndex() const {
  const int count = static_cast<int>(Pages().size());
  // The stored index can be past the end after pages were removed: 3 with two pages reads as 1.
  // With no pages the result is -1.
  return pageIndex_ < count ? pageIndex_ : count - 1;
}

void TNotebook::SetPageIndex(int index) {
  // A form file gives the index before the pages.
  if (Loading()) {
    // Only negatives are cut, since there is no page count to check against yet.
    pageIndex_ = std::max(index, 0);
    return;
  }
  const int count = static_cast<int>(Pages().size());
  if (index < 0 || index >= count || index == pageIndex_) return;
  pageIndex_ = index;
  // The page is switched before the event, so the handler sees the new one. A handler that sets
  // the index itself still switches pages, but no second event is fired.
  ShowActive();
  if (HandlerRunning(*this, "OnPageChanged")) return;
  TEventArgs none;
  FireEvent("OnPageChanged", none);
}

std::string TNotebook::ActivePage() const {
  const std::vector<TPage*> pages = Pages();
  const int index = PageIndex();
  return index >= 0 ? pages[static_cast<std::size_t>(index)]->Caption() : std::string();
}

void TNotebook::SetActivePage(const std::string& caption) {
  // PageList refreshes first, so a page renamed directly is found under its current caption.
  SetPageIndex(PageList().IndexOf(caption));
}

void TNotebook::ShowActive() {
  const std::vector<TPage*> pages = Pages();
  const int active = PageIndex();
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i]->SetVisible(static_cast<int>(i) == active);
  Changed();
}

void TNotebook::Loaded() {
  // Now that the pages exist the index is cut to them. An empty notebook stores 0 rather than -1,
  // so the first page added later is the one shown.
  pageIndex_ = std::max(PageIndex(), 0);
  Refresh();
  ShowActive();
}

THeader::THeader(TScriptEngine& engine, const TClassInfo& cls)
    : TWinControl(engine, cls), sections_(NewList(engine)) {
  TabStop = false;
  SetBounds(0, 0, 250, 25);
  sections_->OnChange = [this](TStringList&) { Invalidate(); };
}

THeader::~THeader() {
  // Cut for the same reason as in the notebook: the hook points back at this header.
  sections_->OnChange = nullptr;
}

TCustomRadioGroup::TCustomRadioGroup(TScriptEngine& engine, const TClassInfo& cls)
    : TWinControl(engine, cls), items_(NewList(engine)) {
  SetBounds(0, 0, 185, 105);
  items_->OnChange = [this](TStringList&) { Invalidate(); };
}

TCustomRadioGroup::~TCustomRadioGroup() {
  items_->OnChange = nullptr;
}

int TCustomRadioGroup::ItemIndex() const {
  // Items may have been removed since the index was set: 4 with three items reads as 2, and an
  // empty list gives -1.
  return std::min(itemIndex_, items_->Count() - 1);
}

void TCustomRadioGroup::SetItemIndex(int index) {
  // A form file gives the index before the items: kept as given then.
  index = std::max(index, -1);
  // Outside loading the index is held to the last item, so in an empty group it ends as -1.
  if (!Loading()) index = std::min(index, items_->Count() - 1);
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Invalidate();
}

void TCustomRadioGroup::SetColumns(int columns) {
  columns_ = std::clamp(columns, 1, 16);
  Invalidate();
}

void TCustomRadioGroup::Loaded() {
  // The index kept as given during loading is now cut to the items that were read.
  itemIndex_ = ItemIndex();
}

}  // namespace ferian::script::bindings
