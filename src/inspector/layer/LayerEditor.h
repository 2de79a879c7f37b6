#pragma once

// The editor of the selected layers: the name row and the sections of the primary layer's kind
// (see layerEditorLayout). Rows are keyed by their ids; refresh() sets values in place and rebuilds
// only when the rows shown change, never under a focused field or a running drag.

#include <QWidget>

#include "inspector/shared/NumberBinding.h"
#include "model/Keyframe.h"
#include "model/OrderedSet.h"
#include "model/Uuid.h"
#include "widgets/NumberField.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QSlider;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace knt {
class EditorState;
struct Layer;
} // namespace knt

namespace knt::inspector {

class InspectorEngine;
class NumberRow;
using ScrubLabel = knt::ScrubLabel;
using NumberEdit = knt::NumberField;
class ColorSwatch;
class KeyframeDiamond;
class InspectorPopUp;

class LayerEditor : public QWidget {
    Q_OBJECT
public:
    LayerEditor(EditorState& state, InspectorEngine& engine, QWidget* parent = nullptr);
    // Shows the layer with this id (the primary selected layer).
    void setLayer(const Uuid& id);
    void refresh();
    bool busy() const;

    const Uuid& layerID() const { return m_layerID; }
    std::vector<std::string> rowIDs() const;
    NumberRow* numberRow(const std::string& id) const;
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* textEditor() const { return m_text; }
    // The line under the text box that says when a text is too long to edit there.
    QLabel* textNote() const { return m_textNote; }
    // The segment of an alignment row ("textAlignment" or "textVerticalAlignment"), or nullptr.
    QToolButton* alignmentSegment(const std::string& id, int index) const;
    QCheckBox* cursorBlinkSwitch() const { return m_blink; }
    // The font row's button (opens the shared font chooser) and its keyframe button.
    QToolButton* fontButton() const { return m_fontButton; }
    KeyframeDiamond* fontDiamond() const { return m_fontDiamond; }
    // The slider rows: a line slider ("lineArcBend", "lineWaveFrequency", "lineWaveAmplitude") or a
    // gradient field's ("warp", "pulse"), and its
    // value text, the arrow row's cells (0 start, 1 end, 2 "Str", 3 "Curv"), the Reverse button.
    QSlider* lineSlider(const std::string& id) const;
    QLabel* lineSliderValue(const std::string& id) const;
    QToolButton* lineCell(int index) const;
    QToolButton* reverseButton() const { return m_reverse; }
    // The trim row: its switch, the padding line (shown while trimmed), its fields and scrub labels.
    QCheckBox* trimSwitch() const { return m_trim; }
    // The crop switch, the "Edit Crop…" button and the black-key inset fields and labels.
    QCheckBox* cropSwitch() const { return m_crop; }
    QToolButton* editCropButton() const { return m_editCrop; }
    NumberEdit* insetField(bool y) const { return y ? m_insetY : m_insetX; }
    ScrubLabel* insetLabel(bool y) const { return y ? m_insetYLabel : m_insetXLabel; }
    QWidget* paddingLine() const { return m_padLine; }
    NumberEdit* padField(bool vertical) const { return vertical ? m_padV : m_padH; }
    ScrubLabel* padLabel(bool vertical) const { return vertical ? m_padVLabel : m_padHLabel; }
    QToolButton* perSideToggle() const { return m_perSideToggle; }
    // A side field of the stroke row ("strokeTop", "strokeRight", "strokeBottom", "strokeLeft").
    NumberEdit* sideField(const std::string& id) const;
    ColorSwatch* fillSwatch() const { return m_fill; }
    // The swatch of a colour row ("fill", "stroke", "colorA", "colorB", "textColor"), or nullptr.
    ColorSwatch* swatch(const std::string& id) const;
    // The keyframe button of a colour row ("fill", "colorA", "colorB", "textColor"), or nullptr.
    KeyframeDiamond* colorDiamond(const std::string& id) const;
    // The text colour row's "Harmonize" switch.
    QCheckBox* harmonizeSwitch() const { return m_harmonize; }
    // The cursor row's keyframe button.
    KeyframeDiamond* cursorDiamond() const { return m_cursorDiamond; }
    QToolButton* sizeLock() const { return m_lock; }
    QToolButton* scaleLock() const { return m_scaleLock; }
    QToolButton* resetSizeButton() const { return m_resetSize; }
    // The pop-up of a choice row ("groupLayout", "cursorOverride", ...), or nullptr.
    InspectorPopUp* popUp(const std::string& id) const;
    // The origin grid's cell (col, row), or nullptr.
    QToolButton* originCell(int col, int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void addNumberRow(QWidget* section, const std::string& id, const QString& label, int field);
    // A number row known by `id` (its keyframe button shown when `keyed`); the caller places it.
    NumberRow* makeNumberRow(const std::string& id, const QString& label, bool keyed);
    // Wires a number row through the one number binding: scrub, typed values and steps go to
    // `spec`; its keyframe button (when it has one) keys `prop`; each refresh shows the document's
    // value and the button's state.
    NumberBinding* bindNumberRow(NumberRow* row, NumberFieldSpec spec, std::optional<AnimatableProperty> prop);
    // The same for a field and scrub label outside a number row (either may be null): no keyframes.
    NumberBinding* bindNumberField(NumberEdit* field, ScrubLabel* label, NumberFieldSpec spec);
    // The value a layer number field shows: the row layer's (at the playhead when `resolved`), or
    // none while the selected layers' stored values differ.
    std::function<std::optional<double>()> layerNumberValue(std::function<double(const Layer&)> read,
                                                            bool resolved = true);
    // Registers a field whose values may differ across the selection; mixedField(index) answers.
    std::size_t addMixedField(std::function<double(const Layer&)> read);
    bool mixedField(std::size_t index);
    // The layer the rows show (stored, and at the playhead), whether the selection shares its name,
    // and whether the layer sits in an auto-layout group. While refresh() runs its updaters these
    // come from one reading of the document (see SelectionRead); otherwise each is read anew.
    const Layer* shownLayer();
    const Layer& shownResolved();
    bool selectionSharesName();
    bool shownInAutoLayout();
    // Runs the updaters over one reading of the document.
    void runUpdaters();
    void addOpacityRow(QWidget* section);
    void addSizeBlock(QWidget* section);
    void addNameRow();
    void addFillRow(QWidget* section);
    // A pop-up row: options, the current label (the shown layer's), the choice.
    void addChoiceRow(QWidget* section, const std::string& id, const QString& label,
                      std::function<QStringList()> options, std::function<QString()> current,
                      std::function<void(int)> choose);
    void addChoiceRows(QWidget* section, const std::string& id, const QString& label);
    void addZoomHelpRow(QWidget* section);
    void addOriginRow(QWidget* section);
    void addScaleBlock(QWidget* section);
    void addCroppedRow(QWidget* section, bool isX);
    void addShadowRow(QWidget* section);
    void addTextRow(QWidget* section);
    void addTextColorRow(QWidget* section);
    void addAlignmentRow(QWidget* section, bool vertical);
    void addCursorBlinkRow(QWidget* section);
    void addFontRow(QWidget* section);
    void openFontChooser();
    void addLineRows(QWidget* section, const std::string& id);
    void addLineSliderRow(QWidget* section, const std::string& id);
    void addLineArrowsRow(QWidget* section);
    void addTrimRow(QWidget* section);
    void addGradientSliderRow(QWidget* section, bool warp);
    void addCropRows(QWidget* section, const std::string& id);
    void addStrokeRow(QWidget* section);
    // A colour row over fill ("Fill", "Color A") or stroke ("Color B").
    void addColorRow(QWidget* section, const std::string& id, const QString& label, bool strokeField);
    void addResetImageSizeRow(QWidget* section);
    void diamondClicked(int property, bool addOnly = false);
    // One undoable edit `name` of the layers selected now, after an open drag or colour batch is
    // committed.
    void editSelected(const std::string& name, const std::function<void(TweenScene&, const OrderedSet<Uuid>&)>& edit);
    // A continuous edit `name` of the layers selected now (a colour or a slider on the move): written
    // live, one undo step once it settles; `edit(scene, selected, playhead)`.
    void batchSelected(const std::string& name,
                       const std::function<void(TweenScene&, const OrderedSet<Uuid>&, double)>& edit);
    // The same as editSelected, writing `change` into every selected layer.
    void writeSelected(const std::string& name, const std::function<void(Layer&)>& change);

    EditorState& m_state;
    InspectorEngine& m_engine;
    Uuid m_layerID;
    std::vector<std::string> m_builtIDs;
    QWidget* m_body = nullptr;
    QLineEdit* m_name = nullptr;
    ColorSwatch* m_fill = nullptr;
    QToolButton* m_lock = nullptr;
    QToolButton* m_scaleLock = nullptr;
    QToolButton* m_resetSize = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_textNote = nullptr;
    QCheckBox* m_blink = nullptr;
    QToolButton* m_fontButton = nullptr;
    KeyframeDiamond* m_fontDiamond = nullptr;
    QToolButton* m_reverse = nullptr;
    QCheckBox* m_trim = nullptr;
    QCheckBox* m_crop = nullptr;
    QToolButton* m_editCrop = nullptr;
    NumberEdit* m_insetX = nullptr;
    NumberEdit* m_insetY = nullptr;
    ScrubLabel* m_insetXLabel = nullptr;
    ScrubLabel* m_insetYLabel = nullptr;
    QWidget* m_padLine = nullptr;
    NumberEdit* m_padV = nullptr;
    NumberEdit* m_padH = nullptr;
    ScrubLabel* m_padVLabel = nullptr;
    ScrubLabel* m_padHLabel = nullptr;
    std::vector<QToolButton*> m_lineCells;
    struct LineSliderRow {
        std::string id;
        QSlider* slider;
        QLabel* value;
    };
    std::vector<LineSliderRow> m_lineSliders;
    QToolButton* m_perSideToggle = nullptr;
    std::vector<std::pair<std::string, NumberEdit*>> m_sideFields;
    std::vector<std::pair<std::string, std::vector<QToolButton*>>> m_segments;
    std::vector<std::pair<std::string, NumberRow*>> m_numberRows;
    std::vector<std::function<void()>> m_updaters;
    std::vector<std::function<double(const Layer&)>> m_mixedFields;
    // What the updaters of one refresh read, found once for all of them: the selected layers in
    // one walk of the tree and every registered field's mixed state in one pass over them (a
    // selection of 20,000 layers was read once per field, each layer looked up by id). Valid while
    // `active` and the document, the scene and the selection are the ones it was read from.
    struct SelectionRead {
        bool active = false;
        std::uint64_t changeCount = 0;
        const void* scene = nullptr;
        std::size_t selectionSize = 0;
        const Layer* shown = nullptr;
        std::vector<const Layer*> selected;
        std::vector<bool> mixed;
        std::optional<bool> sharesName;
        std::optional<bool> inAutoLayout;
        std::shared_ptr<const Layer> resolved;
        double resolvedAt = 0;
    };
    SelectionRead m_read;
    std::shared_ptr<const Layer> m_unreadResolved; // shownResolved() outside a refresh
    std::vector<std::uint32_t> m_shownPath;        // where the shown layer was last found
    bool readValid() const;
    std::vector<std::pair<std::string, InspectorPopUp*>> m_popUps;
    std::vector<QToolButton*> m_originCells;
    std::vector<std::pair<std::string, ColorSwatch*>> m_swatches;
    std::vector<std::pair<std::string, KeyframeDiamond*>> m_colorDiamonds;
    QCheckBox* m_harmonize = nullptr;
    KeyframeDiamond* m_cursorDiamond = nullptr;
};

} // namespace knt::inspector
