#include "canvas/AccessibleHelp.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A translation of one help text, as a loaded .qm file would give it.
class OneTranslation : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == "Kinetrope" && QByteArray(source) == "Move whole path.")
            return QStringLiteral("Ganzen Pfad verschieben.");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(AccessibleHelp, TooltipAndAccessibleNameNeverDiffer)
{
    QWidget widget;
    knt::setAccessibleHelp(&widget, "Untranslated help text.");
    EXPECT_EQ(widget.toolTip(), "Untranslated help text.");
    EXPECT_EQ(widget.accessibleName(), widget.toolTip());

    OneTranslation translation;
    QCoreApplication::installTranslator(&translation);
    knt::setAccessibleHelp(&widget, "Move whole path.");
    QCoreApplication::removeTranslator(&translation);
    EXPECT_EQ(widget.toolTip(), "Ganzen Pfad verschieben.");
    EXPECT_EQ(widget.accessibleName(), widget.toolTip());
}
