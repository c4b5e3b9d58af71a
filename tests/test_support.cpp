// SPDX-License-Identifier: Zlib
// The tests' own child-process helper, which the end-to-end and renderer
// tests lean on to judge a program by its status and output: it must hand
// over exactly the argv and environment given, keep both streams apart and
// whole however much the child writes, and never wait on a hung child past
// its timeout.
#include "support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds GENEROUS{20000};  // no run here comes near it

ChildLaunch shell(const std::string& script, std::vector<std::string> env = {}) {
    ChildLaunch child;
    child.argv = {"/bin/sh", "-c", script, "sh", "one two", "*"};
    child.env = std::move(env);
    return child;
}

TEST(RunChild, ReportsStatusAndKeepsTheTwoStreamsApart) {
    struct Case {
        const char* script;
        int exit_code;
        std::string out, err;
    };
    const Case cases[] = {
        {"printf out; printf err >&2; exit 3", 3, "out", "err"},
        {"exit 0", 0, "", ""},
        // arguments arrive as given: no splitting, no globbing
        {"printf '%s|' \"$@\"", 0, "one two|*|", ""},
        // more than a pipe holds on both streams at once
        {"head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2", 0, std::string(300000, '\0'),
         std::string(200000, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ChildResult r = run_child(shell(c.script, {"PATH=/usr/bin:/bin"}), GENEROUS);
        ASSERT_TRUE(r.started);
        EXPECT_TRUE(r.finished) << describe_status(r.status);
        EXPECT_EQ(r.exit_code(), c.exit_code) << describe_status(r.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(RunChild, ChildGetsExactlyTheEnvironmentGiven) {
    std::vector<std::string> env = inherited_environment();
    ASSERT_FALSE(env.empty());
    set_variable(env, "LUMIDRIFT_SUPPORT_A", "first");
    set_variable(env, "LUMIDRIFT_SUPPORT_A", "second");  // replaces, not added again
    set_variable(env, "LUMIDRIFT_SUPPORT_B", "gone");
    remove_variable(env, "LUMIDRIFT_SUPPORT_B");
    remove_variable(env, "PATH");

    ChildLaunch child;
    child.argv = {"/usr/bin/env"};
    child.env = env;
    const ChildResult r = run_child(child, GENEROUS);
    ASSERT_EQ(r.exit_code(), 0) << describe_status(r.status) << r.err;
    std::string expected;
    for (const std::string& var : env) expected += var + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.out.find("LUMIDRIFT_SUPPORT_A=second\n"), std::string::npos);
    EXPECT_EQ(r.out.find("LUMIDRIFT_SUPPORT_B="), std::string::npos);
    EXPECT_EQ(r.out.find("\nPATH="), std::string::npos);
}

TEST(RunChild, RunsInTheFolderGivenAndFailsCleanlyWithoutAProgram) {
    ChildLaunch in_root = shell("pwd");
    in_root.cwd = std::string(1, '/');  // gcc 12 at -O3 warns of an overlap in assigning "/" that cannot be
    EXPECT_EQ(run_child(in_root, GENEROUS).out, "/\n");

    ChildLaunch missing;
    missing.argv = {"/nonexistent/program"};
    EXPECT_EQ(run_child(missing, GENEROUS).exit_code(), 127);

    ChildLaunch no_folder = shell("exit 0");
    no_folder.cwd = "/nonexistent/folder";
    EXPECT_EQ(run_child(no_folder, GENEROUS).exit_code(), 127);

    EXPECT_FALSE(run_child(ChildLaunch{}, GENEROUS).started);
}

// The limit and the user are the child's alone: the test keeps its own.
TEST(RunChild, GivesTheChildTheFileSizeLimitGiven) {
    ChildLaunch limited = shell("ulimit -f");
    limited.file_size_limit = 0;
    EXPECT_EQ(run_child(limited, GENEROUS).out, "0\n");
    ChildLaunch as_is = shell("ulimit -f");
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &own), 0);
    EXPECT_EQ(run_child(as_is, GENEROUS).out,
              own.rlim_cur == RLIM_INFINITY ? "unlimited\n" : std::to_string(own.rlim_cur / 512) + "\n");
}

TEST(RunChild, RunsTheChildAsTheUserGiven) {
    if (geteuid() != 0) GTEST_SKIP() << "changing the child's user needs root";
    ChildLaunch nobody = shell("id -u; id -g; id -G", {"PATH=/usr/bin:/bin"});
    nobody.user = 65534;
    const ChildResult r = run_child(nobody, GENEROUS);
    EXPECT_EQ(r.exit_code(), 0) << describe_status(r.status) << r.err;
    EXPECT_EQ(r.out, "65534\n65534\n65534\n");
    EXPECT_EQ(geteuid(), 0u);
}

// A child that outlives its timeout is killed and reaped, whether it holds
// its output pipes open or has handed them on to nothing.
TEST(RunChild, HungChildIsKilledAtTheTimeoutWithWhatItWrote) {
    struct Case {
        const char* script;
        std::string out;
    };
    const Case cases[] = {{"printf started; exec sleep 30", "started"},
                          {"exec sleep 30 >/dev/null 2>&1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ChildResult r = run_child(shell(c.script), milliseconds(300));
        ASSERT_TRUE(r.started);
        EXPECT_FALSE(r.finished);
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL) << describe_status(r.status);
        EXPECT_EQ(r.exit_code(), -1);
        EXPECT_EQ(r.out, c.out);
    }
}

// The signals a user sends end the child at their default action, even when
// this process, as a test runner may, ignores and blocks them.
TEST(SpawnChild, ChildTakesTheSignalsAUserSends) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(s));
        struct sigaction ignore = {}, old_action = {};
        ignore.sa_handler = SIG_IGN;
        sigset_t blocked, old_mask;
        sigemptyset(&blocked);
        sigaddset(&blocked, s);
        sigaction(s, &ignore, &old_action);
        sigprocmask(SIG_BLOCK, &blocked, &old_mask);
        ChildLaunch sleeper;
        sleeper.argv = {"/bin/sleep", "30"};
        ChildGuard child;
        child.pid = spawn_child(sleeper);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        sigaction(s, &old_action, nullptr);
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(kill(child.pid, s), 0);
        int status = 0;
        EXPECT_TRUE(child.wait(GENEROUS, &status)) << "the signal did not end it; killed";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s) << describe_status(status);
    }
}

TEST(ChildGuard, KillsAndReapsAChildLeftRunning) {
    pid_t pid = -1;
    {
        ChildGuard guard;
        guard.pid = spawn_child(shell("exec sleep 30"));
        ASSERT_GT(guard.pid, 0);
        pid = guard.pid;
        int status = 0;
        EXPECT_FALSE(guard.ended(&status));
    }
    // Reaped: the pid is no child of this process any more.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}

}  // namespace
