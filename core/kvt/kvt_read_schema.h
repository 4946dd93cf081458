#pragma once

#include <string_view>
#include <vector>

namespace korvalt {

// Which members of a stored snapshot's objects its readers look at, down every path of keys (a
// list's elements being one step): parseKvtSnapshotJson drops the others unbuilt, so a session
// whose objects carry values nothing reads costs no more memory than one without them. A member
// missing here is lost on reading, so every member any reader of a snapshot looks at is named,
// including those only an earlier format wrote.
class KvtReadSchema {
  public:
    // The rules of one value: the members of an object, or the elements of a list.
    struct Node;

    // What a reader makes of a member or an element: `reads` false when none looks at it;
    // `node` nullptr when the value is kept whole, everything in it with it.
    struct Step {
        bool reads = false;
        const Node* node = nullptr;
    };

    // The rules of a snapshot's top level.
    static const Node& root();
    // The member `name` of an object whose rules are `node`. Where a list is expected instead,
    // an object's members are read by none: the reader refuses or skips it by its type.
    static Step member(const Node& node, std::string_view name);
    // An element of a list whose rules are `node`. Where an object is expected instead, a list's
    // elements are read by none.
    static Step element(const Node& node);

    // For the tests that walk every path: the names of an object's members, in no set order
    // (none for a list, for an object read as a map and for a scalar), and whether `node` reads
    // its members by a rule on their names.
    static std::vector<std::string_view> memberNames(const Node& node);
    static bool readsMembersByRule(const Node& node);
};

}  // namespace korvalt
