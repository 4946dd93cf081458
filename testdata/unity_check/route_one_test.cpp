// Fixture of the unity name check: one of two test files that share a batch. Its route helper
// takes cube ids; the other file's takes a count, so in one batch the two would overload.
namespace korvalt {
namespace {

struct Route {
    int steps = 0;
};

Route route(const char* first, const char* second) {
    return Route{first != second ? 2 : 1};
}

}  // namespace
}  // namespace korvalt
