#pragma once

// Media and export for one document window: drops, the relink check after opening, moved files
// found again on activation, the music bed's file, the export command and quick render.

#include "media/ExportController.h"
#include "media/MediaPrompts.h"
#include "media/QuickRender.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QMimeData;
class QWidget;

namespace knt {

class EditorState;

class MediaEntry : public QObject {
    Q_OBJECT
public:
    // `documentPath` gives the document's file (empty while untitled); `windowTitle` the title.
    MediaEntry(QWidget* window, EditorState& state, std::function<std::string()> documentPath,
               std::function<std::string()> windowTitle, QObject* parent = nullptr);
    ~MediaEntry() override;

    MediaPrompts& prompts() { return *m_prompts; }
    // Tests script the prompts.
    void setPrompts(std::unique_ptr<MediaPrompts> prompts);
    ExportController& exporter() { return *m_export; }
    QuickRenderController& quickRender() { return *m_quick; }

    // Whether a drag carries local files the editor takes.
    static bool acceptsDrop(const QMimeData* data);
    // Imports the dropped local files, each file its own step, cascaded by its place in the drop.
    bool handleDrop(const QMimeData* data);

    // The window is on screen for the first time: the editor's open sequence, then the relink check.
    void windowShown();
    // The application became active: moved videos of the active scene are found again silently.
    void applicationActivated();

    void startExport() { m_export->startExport(); }
    void startQuickRender(bool fromPlayhead);

    // The folder of the document, searched for moved media.
    std::string documentFolder() const;

private:
    QPointer<QWidget> m_window;
    EditorState& m_state;
    std::function<std::string()> m_documentPath;
    std::unique_ptr<MediaPrompts> m_prompts;
    // What the controllers hold: forwards to m_prompts, so tests can swap the prompts.
    std::unique_ptr<MediaPrompts> m_forwarding;
    std::unique_ptr<ExportController> m_export;
    std::unique_ptr<QuickRenderController> m_quick;
};

} // namespace knt
