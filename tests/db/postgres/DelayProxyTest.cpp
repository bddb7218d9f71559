// The delaying proxy that the round-trip tests and the benchmarks of a far server rely on:
// it counts round trips as the link charges for them (each exchange while connecting, then
// each request sent while the server has nothing left to answer), whatever pieces the bytes
// come in, and it keeps the bytes' order while holding them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "db/postgres/PgClient.h"
#include "tests/fixtures/db/TestServer.h"
#include "tests/fixtures/proxy/DelayProxy.h"
#include "tests/fixtures/proxy/WireRoundTrips.h"

namespace tarnbeck::proxy {
namespace {

using testing::TestServer;

// Protocol messages as the client and the server write them.
std::string BigEndian(std::size_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xff);
    }
    return bytes;
}

std::string Frame(char type, const std::string& body) {
    return std::string(1, type) + BigEndian(body.size() + 4) + body;
}

// A start-up packet or SSL request: no type byte, a code after the length.
std::string Untyped(std::uint32_t code, const std::string& body) {
    return BigEndian(body.size() + 8) + BigEndian(code) + body;
}

// One side's turn: the bytes it sends, and for the server how many ReadyForQuery they hold.
struct Turn {
    bool client;
    std::string bytes;
    int readyForQuery = 0;
};

// Plays a conversation into a wire, the bytes cut into pieces of `piece` bytes (0: whole).
ConnectionWire Play(const std::vector<Turn>& turns, std::size_t piece) {
    ConnectionWire wire;
    for (const Turn& turn : turns) {
        const std::size_t step = piece == 0 ? turn.bytes.size() : piece;
        for (std::size_t at = 0; at < turn.bytes.size(); at += step) {
            const std::string part = turn.bytes.substr(at, step);
            if (turn.client) {
                wire.FromClient(part);
            } else {
                int ready = 0;
                for (const auto& m : wire.FromServer(part)) {
                    ready += m.type == 'Z' ? 1 : 0;
                }
                wire.ReachedClient(part.size(), ready);
            }
        }
    }
    return wire;
}

TEST(ConnectionWireTest, CountsExchangesWhileConnectingAndRequestsAfterwards) {
    const std::string ready = Frame('Z', "I");
    const std::string parse = Frame('P', std::string("\0SELECT 1\0\0\0", 12));
    const std::string bind = Frame('B', std::string(8, '\0'));
    const std::string execute = Frame('E', std::string(5, '\0'));
    const std::string sync = Frame('S', "");
    const std::string flush = Frame('H', "");
    const std::string rows = Frame('1', "") + Frame('2', "") + Frame('D', "x") +
                             Frame('C', std::string("SELECT 1\0", 9));
    const std::vector<Turn> connect = {
        {true, Untyped(80877103, "")},  // SSL request
        {false, "N"},
        {true, Untyped(196608, std::string("user\0u\0\0", 8))},
        {false, Frame('R', std::string(4, '\0') + "SASL")},
        {true, Frame('p', "first")},
        {false, Frame('R', "continue")},
        {true, Frame('p', "final")},
        {false, Frame('R', "final") + Frame('S', "a\0b") + Frame('K', "12345678") + ready, 1},
    };
    struct Case {
        const char* what;
        std::vector<Turn> after;
        int queryRoundTrips;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"one simple query", {{true, Frame('Q', "SELECT 1")}, {false, rows + ready, 1}}, 1},
        {"two simple queries, each after the last answer",
         {{true, Frame('Q', "a")},
          {false, rows + ready, 1},
          {true, Frame('Q', "b")},
          {false, rows + ready, 1}},
         2},
        {"two simple queries sent together", {{true, Frame('Q', "a") + Frame('Q', "b")}}, 1},
        {"a pipeline of three statements and one Sync",
         {{true, parse + bind + execute + bind + execute + bind + execute + sync},
          {false, rows + rows + rows + ready, 1}},
         1},
        {"requests sent ahead before the first answer was read",
         {{true, parse + bind + execute + flush},
          {false, rows},
          {true, bind + execute + flush},
          {false, rows},
          {true, bind + execute + sync},
          {false, rows + ready, 1}},
         1},
        {"a statement after its Sync was answered",
         {{true, parse + bind + execute + sync},
          {false, rows + ready, 1},
          {true, bind + execute + sync},
          {false, rows + ready, 1}},
         2},
        {"a Sync sent while an earlier one is still open",
         {{true, bind + execute + sync}, {true, sync}, {false, rows + ready + ready, 2}},
         1},
        {"a flush alone asks for nothing", {{true, flush}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Turn> turns = connect;
        turns.insert(turns.end(), c.after.begin(), c.after.end());
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(piece);
            const ConnectionWire wire = Play(turns, piece);
            EXPECT_TRUE(wire.connected());
            EXPECT_EQ(wire.connectRoundTrips(), 4);
            EXPECT_EQ(wire.queryRoundTrips(), c.queryRoundTrips);
        }
    }
}

