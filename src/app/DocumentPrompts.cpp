#include "app/DocumentPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace knt {

namespace {

const QString kFilter = QStringLiteral("Kinetrope documents (*.knt)");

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
} // namespace documenttext

DocumentPrompts::SaveChoice DialogPrompts::askSaveChanges(QWidget* parent, const QString& documentName)
{
    std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Warning,
        QStringLiteral("Do you want to save the changes made to the document \u201C%1\u201D?").arg(documentName),
        QStringLiteral("Your changes will be lost if you don\u2019t save them.")));
    QPushButton* save = box->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box->addButton(QStringLiteral("Don\u2019t Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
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
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> DialogPrompts::askSavePath(QWidget* parent, const QString& suggestedPath)
{
    QFileDialog dialog(parent, QStringLiteral("Save"), suggestedPath, kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("knt"));
    dialog.selectFile(suggestedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

DocumentPrompts::DroppedPartsChoice DialogPrompts::askSaveOverDroppedParts(QWidget* parent, const QString& documentName)
{
    std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Warning,
        QStringLiteral("\u201C%1\u201D opened with some parts left out.").arg(documentName),
        QStringLiteral("Saving over the original file loses those parts for good. Save a copy instead?")));
    QPushButton* saveAs = box->addButton(QStringLiteral("Save As\u2026"), QMessageBox::AcceptRole);
    QPushButton* replace = box->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(saveAs);
    box->setEscapeButton(cancel);
    box->exec();
    if (box->clickedButton() == saveAs)
        return DroppedPartsChoice::saveAs;
    if (box->clickedButton() == replace)
        return DroppedPartsChoice::replace;
    return DroppedPartsChoice::cancel;
}

bool DialogPrompts::askRevert(QWidget* parent, const QString& documentName)
{
    std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Warning,
        QStringLiteral("Revert \u201C%1\u201D to the last saved version?").arg(documentName),
        QStringLiteral("Your current changes will be lost.")));
    QPushButton* revert = box->addButton(QStringLiteral("Revert"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->exec();
    return box->clickedButton() == revert;
}

void DialogPrompts::warnDroppedParts(QWidget* parent, const QString& documentName, const QString& details)
{
    std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Warning, documenttext::droppedParts(documentName),
        QStringLiteral("Saving asks before it replaces the original file.")));
    box->setDetailedText(details);
    box->addButton(QMessageBox::Ok);
    box->exec();
}

void DialogPrompts::showError(QWidget* parent, const QString& message, const QString& reason)
{
    std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Critical, message, reason));
    box->addButton(QMessageBox::Ok);
    box->exec();
}

} // namespace knt
