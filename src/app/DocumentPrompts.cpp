/*
 * Turns the document-handling questions and failures into window-modal message boxes and file
 * dialogs, and builds the shared texts those boxes show. Each ask method gets a button-less box
 * from makeBox, adds its own labelled buttons with roles, sets the default and escape buttons,
 * runs it with exec and maps the clicked button back to a choice enum, so closing the box any
 * other way counts as the cancelling answer. writeFailureReason turns an error number, or an error
 * text a file reported, into a sentence, looking both up in the one kWriteFailures table. None of
 * these functions keeps state between calls.
 */
#include "app/DocumentPrompts.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>

namespace knt {

namespace {

const QString kFilter = QStringLiteral("Kinetrope documents (*.knt)");

// The box starts with no buttons; it is modal to the parent's window when there is a parent, else
// to the whole application. Delete-on-close is kept off because each caller owns the box through a
// unique_ptr and reads clickedButton after exec returns, which a box that deleted itself on close
// would turn into a read of freed memory.
QMessageBox* makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& informative)
{
    auto* box = new QMessageBox(icon, QStringLiteral("Kinetrope"), text, QMessageBox::NoButton, parent);
    box->setInformativeText(informative);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    return box;
}

} // namespace

DocumentPrompts::~DocumentPrompts() = default;

