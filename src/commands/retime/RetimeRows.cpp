/*
 * Builds the rows of the retime table from one scene and converts its enums to and from labels and
 * preferences. walk lists leaf rows in pre-order, each layer's spans, pulses, keyframes with their
 * waits and video clip before its children. groupRetimeRows merges leaves of one layer and kind
 * whose start and duration round to the same millisecond into a group row placed where its first
 * member stood; sortRetimeRows orders by start, then kind label; retimeRows lays a frozen id order
 * over that. The editor writes through each row's RetimeSource, and a group's children hold its
 * member leaves.
 */
#include "commands/retime/RetimeRows.h"

#include "model/Keyframe.h"
#include "model/Layer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace knt {

namespace {

// Each leaf holds a shared source, the layer's name and the start and duration it is shown with;
// walk passes a detail for keyframes and waits only.
RetimeRow leaf(const char* prefix, const Uuid& id, RetimeSource source, RetimeRow::Kind kind, const Layer& layer,
               double start, std::optional<double> duration, std::optional<std::string> detail = std::nullopt)
{
    RetimeRow r;
    // prefix + the canonical upper-case form, written in place.
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::size_t n = std::char_traits<char>::length(prefix);
    // 32 hex digits plus 4 dashes, so "span:" gives a 41-character id.
    r.id.resize(n + 36);
    std::copy(prefix, prefix + n, r.id.begin());
    std::size_t at = n;
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            r.id[at++] = '-';
        // High nibble first, then low.
        r.id[at++] = digits[id.bytes[i] >> 4];
        r.id[at++] = digits[id.bytes[i] & 0x0F];
    }
    // Copies of the row share this source object.
    r.source = std::make_shared<const RetimeSource>(source);
    r.kind = kind;
    r.layerName = layer.name;
    r.detail = std::move(detail);
    r.start = start;
    r.duration = duration;
    return r;
}

void walk(const std::vector<Layer>& layers, std::vector<RetimeRow>& out)
{
    for (const Layer& layer : layers) {
        for (const TimeSpan& s : layer.spans) {
            // A span whose end lies before its start is shown with duration 0.
            const double len = s.end - s.start;
            out.push_back(leaf("span:", s.id, RetimeSource::span(layer.id, s.id), RetimeRow::Kind::span, layer, s.start,
                               len < 0 ? 0.0 : len));
        }
        for (const Pulse& p : layer.pulses)
            out.push_back(leaf("pulse:", p.id, RetimeSource::pulse(layer.id, p.id), RetimeRow::Kind::pulse, layer,
                               p.time, std::nullopt));
        for (const Keyframe& kf : layer.keyframes) {
            // A keyframe row has no duration; its detail is the display name of the keyframe's
            // property.
            const std::string detail(displayName(kf.property));
            out.push_back(leaf("kf:", kf.id, RetimeSource::keyframe(layer.id, kf.id), RetimeRow::Kind::keyframe, layer,
                               kf.time, std::nullopt, detail));
            // A wait row exists only for waits over 0.0001 s; it starts at the keyframe's time and
            // shares its id, told apart by the "wait:" prefix.
            if (kf.wait > 0.0001)
                out.push_back(leaf("wait:", kf.id, RetimeSource::wait(layer.id, kf.id), RetimeRow::Kind::wait, layer,
                                   kf.time, kf.wait, detail));
        }
        // Only video layers whose clip has positive length get a row, keyed by the layer id.
        if (layer.kind == LayerKind::video && layer.videoClip.sceneStart < layer.videoClip.sceneEnd)
            out.push_back(leaf("video:", layer.id, RetimeSource::videoClip(layer.id), RetimeRow::Kind::videoClip, layer,
                               layer.videoClip.sceneStart, layer.videoClip.sceneEnd - layer.videoClip.sceneStart));
        // Children follow the layer's own items, which gives pre-order.
        walk(layer.children, out);
    }
}

std::optional<std::int64_t> millis(double seconds)
{
    const double ms = std::round(seconds * 1000.0); // halves away from zero
    // 2^63 is exactly representable; anything at or beyond it leaves int64.
    if (!std::isfinite(ms) || ms >= 9223372036854775808.0 || ms < -9223372036854775808.0)
        return std::nullopt;
    // For example 1.25 s gives 1250.
    return static_cast<std::int64_t>(ms);
}

