#pragma once

#include <functional>
#include <string>

namespace tarnbeck {

// Message box styles the program uses: plain, exclamation and information icon; always OK.
enum MessageStyle : int { MsgPlain = 0, MsgExclamation = 48, MsgInformation = 64 };

// The application's title, shown by a message box that has no title of its own.
inline constexpr const char* ApplicationTitleUtf8 = "Tarnbeck";

// One message box: prompt and title in UTF-8, the title already resolved (never empty).
struct MessageRecord {
    std::string prompt;
    int style = MsgPlain;
    std::string title;
};

// The one way every part of the program shows a message box: the window's pages and the
// registry module alike. What shows it is installed with SetMessageBoxHook: the program
// installs its modal box (platform/MessageBox.h), tests a recorder. With none installed
// the message is written to standard error, so that it is never lost and nothing waits.
void ShowMessage(const std::string& prompt, int style = MsgPlain, const std::string& title = {});

// Installs what shows message boxes (empty: none); gives the one installed before.
using MessageBoxHook = std::function<void(const MessageRecord&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

}  // namespace tarnbeck
