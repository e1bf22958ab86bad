// The autostart entry writer: property conversions, the desktop entry text,
// and the file it writes (checked with desktop-file-validate).
#include "TestEnvironment.h"

#include "components/ShortcutLink.h"
#include "platform/SpecialFolders.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// The key is the first byte in upper case, so "xyz" gives 'X'. An empty text, a control character
// or a byte outside ASCII, such as the first of the two UTF-8 bytes "\xC4\x8D", becomes a blank
// with code 32.
TEST(ShortcutLink, HotKeyConversion)
{
    struct Case {
        std::string written;
        std::string read;
        uint16_t code;
    };
    const Case cases[] = {
        { "a", "A", 'A' },
        { "xyz", "X", 'X' },
        { "", " ", 32 },
        { " ", " ", 32 },
        { "7", "7", '7' },
        { "\t", " ", 32 },
        { "\x01", " ", 32 },
        { "\xC4\x8D", " ", 32 },
        { "Z", "Z", 'Z' },
    };
    for (const Case& c : cases) {
        TShortcutLink link;
        link.SetHotKey(c.written);
        EXPECT_EQ(link.HotKey(), c.read) << c.written;
        EXPECT_EQ(link.HotKeyCode(), c.code) << c.written;
    }
    // A new component has code 0, which reads as a blank.
    TShortcutLink fresh;
    // HotKey() returns a blank for both 0 and 32, so the code is what tells a key that was not set
    // from one set to a blank.
    EXPECT_EQ(fresh.HotKeyCode(), 0);
    EXPECT_EQ(fresh.HotKey(), " ");
}

TEST(ShortcutLink, ShowCmdConversion)
{
    TShortcutLink link;
    EXPECT_EQ(link.ShowCmd(), scShowNormal);
    EXPECT_EQ(link.ShowCode(), 9);
    const std::pair<TShowCmd, int32_t> cases[]
        = { { scShowMinimized, 7 }, { scShowMaximized, 3 }, { scShowNormal, 9 } };
    for (const auto& [value, code] : cases) {
        link.SetShowCmd(value);
        EXPECT_EQ(link.ShowCmd(), value);
        EXPECT_EQ(link.ShowCode(), code);
    }
    // Anything else leaves the stored code alone.
    link.SetShowCmd(scShowMinimized);
    // The code is put to 7 first because a new component starts at 9: falling back to the normal
    // state would then be noticed.
    link.SetShowCmd(static_cast<TShowCmd>(42));
    EXPECT_EQ(link.ShowCode(), 7);
}

