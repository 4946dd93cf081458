#include "app/services/fake_app_services.h"

namespace korvalt {

namespace {

// Hands the test a view of each screen transport while the screen owns it.
class RecordedTransport final : public HttpTransport {
  public:
    explicit RecordedTransport(std::vector<FakeHttpTransport*>& registry) : registry_(registry) {
        registry_.push_back(&inner_);
    }
    ~RecordedTransport() override { std::erase(registry_, &inner_); }
    void send(HttpRequest request, HttpCallback done) override {
        inner_.send(std::move(request), std::move(done));
    }
    void post(std::function<void()> task) override { inner_.post(std::move(task)); }

  private:
    std::vector<FakeHttpTransport*>& registry_;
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
                           return std::make_unique<RecordedTransport>(screenTransports);
                       },
                       scenarioRegistryCache,
                       scenarioCopyCache,
                       sessionLogStore};
}

}  // namespace korvalt
