/*
 * Sends every message through one installed hook, kept in a function-local static that is built on
 * first use; with no hook installed, the record goes to standard error.
 */
#include "platform/Messages.h"

#include <cstdio>
#include <utility>

namespace tarnbeck {
namespace {

MessageBoxHook& InstalledHook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

void ShowMessage(const std::string& prompt, int style, const std::string& title) {
    // The title is resolved here, so every hook gets a non-empty one.
    const MessageRecord record{prompt, style, title.empty() ? ApplicationTitleUtf8 : title};
    if (const MessageBoxHook& hook = InstalledHook()) {
        hook(record);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", record.title.c_str(), record.prompt.c_str());
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    return std::exchange(InstalledHook(), std::move(hook));
}

}  // namespace tarnbeck
