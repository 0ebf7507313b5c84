#include "bench/cpu_load.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glyphpad::bench {

CpuLoad::CpuLoad(unsigned processes) {
    for (unsigned i = 0; i < processes; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child only spins; a volatile store keeps the loop real.
            volatile unsigned long spins = 0;
            for (;;) spins = spins + 1;
        }
        if (pid > 0) children_.push_back(pid);
    }
}

CpuLoad::~CpuLoad() {
    for (const pid_t pid : children_) ::kill(pid, SIGKILL);
    for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
}

}  // namespace glyphpad::bench
