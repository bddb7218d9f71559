// The window on a site whose settings name a server, in a program that has not got the
// server engine's module beside it: one box at start-up that says so, with its number.

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/ACClnt01.h"
#include "platform/MessageBox.h"
#include "platform/SystemInfo.h"
#include "platform/WinReg.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

TEST(ServerModulePage, AMissingServerEngineGivesOneBoxAtStartUp) {
    testing::TempWorkspace workspace;
    testing::MessageRecorder messages;
    const std::string key = AccountKey.toStdString();
    WinReg::CreateKey(key);
    WinReg::SetStringValue(key, "Common", workspace.commonPath().toStdString());
    WinReg::SetStringValue(key, "Database", "host=db1.example dbname=site password=s3cret");

    ACClnt01 window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_EQ(messages.messages().size(), 1U);
    const testing::ShownMessage& box = messages.messages()[0];
    EXPECT_EQ(box.title, QStringLiteral("Error messege  [COM_PATH]"));
    EXPECT_EQ(box.style, MsgExclamation);
    EXPECT_TRUE(box.prompt.startsWith(
        QStringLiteral("53  The database server engine server-engine.so was not found (looked "
                       "for in %1/server-engine.so and ")
            .arg(ProgramFolder())))
        << box.prompt.toStdString();
    EXPECT_TRUE(box.prompt.endsWith(QStringLiteral(", so the database server cannot be used.")))
        << box.prompt.toStdString();
    EXPECT_FALSE(box.prompt.contains(QStringLiteral("s3cret")));
}

}  // namespace
}  // namespace tarnbeck
