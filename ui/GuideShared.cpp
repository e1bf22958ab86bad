/*
 * Keeps one guide store open for its callers and turns programmes into plain text. The store is
 * opened on the first request, checked for replacement on later ones and stays owned here, so
 * callers only borrow the pointer until CloseSharedGuideStore. The text functions build on one
 * another: clock times go into the times text, which goes into both the one-line form and the
 * details. Times are local.
 */
#include "ui/GuideShared.h"

#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/Texts.h"
#include "ui/QtTranslations.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <memory>

namespace {

std::unique_ptr<GuideStore> shared;

QString text(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

QString clock(int64_t instant)
{
    return QDateTime::fromSecsSinceEpoch(instant).toString(QStringLiteral("HH:mm"));
}

} // namespace

GuideStore* SharedGuideStore(std::string* error)
{
    if (shared) {
        shared->reopenIfReplaced();
        return shared.get();
    }
    std::string cause;
    // A failed open leaves shared empty, so the next call tries again. The error is written only
    // on such an attempt, not when the store is already open.
    shared = GuideStore::open(GuideStorePath(), cause);
    if (error)
        *error = cause;
    return shared.get();
}

void CloseSharedGuideStore()
{
    shared.reset();
}

QString ShortDay(const QDate& date)
{
    return InterfaceLocale(LanguageBase).toString(date, text("guidewin.date.short"));
}

QString ProgrammeTimes(const GuideEntry& programme, int64_t reference)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(programme.start);
    QString times = clock(programme.start) + QStringLiteral("–") + clock(programme.stop);
    // With a reference on 2 January, a programme from 00:30 on the 3rd gets its day; one from
    // 23:30 on the 2nd does not, though it ends on the 3rd. A reference of 0 turns this off.
    if (reference != 0 && start.date() != QDateTime::fromSecsSinceEpoch(reference).date())
        times = ShortDay(start.date()) + QLatin1Char(' ') + times;
    return times;
}

QString ProgrammeLine(const GuideEntry& programme)
{
    return ProgrammeTimes(programme) + QLatin1Char(' ') + QString::fromStdString(programme.title);
}

QString ProgrammeDetails(const GuideEntry& programme)
{
    QStringList lines;
    lines << QString::fromStdString(programme.title);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(programme.start);
    lines << InterfaceLocale(LanguageBase).toString(start.date(), QLocale::LongFormat) + QStringLiteral(", ")
            + ProgrammeTimes(programme);
    lines << text("guidewin.details.channel", { programme.channel });
    if (!programme.subTitle.empty())
        lines << text("guidewin.details.subtitle", { programme.subTitle });
    if (!programme.episode.empty())
        lines << text("guidewin.details.episode", { programme.episode });
    if (programme.airing != GuideAiring::Unknown)
        lines << text(programme.airing == GuideAiring::New ? "guidewin.details.new" : "guidewin.details.repeat");
    if (!programme.categories.empty()) {
        std::string joined;
        for (const std::string& category : programme.categories)
            joined.append(joined.empty() ? "" : ", ").append(category);
        lines << text("guidewin.details.categories", { joined });
    }
    // The empty string makes a blank line before the description.
    if (!programme.description.empty())
        lines << QString() << QString::fromStdString(programme.description);
    return lines.join(QLatin1Char('\n'));
}

int32_t ProgrammeChannelRow(const GuideEntry& programme)
{
    const int32_t row = programme.row;
    // The stored row counts only while it still bears the programme's channel name; if the channel
    // moved from row 5 to 7, the scan below finds 7. Of two rows with the same name, the scan
    // gives the first.
    if (row >= 1 && row <= ChannelCount && ChannelTable[static_cast<size_t>(row)].Name == programme.channel)
        return row;
    for (int32_t i = 1; i <= ChannelCount; ++i)
        if (ChannelTable[static_cast<size_t>(i)].Name == programme.channel)
            return i;
    return 0;
}
