#include "ui/main/statuspanel.h"

#include <QPainter>

#include "ui/main/qtui.h"

namespace ferian {

std::string TStatusPanel::Text() const { return FromQtText(text()); }

void TStatusPanel::SetText(std::string_view text) { setText(QtText(text)); }

void TStatusPanel::ShowDone(int width) {
  done_ = width;
  repaint();
}

// DrawPanelProgress: the panel in the button face with its text, then the
// done part in navy with the same text in white over it.
void TStatusPanel::paintEvent(QPaintEvent* event) {
  if (done_ <= 0) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect area = rect();
  const QRect textArea = area.adjusted(0, 1, 0, 1);
  painter.fillRect(area, palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(textArea, Qt::AlignCenter, text());
  const QRect doneArea(area.left(), area.top(), std::min(done_, area.width()), area.height());
  painter.fillRect(doneArea, QColor(0x00, 0x00, 0x80));
  painter.setClipRect(doneArea);
  painter.setPen(Qt::white);
  painter.drawText(textArea, Qt::AlignCenter, text());
}

}  // namespace ferian