// A group's detail: no member details give "N items" with N the member count; five or more details
// give "N properties"; fewer are joined, as "A, B".
std::string groupDetail(const std::vector<RetimeRow>& members)
{
    std::vector<std::string> details;
    for (const RetimeRow& m : members)
        if (m.detail)
            details.push_back(*m.detail);
    if (details.empty())
        return std::to_string(members.size()) + " items";
    if (details.size() >= 5)
        return std::to_string(details.size()) + " properties";
    std::string joined;
    for (std::size_t i = 0; i < details.size(); ++i) {
        if (i)
            joined += ", ";
        joined += details[i];
    }
    return joined;
}

// The id joins the sorted member ids with "|", so the same members give the same id whatever their
// walk order; kind, name, start and duration come from the first member.
RetimeRow makeGroup(const std::vector<RetimeRow>& members)
{
    std::vector<std::string> ids;
    ids.reserve(members.size());
    for (const RetimeRow& m : members)
        ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());
    RetimeRow g;
    g.id = "group:";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i)
            g.id += "|";
        g.id += ids[i];
    }
    const RetimeRow& first = members.front();
    g.kind = first.kind;
    g.layerName = first.layerName;
    g.start = first.start;
    g.duration = first.duration;
    g.detail = groupDetail(members);
    g.children = members;
    return g;
}

} // namespace

std::size_t RetimeSourceHash::operator()(const RetimeSource& s) const
{
    // A video clip's item id is not mixed in, since its writes never read it.
    std::size_t seed = static_cast<std::size_t>(s.kind);
    hashCombine(seed, std::hash<Uuid>{}(s.layerID));
    if (s.kind != RetimeSource::Case::videoClip)
        hashCombine(seed, std::hash<Uuid>{}(s.itemID));
    return seed;
}

TimelineRippleMode toTimelineRippleMode(RetimeRipple ripple)
{
    switch (ripple) {
    case RetimeRipple::off:
        return TimelineRippleMode::none;
    case RetimeRipple::after:
        return TimelineRippleMode::after;
    case RetimeRipple::before:
        return TimelineRippleMode::before;
    case RetimeRipple::both:
        return TimelineRippleMode::both;
    }
    // Reached only by a value outside the enum.
    return TimelineRippleMode::none;
}

// Both flags give both, neither gives off.
RetimeRipple rippleFromPreferences(bool pushBefore, bool pushAfter)
{
    if (pushBefore && pushAfter)
        return RetimeRipple::both;
    if (pushBefore)
        return RetimeRipple::before;
    if (pushAfter)
        return RetimeRipple::after;
    return RetimeRipple::off;
}

// The inverse of rippleFromPreferences, as {pushBefore, pushAfter}.
RipplePreferencePair preferencesForRipple(RetimeRipple ripple)
{
    switch (ripple) {
    case RetimeRipple::off:
        return {false, false};
    case RetimeRipple::after:
        return {false, true};
    case RetimeRipple::before:
        return {true, false};
    case RetimeRipple::both:
        return {true, true};
    }
    return {};
}

std::string_view retimeKindLabel(RetimeRow::Kind kind)
{
    switch (kind) {
    case RetimeRow::Kind::span:
        return "Span";
    case RetimeRow::Kind::pulse:
        return "Pulse";
    case RetimeRow::Kind::keyframe:
        return "Keyframe";
    case RetimeRow::Kind::wait:
        return "Wait";
    case RetimeRow::Kind::videoClip:
        return "Video Clip";
    }
    return "";
}

std::optional<RetimeRow::Kind> retimeKindFromLabel(std::string_view label)
{
    // Only an exact label matches; anything else gives none.
    for (RetimeRow::Kind k : {RetimeRow::Kind::span, RetimeRow::Kind::pulse, RetimeRow::Kind::keyframe,
                              RetimeRow::Kind::wait, RetimeRow::Kind::videoClip})
        if (retimeKindLabel(k) == label)
            return k;
    return std::nullopt;
}

const RetimeSource* rowSource(const RetimeRow& row)
{
    return row.source.get();
}