namespace documenttext {
QString couldNotOpen(const QString& name)
{
    return QStringLiteral("The document \u201C%1\u201D could not be opened.").arg(name);
}
QString couldNotSave(const QString& name)
{
    return QStringLiteral("The document \u201C%1\u201D could not be saved.").arg(name);
}
QString droppedParts(const QString& name)
{
    return QStringLiteral("Some parts of \u201C%1\u201D could not be read and were left out.").arg(name);
}
QString openedWithReport(const QString& name, DocumentPrompts::ReadReport report)
{
    // Any report other than partsLeftOut, which here means idsRenewed, gets the wording that says
    // ids were renewed and nothing was lost.
    if (report == DocumentPrompts::ReadReport::partsLeftOut)
        return droppedParts(name);
    return QStringLiteral("Some parts of \u201C%1\u201D had an id that was unreadable or repeated another\u2019s, "
                          "and were given new ids. Nothing was left out.")
        .arg(name);
}
SaveOverText saveOverReport(const QString& name, DocumentPrompts::ReadReport report)
{
    // Same split as openedWithReport: the partsLeftOut wording warns that saving over loses parts,
    // the other wording says saving over only writes the new ids.
    if (report == DocumentPrompts::ReadReport::partsLeftOut)
        return {QStringLiteral("\u201C%1\u201D opened with some parts left out.").arg(name),
                QStringLiteral("Saving over the original file loses those parts for good. Save a copy instead?")};
    return {QStringLiteral("\u201C%1\u201D opened with some ids renewed.").arg(name),
            QStringLiteral("Nothing was lost: saving over the original file writes the new ids into it. "
                           "Save a copy instead?")};
}

QString changedOnDisk(const QString& name)
{
    return QStringLiteral("The file of \u201C%1\u201D was changed by another program.").arg(name);
}

namespace {

// Pairs a system error number with the sentence shown for it; several numbers share a sentence, as
// EACCES with EPERM and ENOENT with ENOTDIR.
struct WriteFailure {
    int number;
    const char* words;
};

const WriteFailure kWriteFailures[] = {
    {ENOSPC, "The disk is full. Free some space, or save the document on another disk."},
    {EDQUOT, "Your disk quota is used up. Free some space, or save the document on another disk."},
    {EROFS, "The disk is read-only. Save the document somewhere else."},
    {EACCES, "You don\u2019t have permission to write there. Save the document somewhere else."},
    {EPERM, "You don\u2019t have permission to write there. Save the document somewhere else."},
    {EFBIG, "The file is too large for this disk or for the limits set for this program."},
    {EIO, "The disk reported an error while writing. The original file was left as it was."},
    {ENOENT, "The folder no longer exists. Save the document somewhere else."},
    {ENOTDIR, "The folder no longer exists. Save the document somewhere else."},
    {ENAMETOOLONG, "The file name is too long."},
    {EISDIR, "A folder of that name is in the way."},
    {ETXTBSY, "The file is in use by another program."},
};

QString wordsFor(int number)
{
    // Linear search in table order; an empty result means the number has no entry, which
    // writeFailureReason uses as its test for an unknown number. Error numbers are positive, so
    // wordsFor(0) is always empty.
    for (const WriteFailure& f : kWriteFailures) {
        if (number == f.number)
            return QString::fromUtf8(f.words);
    }
    return {};
}

// "No such file" from a folder that is there: the folder refused the new file (a system folder such
// as /proc answers so), and saying it is gone would send the person looking for the wrong thing.
QString refusingFolderReason(const QString& folder)
{
    // Checks run from most to least specific: a read-only volume, then a folder this process
    // cannot write to, and only then a plain refusal that names the folder in native separators.
    if (QStorageInfo(folder).isReadOnly())
        return wordsFor(EROFS);
    if (!QFileInfo(folder).isWritable())
        return wordsFor(EACCES);
    return QStringLiteral("The folder \u201C%1\u201D doesn\u2019t accept new files. Save the document somewhere else.")
        .arg(QDir::toNativeSeparators(folder));
}

} // namespace

QString writeFailureReason(int errorNumber, const QString& reportedText, const QString& folder)
{
    // The result is chosen in this order: a number with table words (from errorNumber or
    // recognised from the text), a folder that exists despite a missing-file error, the reported
    // text, a sentence carrying errorNumber, and a plain sentence.
    int number = errorNumber;
    // Without a known number, the file may have reported the system's own wording: recognise it.
    const QString reported = reportedText.trimmed();
    // The wordsFor(number).isEmpty() test stops matching once a number is known, so a listed
    // errorNumber is never replaced and the first entry whose strerror text equals the trimmed
    // report, ignoring case, wins. Example: errorNumber 0 with "No space left on device" becomes
    // ENOSPC when the system's strerror(ENOSPC) reads so, giving the disk-full sentence.
    for (const WriteFailure& f : kWriteFailures) {
        if (wordsFor(number).isEmpty() && !reported.isEmpty() &&
            reported.compare(QString::fromLocal8Bit(std::strerror(f.number)), Qt::CaseInsensitive) == 0)
            number = f.number;
    }
    // A missing-file error while the target folder exists means the folder refused the file, so
    // refusingFolderReason replaces the folder-gone words; with an empty folder argument the table
    // words stand.
    if ((number == ENOENT || number == ENOTDIR) && !folder.isEmpty() && QFileInfo(folder).isDir())
        return refusingFolderReason(folder);
    if (const QString words = wordsFor(number); !words.isEmpty())
        return words;
    // Reported text is shown as given unless it is "Unknown error" in any case, which is why that
    // phrase never comes out.
    if (!reported.isEmpty() && reported.compare(QStringLiteral("Unknown error"), Qt::CaseInsensitive) != 0)
        return reported;
    // Uses the caller's errorNumber, not one recognised from the text, and by here it has no table
    // words. Example: an unlisted nonzero number n gives its strerror text followed by n.
    if (errorNumber != 0)
        return QStringLiteral("The file could not be written (%1, system error %2).")
            .arg(QString::fromLocal8Bit(std::strerror(errorNumber)))
            .arg(errorNumber);
    // Reached only when errorNumber is 0 and the report is empty, "Unknown error", or
    // unrecognised-and-empty after trimming.
    return QStringLiteral("The file could not be written. The original file was left as it was.");
}

} // namespace documenttext

