#pragma once

// The Retime sheet: every timed item of the active scene in one table whose starts and durations
// are typed, stepped or scrubbed, with a ripple of its own, in-sheet undo and redo, and one editor
// step "Retime" per opening, recorded however the sheet closes.

#include "commands/retime/RetimeEditor.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace knt {

class NumberField;
class NumberFieldBinding;
class RetimeMiniTimeline;
class RetimeScrubGrip;

// The table's rows, keyed by row id. update() turns a new row list into removals, moves, inserts
// and data changes, never a reset, so an edited cell keeps its editor and focus.
class RetimeTableModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { SymbolColumn, KindColumn, LayerColumn, PropertyColumn, StartColumn, DurationColumn, ColumnCount };
    static constexpr int RowIdRole = Qt::UserRole + 1;

    explicit RetimeTableModel(QObject* parent = nullptr);
    void update(std::vector<RetimeRow> rows);
    const std::vector<RetimeRow>& rows() const { return m_rows; }
    const RetimeRow* rowAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rebuildGroupKeys();
    void updateData(std::vector<RetimeRow>& rows);
    std::vector<RetimeRow> m_rows;
};

class RetimeSheet;

// The grip and field of the hovered or edited cell.
class RetimeCellEditor final : public QWidget {
    Q_OBJECT
public:
    RetimeCellEditor(RetimeSheet& sheet, const QModelIndex& index, QWidget* parent);
    NumberField* field() const { return m_field; }
    RetimeScrubGrip* grip() const { return m_grip; }
    // The model's value changed: shown unless the user is typing.
    void showModelValue(bool force = false);
    bool isDuration() const;

private:
    double currentValue() const;
    void commitValue(double v);

    RetimeSheet& m_sheet;
    QPersistentModelIndex m_index;
    NumberField* m_field = nullptr;
    RetimeScrubGrip* m_grip = nullptr;
    NumberFieldBinding* m_binding = nullptr;
    std::optional<double> m_scrubBaseline;
};

class RetimeSheet final : public QDialog {
    Q_OBJECT
public:
    // `ctx` must outlive the sheet. `clock` and `timer` default to the wall clock and QTimer.
    RetimeSheet(EditContext& ctx, std::optional<std::set<Uuid>> rippleScope, QWidget* parent = nullptr,
                RetimeEditor::Clock clock = {}, RetimeEditor::Timer timer = {});
    ~RetimeSheet() override;

    RetimeEditor& editor() { return *m_editor; }
    RetimeTableModel* model() const { return m_model; }
    QTreeView* table() const { return m_table; }
    QToolButton* undoButton() const { return m_undo; }
    QToolButton* redoButton() const { return m_redo; }
    QComboBox* ripplePicker() const { return m_ripple; }
    QPushButton* doneButton() const { return m_done; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    bool showsEmptyState() const;
    RetimeMiniTimeline* miniTimeline() const { return m_mini; }

    // Opens (or returns) the cell editor of a row's Start or Duration column.
    RetimeCellEditor* openCell(const QString& rowId, RetimeTableModel::Column column);
    QModelIndex indexOf(const QString& rowId, RetimeTableModel::Column column) const;

    // The row behind a model index, as the table shows it now.
    std::optional<RetimeRow> rowFor(const QModelIndex& index) const;
    void commit(const QModelIndex& index, double value);

    void done(int result) override;
    // The editing context is going away: nothing more is written or recorded.
    void detachContext() { m_finalized = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    void hoverCell(const QModelIndex& index);
    void undoInSheet(bool redo);
    bool isInside(QObject* object) const;

    EditContext& m_ctx;
    std::unique_ptr<RetimeEditor> m_editor;
    RetimeTableModel* m_model = nullptr;
    QTreeView* m_table = nullptr;
    QStackedWidget* m_body = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
    QComboBox* m_ripple = nullptr;
    QPushButton* m_done = nullptr;
    QLabel* m_emptyTitle = nullptr;
    RetimeMiniTimeline* m_mini = nullptr;
    QPersistentModelIndex m_hovered;
    bool m_finalized = false;
};

} // namespace knt
