/*
 * Picks the launcher and toy paths for a session test. The build tree's are compile-time macros;
 * the package's are fixed paths that reach its files only once this process has bind-mounted the
 * unpacked directory there.
 */
#include "tests/session/session_launcher.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace glyphpad::testing {

namespace {

constexpr const char* installed_dir = "/usr/games";

bool enter_package(std::string& why_not) {
    // Set only after every step succeeds, so later calls don't stack a second mount, while a
    // failed attempt is tried again.
    static bool entered = false;
    if (entered) return true;
    const std::string games = std::string(GLYPHPAD_PACKAGE_ROOT) + installed_dir;
    if (::access((games + "/glyphpad-session").c_str(), X_OK) != 0) {
        why_not = "no unpacked package in " GLYPHPAD_PACKAGE_ROOT " (the session_package test makes it)";
        return false;
    }
    if (::geteuid() != 0) {
        why_not = "running the package's launcher where it installs needs root (a mount namespace)";
        return false;
    }
    // Private propagation comes before the bind, or a shared root could carry it out to the
    // system's own mounts. The first failure stops the chain, so errno is that call's.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(games.c_str(), installed_dir, nullptr, MS_BIND, nullptr) != 0) {
        why_not = std::string("no mount namespace with the package's ") + installed_dir + ": " + std::strerror(errno);
        return false;
    }
    entered = true;
    return true;
}

}  // namespace

bool place_launcher(SessionLauncher which, LauncherPlace& place, std::string& why_not) {
    if (which == SessionLauncher::build_tree) {
        place = {GLYPHPAD_SESSION_LAUNCHER, GLYPHPAD_WINDOW_BINARY};
        return true;
    }
    if (!enter_package(why_not)) return false;
    // These paths hold for this process and the children it starts from now on.
    place = {std::string(installed_dir) + "/glyphpad-session", std::string(installed_dir) + "/glyphpad-window"};
    return true;
}

const char* launcher_name(SessionLauncher which) {
    return which == SessionLauncher::build_tree ? "BuildTree" : "Package";
}

}  // namespace glyphpad::testing
