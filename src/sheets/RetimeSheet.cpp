/*
 * Runs the Retime dialog: a two-level tree table of retimable rows, a mini timeline strip that
 * draws the same rows, sheet-local undo and redo buttons, and a ripple picker, all over one
 * RetimeEditor. An edit starts in a RetimeCellEditor (field plus scrub grip) and goes through
 * RetimeSheet::commit into the editor. The editor's onChanged and onOrderReleased callbacks call
 * reload, which diffs the editor's rows into RetimeTableModel so persistent indexes, and the
 * editors opened on them, survive removals, inserts and reorders. A group member's index carries a
 * numeric key for its group, kept per model in a file-level map, instead of a row number. The
 * editor's undo step is finalized once, in done or in the destructor, and commits after that are
 * dropped.
 */
#include "sheets/RetimeSheet.h"

#include "commands/EditContext.h"
#include "commands/retime/SheetMath.h"
#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"
#include "editor/LiveEdit.h"
#include "sheets/RetimeWidgets.h"
#include "widgets/NumberField.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace knt {

namespace {

// Uses the view's explicit length, so the text needs no terminating null and may contain any
// UTF-8.
QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Window text at 55% opacity. It is the dimmed colour for dashes, values that cannot be edited,
// the empty-state help and (lightened) the divider.
QColor secondaryColour(const QPalette& pal)
{
    QColor c = pal.color(QPalette::WindowText);
    c.setAlphaF(0.55f);
    return c;
}

// Start is editable on every row, Duration only on rows that have a duration, and no other column
// ever. Both flags() and the delegate's paint use this, so the drawn input box always matches what
// can be opened.
bool editableCell(const RetimeRow& row, int column)
{
    return column == RetimeTableModel::StartColumn || (column == RetimeTableModel::DurationColumn && row.duration);
}

// Top-level rows and group members; a member's internal id names its group by a stable key, so
// persistent indexes survive moves of the group.
constexpr quintptr kTopLevel = 0;

} // namespace

// ---- model --------------------------------------------------------------------------------------

namespace {
// keyOf maps a group's row id to a numeric key. Keys start at 1, so they never equal kTopLevel
// (0), and they are never reused. rowOf maps a key back to the group's current top-level row and
// is rebuilt after each change of m_rows.
struct GroupKeys {
    std::unordered_map<std::string, quintptr> keyOf;
    std::unordered_map<quintptr, int> rowOf;
    quintptr next = 1;
};
// Holds one GroupKeys per model instance outside the class, which lets const methods such as
// index() and parent() hand out and look up keys. The constructor erases the entry when its model
// is destroyed.
std::unordered_map<const RetimeTableModel*, GroupKeys>& groupKeys()
{
    static std::unordered_map<const RetimeTableModel*, GroupKeys> keys;
    return keys;
}
} // namespace

RetimeTableModel::RetimeTableModel(QObject* parent) : QAbstractItemModel(parent)
{
    connect(this, &QObject::destroyed, [self = this] { groupKeys().erase(self); });
}

// Returns a pointer into m_rows, which stays valid only until the next update(). Indexes from
// another model, stale rows or groups whose key no longer matches give null.
const RetimeRow* RetimeTableModel::rowAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    if (index.internalId() == kTopLevel) {
        if (index.row() < 0 || index.row() >= static_cast<int>(m_rows.size()))
            return nullptr;
        return &m_rows[static_cast<std::size_t>(index.row())];
    }
    // For a member, parent() turns the key back into the group's row and checks that the row still
    // holds that group.
    const QModelIndex p = parent(index);
    if (!p.isValid())
        return nullptr;
    const RetimeRow& group = m_rows[static_cast<std::size_t>(p.row())];
    if (!group.children || index.row() >= static_cast<int>(group.children->size()))
        return nullptr;
    return &(*group.children)[static_cast<std::size_t>(index.row())];
}

