/*
 * Checks the per-name lock that lets only one holder at a time have a name: where its file lies,
 * that another holder in the same or another process is refused until release or the holder's
 * death, and that a symbolic link at the lock path is not followed. Each test gets a fresh home
 * folder that also serves as XDG_RUNTIME_DIR, so PathFor resolves inside it. Other processes come
 * from fork, and a child's answer comes back as its exit code.
 */
#include "common/platform/single_instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/platform/temp_home.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

class SingleInstanceLockTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  // Declared after home_, so it is built from the folder's path once the folder exists, and is
  // undone before the folder is removed.
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", home_.path().string()};
};

// Runs `body` in a child process and returns its exit code.
template <class F>
int InChild(F body) {
  pid_t pid = ::fork();
  // _exit, not a return: the child ends without running the parent's test teardown or flushing the
  // stdio buffers it inherited.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that dies by a signal gives -1, which differs from every code the bodies here return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0: refused, 1: acquired, 2: error.
int TryInChild(std::string_view name) {
  return InChild([name] {
    SingleInstanceLock lock(name);
    auto acquired = lock.TryAcquire();
    // An empty result is an error (2); otherwise its bool tells acquired (1) from refused (0).
    return acquired ? (*acquired ? 1 : 0) : 2;
  });
}

TEST_F(SingleInstanceLockTest, LockFileLocation) {
  EXPECT_EQ(SingleInstanceLock::PathFor(kPlayerInstanceName), home_.path() / "Mirado Player.lock");
  // A slash in the name becomes an underscore, so a name cannot reach into a subfolder.
  EXPECT_EQ(SingleInstanceLock::PathFor("a/b"), home_.path() / "a_b.lock");
  const std::string uid = std::to_string(::getuid());
  // With XDG_RUNTIME_DIR unset or relative, the lock falls back to /tmp with the user id in its
  // name, so users stay apart.
  for (std::optional<std::string> runtime : {std::optional<std::string>(), std::optional<std::string>("relative")}) {
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(SingleInstanceLock::PathFor(kPlayerInstanceName), fs::path("/tmp/Mirado Player-" + uid + ".lock"));
  }
}

TEST_F(SingleInstanceLockTest, AnotherProcessIsRefusedWhileHeld) {
  SingleInstanceLock lock(kPlayerInstanceName);
  ASSERT_TRUE(lock.TryAcquire().value());
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(lock.TryAcquire().value());  // already ours
  EXPECT_EQ(TryInChild(kPlayerInstanceName), 0);
  EXPECT_EQ(TryInChild("Another Name"), 1);

  SingleInstanceLock second(kPlayerInstanceName);  // a second holder in this process, too
  // Refused although this process already holds the name: the lock belongs to one object, not to
  // the process.
  EXPECT_FALSE(second.TryAcquire().value());

  lock.Release();
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(TryInChild(kPlayerInstanceName), 1);
  EXPECT_TRUE(second.TryAcquire().value());
}

TEST_F(SingleInstanceLockTest, TheLockGoesWithAHolderThatDies) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    SingleInstanceLock lock(kPlayerInstanceName);
    char held = lock.TryAcquire().value() ? '1' : '0';
    [[maybe_unused]] auto n = ::write(ready[1], &held, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char held = 0;
  // Waits for the child's byte, so the parent tries only after the child has tried; the child then
  // pauses, still holding the lock, until it is killed.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, '1');

  SingleInstanceLock lock(kPlayerInstanceName);
  EXPECT_FALSE(lock.TryAcquire().value());
  ::kill(holder, SIGKILL);  // no chance to clean up
  ::waitpid(holder, nullptr, 0);
  // Free again with no Release: the lock must lapse when its holder's process ends without
  // cleanup.
  EXPECT_TRUE(lock.TryAcquire().value());
}

TEST_F(SingleInstanceLockTest, APlantedLinkIsNotFollowed) {
  const fs::path target = home_.path() / "victim";
  fs::create_symlink(target, SingleInstanceLock::PathFor(kPlayerInstanceName));
  SingleInstanceLock lock(kPlayerInstanceName);
  auto acquired = lock.TryAcquire();
  // An empty result, an error rather than a refusal, and the link's target is never created.
  EXPECT_FALSE(acquired);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace qv::platform
