/*
 * Builds the program's main window and keeps its controls in step with the shared runtime object,
 * which holds the settings, the paths, the chosen document kind and the last checked document.
 * User input is written to the runtime at once, and the enabled states and captions are then
 * derived from it again. A check is started through one method, from the button, the menu or the
 * first showing in command-line mode. The constructor also sets up program-wide state, such as the
 * format list, the message box owner and the SQL connections, and the destructor takes it down.
 */
#include "ui/main/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/startup/msgowners.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/refs/refs.h"
#include "core/run/checkrun.h"
#include "core/run/mainwindow.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/startup/startup.h"
#include "core/text/text.h"
#include "core/zorvel/hdrformats.h"
#include "db/connect/vorndm.h"
#include "ui/config/configform.h"
#include "ui/main/qtui.h"
#include "ui/main/xmltreeform.h"
#include "ui/main/startforms.h"

namespace ferian {

namespace {

// A folder-name edit: the edit and its browse button in one row.
QLineEdit* FolderEdit(QWidget* parent, QHBoxLayout* row, const char* name, QToolButton*& browse) {
  // The browse button comes back through the reference so that the caller can connect its own
  // dialog to it. The edit has the row's stretch, so it takes the spare width.
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  browse = new QToolButton(parent);
  browse->setText("...");
  row->addWidget(edit, 1);
  row->addWidget(browse);
  return edit;
}

}  // namespace

// The controls must exist before LoadMainControls fills them, and the event filters go in last,
// because findChildren finds only the widgets that exist by then.
TCheckMainForm::TCheckMainForm(TRuntime& rt, TRunCheck runCheck, QWidget* parent)
    : QMainWindow(parent), rt_(rt), runCheck_(std::move(runCheck)) {
  setObjectName("CheckMainForm");
  setWindowTitle(QtText("Проверка документов"_w));
  // Single border, minimize and system menu only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildControls();
  BuildMenus();

  // Cleared before LoadMainControls, which passes the stored path to SetDocumentsPath and may so
  // turn XML mode on again.
  rt_.XmlMode = false;
  rt_.XmlFileName.clear();
  if (!rt_.CommandLineMode && !FileExists(rt_.ZrvIniPath))
    ShowMessageBox(rt_, "Проверьте правильность указания пути к программе Зорвел"_w, TMsgKind::Information);
  LoadMainControls();
  LoadFormats(rt_);
  // Needs both steps before it: the Usable flag of the format list, and the tick that
  // LoadMainControls put in StructCheckBox.
  EnableStructChecks();
  FreeLastCheckDoc(rt_);
  LogFormCreated(rt_, "TCheckMainForm", "CheckMainForm");
  // The owner of message boxes is the program's main window from now on.
  PushMsgOwner(rt_, this);
  // No second check starts from the window while one runs.
  rt_.EnableMainWindow = [this](TRuntime&, bool enabled) { setEnabled(enabled); };
  // The SQL connections of the checks live as long as the window.
  db::ConnectSqlServer(rt_);

  adjustSize();
  setFixedSize(sizeHint());
  // The fixed size is already set, so width() and height() are final. On a free area of 1920 by
  // 1040 with its corner at 0,0, the centre is 959,519, and a window of 460 by 300 moves to
  // 729,369.
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // Escape closes the window from any of its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

TCheckMainForm::~TCheckMainForm() {
  // The callback captures this window, and the runtime is only referenced here, so a call after
  // the destructor would reach a dead object.
  rt_.EnableMainWindow = nullptr;
  // The work folder holds only the tables of the last check.
  CleanUpWorkFolder(rt_);
  // An empty value replaces the format list, so its contents do not stay in the runtime after the
  // window.
  rt_.ArmFormats = TARMFormats{};
  FreeLastCheckDoc(rt_);
  db::CloseSqlConnections(rt_);
  // The reference tables and lookup answers of the whole program run.
  FreeReferences(rt_);
  const double now = rt_.clock.Now();
  rt_.WriteLog("Общее время работы: "_w + LogTimeText(now - rt_.StartTime));
  rt_.WriteLog("Завершение работы: "_w + LogNowText(rt_));
  ForgetMsgOwner(rt_, this);
}

void TCheckMainForm::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  auto* startRow = new QHBoxLayout;
  StartCheckButton = new QToolButton(central);
  StartCheckButton->setObjectName("StartCheckButton");
  StartCheckButton->setText(QtText("Начать проверку"_w));
  StartCheckButton->setToolTip(QtText("Начать проверку выбранного документа"_w));
  StartCheckButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  StartCheckButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  startRow->addWidget(StartCheckButton);
  startRow->addStretch(1);
  layout->addLayout(startRow);

  layout->addWidget(PlainLabel(QtText("Проверяемый документ"_w), central));
  DocumentComboBox = new QComboBox(central);
  DocumentComboBox->setObjectName("DocumentComboBox");
  DocumentComboBox->setMinimumWidth(420);
  layout->addWidget(DocumentComboBox);

  auto* baseRow = new QHBoxLayout;
  QToolButton* baseBrowse = nullptr;
  BaseDirectoryEdit = FolderEdit(central, baseRow, "BaseDirectoryEdit", baseBrowse);
  BaseDirectoryEdit->setToolTip(QtText("Путь к базе документов"_w));
  XmlLoad = new QToolButton(central);
  XmlLoad->setObjectName("XmlLoad");
  XmlLoad->setText("XML");
  XmlLoad->setToolTip(QtText("Путь к документам в формате XML"_w));
  baseRow->addWidget(XmlLoad);
  layout->addLayout(baseRow);

  auto* structGroup = new QGroupBox(QtText("Проверка структуры"_w), central);
  auto* structLayout = new QVBoxLayout(structGroup);
  StructCheckBox = new QCheckBox(structGroup);
  StructCheckBox->setObjectName("StructCheckBox");
  ErrStructCheckBox = new QCheckBox(structGroup);
  ErrStructCheckBox->setObjectName("ErrStructCheckBox");
  structLayout->addWidget(StructCheckBox);
  structLayout->addWidget(ErrStructCheckBox);
  layout->addWidget(structGroup);
  // The two boxes are created without text, because their captions depend on XML mode and are set
  // again whenever the path changes.
  ShowStructCaptions();

  auto* refGroup = new QGroupBox(QtText("Справочники"_w), central);
  auto* refLayout = new QVBoxLayout(refGroup);
  refLayout->addWidget(PlainLabel(QtText("Путь к справочникам"_w), refGroup));
  auto* refRow = new QHBoxLayout;
  // This button is kept as a member, unlike the one for the documents folder, because
  // EnableRefDirectory greys it together with the edit.
  RefDirectoryEdit = FolderEdit(refGroup, refRow, "RefDirectoryEdit", refBrowse_);
  RefDirectoryEdit->setToolTip(QtText("Укажите каталог справочников"_w));
  refLayout->addLayout(refRow);
  RegTICheckBox = new QCheckBox(QtText("Искать справочник участников ВЭД в каталоге документов"_w), refGroup);
  RegTICheckBox->setObjectName("RegTICheckBox");
  refLayout->addWidget(RegTICheckBox);
  layout->addWidget(refGroup);
  setCentralWidget(central);

  connect(StartCheckButton, &QToolButton::clicked, this, [this] { StartCheckItemClick(true); });
  // textChanged also fires when the program sets a different text, so the browse handlers below
  // only fill the edit and the new path is taken from there.
  connect(BaseDirectoryEdit, &QLineEdit::textChanged, this, [this] { BaseDirectoryEditChange(); });
  connect(baseBrowse, &QToolButton::clicked, this, [this] {
    // The browse dialog of the folder starts from the documents folder, also in XML mode.
    if (rt_.XmlMode) BaseDirectoryEdit->setText(QtText(rt_.DocBaseDir));
    const QString folder = QFileDialog::getExistingDirectory(
        this, QtText("Укажите папку с документами в форматие АРМ-ТИ"_w), BaseDirectoryEdit->text());
    // An empty result means the dialog was cancelled, and the edit keeps its text.
    if (!folder.isEmpty()) BaseDirectoryEdit->setText(QtText(IncludeTrailingPathDelimiter(FromQtText(folder))));
  });
  connect(XmlLoad, &QToolButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QString(), QtText(rt_.DocBaseDir),
                                                      QtText("Файлы xml (*.xml);;Все файлы (*)"_w));
    // The file name goes into the same edit as a folder would, but without a closing path
    // delimiter.
    if (!file.isEmpty()) BaseDirectoryEdit->setText(file);
  });
  connect(DocumentComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The combo box index is also the index into Kinds, since LoadMainControls adds the items in
    // that order. With nothing selected the index is -1 and the kind stays as it was.
    if (index >= 0 && index < static_cast<int>(rt_.DocsList.Kinds.size()))
      rt_.DocKindName = rt_.DocsList.Kinds[static_cast<std::size_t>(index)].Code;
    StartCheckButton->setEnabled(CanStartCheck(rt_));
  });
  // clicked is sent for the user's action but not for setChecked, so loading the controls does not
  // write back to the settings.
  connect(StructCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
    rt_.settings.CheckStruct = checked;
    ErrStructCheckBox->setEnabled(checked);
  });
  connect(ErrStructCheckBox, &QCheckBox::clicked, this,
          [this](bool checked) { rt_.settings.CheckIfStructErr = checked; });
  connect(RegTICheckBox, &QCheckBox::clicked, this, [this](bool checked) { rt_.settings.FindRegTiInBase = checked; });
  // The reference folder is taken when its editing ends, not at every key.
  connect(RefDirectoryEdit, &QLineEdit::editingFinished, this, [this] { RefDirectoryEditChange(); });
  connect(refBrowse_, &QToolButton::clicked, this, [this] {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QtText("Каталог справочников"_w), RefDirectoryEdit->text());
    if (folder.isEmpty()) return;
    RefDirectoryEdit->setText(QtText(IncludeTrailingPathDelimiter(FromQtText(folder))));
    // setText does not send editingFinished, so the folder chosen in the dialog has to be taken by
    // a direct call.
    RefDirectoryEditChange();
  });
}

