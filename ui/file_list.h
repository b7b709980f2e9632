// The file list control: a model that holds the window's one copy of the
// entries (texts and selection), and a list view over it in which each click
// toggles one entry.
#ifndef KARTOWNIK_UI_FILE_LIST_H_
#define KARTOWNIK_UI_FILE_LIST_H_

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QListView>
#include <string>
#include <vector>

#include "core/entry_list.h"

namespace kartownik {

/// A path as a row width pixels wide shows it: whole when it fits, else
/// shortened in the folders so that the file name stays whole, and only a
/// name too long for the row itself is shortened in its middle.
QString ShownPath(const QString& path, const QFontMetrics& metrics, int width);

/// The entries of the file list, sorted ignoring letter case. Each row shows
/// its whole entry as its tool tip.
///
/// Adding is batched: a run of adds is bracketed by one model reset, which
/// ends at the next other operation (or when control returns to the event
/// loop), so that loading 100,000 entries costs one sort, not 100,000 inserts.
class FileListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  /// The data role that holds whether an entry is selected (a bool).
  static constexpr int kSelectedRole = Qt::UserRole + 1;

  explicit FileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int Count();
  /// The bytes of the entry at index; index must be valid.
  std::string Text(int index);
  /// Text(index) into text, reusing its storage.
  void TextInto(int index, std::string& text);
  /// The indices of entries equal to the entry before them.
  std::vector<int> Repeated();
  bool Selected(int index);
  void SetSelected(int index, bool selected);
  /// Selects an unselected entry and deselects a selected one.
  void Toggle(int index);
  /// Adds an entry at its sorted place.
  void Add(std::string text);
  /// Removes the entry at index; out-of-range indices are ignored.
  void Remove(int index);
  /// Removes the entries at ascending indices.
  void RemoveIndices(const std::vector<int>& ascending);
  /// Tells the views about pending adds and selection changes.
  void ShowPending();

 private:
  EntryList m_entries;
  bool m_adding = false;   ///< a reset is open around a run of adds
  int m_dirtyFirst = -1;   ///< rows whose selection changed, not yet signalled
  int m_dirtyLast = -1;
  bool m_showQueued = false;
  void ShowPendingSoon();
};

/// A list view with multiple selection in which every click (and Space)
/// toggles the entry under it, the selection living in the model.
class FileListView : public QListView {
  Q_OBJECT

 public:
  explicit FileListView(QWidget* parent = nullptr);
  void SetEntries(FileListModel* model);
  /// The text that row shows now (ShownPath of its entry for the row's width).
  QString ShownText(int row) const;
  /// Lays the rows out now rather than at the next turn of the event loop,
  /// so that a repaint in the middle of a long operation shows them.
  void LayOutNow() { executeDelayedItemsLayout(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  FileListModel* m_entries = nullptr;
  void ToggleAt(const QPoint& pos);
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_FILE_LIST_H_
