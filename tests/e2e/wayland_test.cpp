// SPDX-License-Identifier: Zlib
// The Wayland compositors the saver's Wayland tests stand on, held to what
// those tests need of them: Debian's sway headless and nested, and weston
// headless, each driven only by Debian's own clients (weston's demo
// windows, grim, wtype), so that a fault found later is the saver's and not
// the stage's.
#include "wayland_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds WAIT{5000};  // a change on the screen showing
constexpr milliseconds STEP{50};

// How many pixels of the picture hold each word.
std::map<std::uint32_t, long> histogram(const Picture& p) {
    std::map<std::uint32_t, long> counts;
    for (const std::uint32_t word : p.words) ++counts[word];
    return counts;
}

// The word most of the picture holds, and how many pixels do.
std::pair<std::uint32_t, long> commonest(const Picture& p) {
    std::pair<std::uint32_t, long> best{0, 0};
    for (const auto& [word, count] : histogram(p))
        if (count > best.second) best = {word, count};
    return best;
}

// The picture's four commonest words and their counts, for a failure.
std::string describe(const Picture& p) {
    std::vector<std::pair<long, std::uint32_t>> counts;
    for (const auto& [word, count] : histogram(p)) counts.push_back({count, word});
    std::sort(counts.rbegin(), counts.rend());
    std::ostringstream text;
    text << counts.size() << " words:";
    for (std::size_t i = 0; i < counts.size() && i < 4; ++i)
        text << " " << std::hex << counts[i].second << std::dec << " x " << counts[i].first;
    return text.str();
}

class Wayland : public testing::Test {
protected:
    void SetUp() override {
        if (!*WAYLAND_TOOLS.sway) GTEST_SKIP() << "needs sway (Debian package sway)";
        std::string error;
        dir_ = make_run_folder("lumidrift-wayland", &error);
        ASSERT_FALSE(dir_.empty()) << error;
    }

    void TearDown() override {
        {
            ChildGuard gone;  // a window left open ends with it
            std::swap(gone.pid, window_.pid);
        }
        stop_sway(&sway_);
        stop_weston(&weston_);
        end_run_folder(dir_, HasFailure());
    }

    void start_sway(const SwayOptions& options = {}) {
        std::string error;
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(::start_sway(dir_, &sway_, &error, options)) << error;
        std::cout << (options.nested ? "nested sway" : "sway") << " answered after "
                  << std::chrono::duration_cast<milliseconds>(Clock::now() - start).count() << " ms\n";
    }

    // The output's picture once the test holds of it, within WAIT.
    template <typename Test>
    void shot_until(const std::string& output, Test test, Picture* shot, const char* what) {
        std::string error;
        const Clock::time_point deadline = Clock::now() + WAIT;
        for (;;) {
            ASSERT_TRUE(screenshot(sway_, output, shot, &error)) << error;
            if (test(*shot)) return;
            ASSERT_LT(Clock::now(), deadline) << what << "; " << shot->w << " x " << shot->h << ", " << describe(*shot);
            std::this_thread::sleep_for(STEP);
        }
    }

    std::string dir_;
    Sway sway_;
    Weston weston_;
    ChildGuard window_;
};

// An output of each size and scale the saver's tests use: sway lists its
// mode and its logical size, and grim's picture of it is its mode in pixels,
// the whole of it sway's clear grey until a window is opened on it, which
// then covers it (weston-fullscreen: black, with a few coloured marks).
TEST_F(Wayland, AnotherClientsWindowShowsInTheScreenshot) {
    ASSERT_NO_FATAL_FAILURE(start_sway());
    struct Mode {
        int w, h;
        double scale;
    };
    for (const Mode m : {Mode{1920, 1080, 1}, Mode{1920, 1080, 2}, Mode{1366, 768, 1}, Mode{2560, 1440, 1.5}}) {
        SCOPED_TRACE(std::to_string(m.w) + "x" + std::to_string(m.h) + " scale " + std::to_string(m.scale));
        std::string error;
        ASSERT_TRUE(set_output_mode(sway_, "HEADLESS-1", m.w, m.h, m.scale, &error)) << error;
        SwayOutput o;
        ASSERT_TRUE(find_output(sway_, "HEADLESS-1", &o, &error)) << error;
        EXPECT_EQ(o.logical_width, static_cast<int>(m.w / m.scale));
        EXPECT_EQ(o.logical_height, static_cast<int>(m.h / m.scale));
        Picture empty;
        // At a scale that is not whole, sway 1.7 leaves one row of its
        // layout's edge a shade off (3e3e3e in 3f3f3f at 1.5).
        const std::size_t shades = m.scale == static_cast<int>(m.scale) ? 1 : 2;
        ASSERT_NO_FATAL_FAILURE(shot_until(
            "HEADLESS-1", [&](const Picture& p) { return p.w == m.w && p.h == m.h && histogram(p).size() <= shades; },
            &empty, "the empty output is not one grey of its mode's size"));
        EXPECT_GE(commonest(empty).second, long{m.w} * (m.h - 1));
        EXPECT_NE(commonest(empty).first, 0u);
    }
    std::string error;
    ASSERT_TRUE(open_window(sway_, &window_, &error)) << error;
    Picture shown;
    ASSERT_NO_FATAL_FAILURE(shot_until(
        "HEADLESS-1", [](const Picture& p) { return commonest(p).first == 0 && commonest(p).second > 0.8 * p.w * p.h; },
        &shown, "weston-fullscreen's black does not cover the output"));
    EXPECT_GT(histogram(shown).size(), 2u) << "none of the window's marks is drawn";
}