void TCheckMainForm::BuildMenus() {
  QMenu* check = menuBar()->addMenu(QtText("Проверка"_w));
  check->setObjectName("CheckMenu");
  connect(check, &QMenu::aboutToShow, this, [this] { CheckMenuClick(); });
  StartCheckItem = check->addAction(QtText("Начать проверку"_w), this, [this] {
    // F5 works without opening the menu, when the item's state may be out of date, so the
    // conditions are asked again here. The window is also disabled while a check runs.
    if (isEnabled() && CanStartCheck(rt_)) StartCheckItemClick(true);
  });
  StartCheckItem->setObjectName("StartCheckItem");
  StartCheckItem->setShortcut(Qt::Key_F5);
  ShowRepItem = check->addAction(QtText("Отчет о последней проверке"_w), this, [this] { ShowRepItemClick(); });
  ShowRepItem->setObjectName("ShowRepItem");
  ShowDocItem = check->addAction(QtText("Показать эл.вид документа"_w), this, [this] { ShowDocItemClick(); });
  ShowDocItem->setObjectName("ShowDocItem");
  ShowXMLitem = check->addAction(QtText("Показать XML в виде дерева"_w), this, [this] {
    // Asked again at the click, so the tree does not depend on the state set when the menu was
    // opened.
    if (CheckMenuState(rt_).ShowXml) ShowXmlTree(rt_, this);
  });
  ShowXMLitem->setObjectName("ShowXMLitem");
  ShowXMLitem->setEnabled(false);
  check->addSeparator();
  // close() goes through closeEvent, so leaving by the menu meets the same checks and saving as
  // the window's close button.
  check->addAction(QtText("Выход"_w), this, [this] { close(); })->setObjectName("ExitItem");

  QMenu* setup = menuBar()->addMenu(QtText("Настройка"_w));
  setup->addAction(QtText("Конфигурация..."_w), this, [this] { ConfigShow(TConfigItem::Configuration); })
      ->setObjectName("ConfigItem");
  setup->addAction(QtText("Настройка ошибок..."_w), this, [this] { ConfigShow(TConfigItem::ErrorSetup); })
      ->setObjectName("ErrSetupitem");
  setup->addAction(QtText("Каталоги..."_w), this, [this] { ConfigShow(TConfigItem::Paths); })
      ->setObjectName("PathItem");
  setup->addSeparator();
  setup->addAction(QtText("Сохранить настройки"_w), this, [this] { SaveItemClick(); })->setObjectName("SaveItem");

  QMenu* help = menuBar()->addMenu(QtText("Помощь"_w));
  // The help item has no action.
  QAction* helpItem = help->addAction(QtText("Справка"_w));
  helpItem->setObjectName("HelpItem");
  helpItem->setShortcut(Qt::Key_F1);
  help->addSeparator();
  help->addAction(QtText("Новости..."_w), this, [this] { ShowInfoText(TInfoText::News); })->setObjectName("NewsItem");
  help->addAction(QtText("Версии исправления..."_w), this, [this] { ShowInfoText(TInfoText::Versions); })
      ->setObjectName("VersionItem");
  help->addAction(QtText("Объявления..."_w), this, [this] { ShowInfoText(TInfoText::Adverts); })
      ->setObjectName("InfoItem");
  help->addSeparator();
  help->addAction(QtText("О программе..."_w), this, [this] { AboutItemClick(); })->setObjectName("AboutItem");
}

