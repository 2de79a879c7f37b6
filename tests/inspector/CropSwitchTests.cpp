// The "Crop" switch of an image layer with the real crop editor behind it: switching it on opens the
// editor, and the switch and the rows under it always show the document's crop mode.

#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/layer/LayerEditor.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/LayerLookup.h"
#include "sheets/layer/CropEditorDialog.h"

#include "InspectorFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::inspector;

namespace {

struct CropHarness : PreferencesFixture {
    std::unique_ptr<EditorState> state;
    std::unique_ptr<InspectorPanel> panel;
    Uuid picture;

    CropHarness()
    {
        TweenDocument doc;
        Layer l;
        l.kind = LayerKind::image;
        l.name = "Picture";
        l.size = {320, 200};
        picture = l.id;
        doc.scenes[0].layers = {l};
        state = std::make_unique<EditorState>(doc, prefs);
        panel = std::make_unique<InspectorPanel>(*state);
        // The window's command target: the crop editor of this window.
        state->setPostHandler([this](const QString& name, const QVariantMap& info) {
            if (name == QLatin1String("KNTShowCropEditor"))
                presentCropEditor(*state, info, panel.get());
        });
        panel->resize(300, 900);
        panel->show();
        state->setSelectedLayerIDs({picture});
        panel->refreshNow();
    }
    ~CropHarness()
    {
        for (auto* d : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CropEditorDialog*>(d))
                dialog->reject();
        QApplication::processEvents();
        panel.reset();
    }
    const Layer& layer() const { return *findLayerPtr(state->activeScene().layers, picture); }
    CropEditorDialog* dialog() const
    {
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CropEditorDialog*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    LayerEditor* editor()
    {
        QApplication::processEvents();
        panel->refreshNow();
        return panel->layerEditor();
    }
};

} // namespace

TEST(CropSwitch, OpensTheEditorAndFollowsTheDocument)
{
    CropHarness h;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A closed dialog leaves no window active (no window manager gives the focus back); the
        // switch is still clicked in this window.
        QApplication::setActiveWindow(nullptr);
        QCheckBox* crop = h.editor()->cropSwitch();
        ASSERT_NE(crop, nullptr);
        EXPECT_FALSE(crop->isChecked());
        QTest::mouseClick(crop, Qt::LeftButton);
        CropEditorDialog* d = h.dialog();
        ASSERT_NE(d, nullptr) << "attempt " << attempt;
        EXPECT_EQ(h.layer().cropMode, CropMode::manual);
        LayerEditor* editor = h.editor();
        EXPECT_TRUE(editor->cropSwitch()->isChecked());
        EXPECT_NE(editor->editCropButton(), nullptr);
        d->reject(); // Cancel
        editor = h.editor();
        EXPECT_EQ(h.layer().cropMode, CropMode::none);
        EXPECT_FALSE(editor->cropSwitch()->isChecked());
        EXPECT_EQ(editor->editCropButton(), nullptr);
        EXPECT_EQ(h.state->undoStack().count(), 0);
    }
}

TEST(CropSwitch, ShowsTheDocumentWhenTheEditorDoesNotOpen)
{
    CropHarness h;
    h.state->setPostHandler([](const QString&, const QVariantMap&) {}); // no editor in this window
    QCheckBox* crop = h.editor()->cropSwitch();
    QTest::mouseClick(crop, Qt::LeftButton);
    EXPECT_FALSE(crop->isChecked());
    EXPECT_EQ(h.layer().cropMode, CropMode::none);
    EXPECT_EQ(h.editor()->editCropButton(), nullptr);
}
