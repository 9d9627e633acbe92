#include "cmd/utils/clock/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/fake_clock.h"

namespace vorlane {
namespace {

using std::chrono::seconds;
using testing::ScopedClock;

TEST(Ticker, TicksEveryPeriodAndDropsTheTicksALongCheckMissed) {
  ScopedClock guard;
  auto& fake = guard.clock();
  clock::Ticker ticker(seconds(10));
  std::vector<long> at;
  // The third check lasts 25 s: the ticks at 40 and 50 fold into one at once.
  for (int i = 0; i < 5; ++i) {
    ticker.Wait();
    at.push_back(std::chrono::duration_cast<seconds>(fake.Elapsed()).count());
    // The third tick comes at 30 and the check ends at 55. The next Wait returns at once, at 55,
    // for both missed ticks, and the one after at 60, not 65: the schedule stays on multiples of
    // the period.
    if (i == 2) fake.SleepUntil(fake.Now() + seconds(25));
  }
  EXPECT_EQ(at, (std::vector<long>{10, 20, 30, 55, 60}));
}

// A time limit passes at once once the sources have settled; what a source
// delivers before that ends the wait without moving time.
TEST(FakeClock, TimeLimitPassesAtOnceUnlessTheSourceDeliversBeforeItSettles) {
  std::mutex m;
  std::condition_variable cv;
  bool delivered = false;
  bool settled = true;
  ScopedClock guard([&] { return settled; });
  auto deadline = clock::Clock().Now() + seconds(180);
  {
    std::unique_lock lock(m);
    EXPECT_FALSE(clock::Clock().WaitUntil(cv, lock, deadline, [&] { return delivered; }));
  }
  EXPECT_EQ(guard.clock().Elapsed(), seconds(180));

  settled = false;
  std::thread source([&] {
    std::lock_guard lock(m);
    delivered = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    EXPECT_TRUE(
        clock::Clock().WaitUntil(cv, lock, deadline + seconds(180), [&] { return delivered; }));
  }
  source.join();
  EXPECT_EQ(guard.clock().Elapsed(), seconds(180));

  // Without a settled check nothing is waited for.
  ScopedClock bare;
  std::unique_lock lock(m);
  delivered = false;
  EXPECT_FALSE(clock::Clock().WaitUntil(cv, lock, clock::Clock().Now() + seconds(180),
                                        [&] { return delivered; }));
  EXPECT_EQ(bare.clock().Elapsed(), seconds(180));
}

TEST(RealClock, WaitsUntilTheDeadline) {
  std::mutex m;
  std::condition_variable cv;
  auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(m);
  EXPECT_FALSE(clock::Clock().WaitUntil(
      cv, lock, clock::Clock().Now() + std::chrono::milliseconds(50), [] { return false; }));
  // Only the lower bound is checked, because a busy machine may wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace vorlane
