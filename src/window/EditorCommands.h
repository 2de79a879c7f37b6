#pragma once

// The routing table: every command the editor window acts on, with its routing and its handler.
// One table replaces a chain of receivers; the window subscribes once to the command hub and
// looks the name up here.

#include "window/CommandRouting.h"
#include "window/EditorCommandTarget.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace knt {

struct EditorCommandRoute {
    QString name;
    CommandRouting routing;
    std::function<void(EditorCommandTarget&, const QVariantMap&)> handler;
};

// Every route, one per command name.
const std::vector<EditorCommandRoute>& editorCommandRoutes();
// The route of `name`, or nullptr when the editor does not act on it.
const EditorCommandRoute* findEditorCommandRoute(const QString& name);

// ---- handlers with logic of their own ----
void togglePlay(EditorCommandTarget& t);
void deleteCommand(EditorCommandTarget& t);
void insertLayerCommand(EditorCommandTarget& t, const QVariantMap& userInfo);
void toggleAssistant(EditorCommandTarget& t);
void toggleAllChrome(EditorCommandTarget& t);
void moveToPlayhead(EditorCommandTarget& t);

// What Move to Playhead does for a selection and a playhead.
struct MoveToPlayheadPlan {
    enum class Kind { none, absolute, delta } kind = Kind::none;
    double value = 0; // the time (absolute) or the amount (delta)
};
MoveToPlayheadPlan planMoveToPlayhead(const MoveTargetsSummary& targets, double playhead);

// "Ripple moved N other item(s)"; empty when the user info holds no integer "count" of at least 1.
QString rippleToastMessage(const QVariantMap& userInfo);

// Preference keys of the panels.
namespace chromekeys {
inline constexpr const char* showLayers = "kntShowLayers";
inline constexpr const char* showInspector = "kntShowInspector";
inline constexpr const char* showTimeline = "kntShowTimeline";
inline constexpr const char* showSceneStrip = "kntShowSceneStrip";
inline constexpr const char* assistantEnabled = "kntAssistantEnabled";
} // namespace chromekeys

} // namespace knt
