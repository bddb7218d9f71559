#pragma once

#include <QString>
#include <string>
#include <vector>

namespace tarnbeck::dbtool {

// What tarnbeck-db was asked to do, read from its command line:
//   init URL | copy [--replace] FILE URL | --help (-h) | --version
// Options may stand anywhere after the program's name; "--" ends them, so that a file
// whose name begins with "-" can be named.
struct ToolArguments {
    enum class Action { Help, Version, Init, Copy, Wrong };

    Action action = Action::Wrong;
    QString file;  // copy's encrypted file
    QString url;   // init's and copy's connection string
    bool replace = false;
    std::string wrong;  // what is wrong with the command line, for Action::Wrong

    static ToolArguments Read(const std::vector<QString>& args);
};

// The short form of the command line, for a wrong one.
extern const char* const kToolUsage;
// The whole help text.
extern const char* const kToolHelp;

}  // namespace tarnbeck::dbtool
