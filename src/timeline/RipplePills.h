#pragma once

// The push-before / push-after toggles a row draws beside its selected items, and the process-wide
// switch that hides them for a moment (while the inspector edits a keyframe's wait).

#include <QObject>
#include <QRectF>
#include <QTimer>

#include <optional>

class QPainter;

namespace knt {

struct TimeRange {
    double start = 0;
    double end = 0;
};

struct RipplePillCentres {
    double before = 0; // x of the push-before pill's centre, content-area coordinates
    double after = 0;  // x of the push-after pill's centre (drawn on top)
};

inline constexpr double kRipplePillSize = 18;

// Absent when nothing on the row is selected or the visible duration is not above 0.
std::optional<RipplePillCentres> ripplePillCentres(const std::optional<TimeRange>& bounds, double visStart,
                                                   double visDur, double contentWidth, double gap = 8);

// One pill in `r`: accent fill and white arrow when on; control fill, separator outline and grey
// arrow when off.
void paintRipplePill(QPainter& p, const QRectF& r, bool on, bool before);

// The two pills of one row, painted and hit-tested in content-area coordinates.
struct InlineRipplePills {
    std::optional<TimeRange> bounds;
    double visStart = 0;
    double visDur = 0;
    double geoWidth = 0;
    double rowHeight = 18;
    double gap = 8;
    bool pushBefore = false;
    bool pushAfter = false;
    // Top of the lane the pills sit on, content coordinates: a block of several lanes (one per
    // animated property) gives each lane its own pills.
    double top = 0;

    enum class Hit { none, before, after };

    // Nothing while the suppressor hides the pills. The pills lie over the row's items, opaque.
    void paint(QPainter& p) const;
    // The pill under `pos` (the push-after pill first: it lies on top). A pill takes the press
    // before the items beneath it.
    Hit hitTest(const QPointF& pos) const;
    QRectF pillRect(double centreX) const;
    static QString helpText(Hit hit);
};

// Hides every row's pills from the first suppress() until 300 ms after the latest one.
class RippleHandleSuppressor : public QObject {
    Q_OBJECT
public:
    static RippleHandleSuppressor& shared();

    bool hidden() const { return m_hidden; }
    void suppress();

signals:
    void hiddenChanged(bool hidden);

private:
    RippleHandleSuppressor();
    bool m_hidden = false;
    QTimer m_clear;
};

} // namespace knt
