#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>

class QWidget;

// A private XDG world for a GUI test (config, data, runtime folders).
class GuiTestEnvironment {
public:
    GuiTestEnvironment();
    QString root() const { return m_dir.path(); }
    QString dataFolder() const { return m_dir.path() + QStringLiteral("/data/Velnaro/"); }

private:
    QTemporaryDir m_dir;
};

// Saves a picture of the window to build/screens/<name>.png.
void SaveScreenshot(QWidget* window, const QString& name);

// Runs action once the next modal dialog or message box is shown, on the UI
// thread (the test's way to answer a modal dialog). The watch ends with the
// test function; a modal window that comes up after timeoutMs is closed, with
// a warning, so that its exec() cannot hang the test.
void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs = 20000);
