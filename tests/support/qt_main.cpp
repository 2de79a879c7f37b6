#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Painting, fonts and images need a QGuiApplication; tests run it on the offscreen platform.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
