/*
 * Lists the recording rules in a table and writes each change through to the rules file. The
 * buttons, a double click and the title's check box end in putRule, removeRule or switchRule;
 * these change a copy of m_rules and hand it to save, which keeps it only once SaveRules succeeds
 * and then has fill draw the table again. Table row n stands for m_rules[n], so a new list needs a
 * refill. m_filling keeps fill's own cell changes from being taken for clicks on a check box.
 */
#include "ui/RulesDialog.h"

#include "core/PlainTextTip.h"
#include "core/Texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString text(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

// Turns null by itself when the dialog is destroyed, which is how OpenRulesDialog tells an open
// editor from a closed one.
QPointer<RulesDialog> openDialog;

QString matchText(TitleMatch match)
{
    switch (match) {
    case TitleMatch::Exact:
        return text("rules.match.exact");
    case TitleMatch::Contains:
        return text("rules.match.contains");
    case TitleMatch::Regex:
        return text("rules.match.regex");
    }
    return {};
}

// Bit 0 is Monday and bit 6 Sunday, in the order of keys: 5 (bits 0 and 2) gives Monday and
// Wednesday. No bit set reads the same as all seven, 0x7f.
QString daysText(uint8_t days)
{
    if (days == 0 || days == 0x7f)
        return text("rules.days.every");
    static const char* const keys[] = { "rules.day.mon", "rules.day.tue", "rules.day.wed", "rules.day.thu",
        "rules.day.fri", "rules.day.sat", "rules.day.sun" };
    QStringList names;
    for (int i = 0; i < 7; ++i)
        if (days & (1u << i))
            names << text(keys[i]);
    return names.join(QStringLiteral(", "));
}

} // namespace

RulesDialog::RulesDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RulesDialog"));
    setWindowTitle(text("rules.dialog.title"));
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QStringLiteral("RulesTable"));
    m_table->setHorizontalHeaderLabels(
        { text("rules.column.title"), text("rules.column.match"), text("rules.column.channels"),
            text("rules.column.days"), text("rules.column.time"), text("rules.column.new") });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    layout->addWidget(m_table);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(text("rules.button.add"), this);
    add->setObjectName(QStringLiteral("AddRule"));
    m_edit = new QPushButton(text("rules.button.edit"), this);
    m_edit->setObjectName(QStringLiteral("EditRule"));
    m_remove = new QPushButton(text("rules.button.remove"), this);
    m_remove->setObjectName(QStringLiteral("RemoveRule"));
    auto* close = new QPushButton(text("rules.button.close"), this);
    buttons->addWidget(add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(720, 360);

    connect(add, &QPushButton::clicked, this, [this] {
        GuideRule rule;
        // The id is set before editing because EditRule hands it back unchanged, and putRule
        // appends a rule whose id is not listed yet.
        rule.id = NextRuleId(m_rules);
        if (auto edited = EditRule(this, rule))
            putRule(*edited);
    });
    connect(m_edit, &QPushButton::clicked, this, [this] { editRow(m_table->currentRow()); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { editRow(row); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        const int id = selectedId();
        if (id != 0 && QMessageBox::question(this, windowTitle(), text("rules.ask.remove")) == QMessageBox::Yes)
            removeRule(id);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The check box of the title cell switches the rule on and off.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Putting items into the table emits itemChanged too; without the flag a refill would save
        // the rules again. Only column 0 has a check box.
        if (m_filling || item->column() != 0)
            return;
        switchRule(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        m_edit->setEnabled(selectedId() != 0);
        m_remove->setEnabled(selectedId() != 0);
    });

    std::vector<std::string> problems;
    m_rules = LoadRules(problems);
    fill();
    if (!problems.empty()) {
        QString all;
        for (const std::string& problem : problems)
            all += QString::fromStdString(problem) + QLatin1Char('\n');
        QMessageBox::warning(this, windowTitle(), all.trimmed());
    }
}

void RulesDialog::fill()
{
    m_filling = true;
    // After a save, m_rules is already the new list here, while the current row is still the old
    // one. An edited rule is found again in its place; when row 1 of three is removed, the rule
    // that moved up into row 1 is selected. Removing the last row gives 0.
    const int id = selectedId();
    m_table->setRowCount(static_cast<int>(m_rules.size()));
    for (int row = 0; row < static_cast<int>(m_rules.size()); ++row) {
        const GuideRule& rule = m_rules[static_cast<size_t>(row)];
        auto* title = new QTableWidgetItem(QString::fromStdString(rule.title));
        title->setFlags(title->flags() | Qt::ItemIsUserCheckable);
        title->setCheckState(rule.on ? Qt::Checked : Qt::Unchecked);
        // The itemChanged handler reads the id from here to know which rule to switch.
        title->setData(Qt::UserRole, rule.id);
        // The whole pattern, which the column may cut, and what the box does.
        title->setToolTip(
            PlainTextTip(QString::fromStdString(rule.title) + QLatin1Char('\n') + text("rules.tip.switch")));
        m_table->setItem(row, 0, title);
        m_table->setItem(row, 1, new QTableWidgetItem(matchText(rule.match)));
        QStringList channels;
        for (const std::string& channel : rule.channels)
            channels << QString::fromStdString(channel);
        m_table->setItem(row, 2,
            new QTableWidgetItem(
                channels.isEmpty() ? text("rules.channels.all") : channels.join(QStringLiteral(", "))));
        m_table->setItem(row, 3, new QTableWidgetItem(daysText(rule.days)));
        m_table->setItem(row, 4,
            new QTableWidgetItem(rule.fromMinute && rule.toMinute
                    ? QString::fromStdString(MinuteOfDayText(*rule.fromMinute) + "–" + MinuteOfDayText(*rule.toMinute))
                    : text("rules.time.any")));
        m_table->setItem(row, 5, new QTableWidgetItem(rule.newOnly ? text("rules.new.yes") : QString()));
        if (rule.id == id)
            m_table->selectRow(row);
    }
    m_table->resizeColumnsToContents();
    // A long pattern is cut (its tooltip has it whole); the rest of the
    // columns fit in the dialog, which widens for them in a wordy language.
    const int widest = fontMetrics().averageCharWidth() * 32;
    if (m_table->columnWidth(0) > widest)
        m_table->setColumnWidth(0, widest);
    const int needed = m_table->horizontalHeader()->length() + 2 * m_table->frameWidth()
        + m_table->verticalScrollBar()->sizeHint().width() + layout()->contentsMargins().left()
        + layout()->contentsMargins().right();
    if (needed > width()) {
        // Takes at most nine tenths of the screen's free width (1728 of 1920 pixels); the height
        // stays.
        const QScreen* display = screen();
        resize(display ? std::min(needed, display->availableGeometry().width() * 9 / 10) : needed, height());
    }
    m_edit->setEnabled(selectedId() != 0);
    m_remove->setEnabled(selectedId() != 0);
    m_filling = false;
}

// The id of the selected rule, or 0 for none. A row can stay current without being selected, so
// both are checked. The upper bound matters in fill, where the table may still have more rows than
// m_rules.
int RulesDialog::selectedId() const
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rules.size()) || m_table->selectedItems().isEmpty())
        return 0;
    return m_rules[static_cast<size_t>(row)].id;
}

