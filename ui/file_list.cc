/*
 * Holds the list's entries in a model and shows them through a view whose clicks and Space toggle
 * selection in the model, not in Qt's selection. The delegate reads that selection back through
 * kSelectedRole at each paint and shortens long paths to the row. Changes are told to the view
 * late: Add opens one model reset for a run, SetSelected only notes rows, and ShowPending reports
 * both. ShowPending runs at the start of other operations or from a zero-length timer, and has to
 * come before any row signal because a reset may still be open.
 */
#include "ui/file_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "ui/shown_text.h"

namespace kartownik {
namespace {

// Draws an entry as selected when the model says so (the view itself keeps
// no selection), and a long path shortened so that its file name shows.
// Rows are as wide as the list: a long entry widens no row.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    Shorten(&shown);
    // Drawn directly through the style: the base paint() would call initStyleOption again and
    // bring the full text back.
    Style(shown)->drawControl(QStyle::CE_ItemViewItem, &shown, painter, shown.widget);
  }

  // The width of 1 keeps a long entry from asking for more than the list's width; only the height
  // is measured.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {1, QStyledItemDelegate::sizeHint(option, index).height()};
  }

  // Public here, though protected in the base class, because FileListView::ShownText calls it to
  // build the same option that paint() uses.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(FileListModel::kSelectedRole).toBool()) {
      option->state |= QStyle::State_Selected;
    } else {
      option->state &= ~QStyle::State_Selected;
    }
  }

  /// Fits the text of a row's option into the row.
  void Shorten(QStyleOptionViewItem* option) const {
    QStyle* style = Style(*option);
    // The style keeps this margin either side of the text.
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    const int available =
        style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget).width() -
        2 * margin;
    option->text = ShownPath(option->text, option->fontMetrics, available);
  }

 private:
  static QStyle* Style(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? option.widget->style() : QApplication::style();
  }
};

// A batch of removals larger than this resets the views instead of telling
// them row by row.
constexpr std::size_t kRowByRowRemovals = 32;

}  // namespace

QString ShownPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  // Either separator counts, whichever stands last; the result is -1 only when the path has
  // neither.
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  if (cut >= 0) {
    const QString folder = path.left(cut + 1);
    const QString name = path.mid(cut + 1);
    const int ellipsis = metrics.horizontalAdvance(QChar(0x2026));
    // Joined texts may run a pixel or two wider than their parts.
    for (int available = width - metrics.horizontalAdvance(name); available >= ellipsis; available -= 2) {
      // With width 200, a name of 80 and an ellipsis of 11, the folder first gets 120 pixels;
      // should the joined text measure 201, it is tried again with 118. Once less than an ellipsis
      // is left, the whole path is shortened below instead.
      QString shown = metrics.elidedText(folder, Qt::ElideMiddle, available) + name;
      if (metrics.horizontalAdvance(shown) <= width) return shown;
    }
  }
  return metrics.elidedText(path, Qt::ElideMiddle, width);
}

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_entries.Count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !m_entries.Valid(index.row())) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return PathText(m_entries.Text(index.row()));
  if (role == kSelectedRole) return m_entries.Selected(index.row());
  return {};
}

// Answers without ShowPending, so asking for the count does not end a run of adds.
int FileListModel::Count() { return m_entries.Count(); }

std::string FileListModel::Text(int index) {
  ShowPending();
  return m_entries.Text(index);
}

std::vector<int> FileListModel::Repeated() {
  ShowPending();
  return m_entries.Repeated();
}

void FileListModel::TextInto(int index, std::string& text) {
  ShowPending();
  m_entries.TextInto(index, text);
}

bool FileListModel::Selected(int index) {
  ShowPending();
  return m_entries.Selected(index);
}

void FileListModel::SetSelected(int index, bool selected) {
  ShowPending();
  if (!m_entries.Valid(index) || m_entries.Selected(index) == selected) return;
  m_entries.SetSelected(index, selected);
  // Nothing is signalled here: the row is noted and reported by the next ShowPending, at the
  // latest when the event loop turns.
  if (m_dirtyFirst < 0 || index < m_dirtyFirst) m_dirtyFirst = index;
  if (index > m_dirtyLast) m_dirtyLast = index;
  ShowPendingSoon();
}

