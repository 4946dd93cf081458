// unity_names_check: fails when two source files compiled in one unity batch both declare the
// same file-local name.
//
//   unity_names_check <folder>...        every CMake unity source (unity_<n>_cxx.cxx) in the
//                                        folders, each one batch of the files it includes
//   unity_names_check --batch <file>...  the given files as one batch
//
// A unity batch compiles its files as one translation unit, so the anonymous namespaces of its
// files are one namespace. Two helpers of the same name and different parameters then become
// overloads, and a call in one file can silently pick the other file's helper; a helper of one file
// can hide a name another file reaches through a using-directive. Files that declare the same name
// at file scope (in an anonymous namespace, or static) are reported, whether or not the names
// would clash in a way the compiler notices.
//
// The scan reads declarations, not C++ in full: it skips comments, literals, preprocessor lines,
// class and function bodies and macro invocations such as TEST_F(...) { ... }, and records the
// names declared at namespace scope: functions, variables, classes, enums and their unscoped
// enumerators, and type aliases. Operators and PrintTo, which are found through their argument
// types, are left out.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Token {
    enum class Kind { identifier, punctuation, literal };
    Kind kind;
    std::string text;
    int line;
};

bool isIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Splits source text into identifiers, literals and single punctuation characters ("::" and "->"
// stay whole). Comments and preprocessor lines leave nothing.
std::vector<Token> tokenize(const std::string& src) {
    std::vector<Token> out;
    std::size_t i = 0;
    int line = 1;
    bool lineStart = true;
    const std::size_t n = src.size();
    const auto skipToLineEnd = [&](bool continued) {
        while (i < n && src[i] != '\n') {
            if (continued && src[i] == '\\' && i + 1 < n && src[i + 1] == '\n') {
                i += 2;
                ++line;
                continue;
            }
            ++i;
        }
    };
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            skipToLineEnd(true);
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            skipToLineEnd(false);
            continue;
        }
        if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(src[i] == '*' && src[i + 1] == '/')) {
                line += src[i] == '\n' ? 1 : 0;
                ++i;
            }
            i += 2;
            continue;
        }
        if (isIdentStart(c)) {
            std::size_t j = i;
            while (j < n && isIdentChar(src[j])) {
                ++j;
            }
            const std::string word = src.substr(i, j - i);
            const bool rawPrefix =
                word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            const bool plainPrefix = word == "u8" || word == "u" || word == "U" || word == "L";
            if (j < n && src[j] == '"' && rawPrefix) {
                // R"delim( ... )delim"
                const std::size_t open = src.find('(', j);
                if (open == std::string::npos) {
                    break;
                }
                const std::string close = ")" + src.substr(j + 1, open - j - 1) + "\"";
                std::size_t end = src.find(close, open);
                end = end == std::string::npos ? n : end + close.size();
                line += static_cast<int>(std::count(src.begin() + static_cast<long>(i),
                                                    src.begin() + static_cast<long>(end), '\n'));
                out.push_back({Token::Kind::literal, "\"\"", line});
                i = end;
                continue;
            }
            if (j < n && (src[j] == '"' || src[j] == '\'') && plainPrefix) {
                i = j;  // the literal follows
                continue;
            }
            out.push_back({Token::Kind::identifier, word, line});
            i = j;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(src[i + 1])) != 0)) {
            std::size_t j = i + 1;
            while (j < n) {
                const char d = src[j];
                if (isIdentChar(d) || d == '.' ||
                    (d == '\'' && j + 1 < n && isIdentChar(src[j + 1]))) {
                    ++j;
                } else if ((d == '+' || d == '-') && (src[j - 1] == 'e' || src[j - 1] == 'E' ||
                                                      src[j - 1] == 'p' || src[j - 1] == 'P')) {
                    ++j;
                } else {
                    break;
                }
            }
            out.push_back({Token::Kind::literal, "0", line});
            i = j;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < n && src[j] != c && src[j] != '\n') {
                j += src[j] == '\\' ? 2 : 1;
            }
            out.push_back({Token::Kind::literal, "\"\"", line});
            i = j + 1;
            continue;
        }
        if (c == ':' && i + 1 < n && src[i + 1] == ':') {
            out.push_back({Token::Kind::punctuation, "::", line});
            i += 2;
            continue;
        }
        if (c == '-' && i + 1 < n && src[i + 1] == '>') {
            out.push_back({Token::Kind::punctuation, "->", line});
            i += 2;
            continue;
        }
        out.push_back({Token::Kind::punctuation, std::string(1, c), line});
        ++i;
    }
    return out;
}