// Started with no output, sway has none; outputs made while it runs are
// listed, each with its own mode; grim reads each on its own.
TEST_F(Wayland, CreatedOutputsAreListedWithTheirModes) {
    ASSERT_NO_FATAL_FAILURE(start_sway({.outputs = 0}));
    std::string first, second, third, error;
    ASSERT_TRUE(create_output(sway_, &first, &error)) << error;
    ASSERT_TRUE(create_output(sway_, &second, &error)) << error;
    ASSERT_TRUE(create_output(sway_, &third, &error)) << error;
    EXPECT_EQ(first, "HEADLESS-1");
    EXPECT_EQ(second, "HEADLESS-2");
    EXPECT_EQ(third, "HEADLESS-3");
    ASSERT_TRUE(set_output_mode(sway_, second, 2560, 1440, 2, &error)) << error;
    ASSERT_TRUE(set_output_mode(sway_, third, 1366, 768, 1, &error)) << error;
    std::vector<SwayOutput> outputs;
    ASSERT_TRUE(list_outputs(sway_, &outputs, &error)) << error;
    ASSERT_EQ(outputs.size(), 3u);
    for (const auto& [name, w, h] : {std::tuple{second, 2560, 1440}, std::tuple{third, 1366, 768}}) {
        Picture shot;
        ASSERT_TRUE(screenshot(sway_, name, &shot, &error)) << error;
        EXPECT_EQ(shot.w, w) << name;
        EXPECT_EQ(shot.h, h) << name;
    }
}

// Nested, an output unplugged leaves the list and the others still draw;
// one turned off gets no frame (grim, which waits for one, waits in vain),
// and draws again once it is on.
TEST_F(Wayland, NestedOutputsUnplugAndTurnOff) {
    ASSERT_NO_FATAL_FAILURE(start_sway({.nested = true}));
    std::string second, error;
    ASSERT_TRUE(create_output(sway_, &second, &error)) << error;
    ASSERT_TRUE(set_output_mode(sway_, "WL-1", 1920, 1080, 1, &error)) << error;
    ASSERT_TRUE(set_output_mode(sway_, second, 1366, 768, 2, &error)) << error;
    Picture shot;
    ASSERT_TRUE(screenshot(sway_, second, &shot, &error)) << error;
    EXPECT_EQ(shot.w, 1366);

    ASSERT_TRUE(set_output_power(sway_, second, false, &error)) << error;
    // One frame more may come, the one its backend had asked for before:
    // then none.
    screenshot(sway_, second, &shot, &error);
    EXPECT_FALSE(screenshot(sway_, second, &shot, &error)) << "an output turned off still draws frames";
    ASSERT_TRUE(screenshot(sway_, "WL-1", &shot, &error)) << error;
    ASSERT_TRUE(set_output_power(sway_, second, true, &error)) << error;
    EXPECT_TRUE(screenshot(sway_, second, &shot, &error)) << error;

    ASSERT_TRUE(unplug_output(sway_, second, &error)) << error;
    SwayOutput o;
    EXPECT_FALSE(find_output(sway_, second, &o, &error));
    ASSERT_TRUE(screenshot(sway_, "WL-1", &shot, &error)) << error;
    EXPECT_EQ(shot.w, 1920);
    EXPECT_EQ(shot.h, 1080);
}

