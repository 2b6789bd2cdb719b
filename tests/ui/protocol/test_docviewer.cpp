// The electronic view through the program's own start (the window-run
// fixture): its preparation shows the progress window.
#include "ui/protocol/docviewer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "core/dbf/dbfbase.h"
#include "core/run/docview.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/window_run.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/qtui.h"
#include "ui/protocol/protocolform.h"

using namespace ferian;
using ferian::testing::ChooseCheckMenuItem;
using ferian::testing::SendKey;
using ferian::testing::TWindowRun;
using ferian::testing::VisibleWindow;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

}  // namespace

// "Просмотр документа" of the main window: while the view of the sample
// declaration is laid out, the progress window "Просмотр документа",
// "Подготовка к просмотру..." shows without Cancel, the number of records
// of the document's tables as its maximum, and steps once for each record
// laid out; it is gone when the protocol window shows the view.
TEST(DocViewerRun, PreparingTheViewShowsTheProgressWindowAStepARecord) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  struct TShown {
    std::string label1, label2, label3;  // the form's texts
    std::vector<std::string> labels;     // the window's labels
    bool cancelVisible = true;
    long long formMax = -1;
    int barMax = -1, barValue = -1;
  } shown;
  std::vector<int> steps;  // the gauge's values after the first look
  long long totalRecords = -1;
  std::size_t places = 0;
  bool progressGone = false, viewShown = false;
  run.When("CheckMainForm", [](QWidget* main) { ChooseCheckMenuItem(main, "ShowDocItem"); })
      .When("CheckForm",
            [&](QWidget* window) {
              // The first repaint of the layout: one record is laid out.
              TCheckForm* form = CurrentCheckForm(run.Runtime());
              ASSERT_NE(form, nullptr);
              shown.label1 = form->Label1();
              shown.label2 = form->Label2();
              shown.label3 = form->Label3();
              shown.formMax = form->GaugeMax();
              for (QLabel* label : window->findChildren<QLabel*>())
                if (label->isVisible()) shown.labels.push_back(FromQtText(label->text()));
              for (QPushButton* button : window->findChildren<QPushButton*>())
                shown.cancelVisible = button->isVisible();
              auto* bar = window->findChild<QProgressBar*>();
              ASSERT_NE(bar, nullptr);
              shown.barMax = bar->maximum();
              shown.barValue = bar->value();
              QObject::connect(bar, &QProgressBar::valueChanged, bar, [&steps](int value) { steps.push_back(value); });
            })
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              progressGone = CurrentCheckForm(run.Runtime()) == nullptr && !VisibleWindow("CheckForm");
              viewShown = form->DocViever->isVisible();
              if (TDocStruct* ds = form->DocViever->Shown()) places = ds->Places.size();
              if (TDBFBase* tables = form->View().ShownTables()) totalRecords = tables->GetTotalRecords();
              form->CloseButton->click();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});

  EXPECT_EQ(shown.label1, "Просмотр документа"_w);
  EXPECT_EQ(shown.label2, "Подготовка к просмотру..."_w);
  EXPECT_EQ(shown.label3, "");
  EXPECT_NE(std::find(shown.labels.begin(), shown.labels.end(), "Просмотр документа"_w), shown.labels.end());
  EXPECT_NE(std::find(shown.labels.begin(), shown.labels.end(), "Подготовка к просмотру..."_w), shown.labels.end());
  EXPECT_FALSE(shown.cancelVisible);
  ASSERT_GT(totalRecords, 1);
  EXPECT_EQ(shown.formMax, totalRecords);
  EXPECT_EQ(shown.barMax, totalRecords);
  EXPECT_EQ(shown.barValue, 1);
  // A step for each record laid out, one at a time, up to the last.
  ASSERT_GT(places, 1u);
  std::vector<int> expected;
  for (int v = 2; v <= static_cast<int>(places); ++v) expected.push_back(v);
  EXPECT_EQ(steps, expected);
  EXPECT_TRUE(progressGone);
  EXPECT_TRUE(viewShown);
  EXPECT_EQ(run.Seen("CheckForm"), 1);
}
