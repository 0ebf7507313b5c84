// Records what a terminal sends for key chords, for the decoder's capture
// tests (tests/data/*.tsv). It runs inside the terminal under study; a driver
// (tools/capture_terminal_keys.sh) presses the keys from outside.
//
//   capture_keys CONTROL_FIFO OUT_TSV TERMINAL VERSION
//
// It puts the terminal in raw mode (no ISIG, IXON, ICRNL, echo), sends the
// terminfo `smkx` of $TERM (keypad transmit mode), titles the window
// "glyphpad-capture" so the driver can find it, then creates OUT_TSV.ready.
// Each line the driver writes to CONTROL_FIFO names the chord whose bytes
// follow; the bytes that arrive until the next line are that chord's row.
// A chord whose name starts with "(query" is no key: the tool itself asks
// the terminal `CSI ? u` and `CSI c` and records the reply. The line "END"
// writes the last row and ends. The rows are appended to OUT_TSV:
//
//   terminal  version  TERM  smkx  chord  bytes_hex
//
// bytes_hex is every byte in hexadecimal, "|" where 150 ms or more passed
// between two bytes, "(none)" when nothing came.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto pause_mark = std::chrono::milliseconds(150);

// The terminfo string `cap` of $TERM, as tput prints it (empty when the
// entry has none).
std::string terminfo_string(const char* cap) {
    const std::string command = std::string("tput ") + cap + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return {};
    std::string out;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

void write_all(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// One chord's bytes as they come, with the pauses between them.
class ChordRecord {
public:
    void add(const char* bytes, std::size_t n, Clock::time_point at) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!hex_.empty()) {
                hex_ += ' ';
                if (i == 0 && at - last_ >= pause_mark) hex_ += "| ";
            }
            static const char digits[] = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(bytes[i]);
            hex_ += digits[b >> 4];
            hex_ += digits[b & 15];
        }
        last_ = at;
    }
    std::string hex() const { return hex_.empty() ? "(none)" : hex_; }

private:
    std::string hex_;
    Clock::time_point last_{};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: capture_keys CONTROL_FIFO OUT_TSV TERMINAL VERSION\n";
        return 2;
    }
    const std::string fifo_path = argv[1];
    const std::string out_path = argv[2];
    const std::string terminal = argv[3];
    const std::string version = argv[4];
    const char* term_env = std::getenv("TERM");
    const std::string term = term_env ? term_env : "";

    // Read and write: the FIFO never reads as ended between two writers.
    const int control = ::open(fifo_path.c_str(), O_RDWR | O_NONBLOCK);
    if (control < 0) {
        std::perror(fifo_path.c_str());
        return 1;
    }
    const int tty = STDIN_FILENO;
    termios saved{};
    if (::tcgetattr(tty, &saved) != 0) {
        std::perror("tcgetattr");
        return 1;
    }
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(tty, TCSANOW, &raw);

    const std::string smkx = terminfo_string("smkx");
    write_all(STDOUT_FILENO, smkx + "\x1b]2;glyphpad-capture\x07");
    std::ofstream(out_path + ".ready") << (smkx.empty() ? "no smkx\n" : "smkx\n");

    std::ofstream out(out_path, std::ios::app);
    std::string chord;
    bool have_chord = false;
    ChordRecord record;
    std::string control_text;
    auto finish_row = [&] {
        if (!have_chord) return;
        out << terminal << '\t' << version << '\t' << term << '\t' << "smkx" << '\t' << chord << '\t'
            << record.hex() << '\n';
        out.flush();
    };

    for (bool done = false; !done;) {
        pollfd fds[2] = {{tty, POLLIN, 0}, {control, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[512];
            const ssize_t n = ::read(tty, buf, sizeof buf);
            if (n <= 0) break;
            if (have_chord) record.add(buf, static_cast<std::size_t>(n), Clock::now());
        }
        if (fds[1].revents & POLLIN) {
            char buf[512];
            const ssize_t n = ::read(control, buf, sizeof buf);
            if (n > 0) control_text.append(buf, static_cast<std::size_t>(n));
            for (auto nl = control_text.find('\n'); nl != std::string::npos; nl = control_text.find('\n')) {
                const std::string line = control_text.substr(0, nl);
                control_text.erase(0, nl + 1);
                finish_row();
                if (line == "END") {
                    done = true;
                    break;
                }
                chord = line;
                have_chord = true;
                record = ChordRecord{};
                if (chord.rfind("(query", 0) == 0) write_all(STDOUT_FILENO, "\x1b[?u\x1b[c");
            }
        }
    }

    write_all(STDOUT_FILENO, terminfo_string("rmkx"));
    ::tcsetattr(tty, TCSANOW, &saved);
    return 0;
}
