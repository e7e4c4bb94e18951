#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

unsigned Mode(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// The folder is private, holds nested files, and goes with all of them when
// its last owner goes; a moved-from object takes nothing with it.
TEST(TempDir, PrivateFolderGoesWithEverythingInIt)
{
    std::optional<TempDir> kept;
    std::string path, file;
    {
        TempDir outer("bramvik-tempdir-test");
        path = outer.Path();
        EXPECT_EQ(fs::path(path).filename().string().rfind("bramvik-tempdir-test-", 0), 0u) << path;
        EXPECT_EQ(Mode(path), 0700u);
        file = outer.Write("a/b/c.bin", {1, 2, 3});
        EXPECT_EQ(file, outer.In("a/b/c.bin"));
        kept.emplace(std::move(outer));
    }
    EXPECT_EQ(fs::file_size(file), 3u);

    TempDir other("bramvik-tempdir-test");
    const std::string replaced = other.Path();
    other = std::move(*kept);
    EXPECT_FALSE(fs::exists(replaced));
    kept.reset();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(other.Path(), path);
    other = TempDir("bramvik-tempdir-test");
    EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, ClearKeepsTheFolderOnly)
{
    TempDir dir("bramvik-tempdir-test");
    dir.Write("x", {1});
    dir.Write("sub/y", {2});
    dir.Clear();
    EXPECT_TRUE(fs::is_directory(dir.Path()));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// Made under $TMPDIR; where that folder is missing, construction says why.
TEST(TempDir, FailureToCreateThrowsTheCause)
{
    TempDir base("bramvik-tempdir-test");
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", base.Path().c_str(), 1);
    {
        TempDir inside("inner");
        EXPECT_EQ(fs::path(inside.Path()).parent_path(), fs::path(base.Path()));
    }
    ::setenv("TMPDIR", base.In("missing").c_str(), 1);
    try {
        TempDir never("inner");
        ADD_FAILURE() << "made " << never.Path();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}