// Top-level indexes carry kTopLevel. A member index carries its group's key instead of a row
// number, so it keeps naming the same group wherever that group moves.
QModelIndex RetimeTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(m_rows.size()))
            return {};
        return createIndex(row, column, kTopLevel);
    }
    if (parent.internalId() != kTopLevel || parent.row() >= static_cast<int>(m_rows.size()))
        return {};
    const RetimeRow& group = m_rows[static_cast<std::size_t>(parent.row())];
    if (!group.children || row >= static_cast<int>(group.children->size()))
        return {};
    // The first request for a group takes keys.next: with next at 1, the group gets key 1 and next
    // becomes 2. Later requests for the same id get 1 again.
    GroupKeys& keys = groupKeys()[this];
    auto [it, inserted] = keys.keyOf.try_emplace(group.id, keys.next);
    if (inserted)
        ++keys.next;
    return createIndex(row, column, it->second);
}

// Resolves a member's key through rowOf, then confirms that the row found still has the same key.
// A removed group, or an out-of-date rowOf, gives no parent rather than the wrong one.
QModelIndex RetimeTableModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    GroupKeys& keys = groupKeys()[this];
    const auto it = keys.rowOf.find(child.internalId());
    if (it == keys.rowOf.end())
        return {};
    const int row = it->second;
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    const auto k = keys.keyOf.find(m_rows[static_cast<std::size_t>(row)].id);
    if (k == keys.keyOf.end() || k->second != child.internalId())
        return {};
    return createIndex(row, 0, kTopLevel);
}

// Only column 0 of a top-level row has children, and members have none, so the tree is exactly two
// levels deep.
int RetimeTableModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_rows.size());
    if (parent.internalId() != kTopLevel || parent.column() != 0 || parent.row() >= static_cast<int>(m_rows.size()))
        return 0;
    const RetimeRow& r = m_rows[static_cast<std::size_t>(parent.row())];
    return r.children ? static_cast<int>(r.children->size()) : 0;
}

int RetimeTableModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

// RowIdRole gives the row's id. Display and edit text come per column, with an em dash where a row
// has no detail or no duration. Start and Duration are right-aligned.
QVariant RetimeTableModel::data(const QModelIndex& index, int role) const
{
    const RetimeRow* r = rowAt(index);
    if (!r)
        return {};
    if (role == RowIdRole)
        return QString::fromStdString(r->id);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case SymbolColumn:
            return retimeKindSymbol(r->kind);
        case KindColumn:
            return qs(retimeKindLabel(r->kind));
        case LayerColumn:
            return QString::fromStdString(r->layerName);
        case PropertyColumn:
            return r->detail ? QString::fromStdString(*r->detail) : QStringLiteral("\u2014");
        case StartColumn:
            return QString::fromStdString(formatRetimeValue(r->start));
        case DurationColumn:
            return r->duration ? QString::fromStdString(formatRetimeValue(*r->duration)) : QStringLiteral("\u2014");
        }
    }
    if (role == Qt::TextAlignmentRole && (index.column() == StartColumn || index.column() == DurationColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// Only horizontal display text is given. The symbol column falls to the default and stays blank.
QVariant RetimeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KindColumn:
        return QStringLiteral("Kind");
    case LayerColumn:
        return QStringLiteral("Layer");
    case PropertyColumn:
        return QStringLiteral("Property");
    case StartColumn:
        return QStringLiteral("Start");
    case DurationColumn:
        return QStringLiteral("Duration");
    default:
        return QString();
    }
}

