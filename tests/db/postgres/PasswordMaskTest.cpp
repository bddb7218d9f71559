// Connection strings as people write them, hostile ones included: a password is masked
// wherever libpq reads one (an escaped key too), and a password holding an unescaped "@",
// "/" or "?", which libpq reads partly as a host, port, database or user name, leaves no
// piece of itself in anything the program says: the masked string, the refusal of the
// string, or a failure that names the server.

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "db/Database.h"
#include "db/Recordset.h"
#include "db/postgres/PgSettings.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"

namespace tarnbeck::db {
namespace {

using testing::ErrorOf;

TEST(PasswordMaskTest, MasksWhatLibpqReadsAsAPasswordAndKeepsTheRestAsWritten) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        // Keys written with %XX escapes, which libpq decodes.
        {"postgresql://site@db1/kavenda?%70assword=SECRET",
         "postgresql://site@db1/kavenda?%70assword=***"},
        {"postgresql://db1/k?pass%77ord=SECRET&sslmode=require",
         "postgresql://db1/k?pass%77ord=***&sslmode=require"},
        {"postgres://db1/k?%73sl%70assword=SECRET", "postgres://db1/k?%73sl%70assword=***"},
        // An "@" or "/" in the user part's password, unescaped: masked to the last "@".
        {"postgresql://site:Qx7@Zk9@db1/kavenda", "postgresql://site:***@db1/kavenda"},
        {"postgresql://site:Qx7@Zk9@db1:5432/k?sslmode=require&password=x",
         "postgresql://site:***@db1:5432/k?sslmode=require&password=***"},
        {"postgresql://site:Qx7/Zk9@db1/kavenda", "postgresql://site:***@db1/kavenda"},
        {"postgresql://site:@Qx7Zk9@db1/kavenda", "postgresql://site:***@db1/kavenda"},
        // An "@" in a parameter's password without a path: libpq takes the text before it
        // for the user part.
        {"postgresql://db1?password=Qx7@Zk9", "postgresql://db1?password=***"},
        // A "?" in the password: libpq reads the password whole.
        {"postgresql://site:Qx7?Zk9@db1/kavenda", "postgresql://site:***@db1/kavenda"},
        // An "@" where it belongs is kept.
        {"postgresql://site:pw@db1/k?application_name=ops@site",
         "postgresql://site:***@db1/k?application_name=ops@site"},
        {"postgresql://site:pw@[::1]:5432/k", "postgresql://site:***@[::1]:5432/k"},
        {"postgresql://site:pw@db1,db2:5433/k", "postgresql://site:***@db1,db2:5433/k"},
        {"postgresql://site:a%40b@db1/k", "postgresql://site:***@db1/k"},
        {"host=db1 password=Qx7@Zk9 dbname=kavenda", "host=db1 password=*** dbname=kavenda"},
        {"host=db1 password='Qx7 \\' Zk9'", "host=db1 password=***"},
        // Text libpq cannot read: the password's end is not known, so nothing after its
        // start is shown.
        {"host=db1 password=Qx7 Zk9=on dbname=kavenda", "host=db1 password=***"},
        {"postgresql://db1/k?password=Qx7&Zk9", "postgresql://db1/k?password=***"},
        {"postgresql://site:Qx7%zzZk9@db1/k", "postgresql://site:***"},
        {"host=db1 dbname='kavenda", "host=db1 dbname='kavenda"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskPassword(QString::fromUtf8(c.text)).toStdString(), c.masked) << c.text;
    }
}

// Connection strings whose password holds a character that means something in them,
// written as it is. The password is "Qx7", the character, "Zk9": neither piece may show.
TEST(PasswordMaskTest, NoPieceOfAPasswordIsShown) {
    const char* const forms[] = {
        "postgresql://site:%1@db1/kavenda?connect_timeout=1",
        "postgresql://site:%1@db1:5432/kavenda?sslmode=prefer&connect_timeout=1",
        "postgresql://site:%1@db1",
        "postgresql://db1/kavenda?connect_timeout=1&password=%1",
        "postgresql://db1?connect_timeout=1&password=%1",
        "postgresql://db1/kavenda?%70assword=%1&connect_timeout=1",
        "postgresql://db1/kavenda?sslmode=prefer&sslpassword=%1",
        "host=db1 connect_timeout=1 password=%1 dbname=kavenda",
        "host=db1 connect_timeout=1 password='%1' dbname=kavenda",
        "password=%1=on host=db1",
    };
    const char* const marks[] = {"",  "@", "/", "?", "&",  "=",  " ",  "'",   "\\",
                                 ":", "#", "%", ",", "@@", "/@", "?@", "%40", "@db2:"};
    const auto shows = [](const std::string& text) {
        return text.find("Qx7") != std::string::npos || text.find("Zk9") != std::string::npos;
    };
    for (const char* form : forms) {
        for (const char* mark : marks) {
            const QString text = QString::fromUtf8(form).arg(
                QStringLiteral("Qx7") + QString::fromUtf8(mark) + QStringLiteral("Zk9"));
            SCOPED_TRACE(text.toStdString());
            EXPECT_FALSE(shows(MaskPassword(text).toStdString()))
                << MaskPassword(text).toStdString();

            // Read as the program reads it: refused, or with the pieces in the password only.
            try {
                const PgSettings settings = PgSettings::Parse(text);
                for (std::size_t i = 0; i < settings.keywords.size(); ++i) {
                    if (settings.keywords[i] != "password" &&
                        settings.keywords[i] != "sslpassword") {
                        EXPECT_FALSE(shows(settings.values[i]))
                            << settings.keywords[i] << " = " << settings.values[i];
                    }
                }
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.number(), 14);
                EXPECT_FALSE(shows(e.description())) << e.description();
            }
        }
    }
}

// What the window does with the setting, and the box it then shows: opened, then read.
TEST(PasswordMaskTest, AServerThatCantBeUsedIsNamedWithoutAPieceOfThePassword) {
    for (const char* text : {
             "postgresql://site:Qx7@Zk9@db1/kavenda?connect_timeout=1",
             "postgresql://site:Qx7/Zk9@db1/kavenda?connect_timeout=1",
             "postgresql://site:Qx7@Zk9@localhost:5432/kavenda?connect_timeout=1",
             "postgresql://db1?connect_timeout=1&password=Qx7@Zk9",
         }) {
        SCOPED_TRACE(text);
        const RuntimeError e = ErrorOf([&] {
            auto database = Database::OpenServer(QString::fromUtf8(text));
            database->OpenRecordset(QStringLiteral("Gate"));
        });
        EXPECT_EQ(e.number(), 14);
        EXPECT_EQ(e.description().find("Qx7"), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find("Zk9"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("%40"), std::string::npos) << e.description();
    }
}

}  // namespace
}  // namespace tarnbeck::db
