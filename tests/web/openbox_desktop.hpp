// The desktop the browser tests put the browser on: a private Xvfb under
// openbox with the tests' configuration, whose window manager shortcuts
// leave a file named after their chord in `markers` instead of acting.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/window/window_manager.hpp"
#include "tests/window/x_session.hpp"

namespace glyphpad::testing::web {

struct OpenboxDesktop {
    // The server of `width` x `height` pixels, then openbox once it is ready.
    ::testing::AssertionResult start_desktop(int width, int height) {
        server = std::make_unique<window::XServer>(width, height);
        if (!server->ready()) return ::testing::AssertionFailure() << server->why_not();
        markers = server->runtime_dir() + "/markers";
        std::filesystem::create_directory(markers);
        manager = std::make_unique<window::WindowManager>(
            *server, std::vector<std::string>{"openbox", "--config-file", GLYPHPAD_OPENBOX_RC},
            std::vector<std::string>{"GLYPHPAD_MARKERS=" + markers});
        if (!manager->wait_until_ready()) return ::testing::AssertionFailure() << manager->why_not();
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<window::XServer> server;
    std::unique_ptr<window::WindowManager> manager;
    std::string markers;
};

}  // namespace glyphpad::testing::web
