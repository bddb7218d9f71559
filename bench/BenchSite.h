#pragma once

#include <QString>

#include "bench/BenchDatabase.h"

namespace tarnbeck::bench {

// A site for the benchmarks in a folder of its own: a registry hive whose account key points
// Common at the folder's Common, the skin pictures of the picture buttons, and the keyed
// database with its users. Nothing of the user's own settings is touched.
struct BenchSite {
    QString root;
    QString common;
    QString registry;
    QString database;
};

// Makes the site under `root` (Lang "TH" unless given). The registry module must use a
// store that follows the environment (FileRegistryStore::ForEnvironment); the environment
// is pointed at this site's hive. Throws std::runtime_error on failure.
BenchSite MakeBenchSite(const QString& root, const UsersData& data,
                        const QString& lang = QStringLiteral("TH"));

// Points TARNBECK_REGISTRY at the site's hive, for windows made from now on.
void UseSite(const BenchSite& site);

}  // namespace tarnbeck::bench
