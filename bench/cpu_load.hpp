// Other processes keeping every core busy: one busy loop per core, for as
// long as the object lives.
#pragma once

#include <sys/types.h>

#include <vector>

namespace glyphpad::bench {

class CpuLoad {
public:
    // Starts `processes` busy loops (at the caller's own nice level).
    explicit CpuLoad(unsigned processes);
    ~CpuLoad();  // kills them and waits for them
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    std::size_t size() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

}  // namespace glyphpad::bench
