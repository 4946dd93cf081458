#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "app/services/account/api_client.h"
#include "base/seams/http_transport.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"

namespace korvalt::testing {

// An ApiClient over a scripted transport, logged in with the token "tok" at "http://lk.test".
class ApiClientFixture : public ::testing::Test {
  protected:
    ApiClientFixture() {
        prefs.setString("api_base_url", "http://lk.test");
        secrets.set("lk_access_token", "tok");
    }

    // Runs one operation to its end and gives its result.
    template <class T, class Op>
    Result<T> call(Op op) {
        std::optional<Result<T>> out;
        op([&out](Result<T> r) { out = std::move(r); });
        transport.deliverAll();
        if (!out) {
            ADD_FAILURE() << "the operation never answered";
            return Result<T>::failure(std::runtime_error("no answer"));
        }
        return std::move(*out);
    }

    const HttpRequest& sent() const { return transport.lastRequest(); }
    Json sentJson() const { return parseJson(transport.lastRequest().body); }

    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    FixedRandomSource random{7};
    FakeHttpTransport transport;
    ApiClient client{transport, prefs, secrets, random};
};

}  // namespace korvalt::testing
