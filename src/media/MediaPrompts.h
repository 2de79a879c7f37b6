#pragma once

// The questions media import, relinking and export put to the person: file choosers, alerts,
// the system beep and showing a file in the file manager. One interface, so panels and tests share
// it; tests script the answers.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace knt {

class PreferenceStore;

class MediaPrompts {
public:
    virtual ~MediaPrompts() = default;

    // Files chosen in an open dialog (empty when cancelled). `filter` is a Qt name filter.
    virtual QStringList chooseFiles(const QString& message, const QString& filter, bool multiple) = 0;
    // A destination chosen in a save dialog, proposing `fileName`; none when cancelled.
    virtual std::optional<QString> chooseSaveFile(const QString& message, const QString& fileName,
                                                  const QString& filter) = 0;
    // A warning with buttons; the index of the button chosen (0 is the default), -1 when closed.
    virtual int alert(const QString& title, const QString& text, const QStringList& buttons) = 0;
    // A short message naming what went wrong.
    virtual void inform(const QString& title, const QString& text) = 0;
    // Shows `path` selected in the file manager.
    virtual void reveal(const QString& path) = 0;
    // The once-only notice that videos are linked, not embedded.
    virtual void showVideoLinkedNoticeIfNeeded() = 0;
};

// Name filters of the open dialogs.
QString imageFileFilter();
QString videoFileFilter();

// Prompts shown as window-modal dialogs of `parent`.
class WidgetMediaPrompts : public MediaPrompts {
public:
    WidgetMediaPrompts(QWidget* parent, PreferenceStore& prefs) : m_parent(parent), m_prefs(prefs) { }
    QStringList chooseFiles(const QString& message, const QString& filter, bool multiple) override;
    std::optional<QString> chooseSaveFile(const QString& message, const QString& fileName,
                                          const QString& filter) override;
    int alert(const QString& title, const QString& text, const QStringList& buttons) override;
    void inform(const QString& title, const QString& text) override;
    void reveal(const QString& path) override;
    void showVideoLinkedNoticeIfNeeded() override;

private:
    QWidget* m_parent;
    PreferenceStore& m_prefs;
};

// Opens the file manager on `path`'s folder with the file selected (the FileManager1 D-Bus
// interface through dbus-send), else opens the folder.
void revealInFileManager(const QString& path);

} // namespace knt
