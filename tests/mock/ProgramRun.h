#pragma once

// What the tests that run the real program (build/velnaro) as a process
// share: its outcome, waiting for a condition, and the tasks it saved.

#include "TestEnvironment.h"

#include "core/TaskFile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstring>
#include <string>
#include <vector>

// How one run of the program ended: its exit code (-1 when it crashed or had
// to be killed) and what it wrote.
struct ProgramOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The environment the program runs in under a test: this process's, with the
// test's own XDG folders, no display, no session bus and C.UTF-8. window: the
// window copy, on Qt's offscreen platform (else no Qt platform is named).
inline QProcessEnvironment ProgramEnvironment(const TestEnvironment& env, bool window = false)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS" })
        environment.remove(QString::fromLatin1(name));
    if (window)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(env.configHome()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(env.dataHome()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(env.runtimeDir()));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

// Waits for the process to end; one that has not ended after timeoutMs is
// killed and fails the test.
inline ProgramOutcome FinishProgram(QProcess& process, int timeoutMs = 30000)
{
    ProgramOutcome outcome;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << "the process did not end";
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

// Whether condition() came true within timeoutMs, asked every 20 ms.
template <typename Condition> bool WaitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The task records of the task file at path, in row order (after the
// header record).
inline std::vector<TTaskRecord> SavedTasks(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    std::vector<TTaskRecord> tasks;
    for (size_t at = sizeof(TTaskRecord); at + sizeof(TTaskRecord) <= bytes.size(); at += sizeof(TTaskRecord)) {
        TTaskRecord task {};
        std::memcpy(&task, bytes.data() + at, sizeof(TTaskRecord));
        tasks.push_back(task);
    }
    return tasks;
}

// The output file names of those tasks.
inline std::vector<std::string> SavedTaskNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const TTaskRecord& task : SavedTasks(path))
        names.push_back(task.FileName.str());
    return names;
}
