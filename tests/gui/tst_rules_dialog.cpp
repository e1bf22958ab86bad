// The rules editor, offscreen: a rule added through its form (every option),
// switched off by its check box, edited and removed, each change in
// rules.json at once; OK stays off for a rule that cannot be used; the tray
// entry opens the editor. Screenshots in the three languages.
#include "gui/GuiTestSupport.h"

#include "core/ChannelList.h"
#include "core/GuideRule.h"
#include "core/Language.h"
#include "ui/RulesDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

namespace {

// Works the rules editor through its form, table and tray entry, and reads the rules back from
// disk with stored(), so a change that stopped at the widgets would fail. Each test starts with
// its own environment and two known channels. The form and the question before removal are modal
// and run inside the button's click, so the handler that fills or answers them is armed first and
// the results are checked after the click.
std::vector<GuideRule> stored()
{
    // LoadRules() needs a place for its messages. They are dropped here, and the tests judge the
    // rules that were loaded.
    std::vector<std::string> problems;
    return LoadRules(problems);
}

} // namespace

class TestRulesDialog : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new environment for each test, so no rule saved by one is found by the next.
        env = std::make_unique<GuiTestEnvironment>();
        // Channels are filled in from index 1, and ChannelCount has to agree with the last one.
        ChannelTable[1] = { "BBC One", "udp://@127.0.0.1:1234" };
        ChannelTable[2] = { "Kanal Ž", "udp://@127.0.0.1:1235" };
        ChannelCount = 2;
    }
    void cleanup() { env.reset(); }

    // One rule goes through the whole cycle, so the steps depend on each other: what is edited is
    // the rule added first, and it is still switched off at that point.
    void addSwitchEditRemove()
    {
        RulesDialog dialog;
        dialog.show();
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("RulesTable"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 0);

        // Add: the form filled with every option.
        bool okWasOffForEmpty = false;
        WhenModalShown([&](QWidget* modal) {
            auto* title = modal->findChild<QLineEdit*>(QStringLiteral("RuleTitle"));
            auto* buttons = modal->findChild<QDialogButtonBox*>();
            okWasOffForEmpty = !buttons->button(QDialogButtonBox::Ok)->isEnabled();
            // Index 2 is the regular expression match, as the stored rule shows. An unclosed
            // bracket is a mistake under this kind of match, so it has to be chosen before the
            // title is typed.
            modal->findChild<QComboBox*>(QStringLiteral("RuleMatch"))->setCurrentIndex(2);
            title->setText(QStringLiteral("(unclosed"));
            QVERIFY(!buttons->button(QDialogButtonBox::Ok)->isEnabled());
            QVERIFY(!modal->findChild<QLabel*>(QStringLiteral("RuleProblem"))->text().isEmpty());
            title->setText(QStringLiteral("^Doctor"));
            modal->findChild<QComboBox*>(QStringLiteral("RuleChannels"))->setEditText(QStringLiteral("Kanal Ž"));
            // The day boxes map to bits: box 0 sets bit 0 and box 6 sets bit 6, which gives
            // 0b1000001.
            modal->findChild<QCheckBox*>(QStringLiteral("RuleDay0"))->setChecked(true);
            modal->findChild<QCheckBox*>(QStringLiteral("RuleDay6"))->setChecked(true);
            modal->findChild<QCheckBox*>(QStringLiteral("RuleTimed"))->setChecked(true);
            modal->findChild<QTimeEdit*>(QStringLiteral("RuleFrom"))->setTime(QTime(23, 0));
            // The end lies past midnight, so the stored times are 1380 and 90 minutes, and a
            // smaller end than start must be accepted.
            modal->findChild<QTimeEdit*>(QStringLiteral("RuleTo"))->setTime(QTime(1, 30));
            modal->findChild<QCheckBox*>(QStringLiteral("RuleNewOnly"))->setChecked(true);
            buttons->button(QDialogButtonBox::Ok)->click();
        });
        dialog.findChild<QPushButton*>(QStringLiteral("AddRule"))->click();
        QVERIFY(okWasOffForEmpty);
        QCOMPARE(table->rowCount(), 1);
        std::vector<GuideRule> rules = stored();
        QCOMPARE(rules.size(), size_t(1));
        QCOMPARE(rules[0].title, std::string("^Doctor"));
        QCOMPARE(rules[0].match, TitleMatch::Regex);
        QCOMPARE(rules[0].channels, std::vector<std::string> { "Kanal Ž" });
        QCOMPARE(int(rules[0].days), 0b1000001);
        // The times are optional and count minutes from midnight. They are present here because
        // the timed box was checked.
        QCOMPARE(*rules[0].fromMinute, 23 * 60);
        QCOMPARE(*rules[0].toMinute, 90);
        QVERIFY(rules[0].newOnly);
        QVERIFY(rules[0].on);
        SaveScreenshot(&dialog, QStringLiteral("rules-dialog-en"));

        // Switched off by the title's check box.
        table->item(0, 0)->setCheckState(Qt::Unchecked);
        QVERIFY(!stored()[0].on);

        // Edited: the form opens on the rule as it is.
        WhenModalShown([&](QWidget* modal) {
            auto* title = modal->findChild<QLineEdit*>(QStringLiteral("RuleTitle"));
            QCOMPARE(title->text(), QStringLiteral("^Doctor"));
            QVERIFY(!modal->findChild<QCheckBox*>(QStringLiteral("RuleOn"))->isChecked());
            title->setText(QStringLiteral("News"));
            modal->findChild<QComboBox*>(QStringLiteral("RuleMatch"))->setCurrentIndex(0);
            // Switching the times off must clear the stored ones, which the check on fromMinute
            // confirms.
            modal->findChild<QCheckBox*>(QStringLiteral("RuleTimed"))->setChecked(false);
            modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // Edit and Remove act on the selected row, so a row is selected before either button is
        // clicked.
        table->selectRow(0);
        dialog.findChild<QPushButton*>(QStringLiteral("EditRule"))->click();
        rules = stored();
        QCOMPARE(rules.size(), size_t(1));
        QCOMPARE(rules[0].title, std::string("News"));
        QCOMPARE(rules[0].match, TitleMatch::Exact);
        QVERIFY(!rules[0].fromMinute);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("News"));

        // Removed, after the question.
        WhenModalShown([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            box->button(QMessageBox::Yes)->click();
        });
        table->selectRow(0);
        dialog.findChild<QPushButton*>(QStringLiteral("RemoveRule"))->click();
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(stored().empty());
    }

    void screenshotsInEveryLanguage()
    {
        GuideRule rule;
        rule.id = 1;
        rule.title = "Dnevnik";
        // Bits 0 to 4, the first five day boxes.
        rule.days = 0b0011111;
        rule.fromMinute = 19 * 60;
        rule.toMinute = 20 * 60;
        rule.newOnly = true;
        // Saved before the loop, so that each dialog finds the rule when it is built.
        QCOMPARE(SaveRules({ rule }), std::string());
        for (const auto& [base, name] : { std::pair { 100, "en" }, { 200, "sl" }, { 300, "hr" } }) {
            LanguageBase = base;
            // Built anew in each round, after the language is set, so its texts come from that
            // language.
            RulesDialog dialog;
            dialog.show();
            QCOMPARE(dialog.findChild<QTableWidget*>()->rowCount(), 1);
            SaveScreenshot(&dialog, QStringLiteral("rules-dialog-list-") + QLatin1String(name));
        }
        // The language is global, so it goes back to the English base for the tests that follow.
        LanguageBase = 100;
    }

    void trayEntryOpensTheEditor()
    {
        QWidget main;
        QSystemTrayIcon tray;
        QMenu menu;
        // The entry is added to the tray's menu, so the menu must be attached before
        // InstallRulesEntry() is called.
        tray.setContextMenu(&menu);
        InstallRulesEntry(&main, &tray);
        auto* action = menu.findChild<QAction*>(QStringLiteral("RulesAction"));
        QVERIFY(action);
        action->trigger();
        // The editor is made as a child of the main widget, which is how it is found here and
        // counted below.
        auto* dialog = main.findChild<RulesDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        action->trigger(); // one editor, not two
        QCOMPARE(main.findChildren<RulesDialog*>().size(), 1);
    }

private:
    std::unique_ptr<GuiTestEnvironment> env;
};

QTEST_MAIN(TestRulesDialog)
#include "tst_rules_dialog.moc"
