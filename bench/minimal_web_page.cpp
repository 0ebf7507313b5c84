// The smallest emscripten program the browser toy is measured against: the
// same page life (a fresh module at the first key, ASYNCIFY waits for the
// keys), and one filled canvas for each key; nothing else.
#include <emscripten.h>

EM_JS(void, minimal_paint, (), { Module.paint(); });
EM_ASYNC_JS(void, minimal_wait_for_key, (), { await Module.nextKey(); });

int main() {
    for (;;) {
        minimal_paint();
        minimal_wait_for_key();
    }
}
