#pragma once

#include "app/CustomSizeSheet.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>

class QCheckBox;
class QPushButton;

namespace knt {

class DocumentController;
class Preferences;

// The window shown at launch: the product in brief, Open…, "Show on launch", the canvas presets
// and the recent documents. It closes once one of its actions has opened a document window; a
// cancelled or failed open keeps it (closing it then would end the application).
class WelcomeWindow final : public QWidget {
    Q_OBJECT
public:
    struct Preset {
        const char* name;
        double width;
        double height;
        const char* icon; // freedesktop icon name
        bool isCustom;
    };
    static constexpr int kWidth = 720;
    static constexpr int kMaxRecents = 5;
    static const std::array<Preset, 6>& presets();
    // The recent documents the window lists: the first five, in the order given.
    static QStringList recentsToShow(const QStringList& recentDocuments);

    WelcomeWindow(DocumentController& documents, Preferences& prefs, QWidget* parent = nullptr);
    ~WelcomeWindow() override;

    // Stores the size as the next document's pending canvas size and opens an untitled document.
    void createNewDocument(double width, double height);

    // For tests and keyboard users.
    QPushButton* presetButton(const QString& name) const;
    QPushButton* openButton() const { return m_open; }
    QCheckBox* showOnLaunchBox() const { return m_showOnLaunch; }
    const QList<QPushButton*>& recentRows() const { return m_recentRows; }
    CustomSizeSheet* customSheet() const { return m_sheet; }

private:
    QWidget* buildLeftColumn();
    QWidget* buildRightColumn();
    void openCustomSheet();
    void openRecent(const QString& path);
    void syncShowOnLaunch();

    DocumentController& m_documents;
    Preferences& m_prefs;
    QStringList m_recents;
    QPushButton* m_open = nullptr;
    QCheckBox* m_showOnLaunch = nullptr;
    QList<QPushButton*> m_presetButtons;
    QList<QPushButton*> m_recentRows;
    QPointer<CustomSizeSheet> m_sheet;
};

} // namespace knt
