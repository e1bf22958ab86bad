#pragma once

// A list of guide programmes, one a line ("20:00–21:00 Title", the channel
// too when asked), each with its mark (planned, over the limit) and its
// details as tooltip: the guide window's day list and search results, and
// the editor's programme picker.

#include "core/GuideStore.h"

#include <QListWidget>

#include <vector>

class GuideProgrammeList : public QListWidget {
    Q_OBJECT

public:
    explicit GuideProgrammeList(QWidget* parent = nullptr);

    // Shows these programmes; withChannel puts the channel's name before each
    // title; reference is the day the times belong to (others show their day).
    void SetProgrammes(std::vector<GuideEntry> programmes, bool withChannel, int64_t reference);
    // The programme of the current line, or nullptr.
    const GuideEntry* CurrentProgramme() const;
    const std::vector<GuideEntry>& Programmes() const { return m_programmes; }
    // The marks read again (the task table changed).
    void RefreshMarks();

private:
    std::vector<GuideEntry> m_programmes;
};
