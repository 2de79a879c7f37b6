#pragma once

#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/Json.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace knt {

class DocumentPrompts;
class EditorState;
struct SavedContent;
class Preferences;

// What a document's file held when the editor last read or wrote it: its size, its modification
// time and a hash of its bytes.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    QByteArray hash;
};

// One open document: where it lives, its editor state (which holds the document value and counts
// its changes), what was left out when it was read, and its window.
class DocumentHandle final : public QObject {
    Q_OBJECT
public:
    ~DocumentHandle() override;

    // The file; empty while the document is untitled.
    QString path() const { return m_path; }
    // The file's name without ".knt", or "Untitled", "Untitled 2", … .
    QString displayName() const;
    EditorState& state() { return *m_state; }
    const EditorState& state() const { return *m_state; }
    const TweenDocument& document() const;
    // What reading the file left out; empty for new documents and after a save.
    const DecodeReport& report() const { return m_report; }
    // The document differs from the one last saved or opened. Switching the active scene alone
    // does not count.
    bool isModified() const;
    QWidget* window() const { return m_window; }

signals:
    void modifiedChanged(bool modified);
    void pathChanged(const QString& path);

private:
    friend class DocumentController;
    DocumentHandle(std::unique_ptr<EditorState> state, QString path, DecodeReport report, int untitledNumber);
    void markSaved();
    void refreshModified();

    std::unique_ptr<EditorState> m_state;
    QString m_path;
    DecodeReport m_report;
    int m_untitledNumber = 0;
    bool m_droppedPartsConfirmed = false;
    std::optional<FileStamp> m_diskStamp; // the file as last read or written
    QPointer<QWidget> m_window;
    bool m_closing = false;

    std::uint64_t m_savedChangeCount = 0;
    std::unique_ptr<SavedContent> m_savedContent; // what was last saved or opened
    mutable std::uint64_t m_checkedChangeCount = 0;
    mutable bool m_checkedModified = false;
    bool m_lastModified = false;
};

// Owns the open documents and their windows: new, open, open recent, save, save as, revert and
// close, with the questions they ask. Saves are atomic: a failed save leaves the old file as it was.
class DocumentController final : public QObject {
    Q_OBJECT
public:
    // Makes the window of a document (the document window unless set otherwise); the controller
    // shows it, watches its close and deletes it when the document closes.
    using WindowFactory = std::function<QWidget*(DocumentHandle&)>;

    static constexpr int kMaxRecentDocuments = 10;
    // Default and minimum size of a document window, each as far as the screen allows.
    static constexpr QSize kDefaultWindowSize{1500, 950};
    static constexpr QSize kMinimumWindowSize{1100, 720};

    DocumentController(Preferences& prefs, DocumentPrompts& prompts, QObject* parent = nullptr);
    ~DocumentController() override;

    void setWindowFactory(WindowFactory factory);
    // The limits files are read under; a save refuses to write a file they would refuse. Tests lower
    // them instead of writing gigabytes.
    void setReadLimits(const DocumentReadLimits& limits) { m_limits = limits; }

    // A new untitled document (taking a pending canvas size) in a new window.
    DocumentHandle* newDocument();
    // Opens `path` in a window, or raises its window when it is open already. On failure: an error
    // naming the reason, the path leaves the recent list, nullptr.
    DocumentHandle* openDocument(const QString& path);
    // Asks for a file and opens it; nullptr when cancelled or failed.
    DocumentHandle* openDocumentWithDialog(QWidget* parent = nullptr);

    bool save(DocumentHandle& document);
    bool saveAs(DocumentHandle& document);
    // Writes the document to `path` and makes it the document's file.
    bool saveTo(DocumentHandle& document, const QString& path);
    // Reads the file again, after asking; false when cancelled or failed.
    bool revert(DocumentHandle& document);
    // Closes the document, asking to save changes first; false when the user cancels or the save fails.
    bool close(DocumentHandle& document);
    // Closes every document (quit): asks about each changed one first, and closes none when any
    // question is cancelled.
    bool closeAll();

    std::vector<DocumentHandle*> documents() const;
    // The document of the active window, else the one most recently active.
    DocumentHandle* activeDocument() const;

    QStringList recentDocuments() const;
    void clearRecentDocuments();

signals:
    void documentOpened(knt::DocumentHandle* document);
    void documentClosed();
    void recentDocumentsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DocumentHandle* adopt(TweenDocument document, QString path, DecodeReport report);
    DocumentHandle* findByPath(const QString& path) const;
    void addRecent(const QString& path);
    void removeRecent(const QString& path);
    void updateTitle(DocumentHandle& document);
    // Sizes and places a new document's window on the screen (or as it was when it last closed).
    void placeWindow(DocumentHandle& document, const QWidget* previous);
    // Keeps the place and state of a document's window for the next time it opens.
    void rememberWindow(const DocumentHandle& document);
    bool confirmClose(DocumentHandle& document);
    // Whether the document's file differs from what was last read or written (a file gone does not).
    bool fileChangedOnDisk(const DocumentHandle& document) const;
    void finishClose(DocumentHandle& document, bool closeWindow);
    int nextUntitledNumber() const;

    Preferences& m_prefs;
    DocumentPrompts& m_prompts;
    WindowFactory m_factory;
    std::vector<DocumentHandle*> m_documents;
    QPointer<DocumentHandle> m_lastActive;
    DocumentReadLimits m_limits;
};

// Identity of a path for "is it open already": the canonical path when the file exists.
QString canonicalDocumentPath(const QString& path);

} // namespace knt