DocumentPrompts::SaveChoice DialogPrompts::askSaveChanges(QWidget* parent, const QString& documentName)
{
    std::unique_ptr<QMessageBox> box(makeBox(
        parent, QMessageBox::Warning,
        QStringLiteral("Do you want to save the changes made to the document \u201C%1\u201D?").arg(documentName),
        QStringLiteral("Your changes will be lost if you don\u2019t save them.")));
    QPushButton* save = box->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box->addButton(QStringLiteral("Don\u2019t Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Save is the default for Return and Cancel the escape button; a close that clicks neither
    // Save nor Don't Save returns cancel.
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    box->exec();
    if (box->clickedButton() == save)
        return SaveChoice::save;
    if (box->clickedButton() == dontSave)
        return SaveChoice::dontSave;
    return SaveChoice::cancel;
}

std::optional<QString> DialogPrompts::askOpenPath(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), QString(), kFilter);
    // The static dialog returns an empty string when cancelled, which is mapped to nullopt.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> DialogPrompts::askSavePath(QWidget* parent, const QString& suggestedPath)
{
    // The suggested path gives the starting folder, selectFile preselects its name, and
    // setDefaultSuffix appends .knt when the chosen name has no suffix.
    QFileDialog dialog(parent, QStringLiteral("Save"), suggestedPath, kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("knt"));
    dialog.selectFile(suggestedPath);
    // A rejected dialog and an empty selection both count as cancelled; otherwise only the first
    // selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

DocumentPrompts::DroppedPartsChoice DialogPrompts::askSaveOverDroppedParts(QWidget* parent, const QString& documentName,
                                                                           ReadReport report)
{
    const documenttext::SaveOverText words = documenttext::saveOverReport(documentName, report);
    std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Warning, words.text, words.informative));
    QPushButton* saveAs = box->addButton(QStringLiteral("Save As\u2026"), QMessageBox::AcceptRole);
    QPushButton* replace = box->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Save As is the default, so pressing Return keeps the original file; only clicking Replace
    // returns replace.
    box->setDefaultButton(saveAs);
    box->setEscapeButton(cancel);
    box->exec();
    if (box->clickedButton() == saveAs)
        return DroppedPartsChoice::saveAs;
    if (box->clickedButton() == replace)
        return DroppedPartsChoice::replace;
    return DroppedPartsChoice::cancel;
}

DocumentPrompts::ChangedFileChoice DialogPrompts::askSaveOverChangedFile(QWidget* parent, const QString& documentName)
{
    std::unique_ptr<QMessageBox> box(
        makeBox(parent, QMessageBox::Warning, documenttext::changedOnDisk(documentName),
                QStringLiteral("It changed since it was opened or last saved. Saving over it loses what the other "
                               "program wrote. Save a copy instead?")));
    QPushButton* saveAs = box->addButton(QStringLiteral("Save As\u2026"), QMessageBox::AcceptRole);
    QPushButton* overwrite = box->addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // As with dropped parts, Save As is the default and Cancel the escape; only clicking Overwrite
    // writes over the other program's changes.
    box->setDefaultButton(saveAs);
    box->setEscapeButton(cancel);
    box->exec();
    if (box->clickedButton() == saveAs)
        return ChangedFileChoice::saveAs;
    if (box->clickedButton() == overwrite)
        return ChangedFileChoice::overwrite;
    return ChangedFileChoice::cancel;
}

bool DialogPrompts::askRevert(QWidget* parent, const QString& documentName)
{
    std::unique_ptr<QMessageBox> box(
        makeBox(parent, QMessageBox::Warning,
                QStringLiteral("Revert \u201C%1\u201D to the last saved version?").arg(documentName),
                QStringLiteral("Your current changes will be lost.")));
    QPushButton* revert = box->addButton(QStringLiteral("Revert"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both default and escape, so Return or Escape keeps the changes; only clicking
    // Revert returns true.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->exec();
    return box->clickedButton() == revert;
}

void DialogPrompts::warnDroppedParts(QWidget* parent, const QString& documentName, const QString& details,
                                     ReadReport report)
{
    std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Warning,
                                             documenttext::openedWithReport(documentName, report),
                                             QStringLiteral("Saving asks before it replaces the original file.")));
    // The listed details go into the box's expandable detail area, below the main and informative
    // texts.
    box->setDetailedText(details);
    box->addButton(QMessageBox::Ok);
    box->exec();
}

void DialogPrompts::showError(QWidget* parent, const QString& message, const QString& reason)
{
    // The message is the main text and the reason the informative text beneath it; the box has
    // only an OK button.
    std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Critical, message, reason));
    box->addButton(QMessageBox::Ok);
    box->exec();
}

} // namespace knt
