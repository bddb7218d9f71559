#include "db/postgres/PgWire.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "db/postgres/PgClient.h"
#include "db/postgres/PgWait.h"

namespace tarnbeck::db {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> Deadline(int waitMs) {
    if (waitMs < 0) {
        return std::nullopt;
    }
    return Clock::now() + std::chrono::milliseconds(waitMs);
}

std::string FirstLine(const char* text) {
    std::string line = text != nullptr ? text : "";
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
        line.resize(end);
    }
    return line;
}

}  // namespace

PgWire::PgWire(PgConn conn, const ServerPlace& place) : conn_(std::move(conn)), place_(place) {
    PQsetNoticeReceiver(conn_.get(), &PgWire::OnNotice, this);
    EnterPipeline();
}

void PgWire::OnNotice(void* self, const PGresult* notice) {
    // A server that ends the session while the connection is idle says why before it
    // closes it, and libpq hands that on as a notice.
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* state = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
    const bool fatal = severity != nullptr &&
                       (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0);
    if (fatal || (state != nullptr && MeansConnectionLost(state))) {
        static_cast<PgWire*>(self)->sessionEnded_ = true;
    }
}

void PgWire::Lost() {
    throw ConnectionLost(place_, FirstLine(PQerrorMessage(conn_.get())));
}

bool PgWire::StillOn() {
    const int socket = PQsocket(conn_.get());
    for (int reads = 0; reads < 64 && PQstatus(conn_.get()) == CONNECTION_OK; ++reads) {
        pollfd fd{socket, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) {
            break;
        }
        if (PQconsumeInput(conn_.get()) == 0) {
            return false;
        }
    }
    return PQstatus(conn_.get()) == CONNECTION_OK && !sessionEnded_;
}

void PgWire::Statement(const std::string& sql, const std::vector<PgParam>& params) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam& param : params) {
        values.push_back(param.bytes ? param.bytes->constData() : nullptr);
        lengths.push_back(param.bytes ? static_cast<int>(param.bytes->size()) : 0);
        formats.push_back(param.binary ? 1 : 0);
    }
    if (PQsendQueryParams(conn_.get(), sql.c_str(), static_cast<int>(params.size()), nullptr,
                          values.data(), lengths.data(), formats.data(), 0) == 0) {
        Lost();
    }
    lastQueuedSync_ = false;
}

void PgWire::Sync() {
    // libpq sends what it can of the queue here; the rest goes with Send.
    if (PQpipelineSync(conn_.get()) == 0) {
        Lost();
    }
    lastQueuedSync_ = true;
}

void PgWire::Send(int waitMs, const std::function<void()>& progress) {
    if (!lastQueuedSync_ && PQsendFlushRequest(conn_.get()) == 0) {
        Lost();
    }
    Flush(waitMs, progress);
}

void PgWire::Flush(int waitMs, const std::function<void()>& progress) {
    for (;;) {
        const int left = PQflush(conn_.get());
        if (left == 0) {
            return;
        }
        if (left < 0) {
            Lost();
        }
        // The server is not taking bytes: wait until it does, reading what it sends
        // meanwhile so that it is never stuck writing to this side. Room in the socket means
        // that it took some, so each wait starts afresh.
        if (!WaitForSocket(PQsocket(conn_.get()), true, Deadline(waitMs), progress)) {
            throw NoAnswer(place_, waitMs);
        }
        if (PQconsumeInput(conn_.get()) == 0) {
            Lost();
        }
    }
}

void PgWire::WaitToRead(int waitMs, const std::function<void()>& progress) {
    std::optional<Clock::time_point> until = Deadline(waitMs);
    while (PQisBusy(conn_.get()) != 0) {
        if (!WaitForSocket(PQsocket(conn_.get()), false, until, progress)) {
            throw NoAnswer(place_, waitMs);
        }
        if (PQconsumeInput(conn_.get()) == 0) {
            return;  // broken: libpq has an error result for it
        }
        // Bytes came: the server is answering, so the wait starts again.
        until = Deadline(waitMs);
    }
}

bool PgWire::NextHasArrived() {
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        return true;  // its result is the failure
    }
    if (PQconsumeInput(conn_.get()) == 0) {
        return true;
    }
    return PQisBusy(conn_.get()) == 0;
}

