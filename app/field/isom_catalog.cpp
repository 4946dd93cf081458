// The server's ISOM symbol catalogue, read once per field screen without a login. CQ01 and the
// ISOM grid tests start it without waiting; CP10 waits for it, so a caller that finds a load
// under way joins that load instead of starting a second one or giving up.

#include "app/field/field_controller.h"
#include "app/services/failure_text.h"

namespace korvalt {

void FieldController::ensureIsomCatalog(std::function<void()> then) {
    if (!s_.cognitive.isomSymbols.empty()) {
        if (then) {
            then();
        }
        return;
    }
    if (then) {
        isomCatalogWaiters_.push_back(std::move(then));
    }
    if (s_.modes.isomCatalogLoading || disposed_) {
        return;
    }
    s_.modes.isomCatalogLoading = true;
    if (!isomClient_) {
        isomHttp_ = services_.makeHttpTransport();
        isomClient_ = std::make_unique<ApiClient>(*isomHttp_, services_.preferences,
                                                  services_.secrets, services_.random);
    }
    // Sent after the current rebuild, as the transport's answers arrive: a caller that starts the
    // load mid-rebuild never sees its answers before the rebuild ends.
    isomHttp_->post(guarded([this] {
        isomClient_->listIsomSymbols(guarded([this](Result<std::vector<IsomSymbolInfo>> symbols) {
            if (!symbols) {
                isomCatalogEnded(
                    failureText(symbols, copy(), UiCopy::SizeRefusedStep::receiveAnswer));
                return;
            }
            isomClient_->listIsomCategories(
                guarded([this, list = std::move(symbols).value()](
                            Result<std::vector<IsomCategoryInfo>> categories) mutable {
                    if (!categories) {
                        isomCatalogEnded(failureText(categories, copy(),
                                                     UiCopy::SizeRefusedStep::receiveAnswer));
                        return;
                    }
                    s_.cognitive.isomSymbols = std::move(list);
                    s_.cognitive.isomCategories = std::move(categories).value();
                    isomCatalogEnded(std::nullopt);
                }));
        }));
    }));
}

void FieldController::isomCatalogEnded(std::optional<std::string> error) {
    s_.modes.isomCatalogLoading = false;
    if (error) {
        // Nothing is kept, so the next caller loads again.
        s_.cognitive.isomSymbols.clear();
        s_.cognitive.isomCategories.clear();
        if (shown()) {
            cognitiveToast("ISOM: failed to load catalog (" + *error + ")",
                           "ISOM: не удалось загрузить каталог (" + *error + ")");
        }
    }
    changed();
    // A waiter may start the next load; it gets a list of its own.
    auto waiters = std::move(isomCatalogWaiters_);
    isomCatalogWaiters_.clear();
    for (auto& waiter : waiters) {
        waiter();
    }
}

}  // namespace korvalt