// Valid rows are enabled but never selectable. Editability follows editableCell.
Qt::ItemFlags RetimeTableModel::flags(const QModelIndex& index) const
{
    const RetimeRow* r = rowAt(index);
    if (!r)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (editableCell(*r, index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// Brings m_rows to `rows` with the smallest model notices: a first fill is one insert, and the
// same ids in the same order only need data changes. Anything else is removal runs, one appended
// run of new rows, one layout change for order, then data changes. Ids act as unique keys
// throughout.
void RetimeTableModel::update(std::vector<RetimeRow> rows)
{
    // The first fill is one insert. The group keys are rebuilt even when both lists are empty,
    // leaving rowOf clear.
    if (m_rows.empty()) {
        if (!rows.empty()) {
            beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
            m_rows = std::move(rows);
            endInsertRows();
        }
        rebuildGroupKeys();
        return;
    }
    bool sameIds = m_rows.size() == rows.size();
    for (std::size_t i = 0; i < rows.size() && sameIds; ++i)
        sameIds = m_rows[i].id == rows[i].id;
    if (sameIds) {
        updateData(rows);
        return;
    }
    // Each id maps to its position in the new list. The reorder step places rows by this map.
    std::unordered_map<std::string, int> wanted;
    wanted.reserve(rows.size());
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        wanted.emplace(rows[static_cast<std::size_t>(i)].id, i);
    // 1. Removals, from the end, in runs.
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0;) {
        if (wanted.count(m_rows[static_cast<std::size_t>(i)].id)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.count(m_rows[static_cast<std::size_t>(first - 1)].id))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // 2. New rows, appended in one run (the reorder below puts them in place).
    {
        std::unordered_set<std::string> have;
        have.reserve(m_rows.size());
        for (const RetimeRow& r : m_rows)
            have.insert(r.id);
        std::vector<RetimeRow> added;
        for (const RetimeRow& r : rows)
            if (!have.count(r.id))
                added.push_back(r);
        if (!added.empty()) {
            const int first = static_cast<int>(m_rows.size());
            beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
            for (RetimeRow& r : added)
                m_rows.push_back(std::move(r));
            endInsertRows();
        }
    }
    // rowOf must match the rows' positions after removals and appends, before parent() is used
    // again.
    rebuildGroupKeys();
    // 3. Order: one layout change that carries every persistent index (and so every open editor).
    bool sameOrder = true;
    for (std::size_t i = 0; i < m_rows.size() && sameOrder; ++i)
        sameOrder = m_rows[i].id == rows[i].id;
    if (!sameOrder) {
        // Each old row i moves to wanted[id], and newRowOf records i to its new row. With old
        // [C,A,B] and new order A,B,C, newRowOf is [2,0,1], so a persistent index on row 0 (C) is
        // moved to row 2.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newRowOf(m_rows.size());
        std::vector<RetimeRow> reordered(m_rows.size());
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const int to = wanted.at(m_rows[i].id);
            newRowOf[i] = to;
            reordered[static_cast<std::size_t>(to)] = std::move(m_rows[i]);
        }
        m_rows = std::move(reordered);
        // Rebuilt before persistent indexes are remapped, so member indexes resolve to their
        // groups' new rows.
        rebuildGroupKeys();
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& idx : from) {
            if (idx.internalId() == kTopLevel && idx.row() < static_cast<int>(newRowOf.size()))
                to.push_back(createIndex(newRowOf[static_cast<std::size_t>(idx.row())], idx.column(), kTopLevel));
            else
                to.push_back(idx); // a member's index names its group by key, not by row
        }
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // By now the ids and order match, so only field changes are left.
    updateData(rows);
}

// Requires `rows` to have m_rows' ids in the same order. Changed rows are moved out of `rows`,
// leaving them moved-from. The top-level notice spans first to last changed, so rows 1 and 4
// changing gives one notice over rows 1..4.
void RetimeTableModel::updateData(std::vector<RetimeRow>& rows)
{
    // One notice over the changed top-level rows, one per changed group's members.
    int firstChanged = -1, lastChanged = -1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        RetimeRow& have = m_rows[static_cast<std::size_t>(i)];
        RetimeRow& want = rows[static_cast<std::size_t>(i)];
        if (sameRetimeRow(have, want))
            continue;
        // Counted before the move below empties `want`.
        const int kids = want.children ? static_cast<int>(want.children->size()) : 0;
        have = std::move(want);
        if (firstChanged < 0)
            firstChanged = i;
        lastChanged = i;
        if (kids)
            Q_EMIT dataChanged(index(0, 0, index(i, 0)), index(kids - 1, ColumnCount - 1, index(i, 0)));
    }
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged, 0), index(lastChanged, ColumnCount - 1));
}