// wtype's key reaches the window that has the focus: weston-eventdemo
// logs it (Escape is key 1).
TEST_F(Wayland, KeyReachesTheFocusedWindow) {
    ASSERT_NO_FATAL_FAILURE(start_sway());
    const std::string log = dir_ + "/eventdemo.log";
    ChildLaunch demo = wayland_client(sway_.server, sway_.home,
                                      {"/usr/bin/stdbuf", "-oL", WAYLAND_TOOLS.weston_eventdemo, "--log-key"});
    demo.out_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    window_.pid = spawn_child(demo);
    close(demo.out_fd);
    ASSERT_GT(window_.pid, 0);
    const Clock::time_point deadline = Clock::now() + WAIT;
    while (!window_shown(sway_, window_.pid)) {
        ASSERT_LT(Clock::now(), deadline) << "weston-eventdemo's window is not shown";
        std::this_thread::sleep_for(STEP);
    }
    // sway lists the window a moment before it gives it the keyboard: a
    // key lost then (or only released once it has it) is pressed again,
    // for as long as a loaded machine may take to hand the focus over.
    const Clock::time_point key_deadline = Clock::now() + 3 * WAIT;
    auto pressed_and_released = [&] {
        const std::string text = read_file(log);
        const std::size_t press = text.find("key: 1, unicode: 65307, state: pressed");
        return press != std::string::npos &&
               text.find("key: 1, unicode: 65307, state: released", press) != std::string::npos;
    };
    std::string error;
    for (int step = 0; !pressed_and_released(); ++step) {
        ASSERT_LT(Clock::now(), key_deadline) << "the key did not reach the window:\n" << read_file(log);
        if (step % 10 == 0) {
            ASSERT_TRUE(press_key(sway_, "Escape", &error)) << error;
        }
        std::this_thread::sleep_for(STEP);
    }
}

// A client handed a socket already connected to sway (WAYLAND_SOCKET, no
// WAYLAND_DISPLAY) opens its window there as through the socket's name.
TEST_F(Wayland, AClientHandedAConnectedSocketOpensItsWindow) {
    ASSERT_NO_FATAL_FAILURE(start_sway());
    std::string error;
    const int fd = connect_wayland(sway_.server, &error);
    ASSERT_GE(fd, 0) << error;
    ChildLaunch client = wayland_client(sway_.server, sway_.home, {WAYLAND_TOOLS.weston_fullscreen});
    remove_variable(client.env, "WAYLAND_DISPLAY");
    set_variable(client.env, "WAYLAND_SOCKET", std::to_string(fd));
    client.pass_fd = fd;
    window_.pid = spawn_child(client);
    close(fd);
    ASSERT_GT(window_.pid, 0);
    // sway knows a client by the process that connected its socket: here
    // the test itself.
    const Clock::time_point deadline = Clock::now() + WAIT;
    while (!window_shown(sway_, getpid())) {
        int status = 0;
        ASSERT_FALSE(window_.ended(&status)) << "weston-fullscreen " << describe_status(status);
        ASSERT_LT(Clock::now(), deadline) << "no window of the client handed the socket";
        std::this_thread::sleep_for(STEP);
    }
    Picture shown;
    ASSERT_NO_FATAL_FAILURE(shot_until(
        "HEADLESS-1", [](const Picture& p) { return commonest(p).first == 0; }, &shown,
        "the window does not cover the output"));
}

// Headless weston, which has no layer shell: its desktop shell's background,
// and a toplevel window over it, in its screenshooter's pictures.
TEST_F(Wayland, WestonHeadlessScreenshots) {
    if (!*WAYLAND_TOOLS.weston) GTEST_SKIP() << "needs weston (Debian package weston)";
    std::string error;
    ASSERT_TRUE(start_weston(dir_, &weston_, &error, 1024, 768)) << error;
    auto shot_until = [&](auto test, const char* what) {
        Picture shot;
        const Clock::time_point deadline = Clock::now() + WAIT;
        for (;;) {
            ASSERT_TRUE(screenshot(weston_, &shot, &error)) << error;
            ASSERT_EQ(shot.w, 1024);
            ASSERT_EQ(shot.h, 768);
            if (test(shot)) return;
            ASSERT_LT(Clock::now(), deadline) << what << "; " << describe(shot);
            std::this_thread::sleep_for(STEP);
        }
    };
    ASSERT_NO_FATAL_FAILURE(shot_until([](const Picture& p) { return commonest(p).second == long{p.w} * p.h && p.words[0] == 0x204060; },
                                       "the background is not the configured colour"));
    window_.pid = spawn_child(wayland_client(weston_.server, weston_.home, {WAYLAND_TOOLS.weston_fullscreen}));
    ASSERT_GT(window_.pid, 0);
    ASSERT_NO_FATAL_FAILURE(shot_until([](const Picture& p) { return histogram(p).count(0) > 0; },
                                       "weston-fullscreen's window does not show"));
}

}  // namespace
