/*
 * Parses the tool's command line in one pass and holds the usage and help texts that main prints.
 * Options are recognised until "--"; every other word becomes an operand, checked afterwards
 * against the command it starts with. --help and --version end parsing at once; any problem leaves
 * the action at Wrong with the reason in `wrong`.
 */
#include "dbtool/ToolArguments.h"

namespace tarnbeck::dbtool {

// The same three lines open kToolHelp; a change to one belongs in the other.
const char* const kToolUsage =
    "usage: tarnbeck-db init URL\n"
    "       tarnbeck-db copy [--replace] FILE URL\n"
    "       tarnbeck-db --help | --version\n";

const char* const kToolHelp =
    "usage: tarnbeck-db init URL\n"
    "       tarnbeck-db copy [--replace] FILE URL\n"
    "       tarnbeck-db --help | --version\n"
    "\n"
    "Moves a Kavenda site's shared data from its encrypted file to a PostgreSQL server.\n"
    "\n"
    "  init  creates the site's tables (Gate, Company, Rpt) on the PostgreSQL server URL,\n"
    "        in one transaction. When any of them is there already, it says so and\n"
    "        changes nothing.\n"
    "  copy  copies Gate, Company and Rpt from the site's encrypted file FILE (sQWDK.mdb)\n"
    "        to the server URL in one transaction, checking the row counts. Tables that\n"
    "        already hold rows are refused unless --replace is given, which empties them\n"
    "        first. FILE is only read, never written.\n"
    "\n"
    "  --replace  with copy: empty the server's tables first\n"
    "  --help     show this text\n"
    "  --version  show the program's version\n"
    "  --         end of the options (for a FILE whose name begins with -)\n"
    "\n"
    "URL is a PostgreSQL connection string, as libpq takes it: a URI such as\n"
    "postgresql://site@db1.example/kavenda or key=value pairs such as\n"
    "\"host=db1.example dbname=kavenda user=site\". Passwords may come from the password\n"
    "file (~/.pgpass) or a service file (service=site); when the server asks for a\n"
    "password and none was given, tarnbeck-db asks for it on the terminal.\n"
    "\n"
    "Exit status: 0 done, 1 failed (nothing was written), 2 wrong command line.\n";

ToolArguments ToolArguments::Read(const std::vector<QString>& args) {
    ToolArguments read;
    std::vector<QString> operands;
    bool options = true;
    for (const QString& arg : args) {
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            read.action = Action::Help;
            return read;
        } else if (options && arg == QLatin1String("--version")) {
            read.action = Action::Version;
            return read;
        } else if (options && arg == QLatin1String("--replace")) {
            // --replace is accepted anywhere, even before the command; whether it fits is checked
            // once the command is known.
            read.replace = true;
        } else if (options && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            read.wrong = "unknown option \"" + arg.toStdString() + "\"";
            return read;
        } else {
            operands.push_back(arg);
        }
    }
    // A line with only options, such as "--replace", reaches here.
    if (operands.empty()) {
        read.wrong = "no command given";
        return read;
    }
    const QString& command = operands.front();
    if (command == QLatin1String("init")) {
        // --replace with init is reported before the operand count, so "init --replace" names the
        // option rather than the missing URL.
        if (read.replace) {
            read.wrong = "--replace belongs to copy";
        } else if (operands.size() != 2) {
            read.wrong = "init takes one URL";
        } else {
            read.action = Action::Init;
            read.url = operands[1];
        }
    } else if (command == QLatin1String("copy")) {
        // The command word counts as an operand, so "copy a.mdb" has two and is refused.
        if (operands.size() != 3) {
            read.wrong = "copy takes a FILE and a URL";
        } else {
            read.action = Action::Copy;
            read.file = operands[1];
            read.url = operands[2];
        }
    } else {
        // The first operand is named as it was typed.
        read.wrong = "unknown command \"" + command.toStdString() + "\"";
    }
    return read;
}

}  // namespace tarnbeck::dbtool
