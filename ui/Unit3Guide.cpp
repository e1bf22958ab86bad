/*
 * Adds a guide address field, an update button and a note to the settings dialog. The address
 * travels from GuideUrl into the field in LoadGuideControls and back in StoreGuideControls, while
 * the button passes the typed text straight to the running GuideRefresh object. That object's
 * signals keep the note and button current. The controls must be installed before TForm3 records
 * its designed geometry, because FitGuideControls works from positions that have just been reset
 * to it.
 */
#include "ui/Unit3Guide.h"

#include "core/ChannelSource.h"
#include "core/GuideListChannels.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/GuideRefresh.h"
#include "ui/Unit3.h"

#include "ui_Unit3.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int rowHeight = 28;

// Null when the form has no such control, which most callers test for.
template <typename T> T* Control(TForm3* form, const char* name)
{
    return form->findChild<T*>(QLatin1String(name));
}

QString Tr(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

// The note under the field: the update's progress while one runs, else
// where an empty field takes the guide from.
void ShowNote(TForm3* form)
{
    auto* note = Control<QLabel>(form, "GuideNote");
    auto* edit = Control<QLineEdit>(form, "GuideUrlEdit");
    if (!note || !edit)
        return;
    QString text;
    const GuideRefresh* refresh = CurrentGuideRefresh();
    // A status text takes precedence over the source hint. With no status and an address in the
    // field, the text stays empty and clears the note.
    if (refresh && !refresh->statusText().isEmpty()) {
        text = refresh->statusText();
    } else if (edit->text().trimmed().isEmpty()) {
        const std::string fromList = LoadGuideListInfo(SettledChannelListPath()).guideAddresses;
        text = fromList.empty() ? Tr("guide.settings.none") : Tr("guide.settings.from-list", { fromList });
    }
    // The tooltip carries the whole text, as the label may show it shortened.
    note->setToolTip(text);
    // Cut to the label's present width, so this has to run again whenever that width changes.
    note->setText(note->fontMetrics().elidedText(text, Qt::ElideMiddle, note->width()));
}

} // namespace

void InstallGuideControls(TForm3* form)
{
    Ui::TForm3* ui = form->ui.get();
    // Two rows, 56 pixels; the result is where the rule stood before it moved down.
    const int top = form->AddRoomAboveRule(2 * rowHeight);

    const int left = ui->Label1->x();
    const int column = ui->Edit2->x();
    // QRect's right() is the last pixel inside, hence the + 1 in the widths: from column 100 to
    // right 299 the field is 200 wide.
    const int right = ui->Button2->geometry().right();
    auto* label = new QLabel(form);
    label->setObjectName(QStringLiteral("GuideLabel"));
    label->setGeometry(left, top + 4, column - left - 4, 13);
    auto* edit = new QLineEdit(form);
    edit->setObjectName(QStringLiteral("GuideUrlEdit"));
    edit->setGeometry(column, top, right - column + 1, 21);
    label->setBuddy(edit);
    auto* button = new QPushButton(form);
    button->setObjectName(QStringLiteral("GuideUpdateButton"));
    // Push buttons in a dialog are auto-default; without this, Enter in the field could start an
    // update.
    button->setAutoDefault(false);
    button->setGeometry(right + 1 - 110, top + rowHeight - 2, 110, 24);
    auto* note = new QLabel(form);
    note->setObjectName(QStringLiteral("GuideNote"));
    note->setGeometry(column, top + rowHeight + 3, button->x() - column - 6, 15);

    QObject::connect(edit, &QLineEdit::textChanged, form, [form] { ShowNote(form); });
    QObject::connect(button, &QPushButton::clicked, form, [form, edit] {
        // Uses the field's text without storing it in GuideUrl, so an address can be tried before
        // OK.
        if (GuideRefresh* refresh = CurrentGuideRefresh())
            refresh->updateNow(edit->text().trimmed().toStdString());
        ShowNote(form);
    });
    // Connected once, to the object that exists at this moment. The form is the context, so the
    // connections end with it.
    if (GuideRefresh* refresh = CurrentGuideRefresh()) {
        QObject::connect(refresh, &GuideRefresh::statusChanged, form, [form] { ShowNote(form); });
        QObject::connect(refresh, &GuideRefresh::finished, form, [button] { button->setEnabled(true); });
        QObject::connect(refresh, &GuideRefresh::statusChanged, form,
            [button, refresh] { button->setEnabled(!refresh->running()); });
    }
    // After the rows above: the recording limit, else the padding.
    QWidget* before = form->findChild<QWidget*>(QStringLiteral("RecordingLimitBox"));
    if (!before)
        before = form->findChild<QWidget*>(QStringLiteral("EndLateBox"));
    if (before)
        QWidget::setTabOrder(before, edit);
    QWidget::setTabOrder(edit, button);
    LocalizeGuideControls(form);
}

