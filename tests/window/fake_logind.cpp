// A stand-in for systemd-logind on a test's own system bus: it takes logind's
// name and answers the Inhibit call, writing what was asked to be held off
// (one line) to a file. Run as
//   glyphpad-fake-logind grant|refuse RECORD READY
// with DBUS_SYSTEM_BUS_ADDRESS set; it creates READY once it has the name.
// "grant" answers with a descriptor (a pipe's end, as logind's lock is);
// "refuse" answers as logind does when the system's policy says no.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool grant = false;
const char* record = nullptr;

int inhibit(sd_bus_message* call, void*, sd_bus_error* error) {
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    if (const int r = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode); r < 0) return r;
    const std::string line = std::string(what) + "\n";
    const int out = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
        if (::write(out, line.data(), line.size()) < 0) std::perror("fake logind: write");
        ::close(out);
    }
    if (!grant) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Permission denied");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
    return sd_bus_reply_method_return(call, "h", ends[0]);  // the other end stays open: the lock holds
}

const sd_bus_vtable manager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "grant") != 0 && std::strcmp(argv[1], "refuse") != 0)) {
        std::fprintf(stderr, "usage: glyphpad-fake-logind grant|refuse RECORD READY\n");
        return 2;
    }
    grant = std::strcmp(argv[1], "grant") == 0;
    record = argv[2];
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     manager, nullptr);
    if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.login1", 0);
    if (r < 0) {
        std::fprintf(stderr, "fake logind: %s\n", std::strerror(-r));
        return 1;
    }
    ::close(::open(argv[3], O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    for (;;) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) return 1;
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
    }
}
