#include "platform/ZipExtract.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

struct ArchiveCloser {
    // Discarding closes the archive without writing anything back, which fits an archive opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

bool IsSafeMemberName(const std::string& member)
{
    if (member.empty() || member.front() == '/' || member.find('\\') != std::string::npos
        || member.find('\0') != std::string::npos)
        return false;
    // libzip hands names such as "../x" back unchanged: every component must
    // be a plain name.
    size_t start = 0;
    // The comparison includes the end, so a trailing slash yields one more, empty component: for
    // "a/" the second round starts at 2, finds "" and refuses the name.
    while (start <= member.size()) {
        size_t end = member.find('/', start);
        if (end == std::string::npos)
            end = member.size();
        const std::string part = member.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

namespace {

bool exceedsRatio(uint64_t unpacked, uint64_t packed, const ZipBounds& bounds)
{
    return unpacked > bounds.ratioFloorBytes && unpacked / std::max<uint64_t>(packed, 1) >= bounds.maxRatio;
}

ZipExtractResult ended(ZipExtractStatus status, int writeError = 0)
{
    return { status, writeError };
}

} // namespace

ZipExtractResult ExtractZipMember(
    const std::string& archivePath, const std::string& targetFolder, const std::string& member, const ZipBounds& bounds)
{
    using Status = ZipExtractStatus;
    if (!IsSafeMemberName(member))
        return ended(Status::UnsafeName);
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
    if (!archive)
        return ended(Status::NotAnArchive);
    const zip_int64_t index = zip_name_locate(archive.get(), member.c_str(), 0);
    if (index < 0)
        return ended(Status::NoSuchMember);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        return ended(Status::Damaged);
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > bounds.maxBytes)
        return ended(Status::TooLarge);
    // The packed size the ratio is measured against: the member's own, or
    // at most the whole archive's when the directory does not say.
    uint64_t packed = 0;
    if (stat.valid & ZIP_STAT_COMP_SIZE)
        packed = stat.comp_size;
    else
        packed = static_cast<uint64_t>(QFileInfo(QString::fromStdString(archivePath)).size());
    if ((stat.valid & ZIP_STAT_SIZE) && exceedsRatio(stat.size, packed, bounds))
        return ended(Status::TooDense);

    const QString folder = QDir::cleanPath(QString::fromStdString(targetFolder));
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QString::fromStdString(member));
    // Belt and braces after the name check: the cleaned path must stay below the folder.
    if (!path.startsWith(folder + QLatin1Char('/')))
        return ended(Status::UnsafeName);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return ended(Status::WriteFailed, errno != 0 ? errno : EIO);
    // A folder of the name that is a link could lead elsewhere.
    const QString realParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty() || (realParent != realFolder && !realParent.startsWith(realFolder + QLatin1Char('/'))))
        return ended(Status::UnsafeName);

    std::unique_ptr<zip_file_t, MemberCloser> input(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!input)
        return ended(Status::Damaged);
    AtomicFile output(path.toStdString());
    if (!output.open())
        return ended(Status::WriteFailed, output.error());
    char buffer[16384];
    uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(input.get(), buffer, sizeof buffer);
        if (got < 0)
            return ended(Status::Damaged);
        if (got == 0)
            break;
        total += static_cast<uint64_t>(got);
        // The sizes in the directory may lie; the count may not.
        if (total > bounds.maxBytes)
            return ended(Status::TooLarge);
        if (exceedsRatio(total, packed, bounds))
            return ended(Status::TooDense);
        if (!output.write(buffer, static_cast<size_t>(got)))
            return ended(Status::WriteFailed, output.error());
    }
    // A member shorter than its directory entry says is cut off.
    if ((stat.valid & ZIP_STAT_SIZE) && total != stat.size)
        return ended(Status::Damaged);
    if (!output.commit())
        return ended(Status::WriteFailed, output.error());
    return ended(Status::Extracted);
}
