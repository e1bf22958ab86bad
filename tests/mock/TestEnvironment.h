#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Readable QString values in GoogleTest failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A private XDG world for one test: config, data and runtime folders in a
// temporary directory, and the process-wide state of the program reset.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    std::string configHome() const;
    std::string dataHome() const;
    std::string runtimeDir() const;
    // The data folder of the program, with its trailing "/".
    std::string dataFolder() const;

    // Writes a file (folders created), returns its path.
    std::string writeFile(const std::string& relativePath, const std::string& content) const;

private:
    QTemporaryDir m_dir;
};

// Puts every process-wide table and variable of the program back to its start.
void ResetProgramState();

// A GoogleTest fixture that gives each test its own TestEnvironment.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    TestEnvironment env;
};

// Reads a whole file as bytes.
std::string ReadFileBytes(const std::string& path);

// Tests that set the system clock (to the time it has) disturb every timer on
// the machine that cancels on a clock change, other programs' included, and
// CLOCK_REALTIME has no namespace of its own. They run only where
// VELNARO_TEST_SET_CLOCK=1 says the machine is there for the tests alone (CI).
inline bool ClockSettingAllowed()
{
    const char* allowed = std::getenv("VELNARO_TEST_SET_CLOCK");
    return allowed && std::string(allowed) == "1";
}
