# Sourced by tools/test.sh: builds one configuration and runs its tests.
run_suite() {  # name, extra cmake arguments...
    name=$1
    shift
    echo "== $name"
    cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "build/$name" -j"$(nproc)"
    ctest --test-dir "build/$name" --output-on-failure -j"$(nproc)"
}
