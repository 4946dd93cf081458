/*
 * Turns the client's callback operations into blocking calls and sets up a client on a local
 * server. call() hands an operation to awaitResult(), which spins an event loop until the callback
 * stores a result or the bound passes; a timeout becomes a test failure plus an error Result.
 * Tests may change the stores or the server between calls, and the client's next call sees it.
 */
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "app/services/account/api_client.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/tests/support/fake_lk_server.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"

namespace korvalt::testing {

// Runs Qt's event loop until the operation answers, for at most `bound`.
template <class T, class Op>
std::optional<Result<T>> awaitResult(Op op,
                                     std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    struct State {
        std::optional<Result<T>> result;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    // The callback holds only a weak pointer, so an answer after the timeout finds the state gone
    // and is dropped.
    std::weak_ptr<State> weak = state;
    op([weak](Result<T> r) {
        if (auto s = weak.lock()) {
            s->result = std::move(r);
            s->loop.quit();
        }
    });
    // The callback may already have run inside op(). A quit() before exec() is lost, so entering
    // the loop then would wait out the whole bound.
    if (!state->result) {
        QTimer::singleShot(bound, &state->loop, [s = state.get()] { s->loop.quit(); });
        state->loop.exec();
    }
    return std::move(state->result);
}

// The client over the real Qt transport, talking to a stand-in server on 127.0.0.1, logged in
// with the token "tok".
class LkServerFixture : public ::testing::Test {
  protected:
    explicit LkServerFixture(ApiDeadlines deadlines = {}, ApiBodyLimits limits = {})
        : server(KORVALT_TESTDATA_DIR "/lk_server"),
          client(transport, prefs, secrets, random, deadlines, limits) {
        manager.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server.start());
        server.addToken("tok", "user-1");
        prefs.setString("api_base_url", server.baseUrl());
        secrets.set("lk_access_token", "tok");
    }

    template <class T, class Op>
    Result<T> call(Op op) {
        auto r = awaitResult<T>(op);
        if (!r) {
            ADD_FAILURE() << "no answer within the bound";
            return Result<T>::failure(std::runtime_error("no answer"));
        }
        return std::move(*r);
    }

    // Needs at least one recorded request, as back() on an empty record is undefined.
    const FakeLkServer::Request& lastRequest() const { return server.requests().back(); }

    // Members are built in this order and destroyed in reverse: the client comes last because it
    // uses those above.
    QNetworkAccessManager manager;
    FakeLkServer server;
    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    FixedRandomSource random{11};
    QtHttpTransport transport{&manager};
    ApiClient client;
};

}  // namespace korvalt::testing
