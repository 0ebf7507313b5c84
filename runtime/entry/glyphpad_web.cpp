// The browser toy's one host: the page it was loaded into.
#include "runtime/core/host.hpp"
#include "runtime/core/host_choice.hpp"
#include "runtime/web/web_entry.hpp"

namespace glyphpad {

namespace {

constexpr HostChoice hosts[] = {
    {"web", web::can_run_here, web::run},
};

}  // namespace

int run_on_host(void (*program)()) { return run_on_first_host(hosts, program); }

}  // namespace glyphpad