// The window keeps plain pointers and does not delete them, so they must stay valid as long as its
// menus can be used. Null is allowed: the methods that use them test first and then do nothing.
void TCheckMainForm::SetWindows(TConfigForm* config, TAboutForm* about, TShowFileForm* showFile) {
  config_ = config;
  about_ = about;
  showFile_ = showFile;
}

void TCheckMainForm::LoadMainControls() {
  // Adding the first item to an empty combo box selects it, and the signal would overwrite
  // DocKindName. With kinds T1 and T2 and T2 remembered, adding T1 would store T1, the comparison
  // below would match it, and the remembered kind would be lost.
  DocumentComboBox->blockSignals(true);
  DocumentComboBox->clear();
  int selected = -1;
  for (std::size_t i = 0; i < rt_.DocsList.Kinds.size(); ++i) {
    const TDocInfo& info = rt_.DocsList.Kinds[i];
    DocumentComboBox->addItem(QtText(info.FullName));
    // The loop runs to the end, so if two kinds had the same code the later one would be selected.
    if (AnsiSameText(info.Code, rt_.DocKindName)) selected = static_cast<int>(i);
  }
  // A batch run of one of the maker's electronic documents keeps its kind.
  if (selected < 0 && !rt_.DocsList.Kinds.empty() && !rt_.GtProtocolMode && !KeepsUnlistedDocKind(rt_)) {
    // The first kind stands in only when the stored one is not listed and no special mode needs it
    // kept. Otherwise selected stays -1, the box shows no choice and DocKindName is untouched.
    selected = 0;
    rt_.DocKindName = rt_.DocsList.Kinds[0].Code;
  }
  DocumentComboBox->setCurrentIndex(selected);
  DocumentComboBox->blockSignals(false);
  // A file path here, from the command line or the settings, starts the window in XML mode.
  BaseDirectoryEdit->setText(QtText(rt_.DocBaseDir));
  // Called directly because setText sends no signal when the text is unchanged, as with an empty
  // path at the start. It also brings the start button up to date, which the blocked combo box
  // signals did not do.
  BaseDirectoryEditChange();
  RefDirectoryEdit->setText(QtText(rt_.RefDir));
  EnableRefDirectory();
  StructCheckBox->setChecked(rt_.settings.CheckStruct);
  ErrStructCheckBox->setChecked(rt_.settings.CheckIfStructErr);
  // The second box depends on the first: it can be used only while the first is both enabled and
  // ticked.
  ErrStructCheckBox->setEnabled(StructCheckBox->isEnabled() && StructCheckBox->isChecked());
  RegTICheckBox->setChecked(rt_.settings.FindRegTiInBase);
}