TEST(ConnectionWireTest, AnEncryptedLinkIsCountedByExchanges) {
    ConnectionWire wire = Play({{true, Untyped(80877103, "")},
                                {false, "S"},
                                {true, "\x16\x03\x01 client hello"},
                                {false, "server hello"},
                                {true, "Z and other bytes that are no frames"},
                                {false, "x"}},
                               0);
    EXPECT_EQ(wire.connectRoundTrips(), 3);
    EXPECT_EQ(wire.queryRoundTrips(), 0);
}

// Through the proxy, with libpq as the program uses it.
class DelayProxyServerTest : public ::testing::Test {
  protected:
    db::PgConn Connect() {
        db::PgConn conn(PQconnectdb(
            QStringLiteral("host=127.0.0.1 port=%1 user=%2 password=%3 dbname=%4 "
                           "gssencmode=disable")
                .arg(proxy.port())
                .arg(QString::fromStdString(server.user), QString::fromStdString(server.password),
                     QString::fromStdString(server.dbname))
                .toUtf8()
                .constData()));
        EXPECT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
        return conn;
    }

    const TestServer& server = TestServer::Get();
    DelayProxy proxy{ServerSocket(server.host, server.port), std::chrono::milliseconds(2)};
};

TEST_F(DelayProxyServerTest, CountsWhatLibpqPaysFor) {
    db::PgConn conn = Connect();
    // The SSL request (refused), the start-up packet and the two steps of the password
    // exchange.
    const RoundTrips connect = proxy.Take();
    EXPECT_EQ(connect.connections, 1);
    EXPECT_EQ(connect.connecting, 4);
    EXPECT_EQ(connect.queries, 0);

    db::PgResult one(PQexec(conn.get(), "SELECT 1"));
    db::PgResult two(PQexec(conn.get(), "SELECT 2"));
    EXPECT_EQ(proxy.Take().queries, 2);

    // Three statements sent ahead in a pipeline, their answers read afterwards.
    ASSERT_EQ(PQenterPipelineMode(conn.get()), 1);
    for (const char* sql : {"SELECT 1", "SELECT 2", "SELECT 3"}) {
        ASSERT_EQ(PQsendQueryParams(conn.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0), 1);
    }
    ASSERT_EQ(PQpipelineSync(conn.get()), 1);
    int results = 0;
    for (int calls = 0; calls < 20; ++calls) {
        db::PgResult result(PQgetResult(conn.get()));
        if (!result) {
            continue;  // between two statements' results
        }
        if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) {
            break;
        }
        results += PQresultStatus(result.get()) == PGRES_TUPLES_OK ? 1 : 0;
    }
    EXPECT_EQ(results, 3);
    EXPECT_EQ(proxy.Take().queries, 1);
}

TEST_F(DelayProxyServerTest, KeepsTheOrderOfLongAnswers) {
    db::PgConn conn = Connect();
    db::PgResult result(
        PQexec(conn.get(), "SELECT string_agg(i::text, ',') FROM generate_series(1, 200000) i"));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK);
    std::string expected;
    for (int i = 1; i <= 200000; ++i) {
        expected += (i > 1 ? "," : "") + std::to_string(i);
    }
    EXPECT_EQ(std::string(PQgetvalue(result.get(), 0, 0)), expected);
}

}  // namespace
}  // namespace tarnbeck::proxy
