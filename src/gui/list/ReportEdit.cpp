// In-place editing of the list's cells.
#include "gui/list/ReportCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "filelist/FileColumns.h"
#include "gui/list/ReportHeader.h"

// --- Editing ----------------------------------------------------------------

void CReportCtrl::AllowEditing(bool on)
{
    // Switching editing off first ends any edit in progress, keeping its text, so no edit box
    // stays open while editing is refused.
    if (!on)
        FinishCellEdit(true);
    m_editingAllowed = on;
}

void CReportCtrl::AddEditableColumn(int column)
{
    // Columns keep the order they were added in, and Tab and Shift+Tab step through them in that
    // order. A column outside 0..kColumnCount-1, or one already listed, is ignored.
    if (column >= 0 && column < kColumnCount &&
        std::find(m_editableColumns.begin(), m_editableColumns.end(), column) == m_editableColumns.end())
        m_editableColumns.push_back(column);
}

bool CReportCtrl::BeginCellEdit(int row, int column)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount)
        return false;
    // Only one edit runs at a time: an edit already running ends, keeping its text, before the new
    // one begins.
    if (IsEditing())
        FinishCellEdit(true);
    // m_startingEdit is raised around the selection and scroll. EndEditOnScroll, reached when the
    // view scrolls, therefore does not end the edit that is being started.
    m_startingEdit = true;
    SelectOnly(row);
    const QModelIndex index = m_model->index(row, column);
    scrollTo(index);
    m_startingEdit = false;

    const Qt::Alignment align = FileColumnDefs()[size_t(column)].align == ColumnAlign::Right ? Qt::AlignRight
                                                                                              : Qt::AlignLeft;
    // The box is rebuilt only when the column's alignment differs from the box's. Going from a
    // left-aligned column to a right-aligned one replaces the box; two left-aligned columns reuse
    // it.
    if (!m_edit || m_edit->alignment() != (align | Qt::AlignVCenter)) {
        delete m_edit;
        m_edit = new QLineEdit(viewport());
        m_edit->setObjectName(QStringLiteral("cellEdit"));
        m_edit->setAlignment(align | Qt::AlignVCenter);
        m_edit->installEventFilter(this);
    }
    m_edit->setFont(font());
    QRect rect = visualRect(index);
    // After the first column, a cell with an image has its box start 16 pixels further right, so
    // the image stays visible.
    if (column > 0 && GetCellImage(row, column) >= 0)
        rect.setLeft(rect.left() + 16);
    m_edit->setGeometry(rect);
    const QString text = QString::fromStdString(CellText(row, column));
    m_edit->setText(text);
    // The name without its extension is what people change.
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    // For a text such as "song.mp3" the last dot is at 4, so characters 0 to 3 are selected. A
    // text without a dot is selected whole.
    m_edit->setSelection(0, dot < 0 ? int(text.size()) : dot);
    m_editRow = row;
    m_editColumn = column;
    // Only the first column's text is recorded as the original; for other columns EditOriginalText
    // keeps whatever it held before.
    if (column == 0)
        m_originalText = CellText(row, 0);
    m_edit->show();
    m_edit->setFocus();
    return true;
}

bool CReportCtrl::FinishCellEdit(bool keep)
{
    if (!IsEditing())
        return false;
    const int row = m_editRow, column = m_editColumn;
    const std::string text = m_edit->text().toStdString();
    // The edit state is cleared before the box is hidden. IsEditing is therefore already false if
    // hiding it or moving focus leads to further calls.
    m_editRow = m_editColumn = -1;
    m_edit->hide();
    // Focus goes back to the list only when the list or the box had it, so it is never taken from
    // another widget.
    if (hasFocus() || m_edit->hasFocus())
        setFocus();
    // Nothing is stored or signalled when the edit is dropped, its row no longer exists, the text
    // is unchanged, or StoreCellText refuses it. The result is true only when a new text was
    // stored.
    if (!keep || row >= RowCount() || text == CellText(row, column) || !StoreCellText(row, column, text))
        return false;
    m_model->RowsChanged(row, row, column, column);
    emit cellEdited(row, column);
    return true;
}

void CReportCtrl::MoveEditToColumn(int step)
{
    if (m_editableColumns.empty())
        return;
    auto it = std::find(m_editableColumns.begin(), m_editableColumns.end(), m_editColumn);
    int at = it == m_editableColumns.end() ? 0 : int(it - m_editableColumns.begin());
    const int n = int(m_editableColumns.size());
    // The position wraps both ways: with three editable columns and position 0, a step of -1 gives
    // ((0 - 1) % 3 + 3) % 3 = 2, the last one.
    at = ((at + step) % n + n) % n;
    // The row and the target column are read before FinishCellEdit resets m_editRow to -1.
    const int row = m_editRow, column = m_editableColumns[size_t(at)];
    FinishCellEdit(true);
    ScrollToColumn(column, false);
    BeginCellEdit(row, column);
}

void CReportCtrl::MoveEditToRow(int step)
{
    const int count = RowCount();
    // Rows wrap the same way: Down on the last row goes to row 0, and Up on row 0 goes to the last
    // row.
    const int row = ((m_editRow + step) % count + count) % count;
    const int column = m_editColumn;
    FinishCellEdit(true);
    scrollTo(m_model->index(row, column));
    BeginCellEdit(row, column);
}

bool CReportCtrl::EditKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
        MoveEditToColumn(1);
        return true;
    case Qt::Key_Backtab:
        MoveEditToColumn(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        FinishCellEdit(true);
        return true;
    case Qt::Key_Escape:
        FinishCellEdit(false);
        return true;
    case Qt::Key_Up:
        MoveEditToRow(-1);
        return true;
    case Qt::Key_Down:
        MoveEditToRow(1);
        return true;
    default:
        return false;
    }
}

bool CReportCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && IsEditing()) {
        // Accepting ShortcutOverride for these keys makes Qt deliver them to the box as key
        // presses instead of firing the window's shortcuts. The press that follows is then handled
        // by EditKey.
        if (event->type() == QEvent::ShortcutOverride) {
            // The edit's keys come before any shortcut of the window.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down) {
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress && EditKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Grabbing a divider ends an edit, dropping its text.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = int(mouse->position().x());
        // A press within 4 pixels of a boundary finds different columns on its two sides, and that
        // is taken as grabbing a divider.
        if (horizontalHeader()->logicalIndexAt(x - 4) != horizontalHeader()->logicalIndexAt(x + 4))
            FinishCellEdit(false);
    }
    return QTableView::eventFilter(watched, event);
}

void CReportCtrl::EndEditOnScroll()
{
    // Scrolling ends an edit and drops its text, except while BeginCellEdit itself is scrolling to
    // the cell.
    if (IsEditing() && !m_startingEdit)
        FinishCellEdit(false);
}
