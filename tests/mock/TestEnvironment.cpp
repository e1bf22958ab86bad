/*
 * Gives a test its own folders and a clean program state. The constructor creates the config, data
 * and runtime folders in a temporary directory and points the XDG variables at them; the path
 * getters and writeFile() work below the same directory. ResetProgramState() is separate and
 * clears the global tables; ProgramTest calls it in SetUp(), when its environment member has
 * already been constructed and the variables are set.
 */
#include "TestEnvironment.h"

#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "sched/SchedulerState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

TestEnvironment::TestEnvironment()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    // As XDG requires of a runtime directory (Qt warns otherwise).
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
}

TestEnvironment::~TestEnvironment() = default;

std::string TestEnvironment::configHome() const
{
    return (m_dir.path() + QStringLiteral("/config")).toStdString();
}

std::string TestEnvironment::dataHome() const
{
    return (m_dir.path() + QStringLiteral("/data")).toStdString();
}

std::string TestEnvironment::runtimeDir() const
{
    return (m_dir.path() + QStringLiteral("/runtime")).toStdString();
}

std::string TestEnvironment::dataFolder() const
{
    return dataHome() + "/Velnaro/";
}

std::string TestEnvironment::writeFile(const std::string& relativePath, const std::string& content) const
{
    const QString path = m_dir.path() + QLatin1Char('/') + QString::fromStdString(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(content.data(), static_cast<qint64>(content.size()));
    return path.toStdString();
}

void ResetProgramState()
{
    ResetSettings();
    ResetSchedulerState();
    TaskCount = 0;
    // Clears the whole table and not just the rows below the old count, so no record of an earlier
    // test remains in an unused row.
    TaskTable.fill(EmptyTaskRecord());
    ChannelCount = 0;
    ChannelListPath.clear();
    LanguageBase = 100;
}

// Returns an empty string both for an empty file and for one that cannot be opened.
std::string ReadFileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
