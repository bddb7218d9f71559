#pragma once

#include <QString>
#include <functional>

namespace tarnbeck {

// Message box styles the program uses: plain, exclamation and information icon; always OK.
enum MessageStyle : int { MsgPlain = 0, MsgExclamation = 48, MsgInformation = 64 };

// Application title, shown by a message box that has no title of its own.
inline const QString ApplicationTitle = QStringLiteral("Tarnbeck");

struct MessageRecord {
    QString prompt;
    int style = MsgPlain;
    QString title;  // already resolved: never empty
};

// Shows a modal message box with an OK button. An empty title gives the application title.
void ShowMessage(const QString& prompt, int style = MsgPlain, const QString& title = {});

// Replaces how message boxes are shown (tests record them instead of blocking); an empty
// hook restores the real box. Gives the hook that was installed before.
using MessageBoxHook = std::function<void(const MessageRecord&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

}  // namespace tarnbeck
