/*
 * Drives a secret store that prefers a keychain and falls back to a JSON file, checking where a
 * token ends up as well as what is read back. The tests share one fixture: an in-memory keychain
 * whose service or writes can be switched off, a temporary folder for the file, and a list that
 * collects warnings. Tokens written through the store are looked up in the keychain or through a
 * second file store on the same path, which shows the place they were kept.
 */
#include "app/services/fallback_secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/services/settings_keys.h"
#include "base/atomic_file_writer.h"
#include "base/seams/folders.h"
#include "base/seams/random_source.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
namespace keys = settings_keys;

// Keeps only the permission bits, since st_mode also carries the file type. If stat fails, the
// zeroed struct gives 0, so the caller's comparison fails too.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

struct Fixture {
    TempFolders folders;
    MemorySecretStore keychain;
    std::vector<std::string> warnings;
    fs::path file() const { return folders.root() / "appdata" / "secrets.json"; }
    // Declared last because members are built in order: the store is given the keychain, and
    // file() reads folders. The callback holds this, so a Fixture must stay where it was built.
    FallbackSecretStore store{keychain, file(),
                              [this](const std::string& w) { warnings.push_back(w); }};
};

TEST(FallbackSecretStoreTest, AnsweringKeychainHoldsTheTokensAndNoFileAppears) {
    Fixture f;
    ASSERT_TRUE(f.store.set(keys::kLkAccessToken, "access-1"));
    ASSERT_TRUE(f.store.set(keys::kLkRefreshToken, "refresh-1"));
    EXPECT_EQ(f.keychain.get(keys::kLkAccessToken), "access-1");
    EXPECT_EQ(f.store.get(keys::kLkRefreshToken), "refresh-1");
    ASSERT_TRUE(f.store.remove(keys::kLkRefreshToken));
    EXPECT_EQ(f.store.get(keys::kLkRefreshToken), std::nullopt);
    EXPECT_FALSE(fs::exists(f.file()));
    EXPECT_FALSE(f.store.usingFallbackFile());
    EXPECT_EQ(f.store.fallbackWarning(), std::nullopt);
    EXPECT_TRUE(f.warnings.empty());
}

TEST(FallbackSecretStoreTest, WithoutAKeychainServiceAnOwnerOnlyFileServesWithOneWarning) {
    Fixture f;
    f.keychain.setServiceAvailable(false);
    ASSERT_TRUE(f.store.set(keys::kLkAccessToken, "access-1"));
    EXPECT_EQ(modeOf(f.file()), 0600u);
    EXPECT_EQ(modeOf(f.file().parent_path()), 0700u);
    ASSERT_TRUE(f.store.set(keys::kLkRefreshToken, "refresh \"quoted\" é"));
    EXPECT_EQ(modeOf(f.file()), 0600u);
    EXPECT_EQ(f.store.get(keys::kLkAccessToken), "access-1");
    EXPECT_EQ(f.store.get(keys::kLkRefreshToken), "refresh \"quoted\" é");
    ASSERT_TRUE(f.store.remove(keys::kLkAccessToken));
    EXPECT_EQ(f.store.get(keys::kLkAccessToken), std::nullopt);

    // Two writes, several reads and a removal have gone to the file by now, yet the warning came
    // once.
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_TRUE(f.store.usingFallbackFile());
    EXPECT_EQ(f.store.fallbackWarning(), f.warnings.front());
    EXPECT_NE(f.warnings.front().find(f.file().string()), std::string::npos);

    // A later run finds the same file.
    MemorySecretStore noService;
    noService.setServiceAvailable(false);
    FallbackSecretStore next(noService, f.file(), [](const std::string&) {});
    EXPECT_EQ(next.get(keys::kLkRefreshToken), "refresh \"quoted\" é");
}

TEST(FallbackSecretStoreTest, AFileOfRandomBytesHoldsNoTokenAndIsReplacedByTheNextWrite) {
    Fixture f;
    f.keychain.setServiceAvailable(false);
    FixedRandomSource random(18);
    const std::vector<std::uint8_t> bytes = random.secureBytes(512);
    writeFileAtomically(f.file(), std::string(bytes.begin(), bytes.end()), FileAccess::ownerOnly);
    EXPECT_EQ(f.store.get(keys::kLkAccessToken), std::nullopt);
    ASSERT_TRUE(f.store.set(keys::kLkAccessToken, "fresh"));
    EXPECT_EQ(f.store.get(keys::kLkAccessToken), "fresh");

    // Valid JSON of the wrong shape holds no token either.
    writeFileAtomically(f.file(), R"({"lk_access_token": 5, "other": ["x"]})",
                        FileAccess::ownerOnly);
    EXPECT_EQ(f.store.get(keys::kLkAccessToken), std::nullopt);
}

TEST(FallbackSecretStoreTest, TokensLeftInTheFileMoveIntoTheKeychainOnceItAnswers) {
    Fixture f;
    // A separate store on the same path plays the earlier run; f.store first meets the token in
    // the get below.
    FileSecretStore(f.file()).set(keys::kLkAccessToken, "from-an-earlier-run");
    EXPECT_EQ(f.store.get(keys::kLkAccessToken), "from-an-earlier-run");
    EXPECT_EQ(f.keychain.get(keys::kLkAccessToken), "from-an-earlier-run");
    // The token was moved, not copied: the file must no longer hold it.
    EXPECT_EQ(FileSecretStore(f.file()).get(keys::kLkAccessToken), std::nullopt);

    // A keychain that refuses the move leaves the token where it was.
    FileSecretStore(f.file()).set(keys::kLkRefreshToken, "kept");
    // Only writes fail here while the service stays available, so the file still serves the token
    // but no warning is due.
    f.keychain.setFailWrites(true);
    EXPECT_EQ(f.store.get(keys::kLkRefreshToken), "kept");
    EXPECT_EQ(FileSecretStore(f.file()).get(keys::kLkRefreshToken), "kept");
    EXPECT_TRUE(f.warnings.empty());
}

}  // namespace
}  // namespace korvalt
