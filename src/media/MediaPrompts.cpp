/*
 * Implements the widget-backed prompts, which are open and save dialogs, warning boxes with
 * buttons named by the caller, and a notice that a preference flag limits to one showing. It also
 * reveals a file through the freedesktop FileManager1 D-Bus service, opening the folder instead
 * when that fails. Every message box is window-modal on `m_parent` and blocks in `exec()` until it
 * is dismissed.
 */
#include "media/MediaPrompts.h"

#include "model/PreferenceStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace knt {

QString imageFileFilter()
{
    // Each extension appears in lower and upper case, so files named either way pass the filter.
    return QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.tiff *.tif *.bmp *.heic *.heif *.webp *.avif "
                          "*.PNG *.JPG *.JPEG *.GIF *.TIFF *.TIF *.BMP *.HEIC *.HEIF *.WEBP *.AVIF)");
}

QString videoFileFilter()
{
    return QStringLiteral("Movies (*.mov *.mp4 *.m4v *.avi *.mkv *.MOV *.MP4 *.M4V *.AVI *.MKV)");
}

QStringList WidgetMediaPrompts::chooseFiles(const QString& message, const QString& filter, bool multiple)
{
    if (multiple)
        return QFileDialog::getOpenFileNames(m_parent, message, QString(), filter);
    const QString file = QFileDialog::getOpenFileName(m_parent, message, QString(), filter);
    // In single mode a cancelled dialog gives an empty string, which becomes an empty list, so
    // both modes report cancellation the same way.
    return file.isEmpty() ? QStringList{} : QStringList{file};
}

std::optional<QString> WidgetMediaPrompts::chooseSaveFile(const QString& message, const QString& fileName,
                                                          const QString& filter)
{
    QFileDialog dialog(m_parent, message);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // The dialog appends this suffix when the typed name has none, so "clip" becomes "clip.mp4".
    dialog.setDefaultSuffix(QStringLiteral("mp4"));
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

int WidgetMediaPrompts::alert(const QString& title, const QString& text, const QStringList& buttons)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, m_parent);
    box.setWindowModality(Qt::WindowModal);
    std::vector<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i) {
        // Only the first button gets AcceptRole and becomes the default that Enter picks. Every
        // later button gets RejectRole.
        QPushButton* b = box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0)
            box.setDefaultButton(b);
        made.push_back(b);
    }
    box.exec();
    // The pointers were kept in the order of `buttons`, so the index returned is the caption's
    // index in `buttons`. If none of them is the clicked button, -1 comes back.
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i])
            return static_cast<int>(i);
    }
    return -1;
}

void WidgetMediaPrompts::inform(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, m_parent);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

void WidgetMediaPrompts::reveal(const QString& path)
{
    revealInFileManager(path);
}

void WidgetMediaPrompts::showVideoLinkedNoticeIfNeeded()
{
    static constexpr const char* key = "kntShownVideoLinkedNotice";
    // The flag is set only after the box has been dismissed, so the notice shows until it has been
    // closed once for this preference store.
    if (m_prefs.boolValue(key, false))
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Videos Are Linked, Not Embedded"),
                    QStringLiteral("Kinetrope links to your video file rather than copying it into the document, "
                                   "and tracks it across renames and moves into the document's folder "
                                   "automatically. If Kinetrope ever can't find the file (for example after "
                                   "the source is deleted or moved to another volume), it'll ask you to point "
                                   "it at the current location. You can also right-click the layer at any time to "
                                   "replace the video."),
                    QMessageBox::Ok, m_parent);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    m_prefs.setValue(key, true);
}

void revealInFileManager(const QString& path)
{
    // The path is made absolute first because the file manager receives it as a file URL.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    // This waits up to 2000 ms. Any reply that is not a normal reply, whether an error or a
    // timeout, falls back to opening the containing folder with the desktop's default handler.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
}

} // namespace knt
