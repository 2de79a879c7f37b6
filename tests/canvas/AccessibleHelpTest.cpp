/*
 * Checks that help text reaches the hover tooltip and assistive technology with the same wording,
 * both for plain widgets and for the badges the canvas paints. The first test runs
 * setAccessibleHelp on a bare widget, with and without a translator installed. The canvas tests
 * fill a FakeCanvasModel, show a SceneCanvas and force a paint, so the canvas records its painted
 * controls. Those controls are then compared with badgeHelpAt and with the accessible children Qt
 * reports.
 */
#include "FakeCanvasModel.h"

#include "canvas/AccessibleHelp.h"
#include "canvas/SceneCanvas.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTest>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A translation of one help text, as a loaded .qm file would give it.
class OneTranslation : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // Translates one source string in one context; the empty result for anything else tells Qt
        // this translator has no entry.
        if (QByteArray(context) == "Kinetrope" && QByteArray(source) == "Move whole path.")
            return QStringLiteral("Ganzen Pfad verschieben.");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(AccessibleHelp, TooltipAndAccessibleNameNeverDiffer)
{
    QWidget widget;
    knt::setAccessibleHelp(&widget, "Untranslated help text.");
    EXPECT_EQ(widget.toolTip(), "Untranslated help text.");
    EXPECT_EQ(widget.accessibleName(), widget.toolTip());

    OneTranslation translation;
    QCoreApplication::installTranslator(&translation);
    knt::setAccessibleHelp(&widget, "Move whole path.");
    // The translator is removed before the checks, so the translated text must already be stored
    // on the widget.
    QCoreApplication::removeTranslator(&translation);
    EXPECT_EQ(widget.toolTip(), "Ganzen Pfad verschieben.");
    EXPECT_EQ(widget.accessibleName(), widget.toolTip());
}

// ---- the canvas's painted badges --------------------------------------------------------------

namespace {

// Collects the names of accessible children that have no QObject, which are the painted badges
// rather than child widgets. A widget without an interface gives an empty list.
QStringList accessibleChildNames(QWidget* widget)
{
    QStringList names;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return names;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* c = iface->child(i); c && !c->object())
            names << c->text(QAccessible::Name);
    return names;
}

} // namespace

