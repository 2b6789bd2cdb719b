// A status-bar panel that shows progress: the panel becomes a small bar with
// its text drawn over it, changing colour where the bar passes.
#pragma once

#include <QLabel>

#include "applib/progress.h"

namespace ferian {

class TStatusPanel : public QLabel, public applib::IStatusPanel {
 public:
  // A panel's text (a script's, a check's) shows as typed.
  TStatusPanel(int index, QWidget* parent) : QLabel(parent), index_(index) { setTextFormat(Qt::PlainText); }
  int Index() const override { return index_; }
  int Width() const override { return width(); }
  std::string Text() const override;
  void SetText(std::string_view text) override;
  void ShowDone(int width) override;
  int DoneWidth() const { return done_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int index_;
  int done_ = 0;
};

}  // namespace ferian
