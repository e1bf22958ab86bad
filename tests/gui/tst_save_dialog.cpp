// The extended save dialog on Qt's own file dialog, offscreen: the extension that follows the picked type,
// the folder and root cases, AutoExtention off, a type picked again, confirming and cancelling, and the
// extension rule (GetFilterExt) without a dialog.
#include "gui/GuiTestSupport.h"
#include "gui/UserInput.h"

#include "components/ExtComDlg.h"
#include "core/FileTypes.h"
#include "core/Language.h"
#include "ui/QtTranslations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWidget>

namespace {

// Both lists hold description and pattern pairs separated by "|". Types are counted from 1, as
// FilterIndex does, so type 12 is the last of the full list and type 6 the last of the simple one.
const QString fullFilter = QString::fromUtf8(FullTypeFilter);
const QString simpleFilter = QString::fromUtf8(SimpleTypeFilter);

// The lookup goes by the object name inside Qt's own widget dialog. It gives null if Qt renames
// the field or a native dialog is used, and the callers use the result unchecked.
QLineEdit* nameField(QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QComboBox* typeList(QFileDialog* dialog)
{
    return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// The button box has a Save button while the dialog is in its saving mode; an opening dialog has
// Open instead, and this would return null.
QPushButton* saveButton(QFileDialog* dialog)
{
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save);
}

// Answers the next modal dialog; one the action left open is cancelled, so a failed check cannot hang.
void whenDialogShown(std::function<void(QWidget*)> action)
{
    // The action is captured by value because this function returns before the dialog appears. The
    // tests' own lambdas capture locals by reference, which works because Execute() runs while
    // those locals still exist.
    WhenModalShown([action](QWidget* modal) {
        action(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

// Each slot sets the dialog's properties, registers an action with whenDialogShown, and then calls
// Execute(), which blocks until that action has closed the dialog. Registering must come first, or
// nothing would answer the dialog. Values needed after closing are copied out to locals. A _data
// slot supplies the rows for the slot of the same name.
class TestSaveDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void typeChangeAdjustsName_data();
    void typeChangeAdjustsName();
    void rootFolderKeepsBareName();
    void confirmedDialogCommitsTypeAndPath();
    void cancelledDialogKeepsFilterIndex();
    void openDialogFollowsFilterIndexBeforeShowing();
    void filterExtension_data();
    void filterExtension();
    void replaceExtension_data();
    void replaceExtension();
    void screenshotWithTypeList();
    void contentHasItsRoom_data();
    void contentHasItsRoom();

private:
    QWidget m_owner;
    // Shared by the whole run. The tests use it for paths and put no files in it, so no name they
    // use exists on disk.
    QTemporaryDir m_folder;
    GuiTestEnvironment m_env;
};

void TestSaveDialog::initTestCase()
{
    // A failure here makes Qt Test skip the other tests, which all rely on the folder or the
    // shared set-up.
    QVERIFY(m_folder.isValid());
    m_owner.resize(200, 100);
}

void TestSaveDialog::typeChangeAdjustsName_data()
{
    QTest::addColumn<QString>("filter");
    // startIndex and picked count types from 1. typeChanges is the number of OnTypeChange signals
    // expected from the single pick.
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("autoExtention");
    QTest::addColumn<int>("picked");
    QTest::addColumn<QString>("expectedField");
    QTest::addColumn<int>("typeChanges");

    QTest::newRow("show.ts to MPEG-PS gives show.mpg") << fullFilter << 2 << "show.ts" << true << 1 << "show.mpg" << 1;
    QTest::newRow("a name without extension gets .mp3") << fullFilter << 1 << "news" << true << 10 << "news.mp3" << 1;
    // Raw has no extension of its own, so DefaultExt "mpg" decides and show.ts becomes show.mpg.
    QTest::newRow("Raw gives the default extension") << fullFilter << 2 << "show.ts" << true << 12 << "show.mpg" << 1;
    QTest::newRow("Raw in the simple list too") << simpleFilter << 4 << "song.mp3" << true << 6 << "song.mpg" << 1;
    // With no name there is nothing to extend: the field must not become ".mp3", although the
    // signal still comes once.
    QTest::newRow("an empty field stays empty") << fullFilter << 1 << "" << true << 10 << "" << 1;
    QTest::newRow("AutoExtention off leaves the name") << fullFilter << 2 << "show.ts" << false << 1 << "show.ts" << 1;
    QTest::newRow("AutoExtention off with Raw") << fullFilter << 2 << "show.ts" << false << 12 << "show.ts" << 1;
    // Picking the type that is already current must not emit OnTypeChange, so zero signals are
    // expected and the name is not touched.
    QTest::newRow("the same type again runs nothing")
        << fullFilter << 12 << "show.mpg" << true << 12 << "show.mpg" << 0;
    QTest::newRow("a four-letter extension is replaced")
        << fullFilter << 1 << "show.mpeg" << true << 2 << "show.ts" << 1;
    QTest::newRow("a sub-folder in the field stays")
        << fullFilter << 1 << "sub/show.mpg" << true << 5 << "sub/show.mp4" << 1;
    // The last dot in "v.1/show" stands before the slash, so it belongs to the folder. The
    // extension is appended, and the result is not "v.avi".
    QTest::newRow("a dot in a folder is no extension")
        << fullFilter << 1 << "v.1/show" << true << 6 << "v.1/show.avi" << 1;
}

void TestSaveDialog::typeChangeAdjustsName()
{
    QFETCH(QString, filter);
    QFETCH(int, startIndex);
    QFETCH(QString, field);
    QFETCH(bool, autoExtention);
    QFETCH(int, picked);
    QFETCH(QString, expectedField);
    QFETCH(int, typeChanges);

    TESaveDialog dialog(&m_owner);
    dialog.Filter = filter;
    dialog.DefaultExt = QStringLiteral("mpg");
    dialog.FilterIndex = startIndex;
    dialog.AutoExtention = autoExtention;
    dialog.InitialDir = m_folder.path();
    // The spy has to be connected before Execute(), since the signal is emitted while the dialog
    // is open.
    QSignalSpy typeChanged(&dialog, &TEOpenDialog::OnTypeChange);

    QString shownField, fieldAfter, folderWhileOpen;
    int indexWhileOpen = 0;
    whenDialogShown([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        // A failed check inside the lambda leaves just the lambda. The failure is recorded,
        // whenDialogShown cancels the dialog, and the test continues after Execute().
        QVERIFY(fileDialog);
        nameField(fileDialog)->setText(field);
        // This is the text of the type list, not of the name field, and it is read before the pick
        // changes it.
        shownField = typeList(fileDialog)->currentText();
        // The list widget counts from 0: picked 10 (MP3) is row 9.
        PickFromList(typeList(fileDialog), picked - 1);
        fieldAfter = nameField(fileDialog)->text();
        // The folder and the current type are asked for while the dialog is open; once it is
        // closed, GetFolderPath() is expected to be empty.
        folderWhileOpen = dialog.GetFolderPath();
        indexWhileOpen = dialog.CurrentFilterIndex();
        fileDialog->reject();
    });
    QVERIFY(!dialog.Execute());

    // Descriptions sit at the even positions of the split filter, patterns at the odd ones. For
    // startIndex 4 the description is at 2 * (4 - 1) = 6.
    QCOMPARE(shownField, filter.split(QLatin1Char('|')).at(2 * (startIndex - 1)));
    QCOMPARE(fieldAfter, expectedField);
    QCOMPARE(typeChanged.count(), typeChanges);
    QCOMPARE(folderWhileOpen, QDir(m_folder.path()).absolutePath());
    // CurrentFilterIndex() follows the pick at once, whereas FilterIndex keeps its old value until
    // the dialog is confirmed.
    QCOMPARE(indexWhileOpen, picked);
    QCOMPARE(dialog.FilterIndex, startIndex); // cancelled
    QCOMPARE(dialog.GetFolderPath(), QString()); // closed
}

// The root is the one folder whose path already ends in a slash. Joining with another slash would
// give "//show.mpg", and cutting off the folder's length plus one would turn "/show.mp3" into
// "how.mp3".
void TestSaveDialog::rootFolderKeepsBareName()
{
    TESaveDialog dialog(&m_owner);
    dialog.Filter = fullFilter;
    dialog.DefaultExt = QStringLiteral("mpg");
    dialog.InitialDir = QStringLiteral("/");
    QString fieldAfter;
    whenDialogShown([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        QCOMPARE(dialog.GetFolderPath(), QStringLiteral("/"));
        nameField(fileDialog)->setText(QStringLiteral("show.mpg"));
        QCOMPARE(dialog.FileName(), QStringLiteral("/show.mpg"));
        PickFromList(typeList(fileDialog), 9);
        fieldAfter = nameField(fileDialog)->text();
        fileDialog->reject();
    });
    // The result is not needed here. If the action stops early, fieldAfter stays empty and the
    // comparison below fails too.
    dialog.Execute();
    QCOMPARE(fieldAfter, QStringLiteral("show.mp3"));
}

void TestSaveDialog::confirmedDialogCommitsTypeAndPath()
{
    TESaveDialog dialog(&m_owner);
    dialog.Filter = fullFilter;
    dialog.DefaultExt = QStringLiteral("mpg");
    dialog.FilterIndex = 1;
    // A full path sets both parts: the folder the dialog opens in and the bare name in the field.
    // InitialDir is therefore not set.
    dialog.SetFileName(m_folder.filePath(QStringLiteral("news")));
    QString fieldShown;
    whenDialogShown([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        fieldShown = nameField(fileDialog)->text();
        // Two picks show that the last one counts: row 1 is type 2, which must end up in
        // FilterIndex and supply ".ts" for the typed name.
        PickFromList(typeList(fileDialog), 9); // MP3
        PickFromList(typeList(fileDialog), 1); // MPEG-TS
        // A name typed without extension gets the selected type's one on confirmation.
        nameField(fileDialog)->setText(QStringLiteral("clip"));
        saveButton(fileDialog)->click();
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(fieldShown, QStringLiteral("news"));
    QCOMPARE(dialog.FilterIndex, 2);
    QCOMPARE(dialog.FileName(), m_folder.filePath(QStringLiteral("clip.ts")));
}

void TestSaveDialog::cancelledDialogKeepsFilterIndex()
{
    TESaveDialog dialog(&m_owner);
    dialog.Filter = fullFilter;
    dialog.DefaultExt = QStringLiteral("mpg");
    dialog.FilterIndex = 3;
    dialog.SetFileName(m_folder.filePath(QStringLiteral("show.mpv")));
    whenDialogShown([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        // Row 4 is type 5 (.mp4) and row 10 is type 11 (.wav), so the name goes from show.mpv to
        // show.mp4 to show.wav. Cancelling keeps FilterIndex at 3 but does not bring back the old
        // name.
        PickFromList(typeList(fileDialog), 4);
        PickFromList(typeList(fileDialog), 10);
        fileDialog->reject();
    });
    QVERIFY(!dialog.Execute());
    QCOMPARE(dialog.FilterIndex, 3);
    // The stored name is the last one written to it: the bare name the type change put into the field.
    QCOMPARE(dialog.FileName(), QStringLiteral("show.wav"));
}

void TestSaveDialog::openDialogFollowsFilterIndexBeforeShowing()
{
    // The open dialog adjusts the stored name once before it shows: no folder is open yet, so the whole
    // path stays and only its extension follows FilterIndex.
    TEOpenDialog dialog(&m_owner);
    // The open dialog starts with AutoExtention off. The save dialog starts with it on, which
    // rootFolderKeepsBareName relies on by not setting it.
    QVERIFY(!dialog.AutoExtention);
    dialog.AutoExtention = true;
    dialog.Filter = fullFilter;
    dialog.DefaultExt = QStringLiteral("mpg");
    // Type 5 is .mp4, so the stored film.avi becomes film.mp4 without any pick.
    dialog.FilterIndex = 5;
    const QString stored = m_folder.filePath(QStringLiteral("film.avi"));
    dialog.SetFileName(stored);
    QString fieldShown;
    whenDialogShown([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        fieldShown = nameField(fileDialog)->text();
        fileDialog->reject();
    });
    QVERIFY(!dialog.Execute());
    QCOMPARE(fieldShown, QStringLiteral("film.mp4"));
    // No type was picked while the dialog was open, so the stored name still has its folder,
    // unlike in cancelledDialogKeepsFilterIndex.
    QCOMPARE(dialog.FileName(), m_folder.filePath(QStringLiteral("film.mp4")));
}

void TestSaveDialog::filterExtension_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<QString>("expected");

    // Entry n - 1 belongs to type n. The last .mpg is the default extension standing in for Raw,
    // not a pattern of that type.
    const char* fullExtensions[]
        = { ".mpg", ".ts", ".mpv", ".mpg", ".mp4", ".avi", ".ogm", ".asf", ".mov", ".mp3", ".wav", ".mpg" };
    for (int index = 1; index <= 12; ++index)
        QTest::addRow("full list, type %d", index) << fullFilter << index << "mpg" << fullExtensions[index - 1];
    const char* simpleExtensions[] = { ".mpg", ".ts", ".mpv", ".mp3", ".wav", ".mpg" };
    for (int index = 1; index <= 6; ++index)
        QTest::addRow("simple list, type %d", index) << simpleFilter << index << "mpg" << simpleExtensions[index - 1];
    // An index past the end must fall back to DefaultExt instead of reading beyond the split list.
    QTest::newRow("an index beyond the list") << fullFilter << 13 << "mpg"
                                              << ".mpg";
    QTest::newRow("an index beyond the simple list") << simpleFilter << 9 << "mpg"
                                                     << ".mpg";
    QTest::newRow("a pattern list") << "Video (*.mpg;*.mpeg)|*.mpg;*.mpeg" << 1 << "mpg"
                                    << ".mpg";
    // The single pattern *.mpeg is not taken as an extension, so the default "ts" wins. Replacing
    // is different: there the .mpeg of an existing name is recognised and removed.
    QTest::newRow("a long extension") << "MPEG (*.mpeg)|*.mpeg" << 1 << "ts"
                                      << ".ts";
    // Without a default the result is an empty string, not a lone dot.
    QTest::newRow("Raw without a default") << fullFilter << 12 << ""
                                           << "";
    // This row settles what the earlier pattern list leaves open, where default and first pattern
    // are both mpg: with several patterns none is picked, and the default alone counts.
    QTest::newRow("a pattern list without a default") << "Video|*.mpg;*.mpeg" << 1 << ""
                                                      << "";
    QTest::newRow("an empty filter") << "" << 1 << "mpg"
                                     << ".mpg";
}

void TestSaveDialog::filterExtension()
{
    QFETCH(QString, filter);
    QFETCH(int, index);
    QFETCH(QString, defaultExt);
    QFETCH(QString, expected);
    // The dialog is neither given an owner nor shown, because GetFilterExt() works from Filter,
    // FilterIndex and DefaultExt alone. DefaultExt is written without a dot, the result has one.
    TESaveDialog dialog;
    dialog.Filter = filter;
    dialog.FilterIndex = index;
    dialog.DefaultExt = defaultExt;
    QCOMPARE(dialog.GetFilterExt(), expected);
}

void TestSaveDialog::replaceExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("replaced") << "/rec/show.ts"
                              << ".mpg"
                              << "/rec/show.mpg";
    QTest::newRow("appended") << "/rec/news"
                              << ".mp3"
                              << "/rec/news.mp3";
    // An empty extension takes the dot away as well, so no "show." is left.
    QTest::newRow("removed") << "show.mpg"
                             << ""
                             << "show";
    QTest::newRow("last dot only") << "my.show.mpeg"
                                   << ".ts"
                                   << "my.show.ts";
    QTest::newRow("dot in the folder") << "/rec.d/news"
                                       << ".ts"
                                       << "/rec.d/news.ts";
}

void TestSaveDialog::replaceExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceFileExtension(name, extension), expected);
}

void TestSaveDialog::screenshotWithTypeList()
{
    TESaveDialog dialog(&m_owner);
    dialog.Filter = fullFilter;
    dialog.DefaultExt = QStringLiteral("mpg");
    dialog.FilterIndex = 2;
    dialog.SetFileName(m_folder.filePath(QStringLiteral("show.ts")));
    int entries = 0;
    whenDialogShown([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        fileDialog->resize(640, 420);
        SaveScreenshot(fileDialog, QStringLiteral("save_dialog"));
        QComboBox* types = typeList(fileDialog);
        entries = types->count();
        types->showPopup();
        // The list may need some event processing before it is visible, so this polls. The popup
        // is a window of its own, which is why it gets a separate picture.
        QTRY_VERIFY(types->view()->isVisible());
        SaveScreenshot(types->view()->window(), QStringLiteral("save_dialog_type_list"));
        types->hidePopup();
        fileDialog->reject();
    });
    dialog.Execute();
    QCOMPARE(entries, 12);
}

void TestSaveDialog::contentHasItsRoom_data()
{
    QTest::addColumn<int>("languageBase");
    QTest::addColumn<QString>("picture");
    QTest::newRow("English") << 100 << "save_dialog_english";
    QTest::newRow("Slovenian") << 200 << "save_dialog_slovenian";
    QTest::newRow("Croatian") << 300 << "save_dialog_croatian";
}

// Regression test: the columns (size, type, date) and the side panel were cut in every language.
void TestSaveDialog::contentHasItsRoom()
{
    QFETCH(int, languageBase);
    QFETCH(QString, picture);
    // The program's language and Qt's translations are both switched before the dialog is built,
    // because the widths measured below depend on the translated captions.
    LanguageBase = languageBase;
    ApplyQtTranslations(languageBase);
    // A folder of its own keeps the row count exact: the three files made here and nothing else.
    QTemporaryDir folder;
    // All three names end in .ts to pass the filter of type 2, and the long first one makes the
    // name column wide. show.ts, set below, is not created; it just selects the folder.
    for (const char* name : { "Evening news 2027-01-01 1930.ts", "Film of the week.ts", "Match.ts" }) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1536 * 1024, 'x'));
    }
    TESaveDialog dialog(&m_owner);
    dialog.Filter = fullFilter;
    dialog.FilterIndex = 2;
    dialog.SetFileName(folder.filePath(QStringLiteral("show.ts")));
    // Problems are collected instead of checked one by one, so a run reports every cut column and
    // still takes the picture.
    QStringList problems;
    whenDialogShown([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog);
        auto* tree = fileDialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* sidebar = fileDialog->findChild<QListView*>(QStringLiteral("sidebar"));
        QVERIFY(tree && sidebar);
        // Qt's file model reads the folder in the background; measuring before the three rows have
        // arrived would give widths for an empty list.
        QTRY_COMPARE(tree->model()->rowCount(tree->rootIndex()), 3);
        QTest::qWait(50); // the dialog's own reaction to the loaded folder
        // QTreeView makes sizeHintForColumn() protected, while the base class has it public, hence
        // the base pointer.
        const QAbstractItemView* view = tree;
        QHeaderView* header = tree->header();
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            total += header->sectionSize(column);
            // A column must fit both its widest cell and its own caption: with hints of 80 and 95
            // px it needs 95.
            const int needs = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
            if (header->sectionSize(column) < needs)
                problems << QStringLiteral("column %1 has %2 px, needs %3")
                                .arg(column)
                                .arg(header->sectionSize(column))
                                .arg(needs);
        }
        // Columns that are each wide enough can still be too wide together, and the list would
        // then scroll sideways. The viewport leaves out the frame and scroll bars, so it is the
        // room really available.
        if (total > tree->viewport()->width())
            problems << QStringLiteral("the columns need %1 px, the list shows %2")
                            .arg(total)
                            .arg(tree->viewport()->width());
        if (sidebar->viewport()->width() < sidebar->sizeHintForColumn(0))
            problems << QStringLiteral("the side panel shows %1 px, needs %2")
                            .arg(sidebar->viewport()->width())
                            .arg(sidebar->sizeHintForColumn(0));
        SaveScreenshot(fileDialog, picture);
        fileDialog->reject();
    });
    dialog.Execute();
    // Language and translations belong to the whole process. They are reset before the final
    // check, because QVERIFY2 returns from the function when it fails.
    LanguageBase = 100;
    ApplyQtTranslations(100);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

// Creates the QApplication before the test object, which the QWidget member m_owner requires.
QTEST_MAIN(TestSaveDialog)
#include "tst_save_dialog.moc"
