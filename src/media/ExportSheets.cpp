/*
 * Builds the two modal dialogs of an export. ExportConfigSheet shows target, size, blur, audio and
 * filename controls seeded from an ExportSheetState. It keeps the chosen values in members that
 * each combo box updates, renames the file on a target change only while the name is still an
 * automatic one, and emits continued once with the result. ExportProgressSheet is a two-page
 * stack, progress and failure, that show() switches on each update; it turns its buttons and
 * Escape into stopRequested and dismissed rather than closing itself.
 */
#include "media/ExportSheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace knt {

namespace {

struct ScaleItem {
    const char* label;
    double value;
};
// Each item's data holds its scale. A stored scale selects an item only when it equals one of
// these doubles exactly.
constexpr ScaleItem kScales[] = {{"Full", 1.0}, {"75%", 0.75}, {"Half", 0.5}, {"Quarter", 0.25}};

struct BlurItem {
    const char* label;
    int value;
};
// Item data is the sample count the sheet returns: Off returns 1, and the second item returns -2,
// which makeExportSheetState's -64…64 clamp lets through.
constexpr BlurItem kBlurs[] = {{"Off", 1},
                               {"Fast (2\u00d7 \u00bd-res)", -2},
                               {"Light (4\u00d7)", 4},
                               {"Medium (8\u00d7)", 8},
                               {"Strong (16\u00d7)", 16}};

QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

// The members start from the state, so result() is complete even if no control is ever changed.
ExportConfigSheet::ExportConfigSheet(const ExportSheetState& state, FilenameFor filenameFor, QWidget* parent)
    : QDialog(parent)
    , m_state(state)
    , m_filenameFor(std::move(filenameFor))
    , m_target(state.target)
    , m_blurValue(state.motionBlurSamples)
    , m_scaleValue(state.outputScale)
{
    setWindowTitle(QStringLiteral("Export"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("document-export")).pixmap(22, 22));
    auto* title = new QLabel(QStringLiteral("Export"));
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.4);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    header->addStretch();
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch();
    root->addLayout(header);

