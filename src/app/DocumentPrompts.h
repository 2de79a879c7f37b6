#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace knt {

// The questions and messages of document handling. The application shows dialogs; tests answer
// from a script.
class DocumentPrompts {
public:
    enum class SaveChoice { save, dontSave, cancel };
    enum class DroppedPartsChoice { saveAs, replace, cancel };
    // What reading a file reported: parts left out, or only parts kept under new ids (an id that
    // repeated another's or was unreadable) with nothing left out.
    enum class ReadReport { partsLeftOut, idsRenewed };
    enum class ChangedFileChoice { overwrite, saveAs, cancel };

    virtual ~DocumentPrompts();

    // "Do you want to save the changes made to the document “X”?"
    virtual SaveChoice askSaveChanges(QWidget* parent, const QString& documentName) = 0;
    // A file to open; nullopt when cancelled.
    virtual std::optional<QString> askOpenPath(QWidget* parent) = 0;
    // Where to save; nullopt when cancelled.
    virtual std::optional<QString> askSavePath(QWidget* parent, const QString& suggestedPath) = 0;
    // The first save of a document whose reading reported something.
    virtual DroppedPartsChoice askSaveOverDroppedParts(QWidget* parent, const QString& documentName,
                                                       ReadReport report) = 0;
    // A save over a file another program changed since it was opened or saved.
    virtual ChangedFileChoice askSaveOverChangedFile(QWidget* parent, const QString& documentName) = 0;
    // Revert loses the changes: true to go on.
    virtual bool askRevert(QWidget* parent, const QString& documentName) = 0;
    // Shown after opening a document whose reading reported something; `details` lists it.
    virtual void warnDroppedParts(QWidget* parent, const QString& documentName, const QString& details,
                                  ReadReport report) = 0;
    virtual void showError(QWidget* parent, const QString& message, const QString& reason) = 0;
};

// Window-modal message boxes and file dialogs.
class DialogPrompts final : public DocumentPrompts {
public:
    SaveChoice askSaveChanges(QWidget* parent, const QString& documentName) override;
    std::optional<QString> askOpenPath(QWidget* parent) override;
    std::optional<QString> askSavePath(QWidget* parent, const QString& suggestedPath) override;
    DroppedPartsChoice askSaveOverDroppedParts(QWidget* parent, const QString& documentName,
                                               ReadReport report) override;
    ChangedFileChoice askSaveOverChangedFile(QWidget* parent, const QString& documentName) override;
    bool askRevert(QWidget* parent, const QString& documentName) override;
    void warnDroppedParts(QWidget* parent, const QString& documentName, const QString& details,
                          ReadReport report) override;
    void showError(QWidget* parent, const QString& message, const QString& reason) override;
};

// Texts shared by the prompts and the tests.
namespace documenttext {
QString couldNotOpen(const QString& name); // The document “X” could not be opened.
QString couldNotSave(const QString& name); // The document “X” could not be saved.
QString droppedParts(const QString& name); // Some parts of “X” could not be read and were left out.
// The message shown after opening: droppedParts, or for a report that only renewed ids, that the
// parts were kept under new ids and nothing was left out.
QString openedWithReport(const QString& name, DocumentPrompts::ReadReport report);
// The question before the first save over such a file: its message and informative text.
struct SaveOverText {
    QString text;
    QString informative;
};
SaveOverText saveOverReport(const QString& name, DocumentPrompts::ReadReport report);
QString changedOnDisk(const QString& name); // The file of “X” was changed by another program.
// Why a file could not be written, in words people read: the system's error number when known
// (0 when not), else the error text the file reported ("No space left on device" and the like are
// recognised), else a plain sentence with the number. "Unknown error" never comes out. `folder`,
// the folder written to, tells a folder that is gone from one that refused the file.
QString writeFailureReason(int errorNumber, const QString& reportedText, const QString& folder = {});
} // namespace documenttext

} // namespace knt
