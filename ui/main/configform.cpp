/*
 * Edits the program's settings in a tabbed dialog and saves them on OK. The constructor builds the
 * pages and ties each check box to a TSettings member through bools_; LoadControls then copies the
 * runtime's values into the controls, and OkButtonClick copies them back and saves. The defaults,
 * import and export buttons bypass the controls and work on the runtime directly. The form can
 * also serve as a main window after MakeMainWindow, which hides the paths page and changes how OK
 * and Cancel end it. While shown, it is registered as the owner of message boxes.
 */
#include "ui/main/configform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/zorvel/errcatalog.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/zorvel/zrvsetup.h"
#include "ui/main/qtui.h"
#include "ui/main/startforms.h"

namespace ferian {

namespace {

// The new layout installs itself on the page, so no pointer to it is kept. AddEdit and AddBool
// rely on it through page->layout(), so a page must be made here before anything is added to it.
QWidget* NewPage(QTabWidget* tabs, const char* name, const char* caption) {
  auto* page = new QWidget(tabs);
  page->setObjectName(name);
  new QVBoxLayout(page);
  tabs->addTab(page, QtText(caption));
  return page;
}

QLineEdit* AddEdit(QWidget* page, const char* name, const char* caption) {
  auto* label = new QLabel(QtText(caption), page);
  auto* edit = new QLineEdit(page);
  edit->setObjectName(name);
  page->layout()->addWidget(label);
  page->layout()->addWidget(edit);
  return edit;
}

// Import, export and saving all take their list of document kinds from here, so they cover the
// same kinds in the same order, that of DocsList.
std::vector<std::string> KindCodes(const TRuntime& rt) {
  std::vector<std::string> codes;
  for (const TDocInfo& info : rt.DocsList.Kinds) codes.push_back(info.Code);
  return codes;
}

}  // namespace

// Controls appear on a page in the order they are added, so the order of the calls below is the
// layout. LoadControls has to come last, since it writes to controls from all the pages.
TConfigForm::TConfigForm(TRuntime& rt, QWidget* parent) : QDialog(parent), rt_(rt) {
  setObjectName("ConfigForm");
  setWindowTitle(QtText("Конфигурация"_w));
  setMinimumSize(645, 356);
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  layout->addWidget(PageControl, 1);

  QWidget* config = NewPage(PageControl, "ConfigTabSheet", "Конфигурация"_w);
  AddBool(config, "Показывать предупреждения (зеленые)"_w, &TSettings::ShwNote);
  AddBool(config, "Показывать замечания (желтые)"_w, &TSettings::ShwWarn);
  AddBool(config, "Показывать ошибки (красные)"_w, &TSettings::ShwErr);
  // The item's index is what is stored in RefAskId: 0 for no questions during the check, 1 for
  // asking again.
  refAskBox_ = new QComboBox(config);
  refAskBox_->addItem(QtText("Не задавать вопросов на этапе проверки"_w));
  refAskBox_->addItem(QtText("При проверке переспрашивать вопросы"_w));
  config->layout()->addWidget(new QLabel(QtText("Опрос справочников"_w), config));
  config->layout()->addWidget(refAskBox_);
  AddBool(config, "Запоминать ответ для всех товаров"_w, &TSettings::RefAskOnce);
  AddBool(config, "Использовать ответы данные в программе \"Зорвел\""_w, &TSettings::UseZrvAsk);
  AddBool(config, "По завершении сохранить протокол ошибок как:"_w, &TSettings::NoProtocolShow);
  // Stands directly under the check box whose caption it completes. The name goes to ErrFileName
  // of the runtime, not to TSettings, so it is loaded and stored apart from bools_.
  FilenameEdit1 = new QLineEdit(config);
  FilenameEdit1->setObjectName("FilenameEdit1");
  config->layout()->addWidget(FilenameEdit1);
  // These two boxes are kept in members, unlike the other check boxes, because OkButtonClick
  // combines their states.
  CheckBox7 = AddBool(config, "Не проверять взаимосвязанные документы"_w, &TSettings::CheckMainOnly);
  CheckBox9 = AddBool(config, "Отключить проверку формализованных документов"_w, &TSettings::NotUseEd2Doc);
  AddBool(config, "Выбор вариантов проверки при старте"_w, &TSettings::AskCheckMode);
  AddBool(config, "Использовать пользовательские настройки заполняемых граф программы \"Зорвел\""_w,
          &TSettings::UseZrvGraf);
  AddBool(config, "Выключить проверку пользовательских ошибок"_w, &TSettings::NotUseUsrErr);

  QWidget* docs = NewPage(PageControl, "DocsTabSheet", "Документы"_w);
  AddBool(docs, "Веса брутто в ДТС проверять с учетом веса поддонов"_w, &TSettings::DTSPalWAdd);
  AddBool(docs, "Проверять товары  по РОИС"_w, &TSettings::CheckROIS);
  AddBool(docs, "Проверять все характеристики товара (не только ТМ)"_w, &TSettings::CheckROISTovG);
  AddBool(docs, "Проверять товары по справочнику ТМ"_w, &TSettings::UseTM);
  AddBool(docs, "Гр.33 признак \"С\" как в старой инструкции (свободно от лицензирования)"_w,
          &TSettings::Fill33CForLic);
  AddBool(docs, "В гр.31 под 2.1 заполняется количество инд. упаковок"_w, &TSettings::FillUPK);
  AddBool(docs, "\"Торговая марка\""_w, &TSettings::FillTM);
  AddBool(docs, "\"Производитель\""_w, &TSettings::FillFirm);
  AddBool(docs, "\"Артикул\""_w, &TSettings::FillArt);
  AddBool(docs, "\"Марка\""_w, &TSettings::FillMark);
  AddBool(docs, "\"Модель\""_w, &TSettings::FillModel);
  AddBool(docs, "Проверка КИЗ"_w, &TSettings::CheckDTI);
  AddBool(docs, "Контроль количества КИЗ (не более 50)"_w, &TSettings::CheckDTI50);
  AddBool(docs, "Проверять цены по справочнику  среднеконтрактных цен"_w, &TSettings::CheckPrice);
  AddBool(docs, "Проверять разрешительные документы по справочнику сертификатов"_w, &TSettings::CheckSertBase);
  AddBool(docs, "Сообщение при весе поддона менее                 кг"_w, &TSettings::CheckPWeigth);
  minPWeigth_ = new QSpinBox(docs);
  // Wide enough for any value of the settings file: OK must not change what was not touched.
  minPWeigth_->setRange(0, 99999);
  docs->layout()->addWidget(minPWeigth_);
  AddBool(docs, "Проверять сертификаты и декларации соответствия по Интернет реестрам"_w, &TSettings::CheckReestr);
  AddBool(docs, "Проверять орган выдачи СС/ДС"_w, &TSettings::CheckOrgan);
  AddBool(docs, "Сохранять лог проверки"_w, &TSettings::ReestrLog);
  minSertDays_ = new QSpinBox(docs);
  // A spin box cuts values to its range, and the default range ends at 99: a stored 365 would load
  // as 99, and OK would then save 99.
  minSertDays_->setRange(0, 99999);
  docs->layout()->addWidget(new QLabel(QtText("Срок действия разрешительных документов не менее                  дней"_w), docs));
  docs->layout()->addWidget(minSertDays_);

  PathTabSheet = NewPage(PageControl, "PathTabSheet", "Каталоги"_w);
  ZrvDirectoryEdit = AddEdit(PathTabSheet, "ZrvDirectoryEdit", "Путь к программе \"Зорвел\""_w);
  FileZrvIniEdit = AddEdit(PathTabSheet, "FileZrvIniEdit", "Файл настроек программы \"Зорвел\""_w);
  AddBool(PathTabSheet, "Путь к справочникам задается в программе Зорвел"_w, &TSettings::RefFromZrvIni);
  RefDirectoryEdit = AddEdit(PathTabSheet, "RefDirectoryEdit", "Путь к справочникам"_w);
  ZrvRefDirectoryEdit =
      AddEdit(PathTabSheet, "ZrvRefDirectoryEdit", "Путь к справочникам в настройках программы \"Зорвел\""_w);
  // Shows a directory worked out from the other program's settings file. OkButtonClick does not
  // store it, so it is not open to editing.
  ZrvRefDirectoryEdit->setReadOnly(true);
  TolmarDirectoryEdit = AddEdit(PathTabSheet, "TolmarDirectoryEdit", "Путь к программе просмотра приказов"_w);
  AddBool(PathTabSheet, "При проверке искать справочник участников ВЭД в каталоге документов"_w,
          &TSettings::FindRegTiInBase);

  QWidget* view = NewPage(PageControl, "ViewTabSheet", "Вид"_w);
  // GroupId holds the index of the chosen item, and SortId does the same for the box below. The
  // order of the items is therefore part of the saved settings: add new ones at the end, or stored
  // numbers will change their meaning.
  groupBox_ = new QComboBox(view);
  for (const char* item : {"Не группировать ошибки"_w, "По графе документа"_w, "По графе и номеру ошибки"_w,
                           "Только идентичные ошибки"_w})
    groupBox_->addItem(QtText(item));
  view->layout()->addWidget(new QLabel(QtText("Группировка ошибок"_w), view));
  view->layout()->addWidget(groupBox_);
  sortBox_ = new QComboBox(view);
  sortBox_->addItem(QtText("По номеру товара"_w));
  sortBox_->addItem(QtText("По номеру графы"_w));
  view->layout()->addWidget(new QLabel(QtText("Сортировка ошибок"_w), view));
  view->layout()->addWidget(sortBox_);
  AddBool(view, "Сортировка с учетом уровня ошибок"_w, &TSettings::SortByLevel);
  AddBool(view, "Использовать цветовую схему как в Зорвел"_w, &TSettings::UseZrvPal);

  auto* buttons = new QHBoxLayout;
  auto* about = new QPushButton(QtText("О программе..."_w), this);
  auto* ok = new QPushButton(QtText("ОК"_w), this);
  ok->setObjectName("OkButton");
  auto* cancel = new QPushButton(QtText("Отмена"_w), this);
  cancel->setObjectName("CancelButton");
  auto* defaults = new QPushButton(QtText("Стандартные"_w), this);
  defaults->setObjectName("DefaultsButton");
  auto* import = new QPushButton(QtText("Импорт критериев..."_w), this);
  import->setObjectName("ImportButton");
  auto* exportButton = new QPushButton(QtText("Экспорт критериев..."_w), this);
  exportButton->setObjectName("ExportButton");
  buttons->addWidget(about);
  buttons->addWidget(defaults);
  buttons->addWidget(import);
  buttons->addWidget(exportButton);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  // Not connected to reject directly, because as a main window the form has to close instead.
  connect(cancel, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  connect(defaults, &QPushButton::clicked, this, [this] { DefaultsButtonClick(); });
  connect(import, &QPushButton::clicked, this, [this] {
    // An empty name means that the file dialog was cancelled; nothing is read then.
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "*.chk *.ini;;*");
    if (!file.isEmpty()) ImportCriteria(FromQtText(file));
  });
  connect(exportButton, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), "*.chk *.ini;;*");
    if (!file.isEmpty()) ExportCriteria(FromQtText(file));
  });
  connect(about, &QPushButton::clicked, this, [this] {
    TAboutForm form(rt_, this);
    form.exec();
  });
  LoadControls();
}

