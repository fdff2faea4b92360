#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "filter_sequence.h"
#include "velmora/landmarks.h"

namespace {

using testsupport::FilterFigures;
using testsupport::FilterSequence;
using velmora::LandmarkFilter;
using velmora::LandmarkFilterSettings;
using velmora::Landmarks;

std::vector<Landmarks> run(const FilterSequence& s, LandmarkFilter& filter, double scale = 1.0) {
  std::vector<Landmarks> out;
  for (size_t frame = 0; frame < s.noisy.size(); ++frame) {
    Landmarks p = s.noisy[frame];
    for (float& v : p) v = static_cast<float>(v * scale);
    filter.filter(p, s.seconds(static_cast<int>(frame)));
    out.push_back(p);
  }
  return out;
}

FilterFigures figures(const FilterSequence& s, LandmarkFilterSettings settings) {
  LandmarkFilter filter(settings);
  return testsupport::measureFilter(s, run(s, filter));
}

// The figures of docs/landmarks-accuracy.md come from this table: the default settings are held to a
// third of the unfiltered jitter with at most 4 frames of lag; without responsiveness the lag grows.
TEST(LandmarkFilter, SteadiesAStillFaceAndFollowsAStep) {
  const FilterSequence s = FilterSequence::make();
  const FilterFigures raw = testsupport::measureFilter(s, s.noisy);
  std::printf("unfiltered: jitter %.3f px, error while still %.3f px, lag %d frames\n", raw.jitter,
              raw.stillError, raw.lag);
  const struct {
    LandmarkFilterSettings settings;
    double maxJitterShare;
    int maxLag;
  } cases[] = {
      {{0.5f, 0.5f}, 1.0 / 3, 4}, {{0.25f, 0.5f}, 0.7, 3}, {{0.75f, 0.5f}, 0.15, 5},
      {{1.0f, 0.5f}, 0.1, 5},     {{1.0f, 1.0f}, 0.35, 2}, {{0.5f, 0.0f}, 1.0 / 3, 14},
      {{0.5f, 1.0f}, 0.5, 2},
  };
  for (const auto& c : cases) {
    const std::string name = "smoothing " + std::to_string(c.settings.smoothing) + ", responsiveness " +
                             std::to_string(c.settings.responsiveness);
    SCOPED_TRACE(name);
    const FilterFigures f = figures(s, c.settings);
    std::printf("%s: jitter %.3f px (%.0f%% of unfiltered), error while still %.3f px, lag %d frames\n",
                name.c_str(), f.jitter, 100 * f.jitter / raw.jitter, f.stillError, f.lag);
    EXPECT_LE(f.jitter, c.maxJitterShare * raw.jitter);
    EXPECT_LE(f.lag, c.maxLag);
  }
}

// More responsiveness means less lag, more smoothing less jitter.
TEST(LandmarkFilter, SettingsPullTheWaysTheySay) {
  const FilterSequence s = FilterSequence::make();
  const FilterFigures slow = figures(s, {0.5f, 0.1f}), fast = figures(s, {0.5f, 0.9f});
  EXPECT_LT(fast.lag, slow.lag);
  const FilterFigures light = figures(s, {0.2f, 0.5f}), strong = figures(s, {0.8f, 0.5f});
  EXPECT_LT(strong.jitter, 0.5 * light.jitter);
}

// The face's speed is measured in face sizes: a picture four times larger is filtered alike.
TEST(LandmarkFilter, WorksAlikeAtAnyResolution) {
  const FilterSequence s = FilterSequence::make();
  LandmarkFilter small, large;
  const std::vector<Landmarks> a = run(s, small), b = run(s, large, 4.0);
  for (size_t frame = 0; frame < a.size(); ++frame) {
    for (int i = 0; i < velmora::kLandmarkFloats; ++i) {
      ASSERT_NEAR(4.0 * a[frame][i], b[frame][i], 1e-3 * std::fabs(b[frame][i]) + 1e-3) << frame << ", " << i;
    }
  }
}

// Off means off; a restart (reset, a time that does not grow, points that are not finite) hands
// the frame back as it came and starts over from it.
TEST(LandmarkFilter, PassesThroughWhenOffAndRestartsWhenTold) {
  const FilterSequence s = FilterSequence::make();
  {
    LandmarkFilter off({0.0f, 0.5f});
    EXPECT_EQ(s.noisy, run(s, off)) << "smoothing 0";
  }
  const double inf = std::numeric_limits<double>::infinity();
  const int restart = 40;
  const double before = s.seconds(restart - 1), at = s.seconds(restart);
  Landmarks nanPoints = s.noisy[restart];
  nanPoints[77] = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::string name;
    bool reset;
    bool strayFrame;  // a frame before the restarting one that is refused: NaN points or time
    Landmarks stray;
    double strayTime;
    double restartTime;
  } cases[] = {
      {"reset", true, false, {}, 0, at},
      {"same time", false, false, {}, 0, before},
      {"time going back", false, false, {}, 0, before - 1},
      {"points not finite", false, true, nanPoints, at, at},
      {"time not finite", false, true, s.noisy[restart], inf, at},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LandmarkFilter filter;
    for (int frame = 0; frame < restart; ++frame) {
      Landmarks p = s.noisy[frame];
      filter.filter(p, s.seconds(frame));
    }
    if (c.reset) filter.reset();
    if (c.strayFrame) {
      Landmarks p = c.stray;
      filter.filter(p, c.strayTime);
      EXPECT_EQ(0, std::memcmp(c.stray.data(), p.data(), sizeof p)) << "a refused frame is changed";
    }
    Landmarks p = s.noisy[restart];
    filter.filter(p, c.restartTime);
    EXPECT_EQ(s.noisy[restart], p) << "the restarting frame is changed";
    // From there on it filters again, from the restarting frame.
    Landmarks next = s.noisy[restart + 1];
    filter.filter(next, c.restartTime + 1 / FilterSequence::kFramesPerSecond);
    EXPECT_NE(s.noisy[restart + 1], next) << "not filtering after the restart";
  }
}

TEST(LandmarkFilter, MovedFromFilterStillWorks) {
  const FilterSequence s = FilterSequence::make();
  LandmarkFilter a;
  run(s, a);
  LandmarkFilter b = std::move(a);
  LandmarkFilter fresh;
  EXPECT_EQ(run(s, fresh), run(s, a)) << "a moved-from filter starts afresh";
  b.reset();
  EXPECT_EQ(run(s, fresh = LandmarkFilter()), run(s, b));
}

}  // namespace
