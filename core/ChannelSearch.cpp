/*
 * Matches typed text against channel names by bringing both sides into one folded form and testing
 * for substrings. The constructor folds each name once and gives each channel a group index, so a
 * search folds only the typed text. Names, folded names and group indexes are parallel vectors in
 * list order: position i in each belongs to channel number i + 1.
 */
#include "core/ChannelSearch.h"

#include "core/ChannelList.h"

#include <QHash>

namespace {

// Letters that Unicode does not decompose into a base letter and a mark.
QString foldedLetter(QChar c)
{
    switch (c.unicode()) {
    case 0x0111: // đ
    case 0x0110: // Đ
        return QStringLiteral("d");
    case 0x0142: // ł
    case 0x0141:
        return QStringLiteral("l");
    case 0x00F8: // ø
    case 0x00D8:
        return QStringLiteral("o");
    case 0x0127: // ħ
    case 0x0126:
        return QStringLiteral("h");
    case 0x0131: // dotless ı
        return QStringLiteral("i");
    case 0x00DF: // ß
    case 0x1E9E:
        return QStringLiteral("ss");
    case 0x00E6: // æ
    case 0x00C6:
        return QStringLiteral("ae");
    case 0x0153: // œ
    case 0x0152:
        return QStringLiteral("oe");
    default:
        return {};
    }
}

} // namespace

QString FoldForSearch(const QString& text)
{
    // Plain ASCII (most names) needs no decomposition.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return text.toLower();
    // Compatibility decomposition splits "č" into "c" and a combining caron, so dropping the marks
    // below leaves the base letter.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        const QString letter = foldedLetter(c);
        if (!letter.isEmpty())
            out += letter;
        else
            out += c;
    }
    // Case is folded last, over the whole result, so "Č" becomes "C" above and "c" only here.
    return out.toCaseFolded();
}

ChannelSearch::ChannelSearch(std::vector<Channel> channels)
    : m_channels(std::move(channels))
{
    m_folded.reserve(m_channels.size());
    m_groupOf.reserve(m_channels.size());
    QHash<QString, int> groupIndex;
    for (const Channel& channel : m_channels) {
        m_folded.push_back(FoldForSearch(channel.name));
        int index = 0;
        if (!channel.group.isEmpty()) {
            // Indexes start at 1, so 0 can mean "not seen yet" here and "no group" in m_groupOf.
            // Groups "News", "", "Sport", "News" give 1, 0, 2, 1.
            index = groupIndex.value(channel.group, 0);
            if (index == 0) {
                m_groups.append(channel.group);
                index = static_cast<int>(m_groups.size());
                groupIndex.insert(channel.group, index);
            }
        }
        m_groupOf.push_back(index);
    }
}

ChannelSearch ChannelSearch::FromChannelTable()
{
    std::vector<Channel> channels;
    channels.reserve(static_cast<size_t>(ChannelCount));
    for (int32_t i = 1; i <= ChannelCount; ++i) {
        const TChannelEntry& entry = ChannelTable[static_cast<size_t>(i)];
        channels.push_back({ QString::fromStdString(entry.Name), QString::fromStdString(entry.Group) });
    }
    return ChannelSearch(std::move(channels));
}

std::vector<int32_t> ChannelSearch::matches(const QString& text, int group) const
{
    std::vector<int32_t> out;
    matches(text, group, out);
    return out;
}

void ChannelSearch::matches(const QString& text, int group, std::vector<int32_t>& out) const
{
    out.clear();
    // Blank text gives no words, so every channel of the chosen group then matches.
    const QStringList words = FoldForSearch(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (size_t i = 0; i < m_channels.size(); ++i) {
        if (group != 0 && m_groupOf[i] != group)
            continue;
        bool all = true;
        // Words match in any order and inside longer words: "hd spo" finds "Sport 1 HD".
        for (const QString& word : words)
            if (!m_folded[i].contains(word)) {
                all = false;
                break;
            }
        if (all)
            out.push_back(static_cast<int32_t>(i + 1));
    }
}