bool sameRetimeRow(const RetimeRow& a, const RetimeRow& b)
{
    // Starts are compared with !=, so a row whose start is NaN never equals another.
    if (a.start != b.start || a.duration != b.duration || a.kind != b.kind || a.id != b.id ||
        a.layerName != b.layerName || a.detail != b.detail)
        return false;
    // Sources are compared by value, not by pointer.
    if (bool(a.source) != bool(b.source) || (a.source && !(*a.source == *b.source)))
        return false;
    if (a.children.has_value() != b.children.has_value())
        return false;
    if (a.children) {
        if (a.children->size() != b.children->size())
            return false;
        // Children are compared pairwise in order, recursively.
        for (std::size_t i = 0; i < a.children->size(); ++i)
            if (!sameRetimeRow((*a.children)[i], (*b.children)[i]))
                return false;
    }
    return true;
}

std::size_t hashRetimeRow(const RetimeRow& row)
{
    std::size_t seed = std::hash<std::string>{}(row.id);
    // A missing source, detail and duration mix in 0, 1 and 2.
    hashCombine(seed, row.source ? RetimeSourceHash{}(*row.source) : 0);
    hashCombine(seed, static_cast<std::size_t>(row.kind));
    hashCombine(seed, std::hash<std::string>{}(row.layerName));
    hashCombine(seed, row.detail ? std::hash<std::string>{}(*row.detail) : 1);
    hashCombine(seed, std::hash<double>{}(row.start));
    hashCombine(seed, row.duration ? std::hash<double>{}(*row.duration) : 2);
    if (row.children)
        for (const RetimeRow& c : *row.children)
            hashCombine(seed, hashRetimeRow(c));
    return seed;
}

// The key is layer, kind, and start and duration in whole milliseconds, no duration counting as 0:
// spans of equal length on one layer at 1.0001 and 1.0004 s both round to 1000 ms and share a key.
// A value outside int64 milliseconds gives no key, and the leaf stays alone.
std::optional<RetimeGroupKey> retimeGroupKey(const RetimeRow& leaf)
{
    if (!leaf.source)
        return std::nullopt;
    const auto startMs = millis(leaf.start);
    const auto durationMs = leaf.duration ? millis(*leaf.duration) : std::optional<std::int64_t>(0);
    if (!startMs || !durationMs)
        return std::nullopt;
    return RetimeGroupKey{leaf.source->layerID, leaf.kind, *startMs, *durationMs};
}

static std::size_t countLeaves(const std::vector<Layer>& layers)
{
    std::size_t n = 0;
    // Two rows per keyframe (keyframe and wait) and one for a possible video clip per layer.
    for (const Layer& l : layers)
        n += l.spans.size() + l.pulses.size() + 2 * l.keyframes.size() + 1 + countLeaves(l.children);
    return n;
}

std::vector<RetimeRow> retimeLeafRows(const TweenScene& scene)
{
    std::vector<RetimeRow> out;
    out.reserve(countLeaves(scene.layers)); // an upper bound: every keyframe with a wait
    walk(scene.layers, out);
    return out;
}

