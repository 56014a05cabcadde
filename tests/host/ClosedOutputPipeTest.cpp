// A test process whose output nobody reads any more (the runner that read it has gone) ends by its
// own exit status, never by the signal that a write to a closed pipe raises. Every test
// executable shares the test main; this one runs itself to show it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TEST(ClosedOutputPipe, EndsByItsExitStatusWhenNobodyReadsItsOutput)
{
    int output[2] = {-1, -1};
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    close(output[0]); // the reader is gone before the child writes its first line

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, output[1], STDERR_FILENO);

    // The child starts with the signal's default action, as a runner starts it: only what its
    // own main does can keep it alive.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    char self[] = "/proc/self/exe";
    char listTests[] = "--gtest_list_tests";
    char* arguments[] = {self, listTests, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &files, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    close(output[1]);
    ASSERT_EQ(spawned, 0);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