// Takes the whole new list. SaveRules returns an error text, empty on success; on an error m_rules
// stays as it was, so the list in memory does not run ahead of the file.
bool RulesDialog::save(std::vector<GuideRule> rules)
{
    if (const std::string error = SaveRules(rules); !error.empty()) {
        QMessageBox::warning(this, windowTitle(), text("rules.not-saved", { RulesFilePath(), error }));
        fill(); // the switch as it was
        return false;
    }
    m_rules = std::move(rules);
    fill();
    return true;
}

// Tells a change from an addition by the id alone: a rule with a listed id takes that rule's
// place, one with another id goes to the end.
bool RulesDialog::putRule(const GuideRule& rule)
{
    std::vector<GuideRule> rules = m_rules;
    bool replaced = false;
    for (GuideRule& existing : rules)
        if (existing.id == rule.id) {
            existing = rule;
            replaced = true;
        }
    if (!replaced)
        rules.push_back(rule);
    return save(std::move(rules));
}

bool RulesDialog::removeRule(int id)
{
    std::vector<GuideRule> rules = m_rules;
    std::erase_if(rules, [id](const GuideRule& rule) { return rule.id == id; });
    return save(std::move(rules));
}

// When the check box calls this, it has already flipped on the screen; the refill in save sets it
// again from m_rules, whether saving worked or not.
bool RulesDialog::switchRule(int id, bool on)
{
    std::vector<GuideRule> rules = m_rules;
    for (GuideRule& rule : rules)
        if (rule.id == id)
            rule.on = on;
    return save(std::move(rules));
}

void RulesDialog::editRow(int row)
{
    // The Edit button passes currentRow, which is -1 when there is no current row.
    if (row < 0 || row >= static_cast<int>(m_rules.size()))
        return;
    if (auto edited = EditRule(this, m_rules[static_cast<size_t>(row)]))
        putRule(*edited);
}

// While an editor is open, it comes to the front and parent is not used. Closing deletes it, so
// the next call makes a new one, which loads the rules again.
void OpenRulesDialog(QWidget* parent)
{
    if (!openDialog) {
        openDialog = new RulesDialog(parent);
        openDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    openDialog->show();
    openDialog->raise();
    openDialog->activateWindow();
}

void InstallRulesEntry(QWidget* mainWindow, QSystemTrayIcon* tray)
{
    // The entry joins a menu that must exist already. InstallRecordingsEntry makes one for the
    // tray, so it has to run before this.
    if (!tray || !tray->contextMenu())
        return;
    QMenu* menu = tray->contextMenu();
    QAction* open = menu->addAction(text("rules.menu"));
    open->setObjectName(QStringLiteral("RulesAction"));
    // In the language of the moment, whenever the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, open, [open] { open->setText(text("rules.menu")); });
    QObject::connect(open, &QAction::triggered, mainWindow, [mainWindow] { OpenRulesDialog(mainWindow); });
}
