#include "runtime/web/web_entry.hpp"

#include "runtime/web/web_host.hpp"

namespace glyphpad::web {

bool can_run_here() { return true; }

int run(void (*program)()) {
    static WebHost host;
    set_host(&host);
    program();
    return 0;
}

}  // namespace glyphpad::web