// Without a usable format list no structure or schema check can run: the
// two boxes stay greyed until a format list is read.
void TCheckMainForm::EnableStructChecks() {
  const bool usable = rt_.ArmFormats.Usable;
  StructCheckBox->setEnabled(usable);
  // With a usable list and the first box unticked, the first is enabled and the second stays grey;
  // without a usable list both are grey.
  ErrStructCheckBox->setEnabled(usable && StructCheckBox->isChecked());
}

// The reference folder is the declaration program's while RefFromZrvIni is on.
void TCheckMainForm::EnableRefDirectory() {
  RefDirectoryEdit->setEnabled(!rt_.settings.RefFromZrvIni);
  refBrowse_->setEnabled(!rt_.settings.RefFromZrvIni);
}

// Reads XmlMode, so after a change of path it must run later than SetDocumentsPath.
void TCheckMainForm::ShowStructCaptions() {
  const TStructCheckCaptions captions = StructCheckCaptions(rt_.XmlMode);
  StructCheckBox->setText(QtText(captions.StructCheck));
  ErrStructCheckBox->setText(QtText(captions.ErrStructCheck));
}

void TCheckMainForm::BaseDirectoryEditChange() {
  // This goes first, because the captions and CanStartCheck below read the runtime that it
  // updates.
  SetDocumentsPath(rt_, FromQtText(BaseDirectoryEdit->text()));
  ShowStructCaptions();
  StartCheckButton->setEnabled(CanStartCheck(rt_));
}

// Reached when editing ends and after the browse dialog, not from the setText calls that only
// display the runtime's folder.
void TCheckMainForm::RefDirectoryEditChange() {
  SetReferenceFolder(rt_, FromQtText(RefDirectoryEdit->text()));
}

void TCheckMainForm::StartCheckItemClick(bool byUser) {
  StartCheckButton->setEnabled(false);
  StartCheckItem->setEnabled(false);
  // The destructor of this local object enables the button and the menu item again on every way
  // out, including an exception from the check.
  struct TEnableAgain {
    TCheckMainForm& form;
    ~TEnableAgain() {
      form.StartCheckItem->setEnabled(true);
      form.StartCheckButton->setEnabled(true);
    }
  } enableAgain{*this};
  StartCheck(rt_, byUser ? TCheckStart::ByUser : TCheckStart::ByProgram, runCheck_);
}

