/*
 * Checks a member name and copies that one member out of a ZIP archive through an AtomicFile.
 * ExtractZipMember tests the name before it opens the archive, then the declared size, then where
 * the target folder really lies, all before a byte is unpacked. The copy runs in chunks against a
 * running total, and commit() is reached only after the end of the member.
 */
#include "platform/ZipExtract.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <zip.h>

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

int ExtractZipMember(const std::string& archivePath, const std::string& targetFolder, const std::string& member,
    uint64_t maxBytes, int* writeError)
{
    if (!IsSafeMemberName(member))
        return 0;
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
    if (!archive)
        return 0;
    const zip_int64_t index = zip_name_locate(archive.get(), member.c_str(), 0);
    if (index < 0)
        return 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        return 0;
    // The declared size counts only when libzip marks it as valid; otherwise the running total
    // below decides alone.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > maxBytes)
        return 0;

    const QString folder = QDir::cleanPath(QString::fromStdString(targetFolder));
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QString::fromStdString(member));
    // Belt and braces after the name check: the cleaned path must stay below the folder.
    if (!path.startsWith(folder + QLatin1Char('/')))
        return 0;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return 0;
    // A folder of the name that is a link could lead elsewhere.
    const QString realParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // The slash keeps "/a/bc" from passing as below "/a/b"; equality covers a member without
    // folders in its name.
    if (realFolder.isEmpty() || (realParent != realFolder && !realParent.startsWith(realFolder + QLatin1Char('/'))))
        return 0;

    // Declared after the archive and therefore destroyed first: the member has to be closed before
    // its archive is.
    std::unique_ptr<zip_file_t, MemberCloser> input(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!input)
        return 0;
    AtomicFile output(path.toStdString());
    auto writeFailed = [&] {
        if (writeError)
            *writeError = output.error();
        return ExtractWriteFailed;
    };
    if (!output.open())
        return writeFailed();
    char buffer[16384];
    uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(input.get(), buffer, sizeof buffer);
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        total += static_cast<uint64_t>(got);
        // The size in the directory may lie; the count may not.
        if (total > maxBytes)
            return 0;
        if (!output.write(buffer, static_cast<size_t>(got)))
            return writeFailed();
    }
    return output.commit() ? 1 : writeFailed();
}
