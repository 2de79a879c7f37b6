#pragma once

// The contributing-layers popover of an aggregate marker or bar: the layers behind it, sorted by
// name (numerically, ignoring case), in a flat list titled "Contributing Layers", or — for a span
// bar — one section per span range near the clicked time, titled "Spans Near This Time". Picking a
// layer calls the pick callback once and closes the popover. It reads the layer tree only for
// names; ids no layer has any more are left out.

#include "model/Layer.h"
#include "timeline/tracks/aggregate/AggregatePopoverItem.h"

#include <QAbstractButton>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace knt {

struct AggregatePopoverEntry {
    Uuid id;
    QString name;
};

namespace aggregate {
// The name of the first layer with `id` in the tree (pre-order), or nullopt.
std::optional<QString> layerName(const std::vector<Layer>& layers, const Uuid& id);
// Each distinct known layer once, sorted by name (stable; equal names keep first-seen order).
std::vector<AggregatePopoverEntry> popoverEntries(const std::vector<Uuid>& layerIDs, const std::vector<Layer>& layers);
// "0.50s – 2.25s".
QString overlapHeader(double start, double end);
// Name order: digit runs by value, case ignored.
bool popoverNameLess(const QString& a, const QString& b);
} // namespace aggregate

class AggregateLayerPopover : public QFrame {
    Q_OBJECT
public:
    using Pick = std::function<void(const Uuid&)>;
    // `overlapGroups` present and not empty: the grouped form; else the flat form over `layerIDs`.
    AggregateLayerPopover(const std::vector<Uuid>& layerIDs, const std::vector<Layer>& layers, Pick onPick,
                          const std::optional<std::vector<OverlapGroup>>& overlapGroups = std::nullopt,
                          QWidget* parent = nullptr);
    ~AggregateLayerPopover() override;

    QString title() const { return m_title; }
    bool grouped() const { return m_grouped; }
    // The rows' buttons in display order, and the headers of the grouped form.
    const std::vector<QAbstractButton*>& rowButtons() const { return m_buttons; }
    QStringList headers() const { return m_headers; }

    // Shows the popover below `anchor` (global coordinates), its top edge on the anchor's bottom.
    void popUp(const QRect& anchor);
    // Called once when the popover closes, however it closes.
    void setOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }
    // Forget the callbacks (their owner is going away).
    void detach();

protected:
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void addRow(QLayout* layout, const AggregatePopoverEntry& entry, bool withSymbol, Qt::TextElideMode elide);
    void picked(const Uuid& id);

    Pick m_onPick;
    std::function<void()> m_onClosed;
    QString m_title;
    bool m_grouped = false;
    std::vector<QAbstractButton*> m_buttons;
    QStringList m_headers;
};

} // namespace knt
