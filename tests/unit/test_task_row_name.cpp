// The name column of the task list: the file name after the last "/", with
// the four characters from its last "." removed.
#include "TestEnvironment.h"

#include "core/TaskRowName.h"

TEST(TaskRowName, Cases)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        { "/home/ana/Videos/News.mpg", "News" },
        { "Show.ts", "Show" },
        { "Film", "Film" },
        { "/video/my.show.mpeg", "my.showg" }, // the dot and three characters only
        { "/video/clip.mp", "clip" }, // fewer than three after the dot
        { "/video/clip.", "clip" },
        { "/video/.hidden", "den" },
        { "/video.d/file", "file" }, // a dot in a folder does not count
        { "/video/", "" },
        { "", "" },
        { "C:\\Video\\News.mpg", "C:\\Video\\News" }, // only "/" separates folders here
        { "/video/Čaj ob petih.mpg", "Čaj ob petih" },
        // Regression test: characters beyond 16 bits are counted as one, never split.
        { "/video/a.b\xF0\x9F\x93\xBA\xF0\x9F\x93\xBA\xF0\x9F\x93\xBA", "a\xF0\x9F\x93\xBA" },
        { "/video/a.bc\xF0\x9F\x93\xBAx", "ax" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskRowName(c.path), c.name) << '"' << c.path << '"';
}
