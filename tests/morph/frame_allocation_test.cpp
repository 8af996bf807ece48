// The frame's own memory: once a level and an atlas size have been drawn,
// further frames of a running, normal-mapped morph make no large request of
// the C++ allocator. This binary replaces the global operator new so that
// the test can count the requests; the GL driver's own allocations are not
// seen here (the frame benchmark covers those).

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/scene.h"
#include "app/state.h"
#include "morph/frame.h"
#include "patch/level.h"
#include "render/atlas_size.h"
#include "render/gl.h"
#include "tests/app/renderer_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scene_fixture.h"

namespace {

// Requests of this many bytes or more are counted while counting is on.
constexpr std::size_t kLargeRequest = 64 * 1024;

std::atomic<bool> counting{false};
std::atomic<long> largeRequests{0};

void* allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed) && size >= kLargeRequest) {
    largeRequests.fetch_add(1, std::memory_order_relaxed);
  }
  return std::malloc(size == 0 ? 1 : size);
}

// Out of line, so that the compiler does not see free() meet a pointer
// that came from new.
[[gnu::noinline]] void release(void* block) noexcept { std::free(block); }

// Large requests made while `action` runs.
template <typename Action>
long countLargeRequests(Action action) {
  largeRequests = 0;
  counting = true;
  action();
  counting = false;
  return largeRequests.load();
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace {

// The count sees every form the program allocates with, from the bound up.
TEST(LargeRequestCount, CountsEveryFormFromTheBoundUp) {
  static const struct {
    const char* name;
    std::size_t bytes;
    long expected;
  } kCases[] = {
      {"one byte below the bound", kLargeRequest - 1, 0},
      {"exactly the bound", kLargeRequest, 1},
      {"a megabyte", std::size_t{1} << 20, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(countLargeRequests([&] { std::vector<std::uint8_t> bytes(c.bytes); }), c.expected);
    EXPECT_EQ(countLargeRequests([&] {
                std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[c.bytes]);
              }),
              c.expected);
  }
}

constexpr int kFinestLevel = 5;   // 1024 triangles a patch: each patch's corner floats pass the bound
constexpr int kWarmFrames = 3;    // the first frames of a size may allocate
constexpr int kCountedFrames = 20;
constexpr int kLargeAtlasSize = kAtlasSizes[kLargestAtlasSizeIndex].textureSize;

void chooseLargestAtlas() { onSizeMenu(kSizeMenuValues[kLargestAtlasSizeIndex]); }
void chooseStartupAtlas() { onSizeMenu(kSizeMenuValues[kStartupAtlasSizeIndex]); }

using FrameMemory = RendererTest;

TEST_F(FrameMemory, RunningNormalMappedFramesAllocateNothingLarge) {
  const std::string dir = makeTempDir("prelune-frame-memory");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(writeSceneFile(dir + "/veti.prl", makePyramidScene(kFinestLevel)));
  ASSERT_TRUE(writeAtlasPair(dir, kLargeAtlasSize));
  std::string error;
  ASSERT_TRUE(loadSceneFile((dir + "/veti.prl").c_str(), appState, error)) << error;
  runInDirectory(dir, chooseLargestAtlas);
  ASSERT_EQ(appState.textureSize, kLargeAtlasSize);
  appState.displayLevel = kFinestLevel;
  for (Patch& patch : appState.patches) selectLevel(patch, kFinestLevel);
  appState.normalMapping = 1;
  onMainMenu(kMenuStartMorph);

  for (int frame = 0; frame < kWarmFrames; ++frame) onDisplay();
  const double warmT = appState.morphT;
  const long requests = countLargeRequests([] {
    for (int frame = 0; frame < kCountedFrames; ++frame) onDisplay();
  });
  EXPECT_EQ(requests, 0);
  // The frames did run the morph at the finest level.
  EXPECT_GT(appState.morphT, warmT);
  EXPECT_LT(appState.morphT, kMorphEnd);
  EXPECT_EQ(appState.patches.front().triangles.size(),
            std::size_t{3} << (2 * kFinestLevel));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  runInDirectory(atlasDir(), chooseStartupAtlas);
}

}  // namespace
