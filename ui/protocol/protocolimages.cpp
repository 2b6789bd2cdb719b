/*
 * Paints the sixteen-pixel icons in code, so no image files are loaded. ProtocolImages builds the
 * list; each entry hands Draw a lambda, which paints on a fresh transparent pixmap through shared
 * shape helpers. The helpers leave their pen and brush set on the painter, so later steps must
 * choose their own. QPixmap needs a running QGuiApplication, so the list cannot be built before
 * one exists.
 */
#include "ui/protocol/protocolimages.h"

#include <QPainter>
#include <QPixmap>
#include <functional>

namespace ferian {

namespace {

QIcon Draw(const std::function<void(QPainter&)>& paint) {
  // A new QPixmap has undefined content, hence the transparent fill before painting.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  return QIcon(pixmap);
}

// A sheet of paper with lines of text.
void Sheet(QPainter& p, const QRect& r) {
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setPen(QColor(120, 140, 200));
  // QRect::bottom() is top + height - 1, so a sheet with top 1 and height 14 gets lines at 4, 7
  // and 10.
  for (int y = r.top() + 3; y < r.bottom() - 1; y += 3) p.drawLine(r.left() + 2, y, r.right() - 2, y);
}

void Disk(QPainter& p, const QColor& body) {
  p.setPen(QColor(40, 40, 40));
  p.setBrush(body);
  p.drawRect(1, 1, 13, 13);
  p.setBrush(Qt::white);
  p.drawRect(4, 2, 7, 5);
  p.setBrush(QColor(60, 60, 60));
  p.drawRect(5, 10, 5, 4);
}

void List(QPainter& p, const QRect& r) {
  p.setPen(QColor(40, 40, 40));
  for (int y = r.top() + 2; y < r.bottom(); y += 4) {
    p.fillRect(r.left(), y - 1, 2, 2, QColor(200, 40, 40));
    p.drawLine(r.left() + 4, y, r.right(), y);
  }
}

// A white bold letter centred in the rectangle.
void Mark(QPainter& p, const QRect& r, int pixelSize, const QString& mark) {
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(pixelSize);
  font.setBold(true);
  p.setFont(font);
  p.drawText(r, Qt::AlignCenter, mark);
}

QIcon Level(const QColor& color, const QString& mark) {
  // Capturing by reference works because Draw runs the lambda before it returns.
  return Draw([&](QPainter& p) {
    p.setPen(color.darker(140));
    p.setBrush(color);
    p.drawEllipse(1, 1, 14, 14);
    Mark(p, QRect(0, 0, 16, 16), 11, mark);
  });
}

}  // namespace

// The icons carry no names, so position alone tells them apart: 0 to 7 are the pictures, 8 to 12
// the level marks. Inserting one shifts all that follow.
std::vector<QIcon> ProtocolImages() {
  std::vector<QIcon> list;
  list.push_back(Draw([](QPainter& p) { Disk(p, QColor(60, 90, 170)); }));
  list.push_back(Draw([](QPainter& p) {
    Sheet(p, QRect(4, 1, 8, 6));
    p.setPen(QColor(40, 40, 40));
    p.setBrush(QColor(170, 170, 170));
    // Painted after the sheet, to cover its lower edge.
    p.drawRect(1, 6, 14, 6);
    p.setBrush(Qt::white);
    p.drawRect(4, 10, 8, 5);
  }));
  list.push_back(Draw([](QPainter& p) {
    p.setPen(QColor(20, 80, 150));
    p.setBrush(QColor(120, 180, 240));
    p.drawEllipse(1, 1, 14, 14);
    p.drawLine(1, 8, 15, 8);
    p.drawLine(8, 1, 8, 15);
    // Without this the inner ellipse would be filled and hide the crossing lines.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(4, 1, 8, 14);
  }));
  list.push_back(Draw([](QPainter& p) { List(p, QRect(1, 1, 14, 14)); }));
  list.push_back(Draw([](QPainter& p) {
    List(p, QRect(0, 1, 7, 14));
    Sheet(p, QRect(8, 1, 7, 14));
  }));
  list.push_back(Draw([](QPainter& p) { Sheet(p, QRect(2, 1, 12, 14)); }));
  list.push_back(Draw([](QPainter& p) {
    Sheet(p, QRect(5, 1, 10, 14));
    // An outline would make the square one pixel larger than the rectangle the letter is centred
    // in.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 80, 170));
    p.drawRect(0, 4, 9, 9);
    Mark(p, QRect(0, 4, 9, 9), 8, "W");
  }));
  list.push_back(Draw([](QPainter& p) {
    Disk(p, QColor(40, 140, 70));
    p.setPen(QPen(QColor(200, 120, 20), 2));
    p.drawLine(9, 14, 15, 8);
  }));
  // Error (red), warning (yellow), remark (green, as the configuration
  // window's level 3 and its check box "(зеленые)" say), electronic-document
  // error, critical error.
  list.push_back(Level(QColor(210, 40, 40), "!"));
  list.push_back(Level(QColor(230, 150, 20), "!"));
  list.push_back(Level(QColor(40, 160, 60), "i"));
  list.push_back(Level(QColor(140, 60, 180), "E"));
  list.push_back(Level(QColor(120, 0, 0), "X"));
  return list;
}

}  // namespace ferian
