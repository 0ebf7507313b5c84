#include "runtime/window/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace glyphpad::window {

std::string x_display_lock_name(std::string_view display) {
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos) return std::string(display);
    std::string_view host = display.substr(0, colon);
    const std::string_view number = display.substr(colon + 1).substr(0, display.substr(colon + 1).find('.'));
    if (host == "unix") host = {};
    return std::string(host) + ":" + std::string(number);
}

std::string instance_lock_path(std::string_view directory, unsigned uid, std::string_view display) {
    std::string name = "glyphpad-window-" + std::to_string(uid) + "-";
    for (char c : display) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                          c == '-' || c == '_';
        name += kept ? c : '_';
    }
    name += ".lock";
    std::string path(directory);
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}

InstanceLock take_instance_lock() {
    std::string display;
    if (const char* x = std::getenv("DISPLAY"); x != nullptr && *x != 0)
        display = x_display_lock_name(x);
    else if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr)
        display = wayland;
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    const bool private_dir = runtime_dir != nullptr && runtime_dir[0] == '/';
    const std::string path = instance_lock_path(private_dir ? runtime_dir : "/tmp", ::getuid(), display);
    // Never through a link, never into a child: the descriptor stays open
    // (and locked) until the process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return InstanceLock::unavailable;
    struct stat file;
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::getuid()) {
        // Someone else's file in a shared directory decides nothing.
        ::close(fd);
        return InstanceLock::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::taken;
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? InstanceLock::held_by_another : InstanceLock::unavailable;
}

}  // namespace glyphpad::window