void FileListModel::Toggle(int index) {
  ShowPending();
  if (!m_entries.Valid(index)) return;
  SetSelected(index, !m_entries.Selected(index));
  // Signalled at once, so that a click shows without waiting for the timer.
  ShowPending();
}

void FileListModel::Add(std::string text) {
  if (!m_adding) {
    // Noted selection changes go out first: their row numbers belong to the order before the adds,
    // and a row signal has no place inside a reset.
    ShowPending();
    beginResetModel();
    m_adding = true;
    ShowPendingSoon();
  }
  m_entries.Add(std::move(text));
}

void FileListModel::Remove(int index) {
  ShowPending();
  if (!m_entries.Valid(index)) return;
  beginRemoveRows(QModelIndex(), index, index);
  m_entries.Remove(index);
  endRemoveRows();
}

void FileListModel::RemoveIndices(const std::vector<int>& ascending) {
  ShowPending();
  if (ascending.empty()) return;
  // Up to 32 removals go row by row, which lets the view keep its current row and scroll position;
  // from 33 on one reset is cheaper.
  if (ascending.size() <= kRowByRowRemovals) {
    // From the last to the first, so that indices still to come stay right: for {2, 5}, removing 2
    // first would move the old row 5 to 4.
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) Remove(*it);
    return;
  }
  beginResetModel();
  m_entries.RemoveIndices(ascending);
  endResetModel();
}

void FileListModel::ShowPending() {
  if (m_adding) {
    // The state is cleared before the signal, here and below, since a slot may call back into the
    // model and reach ShowPending again.
    m_adding = false;
    m_dirtyFirst = m_dirtyLast = -1;
    endResetModel();
    return;
  }
  if (m_dirtyFirst >= 0) {
    const int first = m_dirtyFirst;
    const int last = std::min(m_dirtyLast, m_entries.Count() - 1);
    m_dirtyFirst = m_dirtyLast = -1;
    if (first <= last) emit dataChanged(index(first), index(last), {kSelectedRole});
  }
}

void FileListModel::ShowPendingSoon() {
  if (m_showQueued) return;
  m_showQueued = true;
  // One timer serves all requests until it fires. With the model as context it is dropped if the
  // model is destroyed first.
  QTimer::singleShot(0, this, [this] {
    m_showQueued = false;
    ShowPending();
  });
}

FileListView::FileListView(QWidget* parent) : QListView(parent) {
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Lets the view measure one row for all, which matters with very long lists.
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setTextElideMode(Qt::ElideMiddle);
  // setItemDelegate takes no ownership; the view owns the delegate as its parent.
  setItemDelegate(new EntryDelegate(this));
}

QString FileListView::ShownText(int row) const {
  const QModelIndex index = model() != nullptr ? model()->index(row, 0) : QModelIndex();
  if (!index.isValid()) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  // Another delegate would show the entry unshortened, so the plain text is the answer then.
  const auto* delegate = dynamic_cast<const EntryDelegate*>(itemDelegate());
  if (delegate == nullptr) return index.data().toString();
  delegate->initStyleOption(&option, index);
  delegate->Shorten(&option);
  return option.text;
}

void FileListView::SetEntries(FileListModel* model) {
  m_entries = model;
  setModel(model);
}

void FileListView::ToggleAt(const QPoint& pos) {
  const QModelIndex index = indexAt(pos);
  if (m_entries && index.isValid()) m_entries->Toggle(index.row());
}

void FileListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ToggleAt(event->position().toPoint());
  QListView::mousePressEvent(event);
}

// Widgets get the second press of a double click as the double-click event:
// it toggles as a second click does, so a double click leaves the entry as
// it was.
void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ToggleAt(event->position().toPoint());
  QListView::mouseDoubleClickEvent(event);
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    // Space toggles the current row, which the base class moves on clicks and arrow keys even with
    // selection switched off. The base does not see this key.
    if (m_entries && currentIndex().isValid()) m_entries->Toggle(currentIndex().row());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace kartownik
