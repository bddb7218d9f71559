// The server's host name is looked up within the connection's own deadline, not by libpq
// (which would block without a limit while the name servers stay silent): a lookup that
// never answers, or a name that is not known, gives a plain connect failure in time, and
// libpq gets the addresses beside the name.

#include <netdb.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/postgres/PgConnection.h"
#include "db/postgres/PgHostLookup.h"
#include "db/postgres/PgSettings.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/db/TestServer.h"
#include "tests/fixtures/proxy/DelayProxy.h"

namespace tarnbeck::db {
namespace {

using testing::ErrorOf;
using testing::TestSchema;
using testing::TestServer;

const std::string FarHost = "db1.branch-site.example";

// A resolver with fixed answers that notes the names it was asked for; a name it has no
// answer for is not known.
class FixedResolver {
  public:
    explicit FixedResolver(std::map<std::string, HostAddresses> answers)
        : state_(std::make_shared<State>()) {
        state_->answers = std::move(answers);
    }
    NameResolver get() const {
        return [state = state_](const std::string& host) {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->asked.push_back(host);
            const auto found = state->answers.find(host);
            if (found != state->answers.end()) {
                return found->second;
            }
            HostAddresses none;
            none.error = EAI_NONAME;
            return none;
        };
    }
    std::vector<std::string> asked() const {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->asked;
    }

  private:
    struct State {
        std::mutex mutex;
        std::map<std::string, HostAddresses> answers;
        std::vector<std::string> asked;
    };
    std::shared_ptr<State> state_;
};

HostAddresses Addresses(std::vector<std::string> addresses) {
    HostAddresses found;
    found.addresses = std::move(addresses);
    return found;
}

// Name servers that never answer, as with resolv.conf's timeout and attempts against servers
// that are down: the lookup returns only when the test lets it, at its end.
class SilentResolver {
  public:
    ~SilentResolver() { release_.set_value(); }
    NameResolver get() const {
        return [released = released_](const std::string&) {
            released.wait();
            HostAddresses none;
            none.error = EAI_AGAIN;
            return none;
        };
    }

  private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

TEST(HostLookupTest, ANameThatCannotBeLookedUpFailsInTimeAndSaysWhy) {
    const SilentResolver silent;
    HostAddresses busy;
    busy.error = EAI_AGAIN;
    const FixedResolver answers({{FarHost, busy}});
    const FixedResolver unknown({});
    const std::string cannot =
        "Cannot connect to the database server " + FarHost + " (port 5432, database \"site\"): ";
    const struct {
        const char* what;
        NameResolver resolver;
        bool silent;  // waits for the deadline
        std::string description;
    } cases[] = {
        {"the name servers never answer", silent.get(), true,
         cannot + "the name servers gave no answer for the host name " + FarHost +
             " within 1 second."},
        {"the name is not known", unknown.get(), false,
         cannot + "the host name " + FarHost + " is not known."},
        {"the name servers cannot answer now", answers.get(), false,
         cannot + "the name servers could not look up the host name " + FarHost +
             " now (try again later)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto connection = std::make_shared<PgConnection>(
            QString::fromStdString("host=" + FarHost + " port=5432 dbname=site connect_timeout=1"));
        connection->SetNameResolver(c.resolver);
        int ticks = 0;
        connection->SetProgressHandler([&ticks] { ++ticks; });
        QElapsedTimer timer;
        timer.start();
        const RuntimeError e = ErrorOf([&] { connection->Execute(QStringLiteral("SELECT 1")); });
        EXPECT_LT(timer.elapsed(), 2500);
        EXPECT_EQ(e.number(), 14);
        EXPECT_EQ(e.description(), c.description);
        if (c.silent) {
            EXPECT_GE(timer.elapsed(), 900);
            EXPECT_GE(ticks, 5);  // the busy cursor goes on while the lookup waits
        }
    }
}

// Every name is looked up once, each of its addresses is tried in turn under that name, and
// what needs no lookup is left to libpq as written.
TEST(HostLookupTest, AddressesGoBesideTheNamesTheyWereFoundFor) {
    HostAddresses busy;
    busy.error = EAI_AGAIN;
    const FixedResolver resolver({{"db1", Addresses({"192.0.2.1", "2001:db8::1"})},
                                  {"db2", busy},
                                  {"db3", Addresses({"192.0.2.3"})}});
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> asked;
        const char* host;  // after the lookup; null: the settings stay as they were
        const char* hostaddr;
        const char* port;
    } cases[] = {
        {"a name with two addresses",
         "host=db1 port=6000",
         {"db1"},
         "db1,db1",
         "192.0.2.1,2001:db8::1",
         "6000"},
        {"a list with a port each; a name that failed is left out",
         "host=db1,/run/postgresql,db2,db3 port=1,2,3,4",
         {"db1", "db2", "db3"},
         "db1,db1,/run/postgresql,db3",
         "192.0.2.1,2001:db8::1,,192.0.2.3",
         "1,1,2,4"},
        {"numeric addresses and sockets",
         "host=127.0.0.1,::1,/tmp,@abstract",
         {},
         nullptr,
         nullptr,
         nullptr},
        {"hostaddr given", "host=db1 hostaddr=192.0.2.9", {}, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PgSettings written = PgSettings::Parse(QString::fromUtf8(c.text));
        PgSettings settings = written;
        const std::size_t before = resolver.asked().size();
        EXPECT_FALSE(LookUpHostNames(settings, std::nullopt, {}, resolver.get()));
        // Asked all at once, so in no particular order.
        const std::vector<std::string> all = resolver.asked();
        std::vector<std::string> asked(all.begin() + static_cast<long>(before), all.end());
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, c.asked);
        if (c.host == nullptr) {
            EXPECT_EQ(settings.keywords, written.keywords);
            EXPECT_EQ(settings.values, written.values);
            continue;
        }
        EXPECT_EQ(settings.Value("host"), c.host);
        EXPECT_EQ(settings.Value("hostaddr"), c.hostaddr);
        EXPECT_EQ(settings.Value("port"), c.port);
    }