// Covers a form destroyed while still shown. By the time the base class hides the window, this
// class's hideEvent can no longer be called, so the owner has to be taken off here.
TConfigForm::~TConfigForm() {
  if (ownerPushed_) PopMsgOwner(rt_);
}

// The entry in bools_ serves both loading and saving. A new yes/no setting therefore needs just
// one AddBool call in the constructor.
QCheckBox* TConfigForm::AddBool(QWidget* page, const char* caption, bool TSettings::*setting) {
  auto* box = new QCheckBox(QtText(caption), page);
  page->layout()->addWidget(box);
  bools_.push_back({setting, box});
  return box;
}

// Call it before the form is shown. It sets mainWindow_, which makes OkButtonClick leave the paths
// alone, in keeping with the hidden page.
void TConfigForm::MakeMainWindow() {
  mainWindow_ = true;
  setWindowTitle(QtText("Настройка проверки"_w));
  const int index = PageControl->indexOf(PathTabSheet);
  // The tab is hidden rather than removed, so its controls still exist and LoadControls can go on
  // filling them.
  if (index >= 0) PageControl->setTabVisible(index, false);
  setAttribute(Qt::WA_QuitOnClose, true);
}

// An index outside the pages opens the first one: with four pages 0 to 3 are taken as given, while
// -1 or 4 becomes 0. Returns 1 for OK and 2 for any other way out.
int TConfigForm::ShowConfigForm(int pageIndex) {
  PageControl->setCurrentIndex(pageIndex >= 0 && pageIndex < PageControl->count() ? pageIndex : 0);
  return exec() == QDialog::Accepted ? 1 : 2;
}