void LocalizeGuideControls(TForm3* form)
{
    if (auto* label = Control<QLabel>(form, "GuideLabel"))
        label->setText(Tr("guide.settings.label"));
    if (auto* button = Control<QPushButton>(form, "GuideUpdateButton"))
        button->setText(Tr("guide.settings.update"));
    if (auto* edit = Control<QLineEdit>(form, "GuideUrlEdit"))
        edit->setPlaceholderText(Tr("guide.settings.placeholder"));
    // The note is translated text too, so it is rebuilt with the captions.
    ShowNote(form);
}

// Takes how far the edits' column moved and how much wider the dialog became. Both are added to
// the current geometry, so calling this twice without a reset in between would move the controls
// twice.
void FitGuideControls(TForm3* form, int shift, int grow)
{
    auto* label = Control<QLabel>(form, "GuideLabel");
    auto* edit = Control<QLineEdit>(form, "GuideUrlEdit");
    auto* button = Control<QPushButton>(form, "GuideUpdateButton");
    auto* note = Control<QLabel>(form, "GuideNote");
    if (!label || !edit || !button || !note)
        return;
    label->resize(label->sizeHint().width(), label->height());
    // The field in the edits' column, or after its own label where that is wider.
    const int right = edit->geometry().right() + grow;
    // With the field at 100, a shift of 10 and a label ending at 120, the field starts at 125
    // rather than 110. Its right edge stays put, so it gets narrower.
    const int x = std::max(edit->x() + shift, label->geometry().right() + 5);
    edit->setGeometry(x, edit->y(), right - x + 1, edit->height());
    const int width = std::max(button->width(), button->sizeHint().width());
    // A longer caption widens the button to the left, and the note gives up the space.
    button->setGeometry(right + 1 - width, button->y(), width, button->height());
    note->setGeometry(x, note->y(), button->x() - x - 6, note->height());
    ShowNote(form);
}

void LoadGuideControls(TForm3* form)
{
    if (auto* edit = Control<QLineEdit>(form, "GuideUrlEdit"))
        edit->setText(QString::fromStdString(GuideUrl));
    if (auto* button = Control<QPushButton>(form, "GuideUpdateButton")) {
        const GuideRefresh* refresh = CurrentGuideRefresh();
        // Without a refresh object there is nothing to start, so the button stays disabled.
        button->setEnabled(refresh && !refresh->running());
    }
    // Needed even after setText, which sends no signal when the text is unchanged.
    ShowNote(form);
}

// Sets the global but does not save it; Button3Click calls SaveSettings afterwards.
void StoreGuideControls(TForm3* form)
{
    auto* edit = Control<QLineEdit>(form, "GuideUrlEdit");
    if (!edit)
        return;
    const std::string before = GuideUrl;
    GuideUrl = edit->text().trimmed().toStdString();
    // The trimmed address is compared, so pressing OK with the same one, or with added spaces at
    // its ends, starts no update if the old value had none. Clearing the field counts as a change.
    if (GuideUrl != before)
        if (GuideRefresh* refresh = CurrentGuideRefresh())
            refresh->updateNow(GuideUrl);
}
