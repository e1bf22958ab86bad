/*
 * Lets the user choose one programme in a modal dialog and returns it, or nothing when cancelled.
 * The list starts with one channel's programmes; typing replaces them with title matches from the
 * whole store, and clearing the field brings the channel's back. Each refill selects the first
 * row, and the OK button follows the current row. The handlers capture this function's locals by
 * reference, which works because exec() does not return until the dialog is closed.
 */
#include "ui/GuidePicker.h"

#include "core/Clock.h"
#include "core/Texts.h"
#include "ui/GuideProgrammeList.h"
#include "ui/GuideShared.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString text(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

constexpr int searchDelayMs = 120;
constexpr size_t shownResults = 300;

} // namespace

std::optional<GuideEntry> PickProgramme(QWidget* parent, int channelRow, int64_t from)
{
    std::string error;
    GuideStore* store = SharedGuideStore(&error);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("GuidePicker"));
    dialog.setWindowTitle(text("guidewin.picker.title"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text("guidewin.search"), &dialog);
    auto* search = new QLineEdit(&dialog);
    search->setObjectName(QStringLiteral("PickerSearch"));
    search->setClearButtonEnabled(true);
    label->setBuddy(search);
    auto* list = new GuideProgrammeList(&dialog);
    list->setObjectName(QStringLiteral("PickerList"));
    auto* note = new QLabel(&dialog);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(text("guidewin.picker.ok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromStdString(Text("guidewin.cancel")));
    layout->addWidget(label);
    layout->addWidget(search);
    layout->addWidget(list, 1);
    layout->addWidget(note);
    layout->addWidget(buttons);
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 70, dialog.fontMetrics().height() * 26);

    const int64_t now = Clock::currentDateTime().toSecsSinceEpoch();
    // Shows the 24 hours from the given instant. A channelRow of 0 or less means no channel: the
    // list stays empty and no note is shown, since there is nothing to report as missing.
    const auto showChannel = [&] {
        if (!store)
            return;
        list->SetProgrammes(channelRow > 0 ? store->onChannelBetween(channelRow, from, from + 24 * 3600, false)
                                           : std::vector<GuideEntry> {},
            false, from);
        note->setText(channelRow > 0 && list->count() == 0 ? text("guidewin.picker.nothing") : QString());
        if (list->count() > 0)
            list->setCurrentRow(0);
    };
    QTimer delay;
    delay.setSingleShot(true);
    delay.setInterval(searchDelayMs);
    // Runs once typing has paused. Text of blanks only counts as empty. The search starts at the
    // present, not at the caller's instant, and is limited to shownResults titles.
    QObject::connect(&delay, &QTimer::timeout, &dialog, [&] {
        const std::string typed = search->text().trimmed().toStdString();
        if (typed.empty()) {
            showChannel();
            return;
        }
        list->SetProgrammes(store->searchTitles(typed, now, shownResults), true, now);
        note->setText(list->count() == 0 ? text("guidewin.search.none") : QString());
        if (list->count() > 0)
            list->setCurrentRow(0);
    });
    // Each change restarts the single-shot timer, so three letters typed 50 ms apart cause one
    // search, 120 ms after the last.
    QObject::connect(search, &QLineEdit::textChanged, &dialog, [&] { delay.start(); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto enableOk = [&] { buttons->button(QDialogButtonBox::Ok)->setEnabled(list->CurrentProgramme()); };
    QObject::connect(list, &QListWidget::currentRowChanged, &dialog, enableOk);
    if (!store) {
        // The timer's handler uses the store without checking it; with the field disabled, no
        // typing can start that timer.
        search->setEnabled(false);
        note->setText(text("guidewin.no-store", { error }));
    }
    showChannel();
    // An empty list changes no current row and sends no signal, so the button's first state is set
    // by hand.
    enableOk();
    search->setFocus();
    // The dialog can also be accepted with no current programme, so the choice is checked again
    // before it is read.
    if (dialog.exec() != QDialog::Accepted || !list->CurrentProgramme())
        return std::nullopt;
    // Returned by value, because the list goes away with the dialog.
    return *list->CurrentProgramme();
}
