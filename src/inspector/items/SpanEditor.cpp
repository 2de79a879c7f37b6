// The span editor: the span's times, its add menus and its rows of effects and blink ranges.
#include "inspector/items/ItemEditors.h"

#include "editor/EditorState.h"
#include "inspector/items/ItemEditorParts.h"
#include "inspector/items/ItemEdits.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEdits.h"
#include "inspector/shared/InspectorEngine.h"
#include "inspector/shared/NumberBinding.h"
#include "model/Enums.h"
#include "model/LayerLookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace knt::inspector {

using namespace itemparts;

// ---- span editor ----

SpanEditor::SpanEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t spanIdx,
                       QWidget* parent)
    : ItemEditor(state, engine, parent), m_layerID(layerID), m_spanIdx(spanIdx)
{
    // Reads the span's id and the layer kind once, from the index given. Later lookups go by
    // m_spanID, so the editor keeps following the same span if its index shifts. If the layer or
    // index is missing, both members keep the values they had before the constructor body ran.
    if (const Layer* l = findLayerPtr(state.activeScene().layers, layerID); l && spanIdx < l->spans.size()) {
        m_spanID = l->spans[spanIdx].id;
        m_kind = l->kind;
    }
    // The header's close action removes every span reference from the timeline selection, keeps
    // references of other kinds, and then clears the selected span id.
    QVBoxLayout* box = makeColumn(m_header, false, [this] {
        OrderedSet<TimelineItemRef> kept;
        for (const TimelineItemRef& r : m_state.timelineSelection())
            if (r.kind != TimelineItemRef::Kind::span)
                kept.insert(r);
        m_state.setTimelineSelection(kept);
        m_state.setSelectedSpanID(std::nullopt);
    });

    // Zoom layers get two pop-ups, one for the start transition and one for the end transition.
    // Every other kind gets an intro list and an outro list of effects, and text layers also get a
    // list of cursor blink ranges.
    if (m_kind == LayerKind::zoom) {
        for (bool start : {true, false}) {
            auto* section = new InspectorSection(start ? QStringLiteral("Start") : QStringLiteral("End"));
            auto* label = new QLabel(QStringLiteral("Effect"));
            label->setFixedWidth(70);
            auto* popUp = new InspectorPopUp;
            popUp->setAccessibleName(QStringLiteral("Effect"));
            (start ? m_zoomStart : m_zoomEnd) = popUp;
            section->addRow(hbox({label, popUp}, 1));
            // Only indices 0 to 2 are acted on. Each one picks the transition at that position in
            // allCases<ZoomTransition>() and writes it to the start or end slot of every span in
            // the id set that editSpans collects.
            connect(popUp, &InspectorPopUp::chosen, this, [this, start](int i) {
                if (i < 0 || i > 2)
                    return;
                const ZoomTransition t = allCases<ZoomTransition>()[std::size_t(i)];
                editSpans("Edit Zoom Transition", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
                    applyToSelectedSpans(layers, ids, [&](Layer& l, std::size_t si) {
                        (start ? l.spans[si].zoomStart : l.spans[si].zoomEnd) = t;
                    });
                });
            });
            box->addWidget(section);
        }
    } else {
        // List 0 is the intro list and list 1 is the outro list. m_empty and m_lists share this
        // index, and index 2 is used for the blink ranges of text layers.
        for (int list = 0; list < 2; ++list) {
            const bool intro = list == 0;
            auto* section = new InspectorSection(intro ? QStringLiteral("Start") : QStringLiteral("End"));
            m_empty[list] =
                secondaryLabel(intro ? QStringLiteral("No intro effects.") : QStringLiteral("No outro effects."));
            section->addRow(m_empty[list]);
            auto* rows = new QWidget;
            m_lists[list] = new QVBoxLayout(rows);
            m_lists[list]->setContentsMargins(0, 0, 0, 0);
            m_lists[list]->setSpacing(6);
            section->addRow(rows);
            section->addRow(hbox({makeAddButton(intro)}));
            // itemAt(2) is the third row added to this section, the add-button row, because the
            // rows were added in the order: empty label, rows widget, button row. The stretch then
            // keeps the button at the left. Adding or reordering rows above this line changes
            // which row receives the stretch.
            static_cast<QHBoxLayout*>(section->rows()->itemAt(2)->widget()->layout())->addStretch(1);
            box->addWidget(section);
        }
        if (m_kind == LayerKind::text) {
            auto* section = new InspectorSection(QStringLiteral("Cursor"));
            m_empty[2] = secondaryLabel(QStringLiteral("No blink ranges."));
            section->addRow(m_empty[2]);
            auto* rows = new QWidget;
            m_lists[2] = new QVBoxLayout(rows);
            m_lists[2]->setContentsMargins(0, 0, 0, 0);
            m_lists[2]->setSpacing(6);
            section->addRow(rows);
            // The button calls addBlinkRanges on every span in the selected id set, all inside one
            // named edit.
            m_addBlink =
                new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Add Blink Range"));
            m_addBlink->setFlat(true);
            connect(m_addBlink, &QPushButton::clicked, this, [this] {
                editSpans("Add Cursor Blink Range", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
                    applyToSelectedSpans(layers, ids, [&](Layer& l, std::size_t si) { addBlinkRanges(l.spans[si]); });
                });
            });
            section->addRow(hbox({m_addBlink}));
            // The same third-row index as the effect sections: empty label, rows widget, then the
            // button row that receives the stretch.
            static_cast<QHBoxLayout*>(section->rows()->itemAt(2)->widget()->layout())->addStretch(1);
            box->addWidget(section);
        }
    }
    // Fills the header, the pop-ups and the rows from the current scene. Without this call, the
    // widgets would stay empty until the next external refresh.
    refresh();
}