// Refills rowOf for rows that have children. keyOf only grows, so a group keeps its key for the
// model's lifetime, even after it is removed and added again.
void RetimeTableModel::rebuildGroupKeys()
{
    GroupKeys& keys = groupKeys()[this];
    keys.rowOf.clear();
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        const RetimeRow& r = m_rows[static_cast<std::size_t>(i)];
        if (!r.children)
            continue;
        auto [it, inserted] = keys.keyOf.try_emplace(r.id, keys.next);
        if (inserted)
            ++keys.next;
        keys.rowOf[it->second] = i;
    }
}

// ---- cells --------------------------------------------------------------------------------------

RetimeCellEditor::RetimeCellEditor(RetimeSheet& sheet, const QModelIndex& index, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_index(index)
{
    // An opaque background hides the delegate's painting of the same cell under the editor.
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    m_grip = new RetimeScrubGrip(this);
    m_field = new NumberField(this);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = m_field->font();
    f.setStyleHint(QFont::Monospace);
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    m_field->setFont(f);
    row->addWidget(m_grip);
    row->addWidget(m_field, 1);
    // Focus given to the cell editor lands in its number field.
    setFocusProxy(m_field);
    // Each committed text (Return, focus loss), step and drag move is a commit of the sheet: steps and
    // drags count from the row's value, never from the field's text.
    auto target = std::make_unique<NumberTargetFunctions>();
    // Values are read fresh from the sheet's row each time, not from the field's text.
    target->readValue = [this] { return std::optional<double>(currentValue()); };
    // The drag's starting value is kept so each scrub offset applies to it. Starting at 2.0,
    // offsets +0.3 then +0.5 commit 2.3 then 2.5, not 2.8.
    target->onBegin = [this](NumberGesture g) {
        if (g == NumberGesture::scrub)
            m_scrubBaseline = currentValue();
    };
    target->onWrite = [this](const NumberChange& c) {
        switch (c.kind) {
        case NumberChange::Kind::typed:
            commitValue(c.value);
            break;
        case NumberChange::Kind::step:
            // A step adds to the row's current value: 1.2 plus the 0.1 step commits 1.3.
            commitValue(currentValue() + c.offset);
            break;
        case NumberChange::Kind::scrub:
            // Without a recorded baseline, the offset applies to the current value.
            commitValue(m_scrubBaseline.value_or(currentValue()) + c.offset);
            break;
        }
    };
    target->onCommit = [this](NumberGesture g) {
        if (g == NumberGesture::scrub)
            m_scrubBaseline.reset();
    };
    NumberFieldRules rules;
    // The C locale fixes the decimal point as "." whatever the system locale. The same formatter
    // gives the table's text.
    rules.locale = QLocale::c();
    rules.text = [](double v) { return QString::fromStdString(formatRetimeValue(v)); };
    rules.step = 0.1;
    rules.scrub = kRetimeGripScrub;
    rules.commitOnFinish = true;
    rules.returnLetsGo = false;
    rules.escapePasses = true;
    m_binding = new NumberFieldBinding(std::move(target), m_field, m_grip, std::move(rules));
    // Shows the row's value as soon as the editor exists.
    showModelValue(true);
}

bool RetimeCellEditor::isDuration() const
{
    return m_index.column() == RetimeTableModel::DurationColumn;
}

// Works on a copy of the row from the sheet. A stale index reads 0, and a row without a duration
// reads 0 for Duration.
double RetimeCellEditor::currentValue() const
{
    const auto row = m_sheet.rowFor(m_index);
    if (!row)
        return 0;
    return isDuration() ? row->duration.value_or(0.0) : row->start;
}

// The flag is ignored. The binding's refresh decides what the field shows.
void RetimeCellEditor::showModelValue(bool /*force*/)
{
    // Text being typed stays; a focused field shows stepped and dragged values at once.
    m_binding->refresh();
}

// Durations below zero are clamped: typing -0.4 commits 0. Start values go through unchanged.
void RetimeCellEditor::commitValue(double v)
{
    if (isDuration() && v < 0)
        v = 0;
    m_sheet.commit(m_index, v);
}

namespace {

// Editors are created only through openPersistentEditor, since the table has no edit triggers.
class RetimeDelegate final : public QStyledItemDelegate {
public:
    RetimeDelegate(RetimeSheet& sheet, QObject* parent) : QStyledItemDelegate(parent), m_sheet(sheet) { }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return new RetimeCellEditor(m_sheet, index, parent);
    }
    // Called by the view when an open cell's data changes, so stepped and dragged values show at
    // once.
    void setEditorData(QWidget* editor, const QModelIndex&) const override
    {
        if (auto* cell = qobject_cast<RetimeCellEditor*>(editor))
            cell->showModelValue();
    }
    // Empty on purpose: values reach the document through RetimeSheet::commit while editing, not
    // through the model.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override { }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
    // At least 26 px high, so the field editor fits the row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), 26));
        return s;
    }
    // Every column is drawn by hand. Editable value cells get a rounded input box, so they look
    // the same with or without an open editor.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const RetimeTableModel*>(index.model());
        const RetimeRow* row = model->rowAt(index);
        if (!row)
            return;
        p->save();
        const QRect r = option.rect.adjusted(4, 0, -4, 0);
        const QPalette& pal = option.palette;
        const int col = index.column();
        if (col == RetimeTableModel::SymbolColumn) {
            p->setPen(pal.color(QPalette::Highlight));
            p->drawText(option.rect, Qt::AlignCenter, retimeKindSymbol(row->kind));
        } else if (col == RetimeTableModel::StartColumn || col == RetimeTableModel::DurationColumn) {
            const bool editable = editableCell(*row, col);
            const QString text = index.data().toString();
            if (editable) {
                // The box leaves the left of the cell free, where an open editor places its grip.
                QRect box = option.rect.adjusted(22, 2, -3, -2);
                QColor border = pal.color(QPalette::WindowText);
                border.setAlphaF(0.18f);
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(border);
                p->setBrush(pal.color(QPalette::Base));
                p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
                p->setPen(pal.color(QPalette::Text));
                QFont f = option.font;
                f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
                p->setFont(f);
                p->drawText(box.adjusted(4, 0, -5, 0), Qt::AlignRight | Qt::AlignVCenter, text);
            } else {
                p->setPen(secondaryColour(pal));
                p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
            }
        } else {
            // Only a missing property shows a dimmed dash. Other text is elided at the right to
            // fit.
            const bool dash = col == RetimeTableModel::PropertyColumn && !row->detail;
            p->setPen(dash ? secondaryColour(pal) : pal.color(QPalette::Text));
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        }
        p->restore();
    }