const std::set<std::string, std::less<>> kKeywords = {
    "alignas",   "alignof",  "asm",      "auto",          "bool",     "char",      "char8_t",
    "char16_t",  "char32_t", "class",    "concept",       "const",    "consteval", "constexpr",
    "constinit", "decltype", "default",  "delete",        "double",   "enum",      "explicit",
    "extern",    "final",    "float",    "friend",        "inline",   "int",       "long",
    "mutable",   "noexcept", "operator", "override",      "requires", "return",    "short",
    "signed",    "sizeof",   "static",   "static_assert", "struct",   "template",  "thread_local",
    "throw",     "try",      "typedef",  "typename",      "union",    "unsigned",  "using",
    "virtual",   "void",     "volatile", "wchar_t",       "namespace"};

// Names found through their argument types rather than by plain lookup.
const std::set<std::string, std::less<>> kArgumentLookupNames = {"PrintTo", "swap"};

bool isMacroName(const std::string& word) {
    return std::all_of(word.begin(), word.end(),
                       [](char c) {
                           return std::isupper(static_cast<unsigned char>(c)) != 0 ||
                                  std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '_';
                       }) &&
           std::any_of(word.begin(), word.end(),
                       [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; });
}

struct Declared {
    std::string name;
    int line;
};

class Scanner {
  public:
    explicit Scanner(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    std::vector<Declared> scan() {
        namespaceBody(false, false);
        return std::move(found_);
    }

  private:
    bool at(std::string_view text) const { return i_ < t_.size() && t_[i_].text == text; }
    bool atIdentifier() const { return i_ < t_.size() && t_[i_].kind == Token::Kind::identifier; }
    bool peekIs(std::size_t ahead, std::string_view text) const {
        return i_ + ahead < t_.size() && t_[i_ + ahead].text == text;
    }

    // Skips a balanced group that starts at the current token ("(", "[", "{" or "<").
    void skipGroup() {
        const std::string open = t_[i_].text;
        const std::string close = open == "(" ? ")" : open == "[" ? "]" : open == "{" ? "}" : ">";
        int depth = 0;
        int inner = 0;  // brackets inside angle brackets, whose ">" do not close
        while (i_ < t_.size()) {
            const std::string& s = t_[i_].text;
            if (open == "<" && (s == "(" || s == "[" || s == "{")) {
                ++inner;
            } else if (open == "<" && (s == ")" || s == "]" || s == "}")) {
                --inner;
            } else if (s == open && inner == 0) {
                ++depth;
            } else if (s == close && inner == 0) {
                if (--depth == 0) {
                    ++i_;
                    return;
                }
            }
            ++i_;
        }
    }

    void record(std::size_t index, bool fileLocal) {
        if (!fileLocal) {
            return;
        }
        const Token& tok = t_[index];
        if (kKeywords.contains(tok.text) || kArgumentLookupNames.contains(tok.text)) {
            return;
        }
        found_.push_back({path_.empty() ? tok.text : path_.substr(2) + "::" + tok.text, tok.line});
    }

    // Declarations until the "}" that closes this body (or the end of the file).
    void namespaceBody(bool fileLocal, bool nested) {
        while (i_ < t_.size()) {
            if (at("}")) {
                if (nested) {
                    ++i_;
                    return;
                }
                ++i_;  // stray; keep reading
                continue;
            }
            declaration(fileLocal);
        }
    }

    void declaration(bool fileLocal) {
        if (at(";")) {
            ++i_;
            return;
        }
        if (at("namespace")) {
            ++i_;
            std::string name;
            while (i_ < t_.size() && !at("{") && !at("=") && !at(";")) {
                if (atIdentifier() && t_[i_].text != "inline") {
                    name += (name.empty() ? "" : "::") + t_[i_].text;
                }
                ++i_;
            }
            if (at("{")) {
                ++i_;
                // An anonymous namespace adds no name: its members are found as the enclosing
                // namespace's.
                const std::size_t depth = path_.size();
                if (!name.empty()) {
                    path_ += "::" + name;
                }
                namespaceBody(fileLocal || name.empty(), true);
                path_.resize(depth);
            } else {
                skipTo(";");  // an alias
            }
            return;
        }
        if (at("extern") && i_ + 2 < t_.size() && t_[i_ + 1].kind == Token::Kind::literal &&
            t_[i_ + 2].text == "{") {
            i_ += 3;
            namespaceBody(fileLocal, true);
            return;
        }
        if (at("template")) {
            ++i_;
            if (at("<")) {
                skipGroup();
            }
            return;  // the templated declaration follows as a declaration of its own
        }
        if (at("using")) {
            ++i_;
            if (atIdentifier() && peekIs(1, "=")) {
                record(i_, fileLocal);
            }
            skipTo(";");
            return;
        }
        if (at("static_assert")) {
            skipTo(";");
            return;
        }
        if (atIdentifier() && isMacroName(t_[i_].text) && peekIs(1, "(")) {
            ++i_;
            skipGroup();
            if (at("{")) {
                skipGroup();
            } else if (at("->") || at(".")) {
                skipTo(";");  // calls on what the macro made: BENCHMARK(f)->Arg(1)->Unit(...);
            } else if (at(";")) {
                ++i_;
            }
            return;
        }
        simpleDeclaration(fileLocal);
    }

    void skipTo(std::string_view end) {
        while (i_ < t_.size() && !at(end)) {
            if (at("(") || at("[") || at("{")) {
                skipGroup();
            } else {
                ++i_;
            }
        }
        if (i_ < t_.size()) {
            ++i_;
        }
    }

    // A class, enum, variable, function or typedef declaration at namespace scope.
    void simpleDeclaration(bool fileLocal) {
        bool local = fileLocal;
        bool isTypedef = false;
        std::size_t lastIdentifier = t_.size();
        int angle = 0;
        while (i_ < t_.size()) {
            const Token& tok = t_[i_];
            const std::string& s = tok.text;
            if (s == ";") {
                if (isTypedef && lastIdentifier < t_.size()) {
                    record(lastIdentifier, local);
                }
                ++i_;
                return;
            }
            if (s == "}") {
                return;  // the enclosing body ends; a missing ";" is not ours to judge
            }
            if (s == "static") {
                local = true;
            } else if (s == "typedef") {
                isTypedef = true;
            }
            if ((s == "struct" || s == "class" || s == "union" || s == "enum") && angle == 0) {
                classDeclaration(local);
                return;
            }
            if (s == "operator") {
                // An operator: found through its operands' types.
                skipTo("(");
                skipFunctionRest();
                return;
            }
            if (s == "<" && i_ > 0 &&
                (t_[i_ - 1].kind == Token::Kind::identifier || t_[i_ - 1].text == ">")) {
                ++angle;
                ++i_;
                continue;
            }
            if (s == ">" && angle > 0) {
                --angle;
                ++i_;
                continue;
            }
            if (angle > 0) {
                if (s == "(" || s == "[" || s == "{") {
                    skipGroup();
                } else {
                    ++i_;
                }
                continue;
            }
            if (tok.kind == Token::Kind::identifier) {
                lastIdentifier = i_;
                const bool qualified = i_ > 0 && t_[i_ - 1].text == "::";
                const bool keyword = kKeywords.contains(s);
                if (peekIs(1, "(")) {
                    ++i_;
                    if (keyword || qualified || isTypedef) {
                        skipGroup();  // decltype(...), alignas(...), or a member's definition
                        if (qualified && !keyword && !isTypedef) {
                            skipFunctionRest();
                            return;
                        }
                        continue;
                    }
                    record(i_ - 1, local);
                    skipGroup();
                    skipFunctionRest();
                    return;
                }
                if (!keyword && !qualified && !isTypedef &&
                    (peekIs(1, "=") || peekIs(1, ",") || peekIs(1, ";") || peekIs(1, "{") ||
                     peekIs(1, "["))) {
                    record(i_, local);
                    ++i_;
                    if (at("[")) {
                        skipGroup();
                    }
                    skipInitializer();
                    continue;
                }
                ++i_;
                continue;
            }
            if (s == "(" || s == "[" || s == "{") {
                skipGroup();
                continue;
            }
            ++i_;
        }
    }

    // After a variable's name: "= value", "{...}" or "(...)" up to the "," or ";" that ends it.
    void skipInitializer() {
        int angle = 0;
        while (i_ < t_.size()) {
            const std::string& s = t_[i_].text;
            if ((s == "," && angle == 0) || s == ";" || s == "}") {
                if (s == ",") {
                    ++i_;
                }
                return;
            }
            if (s == "(" || s == "[" || s == "{") {
                skipGroup();
                continue;
            }
            if (s == "<" && i_ > 0 && t_[i_ - 1].kind == Token::Kind::identifier) {
                ++angle;
            } else if (s == ">" && angle > 0) {
                --angle;
            }
            ++i_;
        }
    }

    // After a function's parameters: qualifiers and a trailing return type, then its body, "= 0",
    // "= default", "= delete" or ";".
    void skipFunctionRest() {
        while (i_ < t_.size()) {
            if (at("{")) {
                skipGroup();
                return;
            }
            if (at(";")) {
                ++i_;
                return;
            }
            if (at("}")) {
                return;
            }
            if (at("(") || at("[")) {
                skipGroup();
                continue;
            }
            if (at(":")) {
                // A constructor's member initialisers: "a_{1}, b_(2)" before the body.
                ++i_;
                while (i_ < t_.size()) {
                    while (atIdentifier() || at("::")) {
                        ++i_;
                    }
                    if (at("<")) {
                        skipGroup();
                    }
                    if (at("(") || at("{")) {
                        skipGroup();
                    }
                    if (!at(",")) {
                        break;
                    }
                    ++i_;
                }
                continue;
            }
            ++i_;
        }
    }

    // "struct Name ...", "enum class Name ...": the name, the body's enumerators when unscoped, and
    // declarators after the body.
    void classDeclaration(bool local) {
        const bool isEnum = at("enum");
        ++i_;
        bool scoped = false;
        if (isEnum && (at("class") || at("struct"))) {
            scoped = true;
            ++i_;
        }
        // Attributes and alignas before the name.
        while (at("[") || at("alignas")) {
            if (at("alignas")) {
                ++i_;
            }
            skipGroup();
        }
        std::size_t name = t_.size();  // none yet
        if (atIdentifier() && !kKeywords.contains(t_[i_].text)) {
            name = i_;
            ++i_;
            if (at("::")) {
                name = t_.size();  // a nested class defined out of line
            }
        }
        // Templates' "<...>", "final", base classes, an enum's underlying type; "struct Foo foo;"
        // declares the variable foo as well.
        bool bases = false;
        while (i_ < t_.size() && !at("{") && !at(";") && !at("}")) {
            if (at("<") || at("(") || at("[")) {
                skipGroup();
                continue;
            }
            bases = bases || at(":");
            if (!bases && atIdentifier() && !kKeywords.contains(t_[i_].text) &&
                (peekIs(1, ";") || peekIs(1, "=") || peekIs(1, ","))) {
                record(i_, local);
            }
            ++i_;
        }
        if (name < t_.size()) {
            record(name, local);
        }
        if (at("{")) {
            if (isEnum && !scoped) {
                enumerators(local);
            } else {
                skipGroup();
            }
            // Declarators after the body: "} value;"
            while (i_ < t_.size() && !at(";") && !at("}")) {
                if (atIdentifier() && (peekIs(1, ";") || peekIs(1, ",") || peekIs(1, "=") ||
                                       peekIs(1, "{") || peekIs(1, "["))) {
                    record(i_, local);
                }
                if (at("(") || at("[") || at("{")) {
                    skipGroup();
                    continue;
                }
                ++i_;
            }
        }
        if (at(";")) {
            ++i_;
        }
    }

    void enumerators(bool local) {
        ++i_;  // "{"
        bool expectName = true;
        while (i_ < t_.size() && !at("}")) {
            if (expectName && atIdentifier()) {
                record(i_, local);
                expectName = false;
            } else if (at(",")) {
                expectName = true;
            } else if (at("(") || at("[") || at("{")) {
                skipGroup();
                continue;
            }
            ++i_;
        }
        if (i_ < t_.size()) {
            ++i_;
        }
    }

    std::vector<Token> t_;
    std::size_t i_ = 0;
    std::string path_;  // the enclosing named namespaces, each after "::"
    std::vector<Declared> found_;
};

std::vector<Declared> fileLocalNames(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "unity_names_check: cannot read " << file << "\n";
        std::exit(2);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Scanner(tokenize(text.str())).scan();
}

// The files a CMake unity source includes, in order.
std::vector<fs::path> batchOf(const fs::path& unitySource) {
    std::ifstream in(unitySource);
    std::vector<fs::path> files;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t include = line.find("#include \"");
        if (include == std::string::npos) {
            continue;
        }
        const std::size_t from = include + 10;
        const std::size_t to = line.find('"', from);
        if (to != std::string::npos) {
            files.emplace_back(line.substr(from, to - from));
        }
    }
    return files;
}

