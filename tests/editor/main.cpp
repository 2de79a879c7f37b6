#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// The gate follows focus between text widgets, so this suite runs a QApplication (offscreen).
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
