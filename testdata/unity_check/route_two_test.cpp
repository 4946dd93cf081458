// Fixture of the unity name check: the other file. Its helper shares the first file's name, and
// its cases and class names are its own.
namespace korvalt {
namespace {

struct RouteTwoCase {
    const char* name;
};

int route(int steps) {
    return steps;
}

class RouteTwoTest {
  public:
    int run() const { return route(3); }
};

}  // namespace

// Outside the anonymous namespace: a name of the whole program, not of this file.
int routeTwoShared() {
    return 0;
}

}  // namespace korvalt