struct Batch {
    std::string label;
    std::vector<fs::path> files;
};

// Names declared by more than one file of the batch, each with where the files declare it.
int report(const Batch& batch, std::map<fs::path, std::vector<Declared>>& cache) {
    std::map<std::string, std::vector<std::pair<fs::path, int>>> byName;
    for (const fs::path& file : batch.files) {
        auto it = cache.find(file);
        if (it == cache.end()) {
            it = cache.emplace(file, fileLocalNames(file)).first;
        }
        std::set<std::string> seen;
        for (const Declared& d : it->second) {
            if (seen.insert(d.name).second) {
                byName[d.name].emplace_back(file, d.line);
            }
        }
    }
    int clashes = 0;
    for (const auto& [name, places] : byName) {
        if (places.size() < 2) {
            continue;
        }
        ++clashes;
        std::cout << batch.label << ": `" << name << "` is declared file-locally by";
        for (const auto& [file, line] : places) {
            std::cout << "\n    " << file.string() << ":" << line;
        }
        std::cout << "\n";
    }
    return clashes;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Batch> batches;
    if (argc > 1 && std::string_view(argv[1]) == "--batch") {
        Batch b{"batch", {}};
        for (int i = 2; i < argc; ++i) {
            b.files.emplace_back(argv[i]);
        }
        batches.push_back(std::move(b));
    } else {
        for (int i = 1; i < argc; ++i) {
            const fs::path folder(argv[i]);
            std::vector<fs::path> sources;
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(folder, ec)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("unity_") && name.ends_with("_cxx.cxx")) {
                    sources.push_back(entry.path());
                }
            }
            if (sources.empty()) {
                // A unity target must have its batches; none means the build no longer makes them
                // where this check looks, and the check would pass without checking anything.
                std::cerr << "unity_names_check: no unity sources in " << folder.string() << "\n";
                return 2;
            }
            std::sort(sources.begin(), sources.end());
            for (const fs::path& source : sources) {
                batches.push_back(
                    {folder.parent_path().filename().string() + "/" + source.filename().string(),
                     batchOf(source)});
            }
        }
    }
    std::map<fs::path, std::vector<Declared>> cache;
    int clashes = 0;
    for (const Batch& b : batches) {
        clashes += report(b, cache);
    }
    if (clashes > 0) {
        std::cout
            << clashes
            << " file-local name(s) repeat within a unity batch: give each file's helpers "
               "names of their own file (the batch compiles them as one file, where same-named "
               "helpers overload or hide each other)\n";
        return 1;
    }
    std::cout << "checked " << cache.size() << " files in " << batches.size()
              << " unity batches: no file-local name repeats\n";
    return 0;
}