// InstantPopup opens the menu on the first click. The button is stored in m_addIntro or m_addOutro
// so that its menu can be rebuilt later through rebuildAddMenu.
QToolButton* SpanEditor::makeAddButton(bool intro)
{
    auto* b = new QToolButton;
    b->setText(intro ? QStringLiteral("Add Intro Effect") : QStringLiteral("Add Outro Effect"));
    b->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(new QMenu(b));
    rebuildAddMenu(b, intro);
    (intro ? m_addIntro : m_addOutro) = b;
    return b;
}

// Clears the menu and fills it again from effectMenu for this list and layer kind. An entry with a
// kind becomes a top-level action. An entry without one becomes a named submenu holding its group
// of kinds. Each action adds its kind to every selected span.
void SpanEditor::rebuildAddMenu(QToolButton* button, bool intro)
{
    QMenu* menu = button->menu();
    menu->clear();
    auto add = [this](QMenu* m, SpanEffectKind k) {
        QAction* a = m->addAction(qs(label(k)));
        connect(a, &QAction::triggered, this, [this, k] {
            editSpans("Add Span Effect", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
                applyToSelectedSpans(layers, ids, [&](Layer& l, std::size_t si) { addSpanEffect(l, si, k); });
            });
        });
    };
    for (const EffectMenuEntry& e : effectMenu(intro, m_kind)) {
        if (e.kind) {
            add(menu, *e.kind);
            continue;
        }
        QMenu* sub = menu->addMenu(QString::fromStdString(e.submenu));
        for (SpanEffectKind k : e.group)
            add(sub, k);
    }
}

// The layer is looked up by id in the active scene on each call, so this returns nullptr once the
// layer is gone.
const Layer* SpanEditor::layer() const
{
    return findLayerPtr(m_state.activeScene().layers, m_layerID);
}

// The span is matched by m_spanID, not by m_spanIdx, so a reorder of spans cannot point the editor
// at the wrong one. Returns nullptr when the layer or the span no longer exists.
const TimeSpan* SpanEditor::span() const
{
    const Layer* l = layer();
    if (!l)
        return nullptr;
    for (const TimeSpan& s : l->spans)
        if (s.id == m_spanID)
            return &s;
    return nullptr;
}

void SpanEditor::editSpans(const std::string& name,
                           const std::function<void(std::vector<Layer>&, const std::set<Uuid>&)>& edit)
{
    // The id set is built from this editor's span and the timeline selection before the mutation
    // starts. The whole edit then runs under the one name passed in.
    const std::set<Uuid> ids = selectedSpanIDs(m_spanID, m_state.timelineSelection());
    m_state.mutate(name, [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { edit(s.layers, ids); }); });
}

// Searches each of the effect-row maps in turn and returns nullptr when the id is in none of them.
SpanEffectRow* SpanEditor::effectRow(const Uuid& id) const
{
    for (const auto& rows : m_effectRows)
        if (auto it = rows.find(id); it != rows.end())
            return it->second;
    return nullptr;
}

BlinkRangeRow* SpanEditor::blinkRow(const Uuid& id) const
{
    auto it = m_blinkRows.find(id);
    return it == m_blinkRows.end() ? nullptr : it->second;
}

