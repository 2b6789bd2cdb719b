// The protocol window: the findings of the last check per document as a tree
// that can be grouped and sorted, the details of the chosen finding, the
// structure errors, and the protocol saved, printed or opened in the browser
// or the word processor. A thin shell over TProtocolView (core/run/protocolview.h).
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/run/protocolview.h"
#include "ui/main/qtui.h"

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QListWidget;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;

namespace ferian {

class TRuntime;
class TCheckDoc;
struct TDocInfo;
class TErrorTreeModel;
class TErrorTreeView;
class TDocViewer;

class TProtocolForm : public QDialog {
 public:
  // Check mode with the main document's context, view mode with a kind.
  TProtocolForm(TRuntime& rt, TCheckDoc* context, const TDocInfo* viewKind, QWidget* parent = nullptr);
  // Deletes the protocol copies it wrote.
  ~TProtocolForm() override;

  TProtocolView& View() { return view_; }

  // The documents into the combo and the first one chosen; the window
  // becomes the owner of message boxes. Run when it is first shown.
  void FormShow();
  void ComboBox1Change(int index);
  void View1Click();
  // Offers the electronic view's corrections for saving (also on closing).
  void SaveArmToolButtonClick();
  void View2Click();
  void View3Click();
  void SaveToolButtonClick();
  void SaveDialog1TypeChange(int filterIndex);
  void PrintToolButtonClick();
  void ExpToolButtonClick();
  void WordToolButtonClick();
  void ErrorTreeViewClick();
  void OrderLabelClick();
  void PopupMenu1Popup();
  void GroupIDChange(TTreeMenuItem item);
  void SortIDChange(TTreeMenuItem item);
  void Splitter1Moved();
  void Splitter2Moved();

  // The model index of a place in the tree, and back.
  QModelIndex IndexOf(TTreePos pos) const;
  TTreePos PosOf(const QModelIndex& index) const;

  QWidget* StructErrorPanel = nullptr;
  QLabel* Label1 = nullptr;
  QListWidget* StructListBox = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* DocumentPanel = nullptr;
  QSplitter* Splitter2 = nullptr;
  QTreeView* ErrorTreeView = nullptr;
  QWidget* DocVieverPanel = nullptr;
  TDocViewer* DocViever = nullptr;
  QLabel* ReadOnlyLabel = nullptr;  // the view is read-only: says so, and why
  QWidget* ShwErrorPanel = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label5 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QLabel* Label4 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* OrderLabel = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label8 = nullptr;
  QPushButton* CloseButton = nullptr;
  QToolButton* SaveArmToolButton = nullptr;
  QToolButton* SaveToolButton = nullptr;
  QToolButton* PrintToolButton = nullptr;
  QToolButton* ExpToolButton = nullptr;
  QToolButton* WordToolButton = nullptr;
  QToolButton* View1 = nullptr;
  QToolButton* View2 = nullptr;
  QToolButton* View3 = nullptr;
  QLabel* Label9 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* N1 = nullptr;
  QAction* N2 = nullptr;
  QAction* N3 = nullptr;
  QAction* N4 = nullptr;
  QAction* N5 = nullptr;
  QAction* N6 = nullptr;
  QAction* N7 = nullptr;
  QAction* N8 = nullptr;
  QAction* N9 = nullptr;
  // The save dialog while it is open.
  QFileDialog* SaveDialog1 = nullptr;
  // The protocol copies written for printing, the browser and the word processor.
  std::vector<std::string> TemporaryFiles;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void CreatePopupMenu();
  // The tree at its minimum width beside the electronic view.
  void TreeAtMinimumWidth();
  void ErrorTreeViewItemSelectedChange(const QModelIndex& current);
  // The groups left behind by the focus close (auto-collapse).
  void CloseLeftGroups();
  // A press on the tree: a pressed head's first child is chosen.
  void TreeItemPressed(const QModelIndex& pressed);
  void ShowDetails(const TFindingDetails& details);
  void FocusItem(TTreePos pos);
  // The tree follows the viewer's current field (its finding, -1 none).
  void SelectFindingOfField(int errorIndex);
  void MenuChange(TTreeMenuItem item);
  // Writes a protocol copy and hands it to the desktop (Browser, Word).
  void OpenCopy(TProtocolCopy copy);
  // Runs a handler; an exception is logged and goes no further.
  template <class F>
  void Guarded(const char* handler, F&& body);

  TRuntime& rt_;
  TProtocolView view_;
  std::unique_ptr<TErrorTreeModel> model_;
  bool shown_ = false;
  bool shiftClick_ = false;
  TErrorTreeView* errorTree_ = nullptr;  // ErrorTreeView
  int shownTop_ = -1;  // the top item expanded by the last focus change
  std::vector<int> leftTops_;  // top items the focus left, to close
  bool fromViewer_ = false;  // the tree follows the viewer's field
  bool headOfClosed_ = false;  // the focus moves to the head of a group closed over it
};

// Shows the window modally for the context of a check, or in view mode for a
// kind; nothing when both are none. It opens maximised over the screen's
// free area (also where no window manager maximises it) every time.
// Exceptions while it is shown are logged and go no further.
void ShowProtocolForm(TRuntime& rt, TCheckDoc* context, const TDocInfo* viewKind);

}  // namespace ferian
