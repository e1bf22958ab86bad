// The control socket's server on its own: answers larger than the socket's
// buffer go out while the event loop keeps running, and a peer that does not
// take its answer is dropped without holding up anyone else, and a request
// answered later leaves the server answering others meanwhile.
#include "RawSocketPeer.h"
#include "TestEnvironment.h"

#include "platform/ControlSocket.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// An answer line is a JSON object: its "{" goes ahead of the rest.
const QByteArray bigAnswer = '{' + QByteArray(3 * 1024 * 1024, 'a');

class ControlSocketTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.listen(error)) << error;
    }

    // Runs the event loop until the clients' thread is done (with a deadline),
    // counting the loop's timer ticks meanwhile.
    int serveUntil(std::atomic<bool>& done, int deadlineMs)
    {
        int ticks = 0;
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            ++ticks;
            if (done)
                loop.quit();
        });
        tick.start(10);
        QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
        loop.exec();
        return ticks;
    }

    ControlServer server { [](const QByteArray& request) { return request == "big" ? bigAnswer : "{echo:" + request; },
        [] { return QByteArray("refused"); } };
};

TEST_F(ControlSocketTest, AnAnswerLargerThanTheSocketBufferArrivesWholeToASlowReader)
{
    std::atomic<bool> done { false };
    std::string answer;
    std::thread client([&] {
        const int fd = connectTo(QString::fromStdString(ControlSocketPath()));
        if (fd >= 0) {
            // Bytes after the line are not part of the request and are ignored.
            const std::string request = "big\nafter the line";
            [[maybe_unused]] const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            answer = readUntilClosed(fd, 10000);
            ::close(fd);
        }
        done = true;
    });
    const int ticks = serveUntil(done, 20000);
    client.join();
    EXPECT_EQ(answer.size(), static_cast<size_t>(bigAnswer.size() + 1));
    EXPECT_EQ(answer, bigAnswer.toStdString() + "\n");
    // The loop ran on while the answer waited for its reader (10 ms ticks over
    // at least the 300 ms the client slept).
    EXPECT_GE(ticks, 10);
}

TEST_F(ControlSocketTest, APeerThatDoesNotTakeItsAnswerIsDroppedAndOthersAreServed)
{
    std::atomic<bool> done { false };
    std::string other;
    std::string dropped;
    std::thread client([&] {
        const int stuck = connectTo(QString::fromStdString(ControlSocketPath()));
        if (stuck >= 0) {
            [[maybe_unused]] const ssize_t sent = ::send(stuck, "big\n", 4, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QByteArray reply;
            if (SendControlRequest("ping", reply, 3000) == ControlStatus::Answered)
                other = reply.toStdString();
            // After the deadline (5 s) the server has closed: what it had put in
            // the buffer, then the end, and never the whole answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(6000));
            dropped = readUntilClosed(stuck, 3000);
            ::close(stuck);
        }
        done = true;
    });
    serveUntil(done, 20000);
    client.join();
    EXPECT_EQ(other, "{echo:ping");
    EXPECT_LT(dropped.size(), static_cast<size_t>(bigAnswer.size()));
    EXPECT_EQ(dropped.find("<still open>"), std::string::npos);
}

// A request the later handler takes waits for its reply while the event loop
// runs on and other requests are answered at once; the reply then arrives
// whole, and a reply to a peer that has gone is dropped.
TEST_F(ControlSocketTest, ARequestAnsweredLaterLeavesOthersServedMeanwhile)
{
    std::vector<ControlServer::Reply> waiting;
    server.setLaterHandler([&](const QByteArray& request, const ControlServer::Reply& reply) {
        if (!request.startsWith("slow"))
            return false;
        waiting.push_back(reply);
        return true;
    });
    std::atomic<bool> done { false }, otherAnswered { false };
    std::string slow, other;
    std::thread client([&] {
        // A peer that goes before its answer comes.
        const int gone = connectTo(QString::fromStdString(ControlSocketPath()));
        if (gone >= 0) {
            [[maybe_unused]] const ssize_t sent = ::send(gone, "slow gone\n", 10, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::close(gone);
        }
        std::thread asking([&] {
            QByteArray reply;
            if (SendControlRequest("slow", reply, 10000) == ControlStatus::Answered)
                slow = reply.toStdString();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QByteArray reply;
        if (SendControlRequest("ping", reply, 3000) == ControlStatus::Answered)
            other = reply.toStdString();
        otherAnswered = true;
        asking.join();
        done = true;
    });
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // The slow ones are answered only once the other one has its answer.
        if (otherAnswered && waiting.size() == 2) {
            for (const ControlServer::Reply& reply : waiting)
                reply("{late}");
            waiting.clear();
        }
        if (done)
            loop.quit();
    });
    tick.start(10);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    client.join();
    EXPECT_EQ(other, "{echo:ping");
    EXPECT_EQ(slow, "{late}");
    EXPECT_TRUE(waiting.empty());
}

} // namespace
