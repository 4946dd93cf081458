#include "app/scenario/corridor_memory_lite_session.h"

#include <algorithm>

namespace korvalt {

namespace {

constexpr int kN = CorridorMemoryLiteSession::kGridN;
constexpr std::size_t kLength = CorridorMemoryLiteSession::kPathLength;

// A walk can run into a corner whose neighbours are all on the path already (1, 5, 4, 0). It
// then starts again from a new first cell; this many walks are plenty for any fair generator.
constexpr int kMaxWalks = 64;

// Side neighbours in the order up, down, left, right.
std::vector<int> neighbours(int cell) {
    const int row = cell / kN;
    const int column = cell % kN;
    std::vector<int> out;
    if (row >= 1) {
        out.push_back(cell - kN);
    }
    if (row <= kN - 2) {
        out.push_back(cell + kN);
    }
    if (column != 0) {
        out.push_back(cell - 1);
    }
    if (column <= kN - 2) {
        out.push_back(cell + 1);
    }
    return out;
}

bool contains(const std::vector<int>& path, int cell) {
    return std::find(path.begin(), path.end(), cell) != path.end();
}

// The first path of the full length found depth first, neighbours in their fixed order. Every
// cell of a 4 x 4 grid starts such a path.
bool depthFirst(std::vector<int>& path) {
    if (path.size() == kLength) {
        return true;
    }
    for (const int next : neighbours(path.back())) {
        if (contains(path, next)) {
            continue;
        }
        path.push_back(next);
        if (depthFirst(path)) {
            return true;
        }
        path.pop_back();
    }
    return false;
}

}  // namespace

CorridorMemoryLiteSession::CorridorMemoryLiteSession(std::unique_ptr<RandomGenerator> random)
    : random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

std::vector<int> CorridorMemoryLiteSession::walkFrom(int first) {
    std::vector<int> path{first};
    while (path.size() < kLength) {
        std::vector<int> options = neighbours(path.back());
        random_->shuffle(options);
        const auto next = std::find_if(options.begin(), options.end(),
                                       [&](int cell) { return !contains(path, cell); });
        if (next == options.end()) {
            return {};  // dead end
        }
        path.push_back(*next);
    }
    return path;
}

std::vector<int> CorridorMemoryLiteSession::randomPath() {
    int first = 0;
    for (int walk = 0; walk < kMaxWalks; ++walk) {
        first = static_cast<int>(random_->uniformInt(0, kCellCount - 1));
        std::vector<int> path = walkFrom(first);
        if (!path.empty()) {
            return path;
        }
    }
    std::vector<int> path{first};
    depthFirst(path);
    return path;
}

void CorridorMemoryLiteSession::startLeg() {
    running_ = true;
    done_ = false;
    showing_ = true;
    taps_.clear();
    path_ = randomPath();
}

void CorridorMemoryLiteSession::beginReproduce() {
    if (!running_ || done_) {
        return;
    }
    showing_ = false;
    taps_.clear();
}

void CorridorMemoryLiteSession::tap(int cell) {
    if (!running_ || showing_ || done_ || cell < 0 || cell >= kCellCount) {
        return;
    }
    if (!contains(taps_, cell)) {
        taps_.push_back(cell);
    }
}

bool CorridorMemoryLiteSession::submit() {
    if (!running_ || showing_ || done_) {
        return false;
    }
    if (taps_ != path_) {
        ++errors_;
        startLeg();
        return false;
    }
    ++legsOk_;
    if (legsOk_ < kLegsToFinish) {
        startLeg();
    } else {
        done_ = true;
    }
    return true;
}

void CorridorMemoryLiteSession::stop() {
    if (running_) {
        done_ = true;
    }
}

}  // namespace korvalt
