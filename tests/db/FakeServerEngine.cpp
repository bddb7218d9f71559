// Modules that are not the server engine this program can use: one built for another
// version of the program (FAKE_VERSION), one without the engine's entry point.

#include "db/ServerEngine.h"

#ifdef FAKE_VERSION
extern "C" __attribute__((visibility("default"))) const tarnbeck::db::ServerEngineEntry*
tarnbeck_server_engine_2() {
    static constexpr tarnbeck::db::ServerEngineEntry entry{
        FAKE_VERSION,
        [](const QString&) -> std::shared_ptr<tarnbeck::db::EngineConnection> { return nullptr; }};
    return &entry;
}
#else
extern "C" __attribute__((visibility("default"))) int tarnbeck_something_else() {
    return 1;
}
#endif
