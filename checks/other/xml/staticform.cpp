#include "checks/other/xml/staticform.h"

#include "checks/other/xml/vorndoc.h"
#include "core/documents/document.h"
#include "core/findings/adderror.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The sections of the form's header, in the order of the form.
const char* const kStaticFormSections[] = {
    "Основные данные"_w,
    "Сведения об ответственном лице"_w,
    "Продавец"_w,
    "Отправитель"_w,
    "Покупатель"_w,
    "Получатель"_w,
    "Лицо отв.за финансовое урегулирование"_w,
    "Торгующая страна"_w,
    "Страна назначения"_w,
    "Страна отправления"_w,
    "Вид транспорта"_w,
};

// The boxes of one goods item, in the order of the form.
const char* const kStaticFormGoodsBoxes[] = {
    "Описание товара"_w,       "Код товара"_w,           "Вес нетто"_w,
    "Доп.единицы измерения"_w, "Страна происхождения"_w, "Стоимость в валюте"_w,
    "Стат стоимость"_w,        "Рег.номер импортно ДТ"_w, "Производитель"_w,
};

// One step of the gauge and a poll of the stop flag; true when the check goes on.
bool StepAndGoOn(TRuntime& rt) {
  StepCheckProgress(rt, 1);
  return !PollAbort(rt);
}

}  // namespace

bool WalkStaticFormDti(TRuntime& rt, TDocument& doc) {
  TKeepBlock keep(doc);
  const TDataBlock* block = doc.CurrentBlock();
  const int count = doc.GetBlockCount("DTI");
  for (int i = 1; i <= count; ++i) {
    doc.SelectBlock(block, "DTI", i);
    if (!StepAndGoOn(rt)) return false;
  }
  return true;
}

void CheckStaticFormDocument(TRuntime& rt, TDocument& doc) {
  doc.SelectBlock(nullptr, "MAIN", 1);
  TDataBlock* root = doc.Root();
  if (root == nullptr) return;
  doc.SetCurrentBlock(root);

  // The gauge: the documents, nine boxes for each goods item and eleven
  // sections, then the "DTI" blocks of each occurrence of the main block.
  long long maximum = doc.GetBlockCount("Documents") + 9LL * doc.GetBlockCount(doc.MainBlockName()) + 11;
  {
    TKeepBlock keep(doc);
    const int mains = doc.GetBlockCount(doc.MainBlockName());
    for (int i = 1; i <= mains; ++i) {
      doc.SetCurrentBlock(root);
      doc.SelectBlock(AnsiSameText(doc.MainBlockName(), "MAIN") ? nullptr : root, doc.MainBlockName(), i);
      maximum += doc.GetBlockCount("DTI");
    }
  }
  if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(maximum);
  SetCheckLabel3(rt, "Основные сведения"_w);
  doc.SetCurrentBlock(root);

  // The end: the header's caption and the root again, however the check ends.
  const TCheckEnd end(rt, doc, root, true);

  for (const char* section : kStaticFormSections) {
    rt.CheckState.BoxLabel = section;
    if (!StepAndGoOn(rt)) return;
  }

  // A stop in the documents walk ends that walk only.
  const int documents = doc.GetBlockCount("Documents");
  for (int i = 1; i <= documents; ++i) {
    doc.SelectBlock(root, "Documents", i);
    if (!StepAndGoOn(rt)) break;
  }

  doc.SetCurrentBlock(root);
  const int goodsCount = doc.GetBlockCount("Goods");
  if (goodsCount == 0) {
    AddError(rt, "NUMBER", 17);
    return;
  }
  for (int goodsNo = 1; goodsNo <= goodsCount; ++goodsNo) {
    doc.SelectBlock(root, "Goods", goodsNo);
    rt.CheckState.GoodsNo = goodsNo;
    SetCheckLabel3(rt, "Товар №"_w + IntToStr(goodsNo));
    for (const char* box : kStaticFormGoodsBoxes) {
      rt.CheckState.BoxLabel = box;
      if (!StepAndGoOn(rt)) return;
    }
    if (!WalkStaticFormDti(rt, doc)) return;
  }
}

}  // namespace ferian