private:
    RetimeSheet& m_sheet;
};

} // namespace

// ---- sheet --------------------------------------------------------------------------------------

RetimeSheet::RetimeSheet(EditContext& ctx, std::optional<std::set<Uuid>> rippleScope, QWidget* parent,
                         RetimeEditor::Clock clock, RetimeEditor::Timer timer)
    : QDialog(parent), m_ctx(ctx)
{
    // The default clock is steady-clock seconds as a double, so it is unaffected by changes to the
    // wall clock.
    if (!clock) {
        clock = [] {
            using namespace std::chrono;
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        };
    }
    // The default timer is a single shot with this sheet as context, so Qt drops it if the sheet
    // is destroyed first.
    if (!timer)
        timer = [this](int ms, std::function<void()> fire) { QTimer::singleShot(ms, this, std::move(fire)); };
    m_editor = std::make_unique<RetimeEditor>(ctx, openLiveEdits(ctx), std::move(rippleScope), std::move(clock),
                                              std::move(timer));

    setWindowTitle(QStringLiteral("Retime"));
    setMinimumSize(800, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(12);
    auto* icon = new QLabel(QStringLiteral("\u27F2"), this);
    QFont big = icon->font();
    big.setPointSizeF(big.pointSizeF() + 5);
    icon->setFont(big);
    QPalette accent = icon->palette();
    accent.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    icon->setPalette(accent);
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Retime"), this);
    QFont tf = big;
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    header->addWidget(title);
    auto* history = new QHBoxLayout;
    history->setSpacing(4);
    m_undo = new QToolButton(this);
    m_undo->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo")));
    // Falls back to a text glyph when the icon theme has no undo icon.
    if (m_undo->icon().isNull())
        m_undo->setText(QStringLiteral("\u21B6"));
    m_undo->setToolTip(QStringLiteral("Undo last Retime edit"));
    m_undo->setAccessibleName(m_undo->toolTip());
    m_redo = new QToolButton(this);
    m_redo->setIcon(QIcon::fromTheme(QStringLiteral("edit-redo")));
    if (m_redo->icon().isNull())
        m_redo->setText(QStringLiteral("\u21B7"));
    m_redo->setToolTip(QStringLiteral("Redo"));
    m_redo->setAccessibleName(m_redo->toolTip());
    // NoFocus buttons leave focus, and any text being typed, in the cell editor when clicked.
    for (QToolButton* b : {m_undo, m_redo}) {
        b->setFocusPolicy(Qt::NoFocus);
        history->addWidget(b);
    }
    header->addLayout(history);
    header->addStretch(1);
    header->addWidget(new QLabel(QStringLiteral("Ripple"), this));
    m_ripple = new QComboBox(this);
    // Items follow allCases order, and the index handler below maps back through the same order.
    for (RetimeRipple r : allCases<RetimeRipple>())
        m_ripple->addItem(qs(label(r)));
    m_ripple->setToolTip(QStringLiteral("Ripple mode applied to time edits: Push After / Before / Both / Off."));
    m_ripple->setAccessibleName(m_ripple->toolTip());
    m_ripple->setFocusPolicy(Qt::TabFocus);
    header->addWidget(m_ripple);
    // As default button, Return not taken by a field reaches Done. Its accept() runs through
    // done(), which finalizes undo.
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    header->addWidget(m_done);
    column->addLayout(header);

    auto* miniBox = new QHBoxLayout;
    miniBox->setContentsMargins(16, 0, 16, 10);
    m_mini = new RetimeMiniTimeline(this);
    miniBox->addWidget(m_mini);
    column->addLayout(miniBox);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::WindowText, secondaryColour(palette()).lighter(150));
    divider->setPalette(dp);
    column->addWidget(divider);

    // Page 0 is the empty placeholder and page 1 the table; showsEmptyState and reload rely on
    // that order.
    m_body = new QStackedWidget(this);
    auto* empty = new QWidget(m_body);
    auto* ev = new QVBoxLayout(empty);
    ev->setContentsMargins(24, 24, 24, 24);
    ev->setSpacing(8);
    ev->addStretch(1);
    auto* timerIcon = new QLabel(QStringLiteral("\u23F2"), empty);
    QFont tif = timerIcon->font();
    tif.setPointSizeF(28);
    tif.setWeight(QFont::Light);
    timerIcon->setFont(tif);
    QPalette sp = timerIcon->palette();
    sp.setColor(QPalette::WindowText, secondaryColour(palette()));
    timerIcon->setPalette(sp);
    timerIcon->setAlignment(Qt::AlignCenter);
    ev->addWidget(timerIcon);
    m_emptyTitle = new QLabel(QStringLiteral("Nothing to retime yet."), empty);
    QFont hf = m_emptyTitle->font();
    hf.setBold(true);
    m_emptyTitle->setFont(hf);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    ev->addWidget(m_emptyTitle);
    auto* emptyHelp = new QLabel(
        QStringLiteral("Visibility spans, pulses, keyframes, waits, and video clips will show here."), empty);
    emptyHelp->setPalette(sp);
    emptyHelp->setAlignment(Qt::AlignCenter);
    emptyHelp->setWordWrap(true);
    ev->addWidget(emptyHelp);
    ev->addStretch(1);

    m_model = new RetimeTableModel(this);
    m_table = new QTreeView(m_body);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new RetimeDelegate(*this, m_table));
    // With no selection and no edit triggers, editors open only on hover or through openCell.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setUniformRowHeights(true);
    // Mouse tracking lets the viewport filter receive moves with no button pressed, which drives
    // hover editors.
    m_table->setMouseTracking(true);
    m_table->setAllColumnsShowFocus(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setRootIsDecorated(true);
    m_table->setIndentation(14);
    QHeaderView* h = m_table->header();
    h->setSectionsMovable(false);
    h->setSectionsClickable(false);
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->resizeSection(RetimeTableModel::SymbolColumn, 24 + 14);
    h->resizeSection(RetimeTableModel::KindColumn, 100);
    h->resizeSection(RetimeTableModel::LayerColumn, 160);
    h->setSectionResizeMode(RetimeTableModel::PropertyColumn, QHeaderView::Stretch);
    h->setSectionResizeMode(RetimeTableModel::StartColumn, QHeaderView::Fixed);
    h->setSectionResizeMode(RetimeTableModel::DurationColumn, QHeaderView::Fixed);
    h->setSectionResizeMode(RetimeTableModel::SymbolColumn, QHeaderView::Fixed);
    h->resizeSection(RetimeTableModel::StartColumn, 110);
    h->resizeSection(RetimeTableModel::DurationColumn, 110);
    h->setMinimumSectionSize(24);
    m_table->viewport()->installEventFilter(this);
    m_body->addWidget(empty);
    m_body->addWidget(m_table);
    column->addWidget(m_body, 1);

    connect(m_undo, &QToolButton::clicked, this, [this] { undoInSheet(false); });
    connect(m_redo, &QToolButton::clicked, this, [this] { undoInSheet(true); });
    // Indexes outside the case list, including -1 when the box is cleared, are ignored.
    connect(m_ripple, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(caseCount<RetimeRipple>()))
            m_editor->setRipple(allCases<RetimeRipple>()[static_cast<std::size_t>(index)]);
    });
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    m_editor->onChanged = [this] { reload(); };
    m_editor->onOrderReleased = [this] { reload(); };
    // An application-wide filter is needed to catch undo and redo keys in any child that has
    // focus. The destructor removes it.
    qApp->installEventFilter(this);
    reload();
    resize(900, 560);
}