// The hover-cursor and wait badges of layers and groups answer a hover with their help, and
// assistive technology reads the same texts; while the scene plays there are none.
TEST(AccessibleHelp, CanvasBadgesHaveHoverHelpAndAccessibleNames)
{
    using knt::test::rect;
    knt::test::FakeCanvasModel model;
    knt::Layer hovered = rect("Button", 100, 100, 300, 200);
    hovered.cursorHoverOverride = knt::CursorVariant::pointer;
    knt::Layer waiting = rect("Card", 800, 300, 300, 200);
    waiting.keyframes = {
        knt::Keyframe(knt::AnimatableProperty::opacity, 0, knt::KeyValue::number(1), knt::Easing::linear(), 1.0),
        knt::Keyframe(knt::AnimatableProperty::opacity, 2, knt::KeyValue::number(0.5))};
    knt::Layer group = knt::test::group("Group", 0, 600, {rect("Inside", 0, 0, 200, 100)});
    group.cursorHoverOverride = knt::CursorVariant::ibeam;
    model.add(hovered);
    model.add(waiting);
    model.add(group);
    // Places the playhead at 0.5, between the two opacity keyframes at 0 and 2.
    model.time = 0.5;

    knt::SceneCanvas canvas(model);
    canvas.resize(1000, 600);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    // A short wait, then a forced repaint, so paintedControls reflects a complete paint of the
    // shown window.
    QTest::qWait(20);
    canvas.repaint();

    const std::vector<knt::PaintedControl> badges = canvas.paintedControls();
    QStringList names;
    for (const knt::PaintedControl& b : badges) {
        names << b.name;
        // Each badge's centre must answer with that badge's own name, tying the hover help to the
        // accessible name.
        EXPECT_EQ(canvas.badgeHelpAt(QRectF(b.rect).center()), b.name) << b.name.toStdString();
    }
    const QString pointer = QStringLiteral("Hover sets cursor to ") +
        QString::fromStdString(std::string(label(knt::CursorVariant::pointer)));
    const QString ibeam =
        QStringLiteral("Hover sets cursor to ") + QString::fromStdString(std::string(label(knt::CursorVariant::ibeam)));
    // The order follows the scene: Button's pointer badge, Card's wait badge, then Group's ibeam
    // badge.
    EXPECT_EQ(names, (QStringList{pointer, QStringLiteral("Waiting at this keyframe"), ibeam}));
    EXPECT_EQ(accessibleChildNames(&canvas), names);
    // The layer's badge sits inside its top-left corner, the wait badge inside the top-right one.
    const knt::SceneFit fit = canvas.currentFit();
    // Scene rectangles map to widget coordinates as origin plus scene value times fit.scale.
    const QRectF button(fit.originX + 100 * fit.scale, fit.originY + 100 * fit.scale, 300 * fit.scale, 200 * fit.scale);
    const QPointF hoverAt = QRectF(badges[0].rect).center(), waitAt = QRectF(badges[1].rect).center();
    // The hover badge's centre must lie in the top-left quarter of Button as shown.
    EXPECT_TRUE(QRectF(button.topLeft(), button.size() / 2).contains(hoverAt));
    const QRectF card(fit.originX + 800 * fit.scale, fit.originY + 300 * fit.scale, 300 * fit.scale, 200 * fit.scale);
    // The wait badge's centre must lie in the top-right quarter of Card as shown.
    EXPECT_TRUE(QRectF(card.center().x(), card.top(), card.width() / 2, card.height() / 2).contains(waitAt));
    EXPECT_TRUE(canvas.badgeHelpAt(QPointF(fit.originX + 250 * fit.scale, fit.originY + 200 * fit.scale)).isEmpty())
        << "the middle of the layer is no badge";

    // Once playing, no badges are painted and their accessible children disappear with them.
    model.playing = true;
    canvas.repaint();
    EXPECT_TRUE(canvas.paintedControls().empty());
    EXPECT_TRUE(accessibleChildNames(&canvas).isEmpty());
}

// A waiting cursor's spinner, at the top level or in a group, is named for assistive technology
// where it is shown.
TEST(AccessibleHelp, CanvasWaitSpinnersHaveAccessibleNames)
{
    // Builds a 100×100 wait cursor layer at scene position (x, y).
    auto spinner = [](double x, double y) {
        knt::Layer cursor;
        cursor.kind = knt::LayerKind::cursor;
        cursor.cursorVariant = knt::CursorVariant::wait;
        cursor.transform.x = x;
        cursor.transform.y = y;
        cursor.size = {100, 100};
        return cursor;
    };
    knt::test::FakeCanvasModel model;
    model.add(spinner(400, 300));
    // A spinner at (100, 50) inside a group at (1000, 500) appears at scene position (1100, 550),
    // offset by the group.
    model.add(knt::test::group("Group", 1000, 500, {spinner(100, 50)}));
    knt::Layer pointer = spinner(1500, 100);
    // A pointer cursor has no spinner, so it adds no entry.
    pointer.cursorVariant = knt::CursorVariant::pointer;
    model.add(pointer);

    knt::SceneCanvas canvas(model);
    canvas.resize(1000, 600);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    canvas.repaint();

    const knt::SceneFit fit = canvas.currentFit();
    auto shown = [&](double x, double y) {
        // Expected rectangles are rounded to whole pixels with toAlignedRect, to match the painted
        // controls.
        return QRectF(fit.originX + x * fit.scale, fit.originY + y * fit.scale, 100 * fit.scale, 100 * fit.scale)
            .toAlignedRect();
    };
    const std::vector<knt::PaintedControl> expected{
        {shown(400, 300), QStringLiteral("Wait spinner"), QAccessible::Animation},
        {shown(1100, 550), QStringLiteral("Wait spinner"), QAccessible::Animation}};
    EXPECT_EQ(canvas.paintedControls(), expected);
    EXPECT_EQ(accessibleChildNames(&canvas),
              (QStringList{QStringLiteral("Wait spinner"), QStringLiteral("Wait spinner")}));
}