    auto* form = new QFormLayout;
    // The scene chooser is created only for two or more scenes. Otherwise the target stays as the
    // state gave it.
    if (state.scenes.size() >= 2) {
        m_scenes = new QComboBox;
        m_scenes->addItem(QStringLiteral("All Scenes"));
        m_scenes->addItem(QStringLiteral("Current Scene"));
        // The separator takes index 2, so scene i sits at index 3 + i; both indexOf and the change
        // handler rely on that offset.
        m_scenes->insertSeparator(2);
        for (std::size_t i = 0; i < state.scenes.size(); ++i)
            m_scenes->addItem(QString::fromStdString(state.scenes[i].displayName(static_cast<std::int64_t>(i))));
        auto indexOf = [&](const ExportTarget& t) {
            switch (t.kind) {
            case ExportTarget::Kind::allScenes:
                return 0;
            case ExportTarget::Kind::currentScene:
                return 1;
            case ExportTarget::Kind::specificScene:
                break;
            }
            // An out-of-range specific scene shows as Current Scene. m_target keeps the old value,
            // because the handler is connected only after setCurrentIndex.
            return t.index >= 0 && t.index < static_cast<int>(state.scenes.size()) ? 3 + t.index : 1;
        };
        m_scenes->setCurrentIndex(indexOf(m_target));
        // Index 2, the separator, leaves the target unchanged.
        connect(m_scenes, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index == 0)
                m_target = ExportTarget::allScenes();
            else if (index == 1)
                m_target = ExportTarget::currentScene();
            else if (index >= 3)
                m_target = ExportTarget::specificScene(index - 3);
            targetChanged();
        });
        form->addRow(QStringLiteral("Scenes"), m_scenes);
    }

    m_size = new QComboBox;
    int sizeIndex = -1;
    for (const ScaleItem& item : kScales) {
        m_size->addItem(QString::fromUtf8(item.label), item.value);
        if (item.value == state.outputScale)
            sizeIndex = m_size->count() - 1;
    }
    // Example: a stored 0.6 adds an item "60%" holding 0.6. A non-finite value is labelled "100%",
    // but its item still holds the stored value, and planExportJob clamps it later.
    if (sizeIndex < 0) {
        // A stored value none of the items names is shown as itself and kept unless changed.
        m_size->addItem(
            QStringLiteral("%1%").arg(std::isfinite(state.outputScale) ? state.outputScale * 100 : 100.0, 0, 'g', 3),
            state.outputScale);
        sizeIndex = m_size->count() - 1;
    }
    m_size->setCurrentIndex(sizeIndex);
    const QString sizeHelp =
        QStringLiteral("Scales output dimensions. Smaller renders faster \u2014 useful for previewing "
                       "motion / timing without waiting for a full-res export.");
    m_size->setToolTip(sizeHelp);
    m_size->setAccessibleName(sizeHelp);
    connect(m_size, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_scaleValue = m_size->itemData(index).toDouble(); });
    form->addRow(QStringLiteral("Size"), m_size);

    m_blur = new QComboBox;
    int blurIndex = -1;
    for (const BlurItem& item : kBlurs) {
        m_blur->addItem(QString::fromUtf8(item.label), item.value);
        if (item.value == state.motionBlurSamples)
            blurIndex = m_blur->count() - 1;
    }
    if (blurIndex < 0) {
        // Example: a stored 32 adds "32 samples" holding 32.
        m_blur->addItem(QStringLiteral("%1 samples").arg(state.motionBlurSamples), state.motionBlurSamples);
        blurIndex = m_blur->count() - 1;
    }
    m_blur->setCurrentIndex(blurIndex);
    connect(m_blur, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_blurValue = m_blur->itemData(index).toInt(); });
    form->addRow(QStringLiteral("Motion Blur"), m_blur);

    m_audio = new QCheckBox(QStringLiteral("Include Audio"));
    m_audio->setChecked(state.includeAudio);
    form->addRow(QString(), m_audio);

    m_filename = new QLineEdit(QString::fromStdString(state.filename));
    m_filename->setMinimumWidth(280);
    // Only edits after construction emit textChanged, so m_save, created below, exists by the time
    // this runs.
    connect(m_filename, &QLineEdit::textChanged, this, [this] { m_save->setEnabled(canContinue()); });
    // Return anywhere in the sheet is the default button's (Save…): one submission.
    form->addRow(QStringLiteral("Filename"), m_filename);
    root->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // Cancel is not auto-default, so Return never activates it.
    cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save\u2026"));
    m_save->setDefault(true);
    m_save->setEnabled(canContinue());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &ExportConfigSheet::submit);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    root->addLayout(buttons);
}

// The filename follows the target only while it equals a name filenameFor produces for some
// target. An automatic "Trip (All Scenes) Export.mp4" changes with the chooser; a name the user
// typed stays.
void ExportConfigSheet::targetChanged()
{
    std::set<std::string> automatic{m_filenameFor(ExportTarget::allScenes()),
                                    m_filenameFor(ExportTarget::currentScene())};
    for (std::size_t i = 0; i < m_state.scenes.size(); ++i)
        automatic.insert(m_filenameFor(ExportTarget::specificScene(static_cast<int>(i))));
    if (automatic.count(m_filename->text().toStdString()))
        m_filename->setText(QString::fromStdString(m_filenameFor(m_target)));
}

// A name of only whitespace counts as empty and disables Save.
bool ExportConfigSheet::canContinue() const
{
    return !trimmed(m_filename->text()).isEmpty();
}

ExportSheetResult ExportConfigSheet::result() const
{
    // The filename is returned untrimmed, exactly as typed.
    return {m_target, m_blurValue, m_audio->isChecked(), m_scaleValue, m_filename->text().toStdString()};
}

void ExportConfigSheet::submit()
{
    // Once submitted, continued is never emitted again, even if Save is clicked a second time.
    if (!canContinue() || m_submitted)
        return;
    m_submitted = true; // the save dialog that follows runs inside this key press or click
    emit continued(result());
}

// ---- progress ----

