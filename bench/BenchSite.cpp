/*
 * Makes a bench site in a folder of its own: the environment is pointed at the site's registry
 * file, the account key's Common, Lang and Server values are written there, the skin pictures are
 * drawn under Common, and the users database is made in Common. The registry writes must come
 * after UseSite, or they land in another hive.
 */
#include "bench/BenchSite.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <stdexcept>

#include "app/AppSettings.h"
#include "platform/WinReg.h"

namespace tarnbeck::bench {

namespace {

// The skin's picture-button images, normal and lit, for image numbers 1 and 2.
void MakeSkin(const QString& common) {
    const QString folder = QDir(common).filePath(QStringLiteral("Skin/Msgbox"));
    QDir().mkpath(folder);
    // Each of the four pictures is 44 by 44 pixels, a light fill with a dark square from 8 to 36,
    // 29 pixels a side.
    for (const char* name : {"BtnMsg10.jpg", "BtnMsg11.jpg", "BtnMsg20.jpg", "BtnMsg21.jpg"}) {
        QImage image(44, 44, QImage::Format_RGB32);
        image.fill(QColor(0x99, 0xb8, 0xf9));
        for (int y = 8; y < 37; ++y) {
            for (int x = 8; x < 37; ++x) {
                image.setPixel(x, y, qRgb(0x2f, 0x55, 0x97));
            }
        }
        // Saved as JPG at quality 95; any picture that cannot be written stops the whole site with
        // an exception.
        if (!image.save(QDir(folder).filePath(QLatin1String(name)), "JPG", 95)) {
            throw std::runtime_error("cannot write the skin pictures");
        }
    }
}

}  // namespace

void UseSite(const BenchSite& site) {
    qputenv("TARNBECK_REGISTRY", site.registry.toUtf8());
}

BenchSite MakeBenchSite(const QString& root, const UsersData& data, const QString& lang) {
    BenchSite site;
    site.root = root;
    site.common = QDir(root).filePath(QStringLiteral("Common"));
    site.registry = QDir(root).filePath(QStringLiteral("registry.reg"));
    QDir().mkpath(site.common);
    // Set before the writes below so that they go to this site's hive.
    UseSite(site);
    const std::string key = AccountKey.toStdString();
    if (!WinReg::CreateKey(key) ||
        !WinReg::SetStringValue(key, "Common", site.common.toStdString()) ||
        !WinReg::SetStringValue(key, "Lang", lang.toStdString()) ||
        !WinReg::SetStringValue(key, "Server", "bench")) {
        throw std::runtime_error("cannot write the bench registry");
    }
    MakeSkin(site.common);
    site.database = MakeUsersDatabase(site.common, data);
    return site;
}

}  // namespace tarnbeck::bench
