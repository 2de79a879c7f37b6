/*
 * Gives tests a plain document window: a widget that paints the document's active scene, plus the
 * File and Help menus. SceneStill holds the EditorState and repaints whenever the document
 * changes. Each menu item looks up the shared AppActions only when it is triggered, so items do
 * nothing while there is none. makePlaceholderWindow builds a PlaceholderWindow for a
 * DocumentHandle with no parent.
 */
#include "PlaceholderWindow.h"

#include "app/DocumentController.h"
#include "core/AppActions.h"
#include "editor/EditorState.h"
#include "render/eval/SceneEvaluator.h"
#include "render/paint/ScenePainter.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include <algorithm>

namespace knt::test {

namespace {

// Draws one still of the active scene, fitted and centred inside a fixed margin on a light grey
// background.
class SceneStill final : public QWidget {
public:
    explicit SceneStill(EditorState& state, QWidget* parent) : QWidget(parent), m_state(state)
    {
        // update only schedules a repaint, so several changes in a row cost one paint.
        connect(&state, &EditorState::documentChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0xE9, 0xE9, 0xEC));
        const TweenScene& scene = m_state.activeScene();
        // A zero or negative scene size would divide by zero in the scale below, so only the
        // background is drawn.
        if (scene.width <= 0 || scene.height <= 0)
            return;
        const double margin = 40;
        // Takes the smaller of the two axis ratios so the whole scene fits; for an 880x680 widget
        // and an 800x600 scene both ratios are (880-80)/800 = (680-80)/600 = 1. The 0.01 floor
        // keeps the scale positive when the widget is smaller than the margins.
        const double scale =
            std::max(0.01, std::min((width() - 2 * margin) / scene.width, (height() - 2 * margin) / scene.height));
        SceneFit fit;
        fit.scale = scale;
        // Centring: with scale 1 the origin is ((880-800)/2, (680-600)/2) = (40, 40).
        fit.originX = (width() - scene.width * scale) / 2;
        fit.originY = (height() - scene.height * scale) / 2;
        // The draw list is rebuilt from the scene on every paint; nothing is cached between
        // paints.
        const DrawList list = evaluateScene(scene, 0, EvaluateOptions{});
        PaintOptions options = PaintOptions::canvas(fit, QSizeF(size()), 0, false);
        options.offCanvasShade = false;
        paintScene(painter, list, options);
    }

private:
    EditorState& m_state;
};

// The shared AppActions is fetched at trigger time, not when the item is built, so it may be
// absent or replaced in between.
QAction* addAction(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                   std::function<void(AppActions&)> run)
{
    QAction* action = menu->addAction(title);
    action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, menu, [run] {
        if (AppActions* actions = AppActions::shared())
            run(*actions);
    });
    return action;
}

} // namespace

void addFileMenu(QMainWindow& window)
{
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    addAction(file, QStringLiteral("New Document"), QKeySequence(Qt::CTRL | Qt::Key_N),
              [](AppActions& a) { a.newDocument(); });
    addAction(file, QStringLiteral("Open\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O),
              [](AppActions& a) { a.openDocument(); });
    QMenu* recent = file->addMenu(QStringLiteral("Open Recent"));
    // The list is rebuilt each time the menu is about to show, after clearing it, so it always
    // matches the current recent documents.
    QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] {
        recent->clear();
        AppActions* actions = AppActions::shared();
        const QStringList paths = actions ? actions->recentDocuments() : QStringList();
        for (const QString& path : paths) {
            QAction* item = recent->addAction(QFileInfo(path).fileName());
            item->setToolTip(path);
            // Each item captures its own path by value, so it still opens that path after the loop
            // ends.
            QObject::connect(item, &QAction::triggered, recent, [path] {
                if (AppActions* a = AppActions::shared())
                    a->openRecentDocument(path);
            });
        }
        if (!paths.isEmpty())
            recent->addSeparator();
        QAction* clear = recent->addAction(QStringLiteral("Clear Menu"));
        // With no recent paths the menu holds only a disabled Clear Menu.
        clear->setEnabled(!paths.isEmpty());
        QObject::connect(clear, &QAction::triggered, recent, [] {
            if (AppActions* a = AppActions::shared())
                a->clearRecentDocuments();
        });
    });
    file->addSeparator();
    addAction(file, QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W),
              [](AppActions& a) { a.closeWindow(); });
    addAction(file, QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
              [](AppActions& a) { a.saveDocument(); });
    addAction(file, QStringLiteral("Save As\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
              [](AppActions& a) { a.saveDocumentAs(); });
    addAction(file, QStringLiteral("Revert to Saved"), QKeySequence(), [](AppActions& a) { a.revertDocument(); });
    file->addSeparator();
    addAction(file, QStringLiteral("Preferences\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
              [](AppActions& a) { a.showPreferences(); });
    addAction(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [](AppActions& a) { a.quit(); });
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    addAction(help, QStringLiteral("Welcome to Kinetrope"), QKeySequence(), [](AppActions& a) { a.showWelcome(); });
}

PlaceholderWindow::PlaceholderWindow(DocumentHandle& document, QWidget* parent) : QMainWindow(parent)
{
    setCentralWidget(new SceneStill(document.state(), this));
    addFileMenu(*this);
}

QWidget* makePlaceholderWindow(DocumentHandle& document)
{
    // The window has no parent, so the caller owns it.
    return new PlaceholderWindow(document);
}

} // namespace knt::test
