#include "ui/main/startwindows.h"

#include "ui/main/selectform.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <exception>

#include "core/startup/batchexit.h"
#include "core/startup/crash.h"
#include "core/startup/runtime.h"
#include "core/startup/stopsignal.h"
#include "core/text/text.h"
#include "ui/main/checkform.h"
#include "ui/config/configdialogs.h"
#include "ui/config/configform.h"
#include "ui/main/mainform.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptforms.h"
#include "ui/main/startforms.h"
#include "ui/protocol/protocolform.h"

namespace ferian {

namespace {

// The application object: an exception that escapes an event handler is an
// unexpected one; it gets the crash report and ends the program.
class TFerianApplication : public QApplication {
 public:
  TFerianApplication(TRuntime& rt, int& argc, char** argv) : QApplication(argc, argv), rt_(rt) {
    // The toolkit has set the process locale from the environment. The
    // program writes and reads its numbers without the C library's locale;
    // the libraries it loads (the Access and ODBC drivers, the XML schema
    // check) keep the point as well.
    std::setlocale(LC_NUMERIC, "C");
  }
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      CrashExit(rt_, e.what());
    } catch (...) {
      CrashExit(rt_, "Unknown exception");
    }
  }

 private:
  TRuntime& rt_;
};

// A batch run's stderr is for its caller: the program's own lines, one for
// each thing the caller must know. What Qt says of its platform (an
// offscreen display, a missing runtime folder) is no such thing and is
// dropped; a fatal message is still said before Qt ends the program.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace

TWindowInterfaces::TWindowInterfaces(TRuntime& rt)
    : qtTexts_(std::make_unique<QTranslator>()) {
  // The save, open and print-preview dialogs speak Russian as the program does.
  if (qtTexts_->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qtTexts_.get());
  else
    rt.WriteLog("Перевод Qt на русский язык не найден: "_w + FromQtText(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  UseQtMessages(rt);
  UseQtProgressWindows(rt);
  UseQtRefChooser(rt);
  rt.ShowProtocolWindow = [](TRuntime& r, TCheckDoc& doc) { ShowProtocolForm(r, &doc, nullptr); };
  rt.ShowDocumentWindow = [](TRuntime& r, const TDocInfo& kind) { ShowProtocolForm(r, nullptr, &kind); };
  scriptForms_ = UseQtScriptForms();
  SetCrashNotifier([](const std::string& text) {
    ShowPlainMessageBox(nullptr, QMessageBox::Critical, QtText("Ошибка"_w), QtText(text));
  });
}

TWindowInterfaces::~TWindowInterfaces() {
  SetCrashNotifier(nullptr);
  QCoreApplication::removeTranslator(qtTexts_.get());
}

TMainWindows::TMainWindows() = default;
TMainWindows::~TMainWindows() = default;
TMainWindows::TMainWindows(TMainWindows&&) noexcept = default;
TMainWindows& TMainWindows::operator=(TMainWindows&&) noexcept = default;

TMainWindows CreateMainWindows(TRuntime& rt, std::function<void(TRuntime&)> runCheck) {
  TMainWindows w;
  if (IsConfigOnlyRun(rt)) {
    w.config = std::make_unique<TConfigForm>(rt);
    w.config->MakeMainWindow();
    InstallConfigDialogs(*w.config);
    w.about = std::make_unique<TAboutForm>(rt, w.config.get());
    w.mainWindow = w.config.get();
    w.mainFormName = "ConfigForm";
    return w;
  }
  w.checkMain = std::make_unique<TCheckMainForm>(rt, std::move(runCheck));
  if (!rt.CommandLineMode) {
    w.config = std::make_unique<TConfigForm>(rt, w.checkMain.get());
    InstallConfigDialogs(*w.config);
    w.about = std::make_unique<TAboutForm>(rt, w.checkMain.get());
    w.showFile = std::make_unique<TShowFileForm>(rt, w.checkMain.get());
    w.checkMain->SetWindows(w.config.get(), w.about.get(), w.showFile.get());
  }
  w.mainWindow = w.checkMain.get();
  w.mainFormName = "CheckMainForm";
  return w;
}

int RunWithWindows(TRuntime& rt, int& argc, char** argv, const TInitReaders& readers,
                   std::function<void(TRuntime&)> runCheck) {
  if (rt.CommandLineMode) qInstallMessageHandler(QuietQtMessages);
  TFerianApplication app(rt, argc, argv);
  QApplication::setApplicationName(QtText("Фериан"_w));
  const TWindowInterfaces interfaces(rt);

  std::unique_ptr<TSplashForm> splash;
  if (!rt.CommandLineMode) {
    splash = std::make_unique<TSplashForm>(rt);
    splash->show();
    splash->repaint();
    QApplication::processEvents();
  }
  // Neither the start-up nor the configuration window of "/S" polls a stop
  // flag: a stop signal ends every window loop at once (a start-up box's,
  // each box of the start-up after it returns at once as well, and the
  // configuration window's), nothing of the window saved; the program then
  // ends by the signal. The watch stands before the start-up's boxes and,
  // for a check run, until its windows are made: its check then polls the
  // stop flag itself.
  std::unique_ptr<QSocketNotifier> stopWatch;
  if (rt.CommandLineMode && StopSignalWakeFd() >= 0) {
    stopWatch = std::make_unique<QSocketNotifier>(StopSignalWakeFd(), QSocketNotifier::Read);
    QSocketNotifier* watch = stopWatch.get();
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch] {
      watch->setEnabled(false);
      QCoreApplication::exit(0);
    });
  }
  const bool ok = InitProgram(rt, readers);
  TMainWindows windows;
  if (ok) {
    rt.WriteLog("Создание форм"_w);
    rt.msgOwners = TMsgOwners{};
    windows = CreateMainWindows(rt, std::move(runCheck));
  } else {
    rt.WriteLog("ошибка инициализации!"_w);
  }
  // A check run's stop is the check's from here on.
  if (!IsConfigOnlyRun(rt)) stopWatch.reset();
  if (splash) {
    splash->hide();
    splash.reset();
  }
  if (!ok) {
    rt.messages = std::make_unique<THeadlessMessages>(&rt.log);
    return 0;
  }
  LogInitDone(rt, windows.mainFormName);
  // Stopped while the start-up ran: its window is not shown, and a check
  // run ends as its check would have ended at its start.
  if (!rt.CommandLineMode || StopSignal() == 0) {
    windows.mainWindow->show();
    QApplication::exec();
  } else if (!IsConfigOnlyRun(rt)) {
    RefuseBatchRun(rt, StopSignalText());
  }
  stopWatch.reset();
  // Messages after the windows are gone go to the log.
  rt.messages = std::make_unique<THeadlessMessages>(&rt.log);
  return 0;
}

}  // namespace ferian
