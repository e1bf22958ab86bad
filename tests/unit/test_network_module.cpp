// The network module: not in the process until a transfer or an archive
// needs it, then loaded once and working.
#include "TestEnvironment.h"
#include "ZipFixture.h"

#include "platform/HttpFtpTransfer.h"
#include "platform/ZipExtract.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

bool Mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

TEST(NetworkModule, LoadedOnFirstUseOnly)
{
    // Nothing has asked for it yet: neither the module nor libcurl is here.
    ASSERT_FALSE(Mapped("libvelnaro-net.so"));
    ASSERT_FALSE(Mapped("libcurl"));

    EXPECT_TRUE(TransferAvailable());
    EXPECT_TRUE(Mapped("libvelnaro-net.so"));
    EXPECT_TRUE(Mapped("libcurl"));
    EXPECT_EQ(FormatStamp(0), "1970-01-01 00:00:00");
    EXPECT_TRUE(IsSafeMemberName("tv.m3u"));
    EXPECT_FALSE(IsSafeMemberName("../tv.m3u"));
}

TEST(NetworkModule, ExtractsThroughTheModule)
{
    TestEnvironment env;
    const std::string archive = env.root().toStdString() + "/list.zip";
    ASSERT_TRUE(WriteZipArchive(archive, { { "tv.m3u", "#EXTINF:0,A\nudp://a\n" } }));
    EXPECT_EQ(ExtractZipMember(archive, env.root().toStdString() + "/", "tv.m3u").status, ZipExtractStatus::Extracted);
    QFile extracted(env.root() + QStringLiteral("/tv.m3u"));
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
    EXPECT_EQ(extracted.readAll(), QByteArray("#EXTINF:0,A\nudp://a\n"));
}

} // namespace
