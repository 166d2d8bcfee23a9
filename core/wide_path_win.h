// The program's paths are UTF-8 strings; the system's file calls take UTF-16. Every path goes
// through here at the call, so a name in any script, and a path longer than MAX_PATH, reaches
// the file system whole.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// `path` (UTF-8) as UTF-16. An absolute path (`C:\...` or `\\server\share\...`) of more than 259
// characters gets the `\\?\` prefix (`\\?\UNC\` for a share), with its slashes turned into
// backslashes, since the prefix turns off the system's own clean-up of the path. Empty when
// `path` is not valid UTF-8.
std::wstring WidePath(std::string_view path);

// UTF-16 from the system (a file name, say) as UTF-8; false when it holds a lone surrogate,
// which UTF-8 cannot carry.
bool NarrowUtf8(std::wstring_view wide, std::string& utf8);
