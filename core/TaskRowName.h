#pragma once

#include <string>

// The name column of a task: the file name after the last "/", with the four
// characters from its last "." removed (the dot and at most three after it).
// "/video/News.mpg" gives "News", "my.show.mpeg" gives "my.showg".
std::string TaskRowName(const std::string& path);
