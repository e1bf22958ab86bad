// GoogleTest main with a Qt event loop available (QCoreApplication), so that
// tests can use queued and blocking queued calls, timers and QSettings.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
