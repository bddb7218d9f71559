// Loading a picture file: a JPEG becomes a picture; a missing or unreadable file is a
// runtime error with its number.

#include <gtest/gtest.h>

#include <QImage>

#include "platform/Pictures.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

TEST(PicturesTest, LoadsAJpegAndReportsMissingOrBrokenFiles) {
    testing::TempWorkspace workspace;
    QImage image(44, 44, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString good = workspace.path(QStringLiteral("BtnMsg20.jpg"));
    ASSERT_TRUE(image.save(good, "JPG"));
    const QString broken =
        workspace.writeFile(QStringLiteral("BtnMsg21.jpg"), QByteArray("not a picture"));

    EXPECT_EQ(LoadPicture(good).size(), QSize(44, 44));
    struct Case {
        QString file;
        int number;
    };
    const Case cases[] = {
        {workspace.path(QStringLiteral("missing.jpg")), err::FileNotFound},
        {QString(), err::FileNotFound},
        {workspace.root(), err::FileNotFound},  // a folder is no picture file
        {broken, err::InvalidPicture},
    };
    for (const Case& c : cases) {
        try {
            LoadPicture(c.file);
            ADD_FAILURE() << c.file.toStdString() << " loaded";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), c.number) << c.file.toStdString();
        }
    }
}

}  // namespace
}  // namespace tarnbeck
