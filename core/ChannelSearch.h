#pragma once

// Finding a channel in a long list as the user types: names and typed text
// are folded (case, accents, the letters with a stroke) and every typed word
// must occur somewhere in the name. Channels can also be narrowed to one
// group of the list (its group-title).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The text as it is compared: lower case (Unicode case folding), without
// accents (č -> c, é -> e), with đ -> d, ł -> l, ø -> o, ß -> ss, æ -> ae, œ -> oe.
QString FoldForSearch(const QString& text);

class ChannelSearch {
public:
    struct Channel {
        QString name;
        QString group; // empty: in no group
    };

    ChannelSearch() = default;
    explicit ChannelSearch(std::vector<Channel> channels);
    // The channel table's entries 1..ChannelCount.
    static ChannelSearch FromChannelTable();

    int32_t count() const { return static_cast<int32_t>(m_channels.size()); }
    // Channel number (1-based, as a task stores it).
    const Channel& channel(int32_t number) const { return m_channels[static_cast<size_t>(number - 1)]; }
    // The groups in the order they first appear in the list.
    const QStringList& groups() const { return m_groups; }
    // The group index (1-based into groups()) of a channel; 0 when it has none.
    int groupOf(int32_t number) const { return m_groupOf[static_cast<size_t>(number - 1)]; }

    // The numbers of the channels whose name holds every word of text and
    // that belong to group (1-based into groups(); 0 for all), in list order.
    std::vector<int32_t> matches(const QString& text, int group = 0) const;
    // The same into a vector that is reused (no allocation while typing).
    void matches(const QString& text, int group, std::vector<int32_t>& out) const;

private:
    std::vector<Channel> m_channels;
    std::vector<QString> m_folded;
    std::vector<int> m_groupOf;
    QStringList m_groups;
};
