// tarnbeck-db: moves a site's shared data from the encrypted file to a PostgreSQL server.
// The window itself keeps no command line; this small tool stands beside it.

#include <unistd.h>

#include <QString>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "db/postgres/PgConnection.h"
#include "db/postgres/PgSettings.h"
#include "dbtool/SiteCopy.h"
#include "dbtool/TerminalPassword.h"
#include "dbtool/ToolArguments.h"
#include "platform/RuntimeError.h"

namespace {

using namespace tarnbeck;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

std::string Text(const QString& text) {
    return text.toStdString();
}

// What the tool says on the error stream while it works: the progress of a long copy, one
// line per step or, on a terminal, one line updated in place; and lines of their own
// (what it waits for, a failure), which first end a progress line left open.
class StatusLines {
  public:
    void Progress(const QString& table, std::int64_t done, std::int64_t total) {
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        std::fprintf(stderr, "%s%s: %lld of %lld rows (%d%%)", terminal_ ? "\r" : "",
                     Text(table).c_str(), static_cast<long long>(done),
                     static_cast<long long>(total), percent);
        open_ = terminal_ && done < total;
        std::fputs(open_ ? "" : "\n", stderr);
        std::fflush(stderr);
    }

    void Say(const std::string& line) {
        std::fprintf(stderr, "%starnbeck-db: %s\n", open_ ? "\n" : "", line.c_str());
        open_ = false;
        std::fflush(stderr);
    }

  private:
    const bool terminal_ = ::isatty(STDERR_FILENO) != 0;
    bool open_ = false;
};

// The server of the command line; when it asks for a password that nobody gave, the
// user is asked on the terminal, as PostgreSQL's own tools do.
// `noTerminal` is set when it wanted one and there was no terminal to ask on.
std::shared_ptr<db::PgConnection> ToolServer(const QString& url, bool& noTerminal) {
    auto server = dbtool::OpenToolServer(url);
    server->SetPasswordPrompt([&noTerminal](const std::string& user) {
        const dbtool::PasswordAnswer answer =
            dbtool::AskPasswordOnTerminal("Password for user " + user + ": ");
        noTerminal = answer.noTerminal;
        return answer.password;
    });
    return server;
}

int Init(const QString& url, bool& noTerminal) {
    const auto server = ToolServer(url, noTerminal);
    std::printf("Creating the site's tables on %s\n", Text(db::MaskPassword(url)).c_str());
    std::fflush(stdout);
    dbtool::InitServer(server);
    std::printf("Created Gate, Company and Rpt on %s.\n", server->Place().Text().c_str());
    return 0;
}

int Copy(const QString& file, const QString& url, bool replace, bool& noTerminal,
         StatusLines& status) {
    const auto server = ToolServer(url, noTerminal);
    std::printf("Copying %s to %s\n", Text(file).c_str(), Text(db::MaskPassword(url)).c_str());
    std::fflush(stdout);
    const dbtool::CopyResult result = dbtool::CopySite(
        file, server, replace,
        [&status](const QString& table, std::int64_t done, std::int64_t total) {
            status.Progress(table, done, total);
        },
        [&status](const std::string& holders) {
            status.Say(holders.empty() ? "waiting for another program that holds the tables"
                                       : "waiting for the programs that hold the tables: " +
                                             holders + " (the copy goes on when they are done)");
        });
    std::string counts;
    for (const dbtool::TableCount& count : result.counts) {
        counts +=
            (counts.empty() ? "" : ", ") + Text(count.table) + " " + std::to_string(count.rows);
    }
    std::printf("Copied %s rows to %s; the counts agree.\n", counts.c_str(),
                server->Place().Text().c_str());
    if (!result.notCopied.isEmpty()) {
        std::printf("Not copied (the server's tables have no such fields): %s\n",
                    Text(result.notCopied.join(QStringLiteral(", "))).c_str());
    }
    return 0;
}

int Run(const dbtool::ToolArguments& arguments, bool& noTerminal, StatusLines& status) {
    using Action = dbtool::ToolArguments::Action;
    switch (arguments.action) {
        case Action::Help:
            std::fputs(dbtool::kToolHelp, stdout);
            return 0;
        case Action::Version:
            std::printf("tarnbeck-db (Tarnbeck) %s\n", TARNBECK_VERSION);
            return 0;
        case Action::Init:
            return Init(arguments.url, noTerminal);
        case Action::Copy:
            return Copy(arguments.file, arguments.url, arguments.replace, noTerminal, status);
        case Action::Wrong:
            break;
    }
    std::fprintf(stderr, "tarnbeck-db: %s\n%sMore in: tarnbeck-db --help\n",
                 arguments.wrong.c_str(), dbtool::kToolUsage);
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<QString> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(QString::fromLocal8Bit(argv[i]));
    }
    bool noTerminal = false;
    StatusLines status;
    try {
        const int exitStatus = Run(dbtool::ToolArguments::Read(args), noTerminal, status);
        if (std::fflush(stdout) != 0) {
            std::perror("tarnbeck-db: standard output");
            return kFailed;
        }
        return exitStatus;
    } catch (const RuntimeError& e) {
        status.Say(e.prompt());
    } catch (const std::exception& e) {
        status.Say(e.what());
    }
    if (noTerminal) {
        std::fputs(
            "tarnbeck-db: there is no terminal to ask for the password on: keep it in the "
            "password file (~/.pgpass, mode 0600) or give it in URL.\n",
            stderr);
    }
    return kFailed;
}