PgResult PgWire::Next(bool sync, int waitMs, const std::function<void()>& progress) {
    PgResult result;
    for (int nulls = 0; !result; ++nulls) {
        WaitToRead(waitMs, progress);
        result.reset(PQgetResult(conn_.get()));
        if (!result && PQstatus(conn_.get()) != CONNECTION_OK) {
            Lost();
        }
        if (!result && nulls > 0) {
            // Nothing is pending although a result was expected: out of step.
            throw ConnectionLost(place_, "no result came for a statement that was sent");
        }
    }
    // An error the server sent (its SQLSTATE says why) goes to the caller even when the
    // server closed the connection after it; libpq's own word for a broken link does not.
    const bool serverError = PQresultStatus(result.get()) == PGRES_FATAL_ERROR &&
                             PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) != nullptr;
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        if (serverError) {
            return result;
        }
        Lost();
    }
    if (!sync && PQresultStatus(result.get()) != PGRES_PIPELINE_SYNC) {
        // A statement's results end with a null; reading it moves on to the next one.
        for (;;) {
            WaitToRead(waitMs, progress);
            PgResult extra(PQgetResult(conn_.get()));
            if (!extra || PQstatus(conn_.get()) != CONNECTION_OK) {
                break;
            }
        }
    }
    if (PQstatus(conn_.get()) != CONNECTION_OK && !serverError) {
        Lost();
    }
    return result;
}

void PgWire::LeavePipeline(bool blocking) {
    if (PQpipelineStatus(conn_.get()) != PQ_PIPELINE_OFF) {
        while (PQisBusy(conn_.get()) == 0) {
            PgResult rest(PQgetResult(conn_.get()));
            if (!rest) {
                break;
            }
        }
        if (PQexitPipelineMode(conn_.get()) == 0) {
            Lost();
        }
    }
    PQsetnonblocking(conn_.get(), blocking ? 0 : 1);
}

void PgWire::EnterPipeline() {
    PQsetnonblocking(conn_.get(), 1);
    if (PQpipelineStatus(conn_.get()) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_.get()) == 0) {
        Lost();
    }
    lastQueuedSync_ = true;
}

PgResult PgWire::RunScript(const std::string& sql, int waitMs,
                           const std::function<void()>& progress) {
    if (PQsendQuery(conn_.get(), sql.c_str()) == 0) {
        Lost();
    }
    lastQueuedSync_ = true;  // a simple query needs no flush request
    Send(waitMs, progress);
    return ReadToEnd(waitMs, progress);
}

PgResult PgWire::ReadToEnd(int waitMs, const std::function<void()>& progress) {
    PgResult last;
    PgResult error;
    for (;;) {
        WaitToRead(waitMs, progress);
        PGresult* result = PQgetResult(conn_.get());
        if (result == nullptr) {
            break;
        }
        if (PQresultStatus(result) == PGRES_FATAL_ERROR) {
            if (!error) {
                error.reset(result);
            } else {
                PQclear(result);
            }
        } else {
            last.reset(result);
        }
    }
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        Lost();
    }
    return error ? std::move(error) : std::move(last);
}

PgResult PgWire::StartCopyIn(const std::string& sql, int waitMs,
                             const std::function<void()>& progress) {
    if (PQsendQuery(conn_.get(), sql.c_str()) == 0) {
        Lost();
    }
    lastQueuedSync_ = true;  // a simple query needs no flush request
    Send(waitMs, progress);
    WaitToRead(waitMs, progress);
    PgResult result(PQgetResult(conn_.get()));
    if (!result) {
        Lost();
    }
    if (PQresultStatus(result.get()) != PGRES_COPY_IN) {
        // Refused before any data (no such table or field): the statement ends here.
        ReadToEnd(waitMs, progress);
    }
    return result;
}

void PgWire::PutCopyData(const QByteArray& data, int waitMs,
                         const std::function<void()>& progress) {
    if (data.isEmpty()) {
        return;
    }
    // libpq takes the bytes into its buffer and sends what the socket takes; the rest goes
    // out before the caller makes the next chunk, so that one chunk is held at most.
    const auto put = [&] {
        return PQputCopyData(conn_.get(), data.constData(), static_cast<int>(data.size()));
    };
    int queued = put();
    if (queued == 0) {  // no room in libpq's buffer: once it is sent, there is
        Flush(waitMs, progress);
        queued = put();
    }
    if (queued != 1) {
        Lost();
    }
    Flush(waitMs, progress);
}

PgResult PgWire::EndCopyIn(const char* failure, int waitMs, const std::function<void()>& progress) {
    int queued = PQputCopyEnd(conn_.get(), failure);
    if (queued == 0) {
        Flush(waitMs, progress);
        queued = PQputCopyEnd(conn_.get(), failure);
    }
    if (queued != 1) {
        Lost();
    }
    Flush(waitMs, progress);
    return ReadToEnd(waitMs, progress);
}

}  // namespace tarnbeck::db