std::vector<RetimeRow> groupRetimeRows(std::vector<RetimeRow> leaves)
{
    // Keys sorted (by key, then walk position) put coincident leaves next to each other without a
    // hash table; a keyless leaf is a bucket of its own.
    const std::size_t n = leaves.size();
    std::vector<std::optional<RetimeGroupKey>> keys(n);
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = retimeGroupKey(leaves[i]);
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (keys[i])
            order.push_back(i);
    // Ties break on walk index, so in a run of equal keys the first is the earliest leaf.
    auto tie = [&keys](std::size_t i) {
        const RetimeGroupKey& k = *keys[i];
        return std::tie(k.startMs, k.durationMs, k.kind, k.layerID); // cheap fields first
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto ka = tie(a), kb = tie(b);
        return ka != kb ? ka < kb : a < b;
    });
    // leader[i]: the first leaf (walk order) of i's bucket.
    std::vector<std::size_t> leader(n);
    for (std::size_t i = 0; i < n; ++i)
        leader[i] = i;
    bool anyGroup = false;
    // Equal neighbours inherit the leader: leaves 0, 3 and 5 sharing one key all get leader 0.
    for (std::size_t r = 1; r < order.size(); ++r) {
        if (tie(order[r]) == tie(order[r - 1])) {
            leader[order[r]] = leader[order[r - 1]];
            anyGroup = true;
        }
    }
    // Without any group the leaves come back unchanged, still in walk order.
    if (!anyGroup)
        return leaves;
    std::vector<std::vector<RetimeRow>> members(n);
    // Walk order: a bucket is emitted where its first leaf stood; members join their leader.
    std::vector<std::size_t> count(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++count[leader[i]];
    std::vector<RetimeRow> out;
    out.reserve(n);
    std::vector<std::size_t> slot(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t l = leader[i];
        // A leaf alone in its bucket passes through in place.
        if (count[l] == 1) {
            out.push_back(std::move(leaves[i]));
            continue;
        }
        // The leader reserves an empty row at its own place; leaves 3 and 5 of the example add
        // nothing to out and join leaf 0's members.
        if (l == i) {
            slot[l] = out.size();
            out.emplace_back();
        }
        members[l].push_back(std::move(leaves[i]));
    }
    // Groups are built after the loop, once all their members are gathered.
    for (std::size_t l = 0; l < n; ++l)
        if (count[l] > 1)
            out[slot[l]] = makeGroup(members[l]);
    return out;
}

void sortRetimeRows(std::vector<RetimeRow>& rows)
{
    // The kinds in the code-unit order of their labels: Keyframe, Pulse, Span, Video Clip, Wait.
    auto rank = [](RetimeRow::Kind k) {
        switch (k) {
        case RetimeRow::Kind::keyframe:
            return 0;
        case RetimeRow::Kind::pulse:
            return 1;
        case RetimeRow::Kind::span:
            return 2;
        case RetimeRow::Kind::videoClip:
            return 3;
        case RetimeRow::Kind::wait:
            return 4;
        }
        return 5;
    };
    struct Entry {
        double start;
        int kind;
        std::size_t index;
    };
    std::vector<Entry> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order[i] = {rows[i].start, rank(rows[i].kind), i};
    // Stable, so rows of equal start and kind keep the walk order grouping left them in.
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.kind < b.kind;
    });
    std::vector<RetimeRow> sorted;
    sorted.reserve(rows.size());
    // Rows are moved by index, not copied.
    for (const Entry& e : order)
        sorted.push_back(std::move(rows[e.index]));
    rows = std::move(sorted);
}

// Rows named in the frozen order come first in that order, ids no longer present are skipped, and
// the rest follow in sorted order: frozen [b, a] over sorted [a, c, b] gives [b, a, c].
std::vector<RetimeRow> retimeRows(const TweenScene& scene, const std::optional<std::vector<std::string>>& stableOrder)
{
    std::vector<RetimeRow> sorted = groupRetimeRows(retimeLeafRows(scene));
    sortRetimeRows(sorted);
    if (!stableOrder)
        return sorted;
    std::unordered_map<std::string_view, std::size_t> byId;
    byId.reserve(sorted.size());
    // A duplicate id maps to its first row.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        byId.try_emplace(sorted[i].id, i);
    std::vector<RetimeRow> out;
    out.reserve(sorted.size());
    std::vector<bool> taken(sorted.size(), false);
    for (const std::string& id : *stableOrder) {
        const auto it = byId.find(id);
        // An id repeated in the frozen order is placed once.
        if (it == byId.end() || taken[it->second])
            continue;
        taken[it->second] = true;
        out.push_back(std::move(sorted[it->second]));
    }
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (!taken[i])
            out.push_back(std::move(sorted[i]));
    return out;
}

std::vector<RetimeRow> flattenRetimeLeaves(const std::vector<RetimeRow>& rows)
{
    std::vector<RetimeRow> out;
    // Groups are replaced by their members, recursively and in member order; a row with an empty
    // child list is kept itself.
    std::function<void(const RetimeRow&)> visit = [&](const RetimeRow& r) {
        if (r.children && !r.children->empty()) {
            for (const RetimeRow& c : *r.children)
                visit(c);
        } else {
            out.push_back(r);
        }
    };
    for (const RetimeRow& r : rows)
        visit(r);
    return out;
}

} // namespace knt
