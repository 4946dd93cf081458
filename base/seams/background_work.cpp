#include "base/seams/background_work.h"

#include <algorithm>
#include <cstdint>

namespace korvalt {

struct BackgroundWork::State {
    struct Entry {
        std::uint64_t id;
        std::string name;
        std::function<void(Done)> work;  // kept so that what it captured lives until done
    };
    std::uint64_t nextId = 1;
    std::vector<Entry> running;
    std::vector<std::function<void()>> idleWaiters;

    void finish(std::uint64_t id) {
        const auto it = std::find_if(running.begin(), running.end(),
                                     [id](const Entry& e) { return e.id == id; });
        if (it == running.end()) {
            return;
        }
        // Destroying the work's captures may release objects that start further work, so take
        // it out before letting it go.
        auto finished = std::move(it->work);
        running.erase(it);
        finished = nullptr;
        if (running.empty()) {
            auto waiters = std::move(idleWaiters);
            idleWaiters.clear();
            for (auto& waiter : waiters) {
                waiter();
            }
        }
    }
};

BackgroundWork::BackgroundWork() : state_(std::make_shared<State>()) {}

BackgroundWork::~BackgroundWork() = default;

void BackgroundWork::start(std::string name, std::function<void(Done done)> work) {
    const std::uint64_t id = state_->nextId++;
    state_->running.push_back({id, std::move(name), work});
    std::weak_ptr<State> weak = state_;
    work([weak, id] {
        if (const auto state = weak.lock()) {
            state->finish(id);
        }
    });
}

std::size_t BackgroundWork::running() const {
    return state_->running.size();
}

std::vector<std::string> BackgroundWork::runningNames() const {
    std::vector<std::string> names;
    for (const auto& entry : state_->running) {
        names.push_back(entry.name);
    }
    return names;
}

void BackgroundWork::whenIdle(std::function<void()> then) {
    if (state_->running.empty()) {
        then();
        return;
    }
    state_->idleWaiters.push_back(std::move(then));
}

}  // namespace korvalt