// Runs at construction and again at each show event, so edits abandoned with Cancel do not come
// back when the form is next shown.
void TConfigForm::LoadControls() {
  const TSettings& s = rt_.settings;
  for (const BoolControl& c : bools_) c.box->setChecked(s.*(c.setting));
  // Values other than 1 count as 0, so the box has a valid selection whatever number is stored.
  refAskBox_->setCurrentIndex(s.RefAskId == 1 ? 1 : 0);
  groupBox_->setCurrentIndex(s.GroupId);
  sortBox_->setCurrentIndex(s.SortId);
  minSertDays_->setValue(s.MinSertDays);
  minPWeigth_->setValue(s.MinPWeigth);
  FilenameEdit1->setText(QtText(rt_.ErrFileName));
  ZrvDirectoryEdit->setText(QtText(rt_.ZrvPath));
  FileZrvIniEdit->setText(QtText(rt_.ZrvIniPath));
  RefDirectoryEdit->setText(QtText(rt_.RefDir));
  TolmarDirectoryEdit->setText(QtText(rt_.TolmarPath));
  std::string zrvRefDir;
  // The field stays empty if the settings file is not named or not there, or if its RefersPath is
  // blank. ReadRefersPath is asked only when there is a value to work from.
  if (!rt_.ZrvIniPath.empty() && FileExists(rt_.ZrvIniPath)) {
    const TIniFile zrvIni(rt_.ZrvIniPath, IniCodePage::Dos866);
    if (!Trim(zrvIni.ReadString("System", "RefersPath", "")).empty())
      zrvRefDir = ReadRefersPath(rt_.drives, rt_.ZrvPath, zrvIni);
  }
  ZrvRefDirectoryEdit->setText(QtText(zrvRefDir));
}