namespace {

// Keeps one row per id in `layout`, in the given order: new ids get rows, gone ids lose theirs,
// the others keep their widgets.
template <typename Row, typename Make>
void syncRows(QVBoxLayout* layout, std::map<Uuid, Row*>& rows, const std::vector<Uuid>& ids, Make make)
{
    // The first pass drops rows whose id is no longer listed. Each one is taken out of the layout
    // and hidden right away, because deleteLater frees it only later.
    for (auto it = rows.begin(); it != rows.end();) {
        if (std::find(ids.begin(), ids.end(), it->first) == ids.end()) {
            layout->removeWidget(it->second);
            it->second->hide();
            it->second->deleteLater();
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
    // This is the fast path. When the layout already holds exactly the rows for ids, in that
    // order, nothing is moved. Example: existing rows a,b with ids a,b returns here. With ids b,a,
    // or with a new id c, the code falls through to rebuild the order.
    bool ordered = layout->count() == int(ids.size());
    for (std::size_t i = 0; ordered && i < ids.size(); ++i)
        ordered = rows.count(ids[i]) && layout->itemAt(int(i))->widget() == rows[ids[i]];
    if (ordered)
        return;
    // Missing rows are created first. Then every listed row is taken out and appended again in ids
    // order, so the layout order always matches ids.
    for (const Uuid& id : ids)
        if (!rows.count(id))
            rows[id] = make(id);
    for (const Uuid& id : ids)
        layout->removeWidget(rows[id]);
    for (const Uuid& id : ids) {
        layout->addWidget(rows[id]);
        // show is called because a widget added to a parent that is already visible stays hidden
        // until it is shown.
        rows[id]->show();
    }
}

} // namespace

void SpanEditor::refresh()
{
    const Layer* l = layer();
    const TimeSpan* s = span();
    // Stops without touching the widgets if the layer or the span is gone.
    if (!l || !s)
        return;
    // Re-derives m_spanIdx from the span id, because the spans may have been reordered. The blink
    // rows address the span by spanIndex().
    for (std::size_t i = 0; i < l->spans.size(); ++i)
        if (l->spans[i].id == m_spanID)
            m_spanIdx = i;
    int count = 0;
    for (const TimelineItemRef& r : m_state.timelineSelection())
        if (r.kind == TimelineItemRef::Kind::span)
            ++count;
    // The count is raised to at least 1 because this editor's own span counts even if the timeline
    // selection holds no span. Example: an empty selection gives 1 and the single-span title;
    // three selected spans give the title "3 Spans" and a banner reading "3 spans selected · edits
    // apply to all".
    count = std::max(count, 1);
    if (count < 2) {
        m_header->setTitle(QStringLiteral("Span on ") + QString::fromStdString(l->name));
        m_header->setCaption(secs(s->start) + QStringLiteral(" \u2013 ") + secs(s->end));
        m_header->setBanner(QString());
    } else {
        m_header->setTitle(QString::number(count) + QStringLiteral(" Spans"));
        m_header->setBanner(QString::number(count) + QStringLiteral(" spans selected \u00B7 edits apply to all"));
    }
    const TweenScene& scene = m_state.activeScene();
    // Each zoom pop-up shows this span's transition only when every selected span has the same
    // value in that slot. Otherwise an empty current text is passed.
    if (m_kind == LayerKind::zoom) {
        QStringList options;
        for (auto z : allCases<ZoomTransition>())
            options << qs(label(z));
        for (bool start : {true, false}) {
            const bool shared = spansShareValue(scene, m_state.timelineSelection(), m_layerID, m_spanID,
                                                [start](const TimeSpan& a, const TimeSpan& b) {
                                                    return start ? a.zoomStart == b.zoomStart : a.zoomEnd == b.zoomEnd;
                                                });
            (start ? m_zoomStart : m_zoomEnd)
                ->setOptions(options, shared ? qs(label(start ? s->zoomStart : s->zoomEnd)) : QString());
        }
        return;
    }
    // Splits the span's effects into intro ids and outro ids with isIntro, keeping their order. It
    // then syncs the rows and refreshes each row. The empty label shows only when a list has no
    // effects.
    for (int list = 0; list < 2; ++list) {
        std::vector<Uuid> ids;
        for (const SpanEffect& e : s->effects)
            if (isIntro(e.kind) == (list == 0))
                ids.push_back(e.id);
        syncRows(m_lists[list], m_effectRows[list], ids,
                 [this](const Uuid& id) { return new SpanEffectRow(*this, m_state, m_engine, id); });
        for (auto& [id, row] : m_effectRows[list])
            row->refresh(*s, m_kind);
        m_empty[list]->setVisible(ids.empty());
    }
    // m_lists[2] is created only in the text-layer branch of the constructor, so blink rows are
    // synced only for text layers.
    if (m_lists[2]) {
        std::vector<Uuid> ids;
        for (const BlinkRange& r : s->cursorBlinkRanges)
            ids.push_back(r.id);
        syncRows(m_lists[2], m_blinkRows, ids,
                 [this](const Uuid& id) { return new BlinkRangeRow(*this, m_state, m_engine, id); });
        for (auto& [id, row] : m_blinkRows)
            row->refresh(*s);
        m_empty[2]->setVisible(ids.empty());
    }
}

} // namespace knt::inspector