// Covers a sheet destroyed without done(). m_finalized makes sure undo is finalized once.
RetimeSheet::~RetimeSheet()
{
    qApp->removeEventFilter(this);
    if (!m_finalized) {
        m_finalized = true;
        m_editor->finalizeUndo();
    }
}

// Finalizes before closing, so any commit arriving during or after the close is dropped by
// commit().
void RetimeSheet::done(int result)
{
    if (!m_finalized) {
        m_finalized = true;
        m_editor->finalizeUndo();
    }
    QDialog::done(result);
}

bool RetimeSheet::showsEmptyState() const
{
    return m_body->currentIndex() == 0;
}

void RetimeSheet::reload()
{
    // The model is updated first. The strip then borrows the model's row vector rather than a
    // copy, and a missing scene gives a duration of 0.
    m_model->update(m_editor->rows());
    const TweenDocument& doc = m_ctx.document();
    // The strip draws the table's own rows.
    m_mini->setBorrowedContent(doc.scenes.empty() ? 0.0 : doc.scenes[doc.clampedActiveIndex()].duration,
                               &m_model->rows());
    m_body->setCurrentIndex(m_model->rows().empty() ? 0 : 1);
    m_undo->setEnabled(m_editor->canUndo());
    m_redo->setEnabled(m_editor->canRedo());
}

