// The one-toy-at-a-time lock: its file's name, and the lock itself in a
// directory of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/window/single_instance.hpp"

namespace glyphpad::window {
namespace {

struct NameCase {
    const char* display;
    const char* file;  // the name in the directory
};

TEST(InstanceLockPath, NamesTheUserAndTheDisplayAndStaysInItsDirectory) {
    const NameCase cases[] = {
        {":0", "glyphpad-window-1000-:0.lock"},
        {":1.0", "glyphpad-window-1000-:1_0.lock"},
        {"wayland-0", "glyphpad-window-1000-wayland-0.lock"},
        {"localhost:10", "glyphpad-window-1000-localhost:10.lock"},
        {"/tmp/.X11-unix/X0", "glyphpad-window-1000-_tmp__X11-unix_X0.lock"},
        {"../../etc/passwd", "glyphpad-window-1000-______etc_passwd.lock"},
        {"", "glyphpad-window-1000-.lock"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(instance_lock_path("/run/user/1000", 1000, c.display), std::string("/run/user/1000/") + c.file)
            << c.display;
    }
    EXPECT_EQ(instance_lock_path("/tmp/", 0, ":5"), "/tmp/glyphpad-window-0-:5.lock");
}

// Every name of one X display is the display as its server knows it.
TEST(XDisplayLockName, EveryNameOfOneDisplayIsOne) {
    const NameCase cases[] = {
        {":0", ":0"},           {":0.0", ":0"},         {"unix:0", ":0"},
        {"unix:0.1", ":0"},     {":12.3", ":12"},       {"otherhost:0.0", "otherhost:0"},
        {"localhost:10", "localhost:10"},               {"wayland-0", "wayland-0"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(x_display_lock_name(c.display), c.file) << c.display;
}

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/glyphpad-lock-test-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        directory = dir;
        ::setenv("XDG_RUNTIME_DIR", dir, 1);
        ::setenv("DISPLAY", ":42", 1);
        path = instance_lock_path(directory, ::getuid(), ":42");
    }
    void TearDown() override {
        ::unlink(path.c_str());
        ::unlink((directory + "/elsewhere").c_str());
        ::rmdir(directory.c_str());
    }
    std::string directory, path;
};

// Two opens of the file are two locks, as two processes' are.
TEST_F(InstanceLockTest, TheFirstTakesItTheSecondFindsItHeldTheFileIsTheUsersAlone) {
    EXPECT_EQ(take_instance_lock(), InstanceLock::taken);
    EXPECT_EQ(take_instance_lock(), InstanceLock::held_by_another);
    struct stat file;
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(file.st_uid, ::getuid());
}

TEST_F(InstanceLockTest, ALinkInItsPlaceIsNeverFollowed) {
    ASSERT_EQ(::symlink((directory + "/elsewhere").c_str(), path.c_str()), 0);
    EXPECT_EQ(take_instance_lock(), InstanceLock::unavailable);
    struct stat target;
    EXPECT_NE(::stat((directory + "/elsewhere").c_str(), &target), 0);  // nothing made there
}

}  // namespace
}  // namespace glyphpad::window
