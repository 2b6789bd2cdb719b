/*
 * Helpers for checks that move through a document by changing its one current block, which block
 * counts and field reads then depend on. Guard objects remember a block and make it current again
 * in their destructors, so early returns need no cleanup of their own. The presented-document test
 * works under such a guard, and its answer decides whether a box-44 requirement changes state. A
 * preceding document's number is tested for presence first, then for layout.
 */
#include "checks/other/xml/vorndoc.h"

#include <memory>

#include "checklib/declaration/holders.h"
#include "checklib/goods/transportdocs.h"
#include "core/documents/document.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/w1251.h"

namespace ferian {

TKeepBlock::TKeepBlock(TDocument& doc) : doc_(doc), saved_(doc.CurrentBlock()) {}

TKeepBlock::~TKeepBlock() { doc_.SetCurrentBlock(saved_); }

TFieldInBlock::TFieldInBlock(TDocument& doc, std::string_view path)
    : doc_(doc), saved_(doc.CurrentBlock()), box_(path) {
  // Without a backslash the path is a plain field of the current block, so box_ keeps it whole.
  const std::size_t last = path.rfind('\\');
  if (last == std::string_view::npos || saved_ == nullptr) return;
  TDataBlock* block = saved_;
  std::string_view blocks = path.substr(0, last);
  while (block != nullptr && !blocks.empty()) {
    const std::size_t end = blocks.find('\\');
    const std::string_view part = blocks.substr(0, end);
    blocks = end == std::string_view::npos ? std::string_view() : blocks.substr(end + 1);
    const std::size_t equals = part.find('=');
    // A part without "=" means the first occurrence: "A=2\B\F" goes to the second A, then the
    // first B in it, and Box() gives "F".
    int occurrence = 1;
    if (equals != std::string_view::npos) {
      occurrence = 0;
      for (const char c : part.substr(equals + 1)) {
        // The size test runs before the next digit is added, so the number stays at 10000009 or
        // below and cannot overflow; a non-digit or a longer number gives occurrence 0.
        if (c < '0' || c > '9' || occurrence > 1000000) {
          occurrence = 0;
          break;
        }
        occurrence = occurrence * 10 + (c - '0');
      }
    }
    block = doc.FindBlock(block, part.substr(0, equals), occurrence);
  }
  if (block == nullptr) return;
  doc.SetCurrentBlock(block);
  box_.assign(path.substr(last + 1));
}

TFieldInBlock::~TFieldInBlock() { doc_.SetCurrentBlock(saved_); }

THolderCheckStart StartHolderCheck(TRuntime& rt, TDocument& doc) {
  TCheckDoc* context = rt.CheckState.CurrentDoc;
  doc.SelectBlock(nullptr, "MAIN", 1);
  TDataBlock* root = doc.Root();
  if (context == nullptr || root == nullptr) return {};
  doc.SetCurrentBlock(root);
  auto holder = std::make_unique<TGtdInfo>();
  // The raw pointer is taken before the move empties holder; it stays valid only while the context
  // keeps this holder.
  TGtdInfo* info = holder.get();
  context->Holder = std::move(holder);
  return {root, info};
}

TCheckEnd::~TCheckEnd() {
  if (withCaption_) SetCheckLabel3(rt_, "Основные сведения"_w);
  doc_.SetCurrentBlock(root_);
}

TDocument* CurrentCheckModel(TRuntime& rt) {
  TCheckDoc* doc = rt.CheckState.CurrentDoc;
  return doc ? doc->Model.get() : nullptr;
}

bool HasPresentedDocVornDoc(TRuntime& rt, const TVornDocUnit& unit, std::string_view codes) {
  TDocument* doc = CurrentCheckModel(rt);
  if (doc == nullptr || doc->CurrentBlock() == nullptr || unit.PresentedBlockName.empty()) return false;
  TKeepBlock keep(*doc);
  // Each selection starts from this parent, because the previous pass left an occurrence current.
  const TDataBlock* block = doc->CurrentBlock();
  const int count = doc->GetBlockCount(unit.PresentedBlockName);
  for (int i = 1; i <= count; ++i) {
    doc->SelectBlock(block, unit.PresentedBlockName, i);
    const std::string code = doc->GetValueByPath(unit.PresentedCodeField, true);
    if (!code.empty() && ListMatch(code, codes, BlankCommaSemicolon(), TMatchItems::All)) return true;
  }
  return false;
}

void SetDoc44StateIfPresented(TRuntime& rt, const TVornDocUnit& unit, TDoc44& doc44, std::string_view codes,
                              std::uint8_t state) {
  if (HasPresentedDocVornDoc(rt, unit, codes)) doc44.State = state;
}

void CheckPrecedingDocNumber(TRuntime& rt, std::string_view docCode, std::string_view numberPath) {
  // An empty number ends here, so it gets no layout finding as well.
  if (!CheckRequiredBoxes(rt, true, {numberPath}, 1, 0, nullptr)) return;
  if (docCode == "09013") {
    CheckTransitDeclNumber(rt, true, numberPath, TTransitNumberForm::ShortOnly);
  } else if (docCode == "02024") {
    CheckTirCarnetNumber(rt, true, numberPath);
  } else if (ListMatch(docCode, "09031,09035", BlankCommaSemicolon(), TMatchItems::All)) {
    CheckDtNumber(rt, true, numberPath);
  }
}

}  // namespace ferian
