/*
 * Shows a quick render in a window-modal dialog whose stacked pages follow the state passed to
 * show(): a live preview with a progress bar while rendering, the QuickRenderPlayer once the movie
 * is ready, or the failure text. Each call records the state's id, so a repeated playing state for
 * the same render does not reload the movie. Closing, by the Close button or by reject(), only
 * emits closeRequested. Hiding the dialog unloads the player, releasing the movie and its sound.
 */
#include "media/QuickRenderSheet.h"

#include "media/ExportEntry.h"
#include "media/QuickRenderPlayer.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

// A 16:9 area on black: the picture fitted, or a film placeholder.
void paintFittedFrame(QPainter& p, const QRect& area, const QImage& frame, const QPalette& palette)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The rounded clip covers the fill, the picture and the placeholder, so all three get the same
    // 6-pixel corners.
    clip.addRoundedRect(QRectF(area), 6, 6);
    p.setClipPath(clip);
    // Translucent black at alpha 102 of 255, about 40%, under the picture or the placeholder.
    p.fillRect(area, QColor(0, 0, 0, 102));
    if (!frame.isNull()) {
        // The frame is scaled to fit and keep its aspect: 1920x1080 in a 480x270 area stays
        // 480x270, while 640x480 becomes 360x270 and is centred with 60-pixel bands on either
        // side.
        const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2),
            fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, frame);
        return;
    }
    // With no frame yet, the placeholder is a 6% wash of the text colour with a disabled 32x32
    // film icon at the area's centre.
    QColor tint = palette.color(QPalette::WindowText);
    tint.setAlphaF(0.06);
    p.fillPath(clip, tint);
    QIcon::fromTheme(QStringLiteral("video-x-generic"))
        .paint(&p, QRect(area.center().x() - 16, area.center().y() - 16, 32, 32), Qt::AlignCenter, QIcon::Disabled);
}

// The largest 16:9 rectangle centred in `r`: a 600x300 widget gives 533x300 at x offset 33.
QRect sixteenByNine(const QRect& r)
{
    const QSize s = QSize(16, 9).scaled(r.size(), Qt::KeepAspectRatio);
    return QRect(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(), s.height());
}

class FramePreview : public QWidget {
public:
    // Set directly by the sheet; a null image paints the placeholder instead of a picture.
    QImage frame;
    FramePreview() { setMinimumSize(480, 270); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintFittedFrame(p, sixteenByNine(rect()), frame, palette());
    }
};

} // namespace

QuickRenderSheet::QuickRenderSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quick Render"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(540, 360);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* bolt = new QLabel;
    bolt->setPixmap(QIcon::fromTheme(QStringLiteral("media-playback-start")).pixmap(22, 22));
    auto* title = new QLabel(QStringLiteral("Quick Render"));
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.4);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    auto* close = new QPushButton(QStringLiteral("Close"));
    // The button does not hide the dialog itself; whoever listens to closeRequested decides.
    connect(close, &QPushButton::clicked, this, &QuickRenderSheet::closeRequested);
    header->addWidget(bolt);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(close);
    root->addLayout(header);

    // Page order matters: show() selects the rendering page as index 0 and the failure page as
    // index 2, with the player between them.
    m_pages = new QStackedWidget;
    root->addWidget(m_pages, 1);

    auto* rendering = new QWidget;
    auto* rl = new QVBoxLayout(rendering);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(10);
    m_preview = new FramePreview;
    rl->addWidget(m_preview, 1);
    m_bar = new QProgressBar;
    // A range of 0 to 1000 gives the bar per-mille steps; show() scales progress by the same 1000.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    rl->addWidget(m_bar);
    m_progressText = new QLabel;
    rl->addWidget(m_progressText, 0, Qt::AlignHCenter);
    m_pages->addWidget(rendering);

    m_player = new QuickRenderPlayer;
    m_pages->addWidget(m_player);

    auto* failure = new QWidget;
    auto* fl = new QVBoxLayout(failure);
    fl->setContentsMargins(0, 30, 0, 30);
    fl->setSpacing(8);
    auto* warn = new QLabel;
    warn->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-warning")).pixmap(32, 32));
    fl->addWidget(warn, 0, Qt::AlignHCenter);
    auto* failed = new QLabel(QStringLiteral("Render Failed"));
    QFont hf = failed->font();
    hf.setWeight(QFont::DemiBold);
    failed->setFont(hf);
    fl->addWidget(failed, 0, Qt::AlignHCenter);
    m_errorText = new QLabel;
    // Plain text, so an error message containing markup is shown literally.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignHCenter);
    fl->addWidget(m_errorText);
    fl->addStretch();
    m_pages->addWidget(failure);
}

void QuickRenderSheet::show(const QuickRenderState& state)
{
    // Computed before m_id is overwritten: true only when the player page is already showing a
    // loaded movie for this same render id, so repeated playing states leave the movie running.
    const bool wasPlaying = m_pages->currentWidget() == m_player && m_id == state.id && m_player->isLoaded();
    m_id = state.id;
    switch (state.phase) {
    case QuickRenderState::Phase::rendering: {
        // The cast relies on the constructor creating m_preview as a FramePreview.
        static_cast<FramePreview*>(m_preview)->frame = state.liveFrame;
        m_preview->update();
        // Non-finite progress shows as 0 and the rest is clamped: 0.4567 sets the bar to 456 and
        // 1.3 to 1000, while the text still uses the unclamped value.
        const double p = std::isfinite(state.progress) ? std::clamp(state.progress, 0.0, 1.0) : 0.0;
        m_bar->setValue(static_cast<int>(p * 1000));
        m_progressText->setText(QString::fromStdString(percentText(state.progress)) +
                                QStringLiteral(" \u2014 rendering at half size, no motion blur."));
        m_pages->setCurrentIndex(0);
        break;
    }
    case QuickRenderState::Phase::playing:
        // setMovie opens the movie and plays it from the start.
        if (!wasPlaying)
            m_player->setMovie(state.movie);
        m_pages->setCurrentWidget(m_player);
        m_player->setFocus();
        break;
    case QuickRenderState::Phase::error:
        // Unloading first means no sound carries on behind the failure page.
        m_player->unload();
        m_errorText->setText(QString::fromStdString(state.error));
        m_pages->setCurrentIndex(2);
        break;
    }
    // open() shows the dialog window-modal; it is called only when hidden, so later state updates
    // just switch pages.
    if (!isVisible())
        QDialog::open();
}

QString QuickRenderSheet::progressText() const
{
    return m_progressText->text();
}

// Replaces the default rejection, so Escape does not hide the dialog on its own; it only asks to
// close.
void QuickRenderSheet::reject()
{
    emit closeRequested();
}

void QuickRenderSheet::hideEvent(QHideEvent* event)
{
    // Closing the sheet stops the movie and its sound and lets go of them.
    m_player->unload();
    // The player is unloaded before the base class handles the hide.
    QDialog::hideEvent(event);
}

} // namespace knt
