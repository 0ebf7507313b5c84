#include "runtime/host.hpp"

namespace glyphpad {

namespace {
Host* current_host = nullptr;
}

Host& host() { return *current_host; }
void set_host(Host* h) { current_host = h; }

}  // namespace glyphpad