// Reads into the runtime at once, without waiting for OK. The controls on the pages are not
// touched.
void TConfigForm::DefaultsButtonClick() {
  ReadErrorTexts(rt_);
  ReadErrorLevels(rt_);
  ReadInfoRefList(rt_);
}

void TConfigForm::ImportCriteria(const std::string& fileName) {
  // The ini file is handed over for good: ReadUserErrors takes ownership of it, whereas the export
  // below only lends its local one.
  ReadUserErrors(rt_, KindCodes(rt_), std::make_unique<TIniFile>(fileName));
}

void TConfigForm::ExportCriteria(const std::string& fileName) {
  TIniFile file(fileName);
  WriteUserErrors(rt_, KindCodes(rt_), file);
}

// Everything is copied into the runtime first and saved afterwards, because the two save functions
// take their values from there.
void TConfigForm::OkButtonClick() {
  TSettings& s = rt_.settings;
  for (const BoolControl& c : bools_) s.*(c.setting) = c.box->isChecked();
  // Leaving out linked documents also turns off the check of formalized ones. With CheckBox7
  // ticked and CheckBox9 clear, the loop stores false and this line replaces it with true, so it
  // must stay after the loop. The next load then shows CheckBox9 ticked.
  s.NotUseEd2Doc = CheckBox9->isChecked() || CheckBox7->isChecked();
  s.RefAskId = refAskBox_->currentIndex();
  s.GroupId = groupBox_->currentIndex();
  s.SortId = sortBox_->currentIndex();
  s.MinSertDays = minSertDays_->value();
  s.MinPWeigth = minPWeigth_->value();
  rt_.ErrFileName = FromQtText(FilenameEdit1->text());
  if (!mainWindow_) {
    rt_.ZrvPath = IncludeTrailingPathDelimiter(FromQtText(ZrvDirectoryEdit->text()));
    // Built from the path just stored, which ends in a delimiter by then: /opt/zrv/ gives
    // /opt/zrv/HDR/. It has no field of its own and must be renewed whenever ZrvPath changes.
    rt_.HdrDir = rt_.ZrvPath + "HDR/";
    rt_.ZrvIniPath = FromQtText(FileZrvIniEdit->text());
    rt_.RefDir = IncludeTrailingPathDelimiter(FromQtText(RefDirectoryEdit->text()));
    rt_.TolmarPath = FromQtText(TolmarDirectoryEdit->text());
  }
  SaveSettings(rt_);
  SaveErrorSettings(rt_, rt_.ErrorStrings.WarningRefs, KindCodes(rt_));
  // As a main window the form is closed, with no dialog result; otherwise accept ends the exec in
  // ShowConfigForm.
  if (mainWindow_) {
    close();
    return;
  }
  accept();
}

void TConfigForm::CancelButtonClick() {
  if (mainWindow_) {
    close();
    return;
  }
  reject();
}

void TConfigForm::showEvent(QShowEvent* event) {
  LoadControls();
  // The flag keeps pushes and pops in pairs, so a second show event without a hide between them
  // does not register the form twice.
  if (!ownerPushed_) {
    PushMsgOwner(rt_, this);
    ownerPushed_ = true;
  }
  QDialog::showEvent(event);
}

void TConfigForm::hideEvent(QHideEvent* event) {
  if (ownerPushed_) {
    PopMsgOwner(rt_);
    // Cleared so that the destructor does not pop again, which would take off an owner registered
    // by another window.
    ownerPushed_ = false;
  }
  QDialog::hideEvent(event);
}

}  // namespace ferian