namespace {

// The preview box: the latest frame fitted on black, or a film placeholder.
class PreviewBox : public QLabel {
public:
    // Set by ExportProgressSheet::show before each repaint.
    QImage frame;
    PreviewBox() { setFixedSize(480, 270); }

protected:
    // Clips to a rounded rectangle, fills translucent black, then draws the frame scaled to fit
    // and centred. A 1920×1080 frame fills the 480×270 box exactly; a 1080×1080 frame becomes
    // 270×270 with a 105-pixel band on each side.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        p.setClipPath(clip);
        p.fillRect(rect(), QColor(0, 0, 0, 102));
        if (!frame.isNull()) {
            const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, frame);
            return;
        }
        // With no frame yet, a faint tint of the text colour and a disabled film icon take its
        // place.
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(0.06);
        p.fillPath(clip, tint);
        const QIcon film = QIcon::fromTheme(QStringLiteral("video-x-generic"));
        film.paint(&p, QRect(width() / 2 - 16, height() / 2 - 16, 32, 32), Qt::AlignCenter, QIcon::Disabled);
    }
};

} // namespace

ExportProgressSheet::ExportProgressSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export"));
    setWindowModality(Qt::WindowModal);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    // Page 0 is progress and page 1 is failure; show() and showsFailure() depend on that order.
    m_pages = new QStackedWidget;
    root->addWidget(m_pages);

    auto* progressPage = new QWidget;
    auto* pl = new QVBoxLayout(progressPage);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Exporting MP4..."));
    QFont hf = heading->font();
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    pl->addWidget(heading);
    m_preview = new PreviewBox;
    pl->addWidget(m_preview);
    m_bar = new QProgressBar;
    // A range of 0…1000 gives the bar tenths of a percent; show() multiplies the fraction by 1000.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(480);
    pl->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    m_percent = new QLabel(QStringLiteral("0%"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_percent->setFont(mono);
    m_stop = new QPushButton(QStringLiteral("Stop"));
    connect(m_stop, &QPushButton::clicked, this, &ExportProgressSheet::stopRequested);
    row->addWidget(m_percent);
    row->addStretch();
    row->addWidget(m_stop);
    pl->addLayout(row);
    m_pages->addWidget(progressPage);

    auto* failurePage = new QWidget;
    auto* fl = new QVBoxLayout(failurePage);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(12);
    auto* failed = new QLabel(QStringLiteral("Export failed"));
    failed->setFont(hf);
    fl->addWidget(failed);
    m_errorText = new QLabel;
    m_errorText->setWordWrap(true);
    m_errorText->setMaximumWidth(360);
    m_errorText->setTextFormat(Qt::PlainText);
    fl->addWidget(m_errorText);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    m_ok = new QPushButton(QStringLiteral("OK"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &ExportProgressSheet::dismissed);
    okRow->addWidget(m_ok);
    fl->addLayout(okRow);
    m_pages->addWidget(failurePage);
}

// An error always takes precedence over progress and switches to the failure page. Example:
// progress 0.4237 sets the bar to 423 and the label to "42%".
void ExportProgressSheet::show(std::optional<double> progress, const std::optional<std::string>& error,
                               const QImage& liveFrame, bool canStop)
{
    if (error) {
        m_errorText->setText(QString::fromStdString(*error));
        m_pages->setCurrentIndex(1);
        m_ok->setFocus();
    } else {
        const double p = progress.value_or(0.0);
        // Clamping keeps the bar inside its range for fractions outside 0…1, while the label is
        // left unclamped.
        m_bar->setValue(std::isfinite(p) ? static_cast<int>(std::clamp(p, 0.0, 1.0) * 1000) : 0);
        m_percent->setText(QString::fromStdString(percentText(progress)));
        m_stop->setVisible(canStop);
        // The cast relies on m_preview always being created as a PreviewBox in the constructor.
        static_cast<PreviewBox*>(m_preview)->frame = liveFrame;
        m_preview->update();
        m_pages->setCurrentIndex(0);
    }
    // Opened only while hidden, so repeated updates do not open it again.
    if (!isVisible())
        QDialog::open();
}

QString ExportProgressSheet::percentLabelText() const
{
    return m_percent->text();
}

bool ExportProgressSheet::stopVisible() const
{
    // isHidden reads the button's own flag, so this is true after setVisible(true) even while the
    // sheet itself is not shown.
    return !m_stop->isHidden();
}

bool ExportProgressSheet::showsFailure() const
{
    return m_pages->currentIndex() == 1;
}

// While progress shows and Stop is hidden, Escape does nothing.
void ExportProgressSheet::reject()
{
    // Escape: Stop while exporting (when offered), OK after a failure; the sheet never closes itself.
    if (showsFailure())
        emit dismissed();
    else if (stopVisible())
        emit stopRequested();
}

} // namespace knt
