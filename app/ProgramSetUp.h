#pragma once

namespace tarnbeck {

// What the program sets up once its QApplication exists and before it opens the window:
// its names (the title of a box that has none, the desktop entry its windows belong to),
// its own style whatever style the environment or the command line asks for, the registry
// on the hive file the environment names, and the modal message box.
void SetUpProgram();

}  // namespace tarnbeck
