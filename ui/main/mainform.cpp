#include "ui/main/mainform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/zorvel/errcatalog.h"
#include "core/files/fileio.h"
#include "core/startup/legalacts.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/startup/startup.h"
#include "core/text/text.h"
#include "db/connect/vorndm.h"
#include "ui/main/configform.h"
#include "ui/main/qtui.h"
#include "ui/main/startforms.h"

namespace ferian {

TCheckMainForm::TCheckMainForm(TRuntime& rt, TRunCheck runCheck, QWidget* parent)
    : QMainWindow(parent), rt_(rt), runCheck_(std::move(runCheck)) {
  setObjectName("CheckMainForm");
  setWindowTitle(QtText("Фериан"_w));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(new QLabel(QtText("Документ"_w), central));
  DocumentComboBox = new QComboBox(central);
  layout->addWidget(DocumentComboBox);
  layout->addWidget(new QLabel(QtText("Путь к базе документов"_w), central));
  auto* folderRow = new QHBoxLayout;
  BaseDirectoryEdit = new QLineEdit(central);
  auto* browse = new QPushButton("...", central);
  folderRow->addWidget(BaseDirectoryEdit, 1);
  folderRow->addWidget(browse);
  layout->addLayout(folderRow);
  StartButton = new QPushButton(QtText("Начать проверку"_w), central);
  StartButton->setObjectName("StartButton");
  layout->addWidget(StartButton);
  layout->addStretch(1);
  setCentralWidget(central);
  resize(520, 220);

  QMenu* file = menuBar()->addMenu(QtText("Файл"_w));
  file->addAction(QtText("Начать проверку"_w), this, [this] { StartCheckItemClick(); });
  file->addAction(QtText("Сохранить настройки"_w), this, [this] { SaveItemClick(); });
  file->addAction(QtText("Выход"_w), this, [this] { close(); });
  QMenu* setup = menuBar()->addMenu(QtText("Настройка"_w));
  setup->addAction(QtText("Конфигурация"_w), this, [this] { ConfigItemClick(2); });
  QMenu* help = menuBar()->addMenu(QtText("Помощь"_w));
  help->addAction(QtText("О программе..."_w), this, [this] {
    if (!about_) return;
    about_->exec();
    rt_.settings.ShowAbout = about_->CheckBox1->isChecked();
  });

  connect(StartButton, &QPushButton::clicked, this, [this] { StartCheckItemClick(); });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, QtText("Укажите папку с документами в форматие АРМ-ТИ"_w),
                                                             BaseDirectoryEdit->text());
    if (!folder.isEmpty()) BaseDirectoryEdit->setText(QtText(IncludeTrailingPathDelimiter(FromQtText(folder))));
  });
  connect(DocumentComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(rt_.DocsList.Kinds.size()))
      rt_.DocKindName = rt_.DocsList.Kinds[static_cast<std::size_t>(index)].Code;
  });
  LoadMainControls();
  // The owner of message boxes is the program's main window from now on.
  rt_.msgOwners.current = this;
  rt_.msgOwners.previous = this;
  // The SQL connections of the checks live as long as the window.
  db::ConnectSqlServer(rt_);
}

TCheckMainForm::~TCheckMainForm() {
  // The work folder holds only the tables of the last check.
  CleanUpWorkFolder(rt_);
  db::CloseSqlConnections(rt_);
  if (rt_.msgOwners.current == this) rt_.msgOwners.current = nullptr;
  if (rt_.msgOwners.previous == this) rt_.msgOwners.previous = nullptr;
}

void TCheckMainForm::SetWindows(TConfigForm* config, TAboutForm* about, TShowFileForm* showFile) {
  config_ = config;
  about_ = about;
  showFile_ = showFile;
}

void TCheckMainForm::LoadMainControls() {
  DocumentComboBox->blockSignals(true);
  DocumentComboBox->clear();
  int selected = -1;
  for (std::size_t i = 0; i < rt_.DocsList.Kinds.size(); ++i) {
    const TDocInfo& info = rt_.DocsList.Kinds[i];
    DocumentComboBox->addItem(QtText(info.FullName));
    if (AnsiSameText(info.Code, rt_.DocKindName)) selected = static_cast<int>(i);
  }
  if (selected < 0 && !rt_.DocsList.Kinds.empty() && !rt_.GtProtocolMode) {
    selected = 0;
    rt_.DocKindName = rt_.DocsList.Kinds[0].Code;
  }
  DocumentComboBox->setCurrentIndex(selected);
  DocumentComboBox->blockSignals(false);
  BaseDirectoryEdit->setText(QtText(rt_.DocBaseDir));
}

void TCheckMainForm::StartCheckItemClick() {
  const std::string saved = rt_.DocBaseDir;
  rt_.DocBaseDir = FromQtText(BaseDirectoryEdit->text());
  StartButton->setEnabled(false);
  if (runCheck_) runCheck_(rt_);
  StartButton->setEnabled(true);
  if (rt_.CommandLineMode) rt_.DocBaseDir = saved;
}

void TCheckMainForm::SaveItemClick() { SaveOnClose(rt_); }

void TCheckMainForm::ConfigItemClick(int pageIndex) {
  if (!config_) return;
  if (config_->ShowConfigForm(pageIndex) == 1) {
    const TInitReaders readers = DefaultInitReaders();
    if (readers.settings.ReadDeclProgramSettings) readers.settings.ReadDeclProgramSettings(rt_);
    db::OpenSqlConnections(rt_);
  } else {
    rt_.DocsList.ReloadBoxSelections();
    ReadUserErrorLevels(rt_);
  }
  LoadMainControls();
}

void TCheckMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  if (rt_.CommandLineMode) {
    // A batch run: the check starts by itself and the program ends after it.
    QTimer::singleShot(0, this, [this] {
      if (runCheck_) runCheck_(rt_);
      close();
    });
  } else if (rt_.settings.ShowAbout && about_) {
    QTimer::singleShot(0, this, [this] {
      about_->exec();
      rt_.settings.ShowAbout = about_->CheckBox1->isChecked();
    });
  }
}

void TCheckMainForm::closeEvent(QCloseEvent* event) {
  SaveItemClick();
  event->accept();
}

}  // namespace ferian