    // Only when no host is left is the first failure given back.
    PgSettings failing = PgSettings::Parse(QStringLiteral("host=db2,db4"));
    const std::optional<LookupFailure> failure =
        LookUpHostNames(failing, std::nullopt, {}, resolver.get());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->host, "db2");
    EXPECT_EQ(failure->error, EAI_AGAIN);
    EXPECT_FALSE(failure->timedOut);
}

// Names are looked up at once: a name after one whose name servers never answer still has
// the whole time, and is found.
TEST(HostLookupTest, ANameAfterASilentOneIsFoundToo) {
    const SilentResolver silent;
    const FixedResolver found({{"standby", Addresses({"192.0.2.5"})}});
    const NameResolver resolver = [slow = silent.get(),
                                   fast = found.get()](const std::string& host) {
        return host == "slow" ? slow(host) : fast(host);
    };
    PgSettings settings = PgSettings::Parse(QStringLiteral("host=slow,standby"));
    EXPECT_FALSE(LookUpHostNames(
        settings, std::chrono::steady_clock::now() + std::chrono::milliseconds(300), {}, resolver));
    EXPECT_EQ(settings.Value("host"), "standby");
    EXPECT_EQ(settings.Value("hostaddr"), "192.0.2.5");
}

// Against the test server through a proxy on 127.0.0.1: a name whose first address refuses
// is still reached through its second, with one connection and the name kept for messages;
// the system's own resolver finds "localhost"; a name whose name servers never answer is
// left out for the host after it, which then has its own time to connect.
TEST(HostLookupTest, TheNextAddressIsTriedWhenTheFirstRefuses) {
    TestSchema schema;
    schema.addGate(QStringLiteral("/srv/data"));
    const TestServer& server = TestServer::Get();
    proxy::DelayProxy link(proxy::ServerSocket(server.host, server.port),
                           std::chrono::microseconds(0));
    const FixedResolver twoAddresses({{FarHost, Addresses({"127.0.0.2", "127.0.0.1"})}});
    const SilentResolver silent;
    const struct {
        const char* what;
        std::string host;
        NameResolver resolver;
        std::string reached;  // the host the place names
    } cases[] = {
        {"the first address refuses", FarHost, twoAddresses.get(), FarHost},
        {"the system's resolver", "localhost", {}, "localhost"},
        {"a silent name before an address", FarHost + ",127.0.0.1", silent.get(), "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto connection =
            std::make_shared<PgConnection>(schema.connectionStringVia(link.port())
                                               .replace(QStringLiteral("host=127.0.0.1"),
                                                        QString::fromStdString("host=" + c.host)) +
                                           QStringLiteral(" connect_timeout=1"));
        if (c.resolver) {
            connection->SetNameResolver(c.resolver);
        }
        EXPECT_TRUE(connection->ReadRow(QStringLiteral("Gate"), RowSeek::First, 0).found);
        EXPECT_EQ(connection->Place().host, c.reached);
        EXPECT_EQ(link.Take().connections, 1);
    }
    EXPECT_EQ(twoAddresses.asked(), std::vector<std::string>{FarHost});
}

}  // namespace
}  // namespace tarnbeck::db
