#pragma once

#include <optional>
#include <string>

namespace tarnbeck::dbtool {

struct PasswordAnswer {
    std::optional<std::string> password;  // none: no terminal, or nothing typed
    bool noTerminal = false;              // the program has no terminal to ask on
};

// Asks for a password on the program's terminal (/dev/tty, whatever standard input and
// output are), as PostgreSQL's own tools do: shows `prompt`, reads one line without
// echoing it and gives the terminal's settings back afterwards, also when the program is
// interrupted meanwhile. An empty line or end of input gives no password.
PasswordAnswer AskPasswordOnTerminal(const std::string& prompt);

}  // namespace tarnbeck::dbtool
