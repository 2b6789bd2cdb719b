// The electronic view of the protocol window: the chosen document drawn as
// its blank form, each field coloured by the level of its finding, with an
// in-place editor for corrections. Draws the model of core/run/docview.h.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QLineEdit>
#include <functional>
#include <map>
#include <string>

#include "core/run/docview.h"

namespace ferian {

class TRuntime;
class TDBFBase;
class TProtocolView;
class TDocViewer;

// The in-place editor: a frameless line that hands navigation keys and the
// wheel to the viewer.
class TFieldMemo : public QLineEdit {
 public:
  TFieldMemo(TDocViewer* viewer, QWidget* parent);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  TDocViewer* viewer_;
};

class TDocViewer : public QAbstractScrollArea {
 public:
  TDocViewer(TRuntime& rt, TProtocolView& view, QWidget* parent);

  // Creates the editor, hidden.
  void CreateMemo();
  // Shows a structure over a table set; its places are laid out on the
  // first showing and kept in the structure.
  void CreateDrawBlocks(TDocStruct* ds, TDBFBase* tables);
  // No current field, editor hidden, scrolled to the top.
  void ResetViewer();
  void SetScrollBars();
  void SelectErrorField(const std::string& file, const std::string& path, int goodsNo, int recordNo);
  void ShowFieldEditor(bool scroll, bool selectInTree);
  // The editor's text into the current field. A text the table cannot hold
  // as typed is refused: its message is shown and the editor stays open with
  // the text, focused, so that the user corrects it. Closing the window
  // (AskToDrop), the message asks instead whether to give the text up: Yes
  // shows the stored value again and nothing is refused.
  enum class TCommit { Unchanged, Changed, Refused };
  enum class TOnRefusal { Keep, AskToDrop };
  TCommit CommitFieldEdit(TOnRefusal onRefusal = TOnRefusal::Keep);
  // Gives up the text typed into the editor: the field's stored value is
  // shown again. False when the editor shows that value already (or none).
  bool CancelFieldEdit();
  // A navigation key of the editor; false when the key edits the text.
  bool EditorKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void Wheel(QWheelEvent* e) { wheelEvent(e); }

  const TFieldRef& Current() const { return current_; }
  TDocStruct* Shown() const { return ds_; }
  TFieldMemo* Editor() const { return editor_; }
  // The corrections cannot be written back (XML mode, a ".~GT" run): a
  // click chooses a field and its finding but starts no editor, and no
  // record is added or deleted, so that nothing typed is lost without a
  // word (the window says the view is read-only).
  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return readOnly_; }
  // The finding of the current field chosen in the tree (-1: none).
  std::function<void(int errorIndex)> OnSelectFinding;
  // Label8: the current field's table, name and label.
  std::function<void(const std::string& text)> OnFieldLabel;

  // The fill of a gradient row table, cached per height and base colour.
  const QImage& Gradient(int height, QRgb base);
  static QColor WinColor(std::int32_t color, const QPalette& palette);
  static QFont PaletteFont(const TPaletteEntry& entry, int growPoints = 0);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  std::int32_t XOffset() const;
  std::int32_t TopOffset() const;
  void PaintPlace(QPainter& p, const TBlockPlace& place);
  void DrawBlockHeader(QPainter& p, int left, int top, int width, int height, const std::string& caption);
  void DrawBlockObject(QPainter& p, const TBlockPlace& place, const TBlockObject& o, int x, int y);
  std::string LinkTextAt(const QPoint& page);

  TRuntime& rt_;
  TProtocolView& view_;
  const TPalette& pal_;
  TDocStruct* ds_ = nullptr;
  TDBFBase* tables_ = nullptr;
  TFieldRef current_;
  TFieldMemo* editor_ = nullptr;
  bool readOnly_ = false;
  std::map<std::pair<int, QRgb>, QImage> gradients_;
};

}  // namespace ferian
