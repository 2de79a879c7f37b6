#pragma once

// The painted content of the track area: a vertical list of rows (and section titles), each
// spanning from 16 points after the left edge to 16 points before the right edge, so a row's
// content starts on the panel's time axis. Only rows meeting the dirty rectangle are painted. A
// press goes to the row under it first; what no row takes is reported as a background press for
// the section (clear, marquee).
//
// The view is only as tall as the track area shows and keeps its own scroll position (its scroll
// bar sits beside it): the entries are laid out in content coordinates, and everything the view
// hands out or takes (row rectangles, presses, paint rectangles) is in its own coordinates, the
// scroll position applied. So a list of any height scrolls: no widget is as tall as the list.

#include "timeline/TimelineRow.h"
#include "widgets/ScrollingView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace knt {

class TimelinePanel;
class TimelineInfoTip;

class TimelineRowsView : public ScrollingView {
    Q_OBJECT
public:
    static constexpr std::uint32_t kNoKey = static_cast<std::uint32_t>(-1);
    // One entry of the list, kept small: a list holds one per row of thousands of sections.
    struct Entry {
        std::shared_ptr<TimelineRow> row; // null: a section title, or a row not made yet
        double top = 0;
        float height = 18;
        // A title: the key of its text, handed to titleOf when it is painted (kNoKey: no text).
        // A row left to be made: the key handed to makeRow.
        std::uint32_t key = kNoKey;
        bool deferred = false;  // a row left to be made
        bool stackIcon = false; // the all-layers header's stacked-squares symbol
        bool isTitle() const { return !row && !deferred; }
    };

    explicit TimelineRowsView(TimelinePanel& panel, QWidget* parent = nullptr);
    ~TimelineRowsView() override;

    // Replaces the list; `bottomPadding` below the last entry.
    void setEntries(std::vector<Entry> entries, double bottomPadding = 8);
    // Empties the list and hands over its storage, to be filled and given back by setEntries: a
    // list of thousands of entries is written again into the memory it had (memory written for
    // the first time costs far more than the writing).
    std::vector<Entry> takeEntries();
    // The list as it stands: rows not made yet have a null row (rowAt makes them).
    const std::vector<Entry>& entries() const { return m_entries; }
    // Makes the rows of deferred entries: key → row (set by the list's owner before setEntries).
    std::function<std::shared_ptr<TimelineRow>(std::uint32_t key)> makeRow;
    // The row of entry `index`, made now if it was deferred; null for a title.
    const std::shared_ptr<TimelineRow>& rowAt(std::size_t index) const;
    // The texts of the titles: key → text (set by the list's owner before setEntries).
    std::function<QString(std::uint32_t key)> titleOf;
    // The text of the title `entry`.
    QString titleText(const Entry& entry) const;

    QRectF rowRect(const Entry& entry) const;
    // The row entry under `pos` (its row made), or nullptr.
    const Entry* entryAt(const QPointF& pos) const;
    // The entries whose rectangles, grown by `bleed` up and down, meet [top, bottom): [first, last).
    std::pair<std::size_t, std::size_t> entriesBetween(double top, double bottom, double bleed = 0) const;

    // ---- scrolling (the bar, the position and the wheel: ScrollingView) ----
    // The list's height with its bottom padding (the scrolled content).
    int contentHeight() const override { return m_contentHeight; }

    // Painting hooks of the section that owns the list (playhead line, marquee): under and over the
    // rows, in this widget's coordinates.
    std::function<void(QPainter&, const QRect& dirty)> paintUnder;
    std::function<void(QPainter&, const QRect& dirty)> paintOver;

    int lastPaintedRowCount() const { return m_lastPainted; }
    TimelineInfoTip& infoTip() { return *m_infoTip; }

signals:
    // A press, move or release that no row took (section coordinates = this widget's).
    void backgroundPressed(QPointF pos, Qt::KeyboardModifiers modifiers);
    void backgroundMoved(QPointF pos, Qt::KeyboardModifiers modifiers);
    void backgroundReleased(QPointF pos, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;
    void scrollOffsetChanged() override;

private:
    void press(QMouseEvent* e, int clickCount);

    TimelinePanel& m_panel;
    mutable std::vector<Entry> m_entries; // deferred rows are made in place when first needed
    bool m_sorted = true;                 // entries top to bottom without overlap: searched by halves
    std::shared_ptr<TimelineRow> m_grabbed;
    QRectF m_grabbedRect; // in content coordinates: a scroll during a drag keeps it under the row
    int m_contentHeight = 0;
    bool m_backgroundGrab = false;
    int m_lastPainted = 0;
    std::unique_ptr<TimelineInfoTip> m_infoTip;
    const TimelineRow* m_infoRow = nullptr;
};

} // namespace knt
