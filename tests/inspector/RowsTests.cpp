// The layer editor's font row and the shared font chooser: titles, picks on the layers selected at
// the click, keys only where animated, the preference, and picks after the editor is gone.

#include "app/core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/InspectorControls.h"
#include "inspector/InspectorEngine.h"
#include "inspector/InspectorPanel.h"
#include "inspector/layer/FontChooser.h"
#include "inspector/layer/LayerEditor.h"
#include "inspector/layer/LayerEdits.h"
#include "model/LayerLookup.h"
#include "model/PreferenceStore.h"
#include "render/text/FontResolver.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::inspector;

namespace {

struct RowsHarness {
    MemoryPreferenceStore prefs;
    Preferences appPrefs{std::make_unique<MemoryPreferenceStore>()};
    Preferences* previous = nullptr;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<InspectorPanel> panel;
    Uuid a, b;

    RowsHarness()
    {
        previous = Preferences::setShared(&appPrefs);
        TweenDocument doc;
        Layer la;
        la.kind = LayerKind::text;
        la.name = "A";
        la.text = "A";
        la.fontSize = 20;
        Layer lb = la;
        lb.id = Uuid::random();
        lb.name = "B";
        a = la.id;
        b = lb.id;
        doc.scenes[0].layers = {la, lb};
        state = std::make_unique<EditorState>(doc, prefs);
        state->setPostHandler([](const QString&, const QVariantMap&) {});
        panel = std::make_unique<InspectorPanel>(*state);
        panel->engine().setManualBatchTimer(true);
        panel->resize(280, 900);
        panel->show();
        QApplication::processEvents();
    }
    ~RowsHarness()
    {
        panel.reset();
        FontChooser::shared().hide();
        Preferences::setShared(previous);
    }
    const Layer& layer(const Uuid& id) const { return *findLayerPtr(state->activeScene().layers, id); }
    void select(OrderedSet<Uuid> ids)
    {
        state->setSelectedLayerIDs(ids);
        panel->refreshNow();
    }
};

int rowOf(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    return -1;
}

} // namespace

TEST(FontRow, TitleNamesTheResolvedFaceOrTheStoredName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "System"},
        {"DejaVuSans-Bold", "DejaVu Sans Bold"},
        {"DejaVuSans", "DejaVu Sans"},
        {"NoSuchFont-Bold", "NoSuchFont-Bold"},
    };
    for (const auto& [stored, title] : cases)
        EXPECT_EQ(fontRowTitle(stored), QString::fromUtf8(title)) << stored;
}

TEST(FontRow, PickKeysOnlyWhereAnimated)
{
    TweenScene scene;
    Layer keyed;
    keyed.kind = LayerKind::text;
    addKeyframe(keyed, AnimatableProperty::fontName, KeyValue::fontName("DejaVuSans"), 0);
    Layer plain;
    plain.kind = LayerKind::text;
    Layer other;  // not selected
    scene.layers = {keyed, plain, other};
    applyFontPick(scene, OrderedSet<Uuid>{keyed.id, plain.id}, "DejaVuSerif", 30, 2);
    const Layer& k = scene.layers[0];
    EXPECT_EQ(k.fontName, "DejaVuSerif");
    EXPECT_EQ(k.fontSize, 30);
    EXPECT_TRUE(keyframeExistsAtPlayhead(k, AnimatableProperty::fontName, 2));
    EXPECT_FALSE(keyframeExistsAtPlayhead(k, AnimatableProperty::fontSize, 2));
    EXPECT_TRUE(scene.layers[1].keyframes.empty());
    EXPECT_EQ(scene.layers[1].fontName, "DejaVuSerif");
    EXPECT_EQ(scene.layers[2].fontName, other.fontName);
}

TEST(FontRow, ChooserPicksAreOneStepEachOnTheLayersSelectedAtTheClick)
{
    RowsHarness h;
    h.select(OrderedSet<Uuid>{h.a, h.b});
    LayerEditor* editor = h.panel->layerEditor();
    ASSERT_NE(editor->fontButton(), nullptr);
    EXPECT_EQ(editor->fontButton()->toolTip(), QStringLiteral("System"));
    QTest::mouseClick(editor->fontButton(), Qt::LeftButton);
    FontChooser& chooser = FontChooser::shared();
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(chooser.sizeBox()->value(), 20);
    h.select(OrderedSet<Uuid>{h.a});  // the chooser stays bound to the click's selection

    const int family = rowOf(chooser.familyList(), QStringLiteral("DejaVu Serif"));
    ASSERT_GE(family, 0);
    const int before = h.state->undoStack().count();
    chooser.familyList()->setCurrentRow(family);
    QApplication::processEvents();
    const std::string ps = chooser.currentPostScriptName().toStdString();
    EXPECT_EQ(FontResolver::shared().resolve(ps).family, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(h.layer(h.a).fontName, ps);
    EXPECT_EQ(h.layer(h.b).fontName, ps);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Font"));

    chooser.sizeBox()->setValue(48);
    QApplication::processEvents();
    EXPECT_EQ(h.layer(h.b).fontSize, 48);
    EXPECT_EQ(h.state->undoStack().count(), before + 2);
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("kntLastUsedFontName")), QString::fromStdString(ps));

    h.state->undoStack().undo();
    EXPECT_EQ(h.layer(h.b).fontSize, 20);
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("kntLastUsedFontName")), QString::fromStdString(ps));
    h.panel->refreshNow();
    EXPECT_EQ(editor->fontButton()->toolTip(), fontRowTitle(ps));
}

TEST(FontRow, PickAfterTheEditorIsGoneDoesNothing)
{
    FontChooser* chooser = nullptr;
    {
        RowsHarness h;
        h.select(OrderedSet<Uuid>{h.a});
        QTest::mouseClick(h.panel->layerEditor()->fontButton(), Qt::LeftButton);
        chooser = &FontChooser::shared();
    }
    chooser->sizeBox()->setValue(chooser->sizeBox()->value() + 7);  // no handler to reach, no crash
    QApplication::processEvents();
    SUCCEED();
}