// Returns a copy because commit() can trigger reload, and the update would invalidate a pointer
// into the model.
std::optional<RetimeRow> RetimeSheet::rowFor(const QModelIndex& index) const
{
    if (const RetimeRow* r = m_model->rowAt(index))
        return *r;
    return std::nullopt;
}

// Duration-column commits go to commitDuration and all others to commitStart. A stale index
// commits nothing.
void RetimeSheet::commit(const QModelIndex& index, double value)
{
    // After the step is recorded (closing), a late focus-out commits nothing.
    if (m_finalized)
        return;
    const auto row = rowFor(index);
    if (!row)
        return;
    if (index.column() == RetimeTableModel::DurationColumn)
        m_editor->commitDuration(value, *row);
    else
        m_editor->commitStart(value, *row);
}

// Searches top-level rows first, then each group's members. A member's index is built under its
// group's column-0 index. An unknown id gives an invalid index.
QModelIndex RetimeSheet::indexOf(const QString& rowId, RetimeTableModel::Column column) const
{
    const std::string id = rowId.toStdString();
    const auto& rows = m_model->rows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const RetimeRow& r = rows[static_cast<std::size_t>(i)];
        if (r.id == id)
            return m_model->index(i, column);
        if (r.children)
            for (int c = 0; c < static_cast<int>(r.children->size()); ++c)
                if ((*r.children)[static_cast<std::size_t>(c)].id == id)
                    return m_model->index(c, column, m_model->index(i, 0));
    }
    return {};
}

