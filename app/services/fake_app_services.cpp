#include "app/services/fake_app_services.h"

namespace korvalt {

namespace {

// Hands the test a view of each screen transport while the screen owns it. A screen may outlive
// the services in a test's teardown; its transport then leaves the gone registry alone.
class RecordedTransport final : public HttpTransport {
  public:
    RecordedTransport(std::vector<FakeHttpTransport*>& registry, std::weak_ptr<bool> alive)
        : registry_(registry), alive_(std::move(alive)) {
        registry_.push_back(&inner_);
    }
    ~RecordedTransport() override {
        if (!alive_.expired()) {
            std::erase(registry_, &inner_);
        }
    }
    void send(HttpRequest request, HttpCallback done) override {
        inner_.send(std::move(request), std::move(done));
    }
    void post(std::function<void()> task) override { inner_.post(std::move(task)); }

  private:
    std::vector<FakeHttpTransport*>& registry_;
    std::weak_ptr<bool> alive_;
    FakeHttpTransport inner_;
};

}  // namespace

FakeAppServices::FakeAppServices() = default;

AppServices FakeAppServices::services() {
    return AppServices{preferences,
                       secrets,
                       folders,
                       clock,
                       random,
                       assignmentContext,
                       assets,
                       fileDialogs,
                       images,
                       share,
                       urlLauncher,
                       timers,
                       backgroundWork,
                       runHttp,
                       [this]() -> std::unique_ptr<HttpTransport> {
                           return std::make_unique<RecordedTransport>(screenTransports, alive_);
                       },
                       scenarioRegistryCache,
                       scenarioCopyCache,
                       sessionLogStore};
}

}  // namespace korvalt
