#include "components/ExtComDlg.h"

#include "components/FileDialogRoom.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

namespace {

// Removes everything up to and including the first "|"; a missing "|" removes nothing.
void dropThroughBar(QString& text)
{
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        text.remove(0, bar + 1);
}

} // namespace

QString ReplaceFileExtension(const QString& name, const QString& extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const QString stem = dot > slash ? name.left(dot) : name;
    return stem + extension;
}

TEOpenDialog::TEOpenDialog(QObject* owner)
    : QObject(owner)
{
}

TEOpenDialog::~TEOpenDialog() = default;

QString TEOpenDialog::FileName() const
{
    if (!m_dialog)
        return m_fileName;
    // The path the dialog holds now: the name field read against the folder shown.
    const QString typed = m_nameField ? m_nameField->text() : QString();
    if (QDir::isAbsolutePath(typed))
        return typed;
    QString folder = GetFolderPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + typed;
}

void TEOpenDialog::SetFileName(const QString& name)
{
    m_fileName = name;
    if (m_dialog && m_nameField)
        m_nameField->setText(name);
}

QString TEOpenDialog::GetFolderPath() const
{
    // No fixed-size buffer here: a long folder path comes back whole.
    return m_dialog ? m_dialog->directory().absolutePath() : QString();
}

int TEOpenDialog::CurrentFilterIndex() const
{
    return m_dialog ? m_currentFilterIndex : FilterIndex;
}

QString TEOpenDialog::GetFilterExt() const
{
    QString rest = Filter;
    const int index = CurrentFilterIndex();
    for (int skipped = 1; skipped < index; ++skipped) {
        dropThroughBar(rest); // a description
        dropThroughBar(rest); // and its pattern
    }
    dropThroughBar(rest); // the description of the selected type
    const qsizetype bar = rest.indexOf(QLatin1Char('|'));
    QString result = bar >= 0 ? rest.left(bar) : rest;
    while (result.size() >= 2 && !result.startsWith(QLatin1Char('.')))
        result.remove(0, 1);
    // Only one plain extension counts: ".*", ".mpeg" and pattern lists fall away.
    if (result.size() > 4 || result.contains(QLatin1Char('*')) || result.contains(QLatin1Char('?')))
        result.clear();
    if (result.isEmpty() && !DefaultExt.isEmpty())
        result = QLatin1Char('.') + DefaultExt;
    return result;
}

void TEOpenDialog::DoTypeChange()
{
    if (AutoExtention) {
        const QString folder = GetFolderPath();
        QString name = FileName();
        if (!folder.isEmpty() && name.startsWith(folder)) {
            // Leave the bare file name: the folder and the one "/" after it (the root "/" is the folder itself).
            if (folder.endsWith(QLatin1Char('/')))
                name.remove(0, folder.size());
            else if (name.size() == folder.size() || name.at(folder.size()) == QLatin1Char('/'))
                name.remove(0, std::min(name.size(), folder.size() + 1));
        }
        if (!name.isEmpty())
            SetFileName(ReplaceFileExtension(name, GetFilterExt()));
    }
    emit OnTypeChange();
}

QStringList TEOpenDialog::QtNameFilters() const
{
    // "desc|pattern" pairs become Qt's "desc (patterns)"; a description that already ends with its patterns
    // in brackets ("MPEG-PS Files (*.mpg)") is taken as it is.
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString bracketed = QStringLiteral("(%1)").arg(patterns);
        filters << (description.endsWith(bracketed) ? description : description + QLatin1Char(' ') + bracketed);
    }
    return filters;
}

void TEOpenDialog::TypeSelected(int comboIndex)
{
    if (!m_dialog || comboIndex < 0)
        return;
    // Qt's own handling of the type list also rewrites the extension in a save dialog, and would do so with
    // AutoExtention off or when the same type is picked again. It is disconnected (see RunDialog); here the
    // list's new patterns are applied and the name field is put back before the type-change step runs.
    const QString typed = m_nameField ? m_nameField->text() : QString();
    const QStringList filters = m_dialog->nameFilters();
    if (comboIndex < filters.size())
        m_dialog->selectNameFilter(filters.at(comboIndex));
    if (m_nameField && m_nameField->text() != typed)
        m_nameField->setText(typed);

    const int picked = comboIndex + 1;
    if (picked == m_currentFilterIndex)
        return;
    m_currentFilterIndex = picked;
    DoTypeChange();
    const QString extension = GetFilterExt();
    m_dialog->setDefaultSuffix(extension.mid(1));
}

bool TEOpenDialog::RunDialog(bool saveDialog)
{
    QFileDialog dialog(qobject_cast<QWidget*>(parent()), Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(saveDialog ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saveDialog ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);

    const QStringList filters = QtNameFilters();
    // An index that names no type shows the first one, as the system dialogs do.
    const int shown = FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex : 1;
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.at(shown - 1));
    }
    if (!InitialDir.isEmpty())
        dialog.setDirectory(InitialDir);
    if (!m_fileName.isEmpty())
        dialog.selectFile(m_fileName);

    m_nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    m_typeList = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (m_typeList) {
        // WORKAROUND: QFileDialog (Qt 6.4) replaces the name's extension itself when a type is picked in a
        // save dialog, even with the same type, and turns "show.mpg" into "show.*" for "*.*". Its own
        // reaction to the list is taken off, and TypeSelected applies the patterns instead.
        QObject::disconnect(m_typeList, SIGNAL(activated(int)), &dialog, nullptr);
        connect(m_typeList, &QComboBox::activated, this, &TEOpenDialog::TypeSelected);
    }

    m_dialog = &dialog;
    m_currentFilterIndex = shown;
    const QString extension = GetFilterExt();
    dialog.setDefaultSuffix(extension.mid(1));

    GiveFileDialogRoom(&dialog);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (confirmed) {
        const QStringList chosen = dialog.selectedFiles();
        m_fileName = chosen.isEmpty() ? FileName() : chosen.first();
        if (!filters.isEmpty())
            FilterIndex = m_currentFilterIndex;
    }
    if (m_typeList)
        disconnect(m_typeList, nullptr, this, nullptr);
    m_dialog = nullptr;
    m_nameField = nullptr;
    m_typeList = nullptr;
    return confirmed;
}

bool TEOpenDialog::Execute()
{
    DoTypeChange();
    return RunDialog(false);
}

TESaveDialog::TESaveDialog(QObject* owner)
    : TEOpenDialog(owner)
{
    AutoExtention = true;
}

bool TESaveDialog::Execute()
{
    return RunDialog(true);
}
