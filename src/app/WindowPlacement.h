#pragma once

// Where a new document window goes: within the screen's free area, frame included.

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace knt {

// The window's own rectangle (frame excluded) for a new document window on `available` (the
// screen's free area). It takes `wanted` when that fits with its `frame`, else as much as fits. It
// goes a title bar down and to the right of `previousFrame` (the last active document window,
// frame included) when it fits there, else to the free area's top left; without a previous window
// it is centred.
QRect placeDocumentWindow(const QRect& available, QSize wanted, const QMargins& frame,
                          const std::optional<QRect>& previousFrame);

// The frame a window system draws around `window` (zero where it draws none, or before it shows).
QMargins frameMarginsOf(const QWidget* window);

} // namespace knt