// Non-editable or unknown cells give null. A member's group is expanded first so its editor is
// shown.
RetimeCellEditor* RetimeSheet::openCell(const QString& rowId, RetimeTableModel::Column column)
{
    const QModelIndex index = indexOf(rowId, column);
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable))
        return nullptr;
    if (index.parent().isValid())
        m_table->expand(index.parent());
    if (!m_table->isPersistentEditorOpen(index))
        m_table->openPersistentEditor(index);
    return qobject_cast<RetimeCellEditor*>(m_table->indexWidget(index));
}

// Opens an editor on the hovered editable cell and closes the previous one. A cell that has focus
// or is mid-drag stays open, so leaving it with the pointer does not end an edit.
void RetimeSheet::hoverCell(const QModelIndex& index)
{
    const bool editable = index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable);
    // Moving within the same cell changes nothing.
    if (QPersistentModelIndex(index) == m_hovered)
        return;
    if (m_hovered.isValid() && m_table->isPersistentEditorOpen(m_hovered)) {
        auto* cell = qobject_cast<RetimeCellEditor*>(m_table->indexWidget(m_hovered));
        // The edited cell keeps its field; a grip in a drag keeps its editor too.
        if (!cell || (!cell->field()->hasFocus() && !cell->grip()->scrubbing()))
            m_table->closePersistentEditor(m_hovered);
    }
    m_hovered = editable ? QPersistentModelIndex(index) : QPersistentModelIndex();
    if (editable && !m_table->isPersistentEditorOpen(index))
        m_table->openPersistentEditor(index);
}

// After undo or redo, every open cell refreshes with force, including one whose text is being
// typed.
void RetimeSheet::undoInSheet(bool redo)
{
    if (redo)
        m_editor->redo();
    else
        m_editor->undo();
    // Open cells show the restored values, also the one being typed in.
    for (QWidget* w : m_table->viewport()->findChildren<QWidget*>()) {
        if (auto* cell = qobject_cast<RetimeCellEditor*>(w))
            cell->showModelValue(true);
    }
}

// Walks the QObject parent chain, so only objects owned by this sheet count as inside.
bool RetimeSheet::isInside(QObject* object) const
{
    for (QObject* o = object; o; o = o->parent())
        if (o == this)
            return true;
    return false;
}

bool RetimeSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* me = static_cast<QMouseEvent*>(event);
            // Hover follows the pointer over the viewport, and leaving the viewport closes the
            // hover editor.
            hoverCell(m_table->indexAt(me->position().toPoint()));
        } else if (event->type() == QEvent::Leave) {
            hoverCell({});
        }
        return QDialog::eventFilter(watched, event);
    }
    // Undo and redo anywhere in the sheet are the sheet's own, never the editor's or a field's.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && isInside(watched)) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const bool undo = ke->matches(QKeySequence::Undo);
        // Ctrl+Shift+Z counts as redo even where the platform's Redo binding differs.
        const bool redo = ke->matches(QKeySequence::Redo) ||
            (ke->key() == Qt::Key_Z && ke->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier));
        if (undo || redo) {
            if (event->type() == QEvent::KeyPress && !m_finalized)
                undoInSheet(redo);
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace knt
