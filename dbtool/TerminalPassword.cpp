/*
 * Reads one password line from the controlling terminal with echo turned off.
 * AskPasswordOnTerminal stores the terminal's settings and descriptor in globals and installs
 * RestoreTerminalAndEnd for four ending signals before clearing echo, so an interrupt mid-prompt
 * still restores the terminal. Afterwards it puts back the settings, clears the global and
 * reinstates the earlier handlers.
 */
#include "dbtool/TerminalPassword.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace tarnbeck::dbtool {

namespace {

// The terminal whose echo is off while the password is typed, for the signal handler
// that turns it on again: a signal handler can reach nothing else.
volatile std::sig_atomic_t gQuietTerminal = -1;
termios gSavedSettings{};

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreTerminalAndEnd(int signal) {
    if (gQuietTerminal >= 0) {
        const int terminal = gQuietTerminal;
        ::tcsetattr(terminal, TCSAFLUSH, &gSavedSettings);
        static const char newline = '\n';
        [[maybe_unused]] const ssize_t written = ::write(terminal, &newline, 1);
    }
    // Going back to the default action and raising the signal again ends the program just as the
    // signal alone would have.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write cut short by a signal is retried; any other error or a zero-byte write gives up
        // silently with the rest unwritten.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of input or a read error ends the line like a newline, so an empty line or an
        // immediate end of input gives an empty result.
        if (n <= 0 || c == '\n') {
            break;
        }
        line += c;
    }
    // One trailing carriage return is dropped: "abc\r\n" gives "abc".
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace

PasswordAnswer AskPasswordOnTerminal(const std::string& prompt) {
    PasswordAnswer answer;
    // Opening /dev/tty reaches the terminal even when standard input and output are redirected;
    // without one, no prompt is shown.
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        answer.noTerminal = true;
        return answer;
    }
    termios saved{};
    // When the settings can't be read, echo is left on and no handlers are installed, but the
    // prompt is still shown and a line read.
    const bool quiet = ::tcgetattr(terminal, &saved) == 0;
    std::array<struct sigaction, kEndingSignals.size()> previous{};
    if (quiet) {
        // The settings are stored before the descriptor, so a handler that sees a descriptor also
        // finds its settings.
        gSavedSettings = saved;
        gQuietTerminal = terminal;
        struct sigaction restore {};
        restore.sa_handler = &RestoreTerminalAndEnd;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            ::sigaction(kEndingSignals[i], &restore, &previous[i]);
        }
        termios noEcho = saved;
        noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(terminal, TCSAFLUSH, &noEcho);
    }

    WriteAll(terminal, prompt);
    std::string line = ReadLine(terminal);

    if (quiet) {
        ::tcsetattr(terminal, TCSAFLUSH, &saved);
        WriteAll(terminal, "\n");  // the typed line's end was not echoed either
        gQuietTerminal = -1;
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            ::sigaction(kEndingSignals[i], &previous[i], nullptr);
        }
    }
    ::close(terminal);
    // An empty line leaves the password unset rather than empty.
    if (!line.empty()) {
        answer.password = std::move(line);
    }
    return answer;
}

}  // namespace tarnbeck::dbtool
