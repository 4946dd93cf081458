/*
 * Runs the same mutations on Json and on nlohmann's ordered_json and compares what is left, then
 * measures lookups in work_meter steps. makeCase turns one generic script into a run for each
 * type, and expectSameAs compares text, places, values and whether an index is there. The cost
 * tests subtract two readings of a running step count, so building an object counts only when it
 * happens between them. The hash for new indexes is shared state, so the collision test takes its
 * normal readings before it replaces that hash.
 */
#include "base/json_object_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/tests/std_hash_collisions.h"
#include "base/work_meter.h"

namespace korvalt {
namespace {

using Ordered = nlohmann::ordered_json;

std::string key(int i) {
    return "k" + std::to_string(i);
}

// Fills `j` with the members k<from> .. k<to - 1>, each holding its number.
template <class J>
void fill(J& j, int from, int to) {
    // Assigning through operator[] leaves a key already present at its place and changes only its
    // number, so a fill over an existing range adds no members.
    for (int i = from; i < to; ++i) {
        j[key(i)] = i;
    }
}

// Every key of `ordered` (and keys it never held) is found in `json` at the same place with the
// same value, and the text is the same.
void expectSameAs(const Json& json, const Ordered& ordered, const std::string& name) {
    // Both sides write members in stored order, so equal text already proves equal order. A fatal
    // failure leaves only this function, and the caller goes on with its own checks.
    ASSERT_EQ(json.dump(), ordered.dump()) << name;
    if (!ordered.is_object()) {
        return;
    }
    // No case makes a member with one of these names, so each must miss whatever the steps did.
    std::vector<std::string> probes{"missing", "", "k999"};
    for (auto it = ordered.begin(); it != ordered.end(); ++it) {
        probes.push_back(it.key());
    }
    // Covers keys the steps erased as well as keys never added: an index entry left behind by an
    // erase would show here as a member found.
    for (int i = 0; i < 80; ++i) {
        probes.push_back(key(i));
    }
    for (const std::string& k : probes) {
        // Fatal, because at() below throws on an absent key and would end the test before the case
        // is named.
        ASSERT_EQ(json.contains(k), ordered.contains(k)) << name << ": " << k;
        ASSERT_EQ(json.count(k), ordered.count(k)) << name << ": " << k;
        if (ordered.contains(k)) {
            // The two iterator types cannot be compared with each other, so the place is compared
            // as the distance from begin(). An index that kept old places after an erase would
            // give another distance.
            EXPECT_EQ(std::distance(json.begin(), json.find(k)),
                      std::distance(ordered.begin(), ordered.find(k)))
                << name << ": " << k;
            EXPECT_EQ(json.at(k).dump(), ordered.at(k).dump()) << name << ": " << k;
            // Looks the key up on the object type itself with a string_view, besides the lookups
            // by std::string through Json.
            EXPECT_EQ(json.get_ref<const Json::object_t&>().at(std::string_view(k)).dump(),
                      ordered.at(k).dump());
        } else {
            EXPECT_EQ(json.find(k), json.end()) << name << ": " << k;
        }
    }
    const auto& members = json.get_ref<const Json::object_t&>();
    // A missing index would only make lookups slower, so its presence is checked directly. The
    // comparison is strict: an object with exactly kLinearMembers members has none, also after
    // shrinking back to that size.
    EXPECT_EQ(members.indexed(), members.size() > Json::object_t::kLinearMembers) << name;
}

// Holds each script as two std::functions, since every lambda has its own type and the scripts
// must share one vector.
struct Case {
    const char* name;
    // The same steps done on a Json and on an ordered_json; the value compared is the one left.
    std::function<Json()> onJson;
    std::function<Ordered()> onOrdered;
};

template <class Steps>
Case makeCase(const char* name, Steps steps) {
    // Each closure keeps its own copy of the script and starts from a new empty object, so the
    // runs share nothing. Checks written inside a script are made for both types.
    return {name, [steps] { return steps(Json::object()); },
            [steps] { return steps(Ordered::object()); }};
}

// The object type keeps members as nlohmann's ordered_map does, through every mutation: the same
// text, the same member found at the same place, small or large, across the size where the index
// is made and dropped.
TEST(JsonObjectMapTest, EveryMutationKeepsTheOrderAndLookupsOfOrderedJson) {
    const std::vector<Case> cases{
        makeCase("operator[] past the index, values replaced in place",
                 [](auto j) {
                     fill(j, 0, 40);
                     j[key(3)] = "three";
                     j[key(30)] = "thirty";
                     return j;
                 }),
        makeCase("emplace and insert keep a present key's value",
                 [](auto j) {
                     fill(j, 0, 20);
                     j.emplace(key(5), "not taken");
                     j.emplace(key(50), "taken");
                     j.emplace(std::string_view("k51"), 51);
                     // An object takes a braced pair that starts with a string as a key and its
                     // value, so this inserts a member and leaves a present key alone.
                     j.push_back({key(6), "not taken"});
                     j.push_back({key(52), 52});
                     return j;
                 }),
        makeCase("exactly as many members as a plain vector holds, then one more",
                 [](auto j) {
                     fill(j, 0, 16);
                     return j;
                 }),
        makeCase("seventeen members",
                 [](auto j) {
                     fill(j, 0, 17);
                     return j;
                 }),
        makeCase("erase by key from the front, the middle and the end",
                 [](auto j) {
                     fill(j, 0, 40);
                     // Erasing the first member moves the 39 after it up by one, so the erases
                     // that follow depend on corrected places.
                     EXPECT_EQ(j.erase(key(0)), 1u);
                     EXPECT_EQ(j.erase(key(20)), 1u);
                     EXPECT_EQ(j.erase(key(39)), 1u);
                     EXPECT_EQ(j.erase(key(20)), 0u);
                     j[key(20)] = "back, last";
                     return j;
                 }),
        makeCase("erase by iterator",
                 [](auto j) {
                     fill(j, 0, 30);
                     // Removes k4, then k0, then k29. Iterators are taken anew for each erase
                     // because the one before moved the members.
                     j.erase(std::next(j.begin(), 4));
                     j.erase(j.begin());
                     j.erase(std::prev(j.end()));
                     return j;
                 }),
        makeCase("erase a range, leaving more than the index's threshold",
                 [](auto j) {
                     fill(j, 0, 50);
                     // Places 5 to 24 hold k5 to k24, so 20 of the 50 go and 30 stay. k7 was among
                     // them and comes back as the last member.
                     j.erase(std::next(j.begin(), 5), std::next(j.begin(), 25));
                     j[key(7)] = "back";
                     return j;
                 }),
        makeCase("erase below the threshold, then grow again",
                 [](auto j) {
                     fill(j, 0, 30);
                     // Drops k2 to k24 and leaves 7 members. With k3 back and 20 more filled in
                     // there are 28, so places must be right for members from before and after the
                     // shrink.
                     j.erase(std::next(j.begin(), 2), std::next(j.begin(), 25));
                     j[key(3)] = "back";
                     fill(j, 60, 80);
                     j.erase(key(61));
                     return j;
                 }),
        makeCase("erase one by one from the front down to nothing, then refill",
                 [](auto j) {
                     fill(j, 0, 40);
                     while (!j.empty()) {
                         j.erase(j.begin());
                     }
                     fill(j, 10, 35);
                     return j;
                 }),
        makeCase("insert a range and update from another object",
                 [](auto j) {
                     fill(j, 0, 20);
                     auto other = decltype(j)::object();
                     fill(other, 15, 45);
                     other[key(2)] = "other";
                     // Inserting a range skips keys already present, so k2 stays 2 and does not
                     // become "other". The update below does overwrite: k1 changes at its place
                     // and k70 is appended.
                     j.insert(other.cbegin(), other.cend());
                     auto more = decltype(j)::object();
                     more[key(1)] = "updated";
                     more[key(70)] = 70;
                     j.update(more);
                     return j;
                 }),
        makeCase("clear, then fill again",
                 [](auto j) {
                     fill(j, 0, 40);
                     j.clear();
                     // An index that outlived clear() would still find k1 here.
                     EXPECT_FALSE(j.contains(key(1)));
                     fill(j, 30, 50);
                     return j;
                 }),
        makeCase("a copy mutated apart from its original",
                 [](auto j) {
                     fill(j, 0, 40);
                     auto copy = j;
                     // The copy needs places of its own: this erase moves its later members, while
                     // k10 in the original must still be found with 10.
                     copy.erase(key(10));
                     copy[key(10)] = "copy";
                     j[key(45)] = "original";
                     EXPECT_FALSE(copy.contains(key(45)));
                     EXPECT_EQ(j[key(10)], 10);
                     // Braced pairs that start with a string make an object, so both halves are
                     // returned as members, and the main loop compares each of them.
                     return decltype(j){{"original", j}, {"copy", copy}};
                 }),
        makeCase("moved away and the emptied object used again",
                 [](auto j) {
                     fill(j, 0, 40);
                     // Takes the object type itself, so that its own move is tested and j remains
                     // an object whose members can be used again.
                     auto& members = j.template get_ref<typename decltype(j)::object_t&>();
                     auto moved = std::move(members);
                     EXPECT_TRUE(members.empty());
                     members[key(1)] = "left";
                     auto out = decltype(j)::object();
                     out["moved"] = std::move(moved);
                     out["left"] = j;
                     return out;
                 }),
        makeCase("swapped with another object",
                 [](auto j) {
                     fill(j, 0, 40);
                     auto other = decltype(j)::object();
                     fill(other, 100, 105);
                     auto& members = j.template get_ref<typename decltype(j)::object_t&>();
                     // The sizes are 40 and 5, so whatever finds members must change sides along
                     // with them. Afterwards k101 is in j and k1 in other, and both are replaced
                     // in place.
                     members.swap(other.template get_ref<typename decltype(j)::object_t&>());
                     j[key(101)] = "after";
                     other[key(1)] = "after";
                     return decltype(j){{"j", j}, {"other", other}};
                 }),
        makeCase("parsed with keys given twice: first place, last value",
                 [](auto j) {
                     std::string text = R"({"k5": "first", )";
                     for (int i = 0; i < 40; ++i) {
                         text += "\"" + key(i) + "\": " + std::to_string(i) + ", ";
                     }
                     // k5 keeps the first place it got from "first" although its value is set
                     // twice more; inside small, a stays ahead of b and ends as 3.
                     text += R"("k0": "last", "k5": "last", "small": {"a": 1, "b": 2, "a": 3}})";
                     j = decltype(j)::parse(text);
                     return j;
                 }),
        makeCase("a long mix of every mutation",
                 [](auto j) {
                     // A fixed seed gives both types the same numbers. The steps also use the
                     // size, so they stay the same only while both objects agree.
                     std::mt19937 random(7);
                     for (int step = 0; step < 3000; ++step) {
                         const int k = static_cast<int>(random() % 60);
                         switch (random() % 6) {
                             case 0:
                             case 1:
                                 j[key(k)] = step;
                                 break;
                             case 2:
                                 j.erase(key(k));
                                 break;
                             case 3:
                                 // An empty object has nothing to erase, and the remainder by its
                                 // size would divide by zero.
                                 if (!j.empty()) {
                                     j.erase(std::next(j.begin(),
                                                       static_cast<long>(random() % j.size())));
                                 }
                                 break;
                             case 4:
                                 j.emplace(key(k), -step);
                                 break;
                             default:
                                 if (j.size() > 3) {
                                     // Keeps the three erased members inside the object: with 5
                                     // members, from is 0 or 1 and the range ends at place 4 at
                                     // the latest.
                                     const auto from = static_cast<long>(random() % (j.size() - 3));
                                     j.erase(std::next(j.begin(), from),
                                             std::next(j.begin(), from + 3));
                                 }
                                 break;
                         }
                     }
                     return j;
                 }),
    };
    for (const Case& c : cases) {
        const Json json = c.onJson();
        const Ordered ordered = c.onOrdered();
        expectSameAs(json, ordered, c.name);
        for (auto it = ordered.begin(); it != ordered.end(); ++it) {
            if (it->is_object()) {
                // Objects one level down get the full comparison too, their own index included.
                expectSameAs(json.at(it.key()), *it, std::string(c.name) + " / " + it.key());
            }
        }
        // Equality and order go by the members in their order, as ordered_json's do.
        Json reversed = Json::object();
        Ordered orderedReversed = Ordered::object();
        for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
            // The value crosses from one library type to the other as text.
            reversed[it.key()] = Json::parse(it->dump());
            orderedReversed[it.key()] = *it;
        }
        EXPECT_EQ(json == reversed, ordered == orderedReversed) << c.name;
        EXPECT_EQ(json < reversed, ordered < orderedReversed) << c.name;
        // The parsed object reached the same members without any of the erases or moves, so
        // equality must not depend on how an object was built.
        EXPECT_EQ(json, Json::parse(ordered.dump())) << c.name;
    }
}

// Work done adding and then finding `names` as members of one object, in work_meter steps.
std::uint64_t stepsToAddAndFind(const std::vector<std::string>& names) {
    const std::uint64_t before = work_meter::steps();
    Json object = Json::object();
    for (const std::string& name : names) {
        // Adding must first search for the name, so this loop pays for a miss on each new name
        // before the second loop pays for the hits.
        object[name] = 1;
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(object.contains(name));
    }
    // Holds only for distinct names, since a repeat would replace a value and add no member.
    EXPECT_EQ(object.size(), names.size());
    return work_meter::steps() - before;
}

// Puts `hash` in place of the index's own for the indexes made while it lives.
class IndexHashForTest {
  public:
    // The setting is static and reaches every index made from now on, in whatever object. Guards
    // do not nest: the destructor sets nullptr, not the hash that was there before.
    explicit IndexHashForTest(JsonKeyHash hash) { JsonObjectIndex::setHashForNewIndexes(hash); }
    ~IndexHashForTest() { JsonObjectIndex::setHashForNewIndexes(nullptr); }
    // A copy's destructor would put the index's own hash back while the first guard still lives.
    IndexHashForTest(const IndexHashForTest&) = delete;
    IndexHashForTest& operator=(const IndexHashForTest&) = delete;
};

// Names made to share one std::hash value cost an object no more than ordinary names: its index
// hashes with a key of its own. Under std::hash the same names fill one chain of the table, and
// the steps show it.
TEST(JsonObjectMapTest, NamesCollidingUnderStdHashCostNoMoreThanOrdinaryOnes) {
    if (!testing::stdHashIsLibstdcxx()) {
        GTEST_SKIP() << "std::hash is not libstdc++'s; the colliding names are made for it";
    }
    constexpr std::size_t kNames = 4000;
    const std::vector<std::string> colliding = testing::stdHashCollidingNames(kNames);
    const std::vector<std::string> ordinary = testing::ordinaryNames(kNames);
    ASSERT_EQ(std::set<std::string>(colliding.begin(), colliding.end()).size(), kNames);
    for (const std::string& name : colliding) {
        ASSERT_EQ(std::hash<std::string>{}(name), std::hash<std::string>{}(colliding[0]));
    }

    const std::uint64_t ordinarySteps = stepsToAddAndFind(ordinary);
    const std::uint64_t collidingSteps = stepsToAddAndFind(colliding);
    // 4000 adds and 4000 finds must stay under 48,000 steps, on average fewer than 6 for each.
    EXPECT_LT(ordinarySteps, 12 * kNames);
    EXPECT_LE(collidingSteps, 2 * ordinarySteps)
        << "colliding names took " << collidingSteps << " steps, ordinary ones " << ordinarySteps;

    // The same measure catches an index that std::hash would flood.
    const IndexHashForTest weak(&testing::stdHash);
    // The object is built after the guard, so its index takes std::hash. With all names in one
    // chain, adding them passes about 4000 * 3999 / 2, nearly 8 million, earlier names, while 100
    // times the ordinary steps is under 4.8 million.
    const std::uint64_t floodedSteps = stepsToAddAndFind(colliding);
    EXPECT_GT(floodedSteps, 100 * ordinarySteps)
        << "under std::hash colliding names took " << floodedSteps << " steps";
}

// Small objects are searched along their members with no index; the steps of a search grow
// with the members only up to the threshold.
TEST(JsonObjectMapTest, ALookupTakesFewStepsWhateverTheObjectsSize) {
    for (const int members : {4, 16, 17, 1000, 100000}) {
        Json object = Json::object();
        fill(object, 0, members);
        // Read after the fill, so that building the object is not counted.
        const std::uint64_t before = work_meter::steps();
        // Tries about 50 keys spread over a large object, every 2000th of 100000. Below 50 members
        // the division gives 0, and max keeps the step at 1 so that the loop advances.
        for (int i = 0; i < members; i += std::max(1, members / 50)) {
            ASSERT_EQ(object.at(key(i)), i);
            ASSERT_FALSE(object.contains("absent" + std::to_string(i)));
        }
        // Two lookups for each pass, with the number of passes rounded up: 1000 members give a
        // step of 20, 50 passes and 100 lookups; 17 members give 17 passes and 34 lookups.
        const std::uint64_t lookups =
            2 * ((members + std::max(1, members / 50) - 1) / std::max(1, members / 50));
        // The limit is an average of 16 steps, so 100000 members get the same 1600 steps for 100
        // lookups as 1000 members do.
        EXPECT_LE(work_meter::steps() - before, lookups * 16) << members << " members";
    }
}

}  // namespace
}  // namespace korvalt
