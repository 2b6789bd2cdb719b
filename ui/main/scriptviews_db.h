// The views of the data-aware controls of script forms: inside the frame
// of a control, the widget that shows its data (a table over the data set
// for the grid, fetching rows as it scrolls; a label, a line edit, a combo
// box, a text box for the memo; the picture decoded from the field's bytes
// for the image; a check box, a group of radio buttons, a list; the
// navigator's buttons; a combo box or a list over the list source for the
// lookup controls). Each follows the control's changes and gives what a
// person does back to the model.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

namespace ferian::script {
class TControl;
namespace bindings {
class TDbControl;
class TScriptDataSet;
}  // namespace bindings
}  // namespace ferian::script

namespace ferian {

// The rows of a grid's data set for a table view: fetched in pages as the
// view scrolls, each cell's text read when it is shown; never a widget per
// row. It needs no widget itself.
class TDataSetModel : public QAbstractTableModel {
 public:
  TDataSetModel(script::bindings::TDbControl& control, QObject* parent);
  // The data set opened, closed or changed its fields: the first page.
  void Reset();
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  int Fetched() const { return fetched_; }
  // The grid's open data set; none when closed or once the grid is freed.
  script::bindings::TScriptDataSet* Rows() const;
  // The grid is freed: no rows from now on.
  void Release();

 private:
  static constexpr int kPage = 100;
  script::bindings::TDbControl* control_;
  int fetched_ = 0;
  int columns_ = 0;
};

// Puts the data view of a data-aware control into its frame; none (and
// nothing done) for any other control.
QWidget* AddDataView(script::TControl& control, QWidget* frame);
// The frame lets its control go (the control is freed, or the window goes
// first and its views later): the data view inside holds it no more.
void ReleaseDataView(QWidget* frame);

}  // namespace ferian
