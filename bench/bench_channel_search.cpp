// Typing a filter into the task editor's channel box with 999 channels: the
// time of each key, from the key press until the picker has painted its new
// matches, for words typed letter by letter (with accents, in other case)
// and taken back with Backspace. The target is at most 16 ms a key (one
// frame at 60 Hz).
//
// bench_channel_search [ROUNDS (default 5)]
#include "PaintSeen.h"
#include "core/ChannelSearch.h"
#include "ui/ChannelPicker.h"
#include "ui/ChannelPickerPopup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

ChannelSearch channels()
{
    const char* const groups[] = { "Slovenija", "Hrvatska", "Šport", "Film", "Novice", "Otroški" };
    const char* const words[] = { "Šport", "Žurnal", "Kanal", "Novice", "Film", "Česká", "Đir", "HD" };
    std::vector<ChannelSearch::Channel> list;
    for (int i = 1; i <= 999; ++i)
        list.push_back(
            { QStringLiteral("%1 %2 %3")
                    .arg(QString::fromUtf8(words[i % 8]), QString::number(i), QString::fromUtf8(words[(i / 8) % 8])),
                QString::fromUtf8(groups[i % 6]) });
    return ChannelSearch(std::move(list));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QWidget window;
    window.resize(432, 278);
    auto* box = new TChannelBox(&window);
    box->setGeometry(56, 48, 281, 21);
    QElapsedTimer fill;
    fill.start();
    box->SetChannels(channels());
    const double fillMs = static_cast<double>(fill.nsecsElapsed()) / 1e6;
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    QLineEdit* edit = box->lineEdit();
    edit->setFocus();

    const QString typed = QStringLiteral("ŠPORT žur");
    std::vector<double> perKey;
    double slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        edit->clear();
        // The text typed letter by letter, then taken back.
        std::vector<std::pair<int, QString>> keys;
        for (QChar c : typed)
            keys.emplace_back(Qt::Key_unknown, QString(c));
        for (int i = 0; i < typed.size(); ++i)
            keys.emplace_back(Qt::Key_Backspace, QString());
        for (const auto& [key, text] : keys) {
            PaintSeen painted;
            QElapsedTimer timer;
            timer.start();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(edit, &press);
            if (!box->Picker()) {
                perKey.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
                continue;
            }
            box->Picker()->List()->viewport()->installEventFilter(&painted);
            while (!painted.seen && timer.elapsed() < 1000)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            perKey.push_back(ms);
            slowest = std::max(slowest, ms);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(edit, &release);
        }
    }
    std::printf("channel box, 999 channels: filled in %.2f ms\n", fillMs);
    std::printf("per key (press until the picker painted), %zu keys: median %.2f ms, slowest %.2f ms"
                " (target <= 16 ms)\n",
        perKey.size(), median(perKey), slowest);
    return 0;
}
