#pragma once
// Where the child of `run` is found on Windows. The search is the command prompt's:
// each folder of PATH in order, each trying the name with the extensions of PATHEXT,
// except that the current folder is never tried first. Windows itself looks there
// before PATH, so that a program left in whatever folder quelvar is run from would
// stand in for the one meant. A name with a folder in it is used as given.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::platform {

/// The paths tried for program, in order, given the values of PATH and PATHEXT. Of
/// PATHEXT only the extensions CreateProcess can start are kept (.COM, .EXE, .BAT,
/// .CMD): it also lists scripts and documents (.JS, .VBS, .MSC, ...), and such a file
/// found first would stop the search with one that cannot start. With none of those
/// four left, all four are used. A name whose extension is a kept one is tried as it
/// is; any other gets each kept extension in turn. An empty folder of PATH is skipped;
/// a folder in double quotes may hold ";". None for an empty name.
std::vector<std::wstring> program_search_candidates(std::wstring_view program, std::wstring_view path,
                                                    std::wstring_view pathext);

/// The first candidate, with this process's PATH and PATHEXT, that is a file (not a
/// folder); nullopt when there is none.
std::optional<std::wstring> find_program(std::wstring_view program);

}  // namespace quelvar::platform
