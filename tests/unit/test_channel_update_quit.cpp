// Waiting for the channel-list worker after the application was told to quit
// (the session ended while the settings dialog's update ran). Its own
// executable: a quit stays in force for the rest of the process.
#include "core/ChannelUpdate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Regression test: once the main loop is told to quit, a nested event loop
// returns at once without serving anything, so a wait built on one spun and
// never answered a worker waiting in its blocking question: the program hung.
TEST(ChannelUpdateWait, AQuitWhileTheWorkerAsksStillServesTheQuestion)
{
    std::atomic<bool> done { false };
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            std::fprintf(stderr, "the wait for the worker hangs after a quit\n");
            std::_Exit(1);
        }
    });
    std::atomic<bool> answered { false };
    bool ran = false;
    QElapsedTimer elapsed;
    // Inside the main loop, as the settings dialog's OK runs it.
    QTimer::singleShot(0, [&] {
        elapsed.start();
        ran = RunChannelUpdate([&] {
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The worker's question goes to the UI thread and waits for its answer.
            QMetaObject::invokeMethod(
                qApp, [&] { answered = true; }, Qt::BlockingQueuedConnection);
        });
    });
    QCoreApplication::exec();
    done = true;
    watchdog.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(answered);
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_FALSE(ChannelUpdateRunning());
}
