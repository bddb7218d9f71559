#pragma once

#include <QString>

namespace tarnbeck {

// This computer's network name, or the empty text when it can't be read.
QString ComputerName();

// The folder that holds the running program, without a trailing separator.
QString ProgramFolder();

}  // namespace tarnbeck