TEST(ShortcutLink, ExecArgumentQuoting)
{
    struct Case {
        std::string argument;
        std::string quoted;
    };
    // A blank, a quote of either kind, a backtick, a dollar sign or a backslash puts the argument
    // in double quotes, and inside them all but the blank and the apostrophe get a backslash. A
    // percent sign starts a field code in Exec, so it is doubled, which needs no quotes. An empty
    // argument becomes "" so that it still counts as one.
    const Case cases[] = {
        { "/usr/bin/velnaro", "/usr/bin/velnaro" },
        { "/opt/my apps/velnaro", "\"/opt/my apps/velnaro\"" },
        { "/opt/a\"b/v", "\"/opt/a\\\"b/v\"" },
        { "/opt/$HOME/v", "\"/opt/\\$HOME/v\"" },
        { "/opt/a`b`/v", "\"/opt/a\\`b\\`/v\"" },
        { "/opt/a\\b/v", "\"/opt/a\\\\b/v\"" },
        { "/opt/100%/v", "/opt/100%%/v" },
        { "/opt/it's/v", "\"/opt/it's/v\"" },
        { "", "\"\"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted) << c.argument;
    // The value's own escapes come on top: one backslash in the path is four in the file.
    EXPECT_EQ(EscapeDesktopValue(QuoteExecArgument("/a\\b")), "\"/a\\\\\\\\b\"");
    // A key and its value share one line of the entry, so a raw line break would cut the value
    // short.
    EXPECT_EQ(EscapeDesktopValue("a\nb\tc\rd"), "a\\nb\\tc\\rd");
}

TEST(ShortcutLink, DesktopEntryText)
{
    TShortcutLink link;
    link.ShortcutFile = "/home/u/.config/autostart/Velnaro.desktop";
    link.Target = "/usr/bin/velnaro";
    link.Arguments = "/min";
    link.SetHotKey(" ");
    // Compares the whole text, which also shows that the empty working folder, description and
    // icon and the blank hot key leave no lines behind.
    EXPECT_EQ(link.DesktopEntryText(),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.4\n"
        "Name=Velnaro\n"
        "Exec=/usr/bin/velnaro /min\n"
        "Terminal=false\n"
        "X-Velnaro-ShowCmd=9\n");

    link.Target = "/opt/TV tools/velnaro";
    link.WorkingDir = "/opt/TV tools";
    link.Description = "Records TV";
    link.IconLocation = "/opt/TV tools/velnaro.svg";
    link.SetHotKey("a");
    link.SetShowCmd(scShowMinimized);
    const std::string text = link.DesktopEntryText();
    // Just the target is quoted; the arguments follow as they were given. Path and Icon below hold
    // the same blank but stay unquoted, since argument quoting belongs to Exec.
    EXPECT_NE(text.find("Exec=\"/opt/TV tools/velnaro\" /min\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=/opt/TV tools\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Comment=Records TV\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=/opt/TV tools/velnaro.svg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Velnaro-HotKey=Ctrl+Alt+A\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Velnaro-ShowCmd=7\n"), std::string::npos) << text;
}

TEST(ShortcutLink, CreateLinkWritesAValidEntry)
{
    TestEnvironment env;
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is needed";

    // The paths the settings dialog uses, with awkward characters in the target.
    TShortcutLink link;
    const std::string folder = link.GetStartupFolder();
    EXPECT_EQ(folder, env.configHome() + "/autostart");
    // CreateLink does not make the folder itself; with it missing the call throws, as
    // MissingFolderRaisesShortcutError shows.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    // Puts both layers of escaping to the test at once: "$x" becomes \$x by quoting and \\$x in
    // the file, "50%" becomes 50%%, and the one backslash before the v becomes four. The second
    // target is not created, as the entry can be written without it.
    const std::string targets[] = { OwnExecutablePath(), env.root().toStdString() + "/a b/$x \"q\" 50% \\v" };
    for (const std::string& target : targets) {
        // Both turns use the same file, so the second also checks that an existing entry is
        // replaced in full.
        link.ShortcutFile = folder + "/Velnaro.desktop";
        link.Target = target;
        link.Arguments = "/min";
        link.CreateLink();
        QProcess check;
        check.start(validator, { QString::fromStdString(link.ShortcutFile) });
        // The exit code means something only once the process has ended, so a timeout stops the
        // test here.
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                       << check.readAllStandardError().toStdString();
        EXPECT_EQ(link.DesktopEntryText(), ReadFileBytes(link.ShortcutFile));
    }
}

TEST(ShortcutLink, MissingFolderRaisesShortcutError)
{
    TestEnvironment env;
    TShortcutLink link;
    link.Target = "/usr/bin/velnaro";
    // Two ways to fail, a parent folder that does not exist and an empty file name, must give the
    // same error type and text.
    for (const std::string& file : { env.root().toStdString() + "/no/such/folder/Velnaro.desktop", std::string() }) {
        link.ShortcutFile = file;
        try {
            link.CreateLink();
            // Reached only if nothing was thrown. ADD_FAILURE does not end the test, so the other
            // file name is still tried.
            ADD_FAILURE() << "no error for " << file;
        } catch (const EShortcutError& error) {
            EXPECT_STREQ(error.what(), "Unable to create .desktop file");
        }
    }
}

TEST(ShortcutLink, SpecialFolders)
{
    TestEnvironment env;
    TShortcutLink link;
    EXPECT_EQ(link.GetSpecialFolder(7).value_or(""), env.configHome() + "/autostart");
    // An unknown folder number gives no value, which a caller can tell from an empty path.
    EXPECT_FALSE(link.GetSpecialFolder(12345).has_value());
}
