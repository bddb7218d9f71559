// tarnbeck-db: moves a site's shared data from the encrypted file to a PostgreSQL server.
// The window itself keeps no command line; this small tool stands beside it.

#include <unistd.h>

#include <QString>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "db/postgres/PgConnection.h"
#include "db/postgres/PgSettings.h"
#include "dbtool/SiteCopy.h"
#include "platform/RuntimeError.h"

namespace {

using namespace tarnbeck;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: tarnbeck-db init URL\n"
    "       tarnbeck-db copy [--replace] FILE URL\n"
    "\n"
    "  init  creates the site's tables (Gate, Company, Rpt) on the PostgreSQL server URL,\n"
    "        in one transaction.\n"
    "  copy  copies Gate, Company and Rpt from the site's encrypted file FILE (sQWDK.mdb)\n"
    "        to the server URL in one transaction, checking the row counts. Tables that\n"
    "        already hold rows are refused unless --replace is given, which empties them\n"
    "        first. FILE is only read, never written.\n"
    "\n"
    "URL is a PostgreSQL connection string, as libpq takes it: a URI such as\n"
    "postgresql://site@db1.example/kavenda or key=value pairs such as\n"
    "\"host=db1.example dbname=kavenda user=site\". Passwords may come from the password\n"
    "file (~/.pgpass) or a service file (service=site).\n";

int Usage() {
    std::fputs(kUsageText, stderr);
    return kUsage;
}

std::string Text(const QString& text) {
    return text.toStdString();
}

// Progress of a long copy on the error stream: one line per step, or one updated line on
// a terminal.
void ShowProgress(const QString& table, std::int64_t done, std::int64_t total) {
    static const bool terminal = ::isatty(STDERR_FILENO) != 0;
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    std::fprintf(stderr, "%s%s: %lld of %lld rows (%d%%)%s", terminal ? "\r" : "",
                 Text(table).c_str(), static_cast<long long>(done), static_cast<long long>(total),
                 percent, terminal && done < total ? "" : "\n");
    std::fflush(stderr);
}

int Init(const QString& url) {
    db::PgConnection server(url);
    std::printf("Creating the site's tables on %s\n", Text(db::MaskPassword(url)).c_str());
    std::fflush(stdout);
    dbtool::InitServer(server);
    std::printf("Created Gate, Company and Rpt on %s.\n", server.Place().Text().c_str());
    return 0;
}

int Copy(const QString& file, const QString& url, bool replace) {
    db::PgConnection server(url);
    std::printf("Copying %s to %s\n", Text(file).c_str(), Text(db::MaskPassword(url)).c_str());
    std::fflush(stdout);
    const dbtool::CopyResult result = dbtool::CopySite(file, server, replace, &ShowProgress);
    std::string counts;
    for (const dbtool::TableCount& count : result.counts) {
        counts +=
            (counts.empty() ? "" : ", ") + Text(count.table) + " " + std::to_string(count.rows);
    }
    std::printf("Copied %s rows to %s; the counts agree.\n", counts.c_str(),
                server.Place().Text().c_str());
    if (!result.notCopied.isEmpty()) {
        std::printf("Not copied (the server's tables have no such fields): %s\n",
                    Text(result.notCopied.join(QStringLiteral(", "))).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<QString> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(QString::fromLocal8Bit(argv[i]));
    }
    try {
        if (args.size() == 2 && args[0] == QLatin1String("init")) {
            return Init(args[1]);
        }
        if (!args.empty() && args[0] == QLatin1String("copy")) {
            const bool replace = args.size() == 4 && args[1] == QLatin1String("--replace");
            if (args.size() == 3 || replace) {
                return Copy(args[args.size() - 2], args[args.size() - 1], replace);
            }
        }
        return Usage();
    } catch (const RuntimeError& e) {
        std::fprintf(stderr, "tarnbeck-db: %s\n", e.prompt().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnbeck-db: %s\n", e.what());
    }
    return kFailed;
}