void TCheckMainForm::CheckMenuClick() {
  const TCheckMenuState state = CheckMenuState(rt_);
  StartCheckItem->setEnabled(state.StartCheck);
  ShowRepItem->setEnabled(state.ShowRep);
  ShowDocItem->setEnabled(state.ShowDoc);
  ShowXMLitem->setEnabled(state.ShowXml);
}

// Without a last checked document it returns before anything is logged. The window itself is
// opened through a runtime callback, which may be unset; then only the log lines are written.
void TCheckMainForm::ShowRepItemClick() {
  if (!rt_.LastCheckDoc) return;
  rt_.WriteLog("");
  rt_.WriteLog("Показ протокола проверки док-та "_w + GetCheckedDocKind(rt_));
  if (rt_.ShowProtocolWindow) rt_.ShowProtocolWindow(rt_, *rt_.LastCheckDoc);
}

void TCheckMainForm::ShowDocItemClick() { ShowDocumentView(rt_); }

void TCheckMainForm::SaveItemClick() { SaveOnClose(rt_); }

void TCheckMainForm::ConfigShow(TConfigItem item) {
  if (!config_) return;
  // Blocks until the configuration window is closed; 1 means OK.
  const bool ok = config_->ShowConfigForm(ConfigPage(item)) == 1;
  // Called after Cancel too, with the result passed on. The controls are refreshed only after OK,
  // and after this call, so that they show the values it leaves in the runtime.
  AfterConfigWindow(rt_, ok);
  if (!ok) return;
  EnableStructChecks();
  db::OpenSqlConnections(rt_);
  RefDirectoryEdit->setText(QtText(rt_.RefDir));
  EnableRefDirectory();
  RegTICheckBox->setChecked(rt_.settings.FindRegTiInBase);
}

void TCheckMainForm::ShowInfoText(TInfoText which) {
  if (!showFile_) return;
  const TInfoFile info = InfoTextFile(rt_, which);
  showFile_->setWindowTitle(QtText(info.Caption));
  // The title and file name are set before ShowFile, because the same viewer window serves all the
  // information texts.
  showFile_->FileName = info.FileName;
  showFile_->ShowFile();
}

void TCheckMainForm::AboutItemClick() {
  if (!about_) return;
  about_->exec();
  // The box is read however the window was closed. The value goes into the settings in memory
  // here; closeEvent saves the settings later, outside command-line mode.
  rt_.settings.ShowAbout = about_->CheckBox1->isChecked();
}

void TCheckMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window can be shown more than once, for example after being minimized, so the flag keeps the
  // automatic check or the about window to the first time.
  if (!firstActivation_) return;
  firstActivation_ = false;
  if (rt_.CommandLineMode) {
    // A batch run: the check starts by itself and the program ends after it.
    QTimer::singleShot(0, this, [this] {
      // The zero timer puts this off until control is back in the event loop, so the window is
      // shown first. The order matters: the run is prepared, then checked, and close() comes only
      // when the check has returned.
      PrepareBatchRun(rt_);
      StartCheckItemClick(false);
      close();
    });
  } else if (rt_.settings.ShowAbout && about_) {
    QTimer::singleShot(0, this, [this] { AboutItemClick(); });
  }
}

void TCheckMainForm::closeEvent(QCloseEvent* event) {
  // Corrections of the last check wanted saved and not saved keep the
  // program open; the save has said why.
  if (!MainWindowMayClose(rt_)) {
    // Ignoring the event keeps the window open. This is asked before saving and in command-line
    // mode as well, so a refused close leaves the settings unwritten.
    event->ignore();
    return;
  }
  // The settings are the user's: a batch run started by a calling program leaves them.
  if (!rt_.CommandLineMode) SaveItemClick();
  event->accept();
}

// Handles Escape when the key reaches the window itself; eventFilter handles it for the child
// controls.
void TCheckMainForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool TCheckMainForm::eventFilter(QObject* watched, QEvent* event) {
  // A drop-down list open over the window takes its own Escape.
  auto* widget = qobject_cast<QWidget*>(watched);
  // An open drop-down list is a window of its own, so window() differs from this one and its
  // Escape passes through. Returning true below stops the key here; otherwise it could travel on
  // to keyPressEvent and ask for closing a second time.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && widget &&
      widget->window() == this) {
    close();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace ferian
