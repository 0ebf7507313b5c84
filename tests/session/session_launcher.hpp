// Which glyphpad-session the session tests run: the build tree's test copy,
// which runs the built toy, or the one the Debian package installs, which
// runs the package's toy and Debian's cage from their installed paths.
//
// The package is built and unpacked by the session_package test. To run it
// where it installs without installing it, the test process enters a mount
// namespace of its own in which the package's /usr/games is /usr/games
// (which needs root); the servers, compositors and toys it starts inherit it.
#pragma once

#include <ostream>
#include <string>

namespace glyphpad::testing {

enum class SessionLauncher { build_tree, package };

struct LauncherPlace {
    std::string launcher;
    std::string toy;  // the window toy the launcher runs
};

// Where the launcher and its toy are. For the package, the process enters
// the package's mount namespace first; false, with the reason in `why_not`,
// when it cannot.
bool place_launcher(SessionLauncher which, LauncherPlace& place, std::string& why_not);

const char* launcher_name(SessionLauncher which);
inline void PrintTo(SessionLauncher which, std::ostream* out) { *out << launcher_name(which); }

}  // namespace glyphpad::testing
