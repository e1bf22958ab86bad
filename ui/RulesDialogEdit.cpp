// One rule asked for: its title and how it matches, its channels, days and
// time of day, new episodes only, on or off. OK stays off while the rule
// cannot be used, and the reason shows under the fields.
#include "ui/RulesDialog.h"

#include "core/ChannelList.h"
#include "core/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

QString text(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

} // namespace

// Runs a modal dialog filled from the rule; the rule passed in is not changed. The fields are
// children of the local dialog and go with it, so the result is read from them before the return.
// current() builds a rule from the fields, and check() uses that to decide whether OK is on.
std::optional<GuideRule> EditRule(QWidget* parent, const GuideRule& rule)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RuleEditDialog"));
    dialog.setWindowTitle(text("rules.edit.title"));
    auto* form = new QFormLayout(&dialog);

    auto* title = new QLineEdit(QString::fromStdString(rule.title), &dialog);
    title->setObjectName(QStringLiteral("RuleTitle"));
    title->setMaxLength(static_cast<int>(MaxRulePatternBytes));
    form->addRow(text("rules.column.title"), title);

    auto* match = new QComboBox(&dialog);
    match->setObjectName(QStringLiteral("RuleMatch"));
    match->addItem(text("rules.match.exact"));
    match->addItem(text("rules.match.contains"));
    match->addItem(text("rules.match.regex"));
    // The index is cast from TitleMatch here and back to it in current(), so the three items must
    // stay in the order of the enum's values.
    match->setCurrentIndex(static_cast<int>(rule.match));
    form->addRow(text("rules.column.match"), match);

    auto* channels = new QComboBox(&dialog);
    channels->setObjectName(QStringLiteral("RuleChannels"));
    // Free text, so that several names can be given with commas between them; picking one from the
    // list replaces what was typed. The empty first item clears the text, which the rules list
    // shows as all channels.
    channels->setEditable(true);
    channels->addItem(QString());
    for (int32_t i = 1; i <= ChannelCount; ++i)
        channels->addItem(QString::fromStdString(ChannelTable[static_cast<size_t>(i)].Name));
    QStringList chosen;
    for (const std::string& channel : rule.channels)
        chosen << QString::fromStdString(channel);
    channels->setEditText(chosen.join(QStringLiteral(", ")));
    channels->setToolTip(text("rules.tip.channels"));
    form->addRow(text("rules.column.channels"), channels);

    auto* daysRow = new QHBoxLayout;
    static const char* const keys[] = { "rules.day.mon", "rules.day.tue", "rules.day.wed", "rules.day.thu",
        "rules.day.fri", "rules.day.sat", "rules.day.sun" };
    QCheckBox* days[7];
    for (int i = 0; i < 7; ++i) {
        days[i] = new QCheckBox(text(keys[i]), &dialog);
        days[i]->setObjectName(QStringLiteral("RuleDay%1").arg(i));
        // Box i stands for bit i: Saturday and Sunday together are 0x20 + 0x40 = 0x60. A rule with
        // days 0 opens with no box ticked, which the rules list shows as every day.
        days[i]->setChecked(rule.days & (1u << i));
        daysRow->addWidget(days[i]);
    }
    form->addRow(text("rules.column.days"), daysRow);

    auto* timeRow = new QHBoxLayout;
    auto* timed = new QCheckBox(text("rules.edit.between"), &dialog);
    timed->setObjectName(QStringLiteral("RuleTimed"));
    auto* from = new QTimeEdit(&dialog);
    auto* to = new QTimeEdit(&dialog);
    from->setObjectName(QStringLiteral("RuleFrom"));
    to->setObjectName(QStringLiteral("RuleTo"));
    from->setDisplayFormat(QStringLiteral("HH:mm"));
    to->setDisplayFormat(QStringLiteral("HH:mm"));
    // Only a rule with both ends counts as timed. A missing end starts at 18:00 or 23:00: 18 * 60
    // = 1080 minutes, times 60 for the seconds addSecs takes.
    timed->setChecked(rule.fromMinute && rule.toMinute);
    from->setTime(QTime(0, 0).addSecs(rule.fromMinute.value_or(18 * 60) * 60));
    to->setTime(QTime(0, 0).addSecs(rule.toMinute.value_or(23 * 60) * 60));
    timeRow->addWidget(timed);
    timeRow->addWidget(from);
    timeRow->addWidget(new QLabel(QStringLiteral("–"), &dialog));
    timeRow->addWidget(to);
    timeRow->addStretch();
    form->addRow(text("rules.column.time"), timeRow);

    auto* newOnly = new QCheckBox(text("rules.edit.new-only"), &dialog);
    newOnly->setObjectName(QStringLiteral("RuleNewOnly"));
    newOnly->setChecked(rule.newOnly);
    form->addRow(QString(), newOnly);
    auto* on = new QCheckBox(text("rules.edit.on"), &dialog);
    on->setObjectName(QStringLiteral("RuleOn"));
    on->setChecked(rule.on);
    form->addRow(QString(), on);

    auto* problem = new QLabel(&dialog);
    problem->setObjectName(QStringLiteral("RuleProblem"));
    problem->setWordWrap(true);
    form->addRow(problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);

    auto current = [&] {
        // Starts from the rule passed in, so that its id, by which putRule finds the rule to
        // replace, is kept along with whatever has no field here.
        GuideRule out = rule;
        out.title = title->text().trimmed().toStdString();
        out.match = static_cast<TitleMatch>(match->currentIndex());
        out.channels.clear();
        // Undoes the join above and drops blank parts: "A, , B" gives A and B, and an empty text
        // gives no names.
        for (const QString& name : channels->currentText().split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!name.trimmed().isEmpty())
                out.channels.push_back(name.trimmed().toStdString());
        out.days = 0;
        for (int i = 0; i < 7; ++i)
            if (days[i]->isChecked())
                out.days |= static_cast<uint8_t>(1u << i);
        // Cleared first, so that unticking the box drops the old times. When it is ticked, 20:15
        // becomes 20 * 60 + 15 = 1215.
        out.fromMinute.reset();
        out.toMinute.reset();
        if (timed->isChecked()) {
            out.fromMinute = from->time().hour() * 60 + from->time().minute();
            out.toMinute = to->time().hour() * 60 + to->time().minute();
        }
        out.newOnly = newOnly->isChecked();
        out.on = on->isChecked();
        return out;
    };
    // RuleProblem gives the reason as text, and an empty one turns OK on. The connections below
    // copy this lambda, but it holds the locals by reference, so it may run only while EditRule
    // does; the dialog as their context ends them with it.
    auto check = [&] {
        from->setEnabled(timed->isChecked());
        to->setEnabled(timed->isChecked());
        const std::string why = RuleProblem(current());
        problem->setText(QString::fromStdString(why));
        buttons->button(QDialogButtonBox::Ok)->setEnabled(why.empty());
    };
    QObject::connect(title, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(match, &QComboBox::currentIndexChanged, &dialog, check);
    QObject::connect(timed, &QCheckBox::toggled, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The signals come only on a change, so the first state of OK, the reason and the time fields
    // has to be set by hand.
    check();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return current();
}
