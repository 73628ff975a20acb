// The graphics global and its texture pool: values at creation, filter
// names, clean-up registration, the release order of what it owns, and the
// pool's sharing, capacity and removal rules.
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <marl/dtexturepool.h>
#include <tessel/qapp.h>
#include <tessel/qobjectmanager.h>
#include <tessel/qpath.h>
#include <testkit/reportcapture.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The tests share the one global that marlGetDGlobal() makes on first use, so teardown ends it
// after each test and the next one meets creation values again. The tests move from those values
// and the clean-up registration to the release order, manager replacement and filter names.
// DTexturePoolTest builds on the same fixture, but fills a pool of its own.
class DGlobalTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // This also runs after tests that made no global or already ended theirs, so the clean-up has
    // to accept finding none.
    DGlobalCleanup();
    // Some tests install their own registrar. If one that returns true stayed in place, the test
    // that expects the leak warning would get none.
    marlSetCleanupRegistrar(QAppAddCleanupProc);
  }
};

TEST_F(DGlobalTest, ValuesAtCreation) {
  ReportCapture cap;
  DGlobal* g = marlGetDGlobal();
  // The flags are compared as a whole, so a second flag set at creation would fail here too.
  EXPECT_EQ(g->flags, DGlobal::USE_TEXTURE_POOL);
  EXPECT_EQ(g->defaultMinFilter, unsigned(GL_LINEAR));
  EXPECT_EQ(g->defaultMagFilter, unsigned(GL_LINEAR));
  for (uint32_t w : g->defaultWrap) EXPECT_EQ(w, unsigned(GL_CLAMP));
  EXPECT_EQ(g->defaultEnvMode, unsigned(GL_REPLACE));
  EXPECT_EQ(g->maxTextureWidth, 4096);
  EXPECT_EQ(g->maxTextureHeight, 4096);
  EXPECT_EQ(g->textureDivisor, 1);
  EXPECT_EQ(g->anisotropy, 1.0f);
  EXPECT_EQ(g->linearColors, 1);
  EXPECT_EQ(g->lodFactor, 1.0f);
  for (float c : g->globalColor) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(g->options, 10);
  EXPECT_EQ(g->sortOffsetBias, 0);
  EXPECT_EQ(g->shaderGroup, 0);
  EXPECT_EQ(g->skinNumber, 0);
  EXPECT_EQ(g->shaderWorld, nullptr);
  ASSERT_NE(g->GetTexturePath(), nullptr);
  EXPECT_EQ(g->GetTexturePath()->GetCount(), 0);
  ASSERT_NE(g->GetGPUShaderPath(), nullptr);
  EXPECT_EQ(g->GetGPUShaderPath()->GetCount(), 0);
  ASSERT_NE(g->GetTexturePool(), nullptr);
  EXPECT_EQ(g->GetTexturePool()->GetCount(), 0);
  EXPECT_NE(g->GetTextureManager(), nullptr);
  // The geode and GPU shader managers are null until something installs them, unlike the texture
  // manager, which exists from the start.
  EXPECT_EQ(g->GetGeodeManager(), nullptr);
  EXPECT_EQ(g->GetGPUShaderManager(), nullptr);
  EXPECT_EQ(g->GetDefaultEnvMap(), nullptr);
  EXPECT_EQ(g->GetLiveTrackEnvMap(), nullptr);
  EXPECT_EQ(g->GetRenderer(), nullptr);
  // A repeated get returns the same object, and peek agrees with it. Peek gives null when there is
  // no global, which lets later tests look without making one.
  EXPECT_EQ(marlGetDGlobal(), g);
  EXPECT_EQ(marlPeekDGlobal(), g);
}

TEST_F(DGlobalTest, WithoutAnApplicationTheGlobalWorksAndWarnsOfTheLeak) {
  ReportCapture cap;
  DGlobal* g = marlGetDGlobal();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(cap.Count("marlGetDGlobal(); no 'app' yet, so cleanup of dglobal won't be called -> memory leak"),
            1);
  marlGetDGlobal();
  // The warning belongs to creation: the second get finds the global there and adds no report, so
  // the total stays at 1.
  EXPECT_EQ(cap.Total(), 1);
}

// Kept at namespace scope so that the registrar lambda, which captures nothing, can reach it.
std::vector<void (*)()> g_registered;

TEST_F(DGlobalTest, TheApplicationTakesTheCleanUpThatEndsTheGlobal) {
  // The list outlives the test, so a repeated run in one process would otherwise start with old
  // entries and miss the size of 1.
  g_registered.clear();
  marlSetCleanupRegistrar([](void (*proc)()) {
    g_registered.push_back(proc);
    // True means that the application took the procedure, and this is what keeps the leak warning
    // away.
    return true;
  });
  ReportCapture cap;
  marlGetDGlobal();
  EXPECT_EQ(cap.Total(), 0) << cap.All();
  ASSERT_EQ(g_registered.size(), 1u);
  // The application's exit runs the procedure: the global goes, and the next
  // use makes a new one.
  g_registered[0]();
  EXPECT_EQ(marlPeekDGlobal(), nullptr);
  g_registered[0]();  // twice does nothing
  EXPECT_NE(marlGetDGlobal(), nullptr);
  // The new global registers again, which makes two entries: one from each creation and none from
  // the plain uses in between.
  EXPECT_EQ(g_registered.size(), 2u);
}

TEST_F(DGlobalTest, ARegistrarWithoutApplicationStillWarns) {
  // False means that nobody will run the clean-up, so creation has to warn just as it does with no
  // application.
  marlSetCleanupRegistrar([](void (*)()) { return false; });
  ReportCapture cap;
  marlGetDGlobal();
  EXPECT_TRUE(cap.Warned("no 'app' yet"));
}

// Stand-ins for the managers built later: each checks, while it is deleted,
// what the global has already let go of.
std::vector<std::string> g_order;

// The destructor runs inside DGlobal::Release(), so the getters show how far the release has come.
// The pool and texture manager are gone, and the geode pointer is already null although its object
// is still being deleted. The GPU shader manager and its path must still be there.
struct GeodeStandIn : QObjectManager {
  ~GeodeStandIn() override {
    // Peek is used because a get could make a new global in the middle of the old one's release.
    DGlobal* g = marlPeekDGlobal();
    g_order.push_back("geode");
    EXPECT_EQ(g->GetTexturePool(), nullptr);
    EXPECT_EQ(g->GetTextureManager(), nullptr);
    EXPECT_EQ(g->GetGeodeManager(), nullptr);
    EXPECT_NE(g->GetGPUShaderManager(), nullptr);
    EXPECT_NE(g->GetGPUShaderPath(), nullptr);
  }
};

// Deleted after the geode manager and before the GPU shader path, so at this point the path is the
// one thing of the three still held.
struct GPUStandIn : QObjectManager {
  ~GPUStandIn() override {
    DGlobal* g = marlPeekDGlobal();
    g_order.push_back("gpu");
    EXPECT_EQ(g->GetGeodeManager(), nullptr);
    EXPECT_EQ(g->GetGPUShaderManager(), nullptr);
    EXPECT_NE(g->GetGPUShaderPath(), nullptr);
  }
};

TEST_F(DGlobalTest, ReleaseEndsWhatItOwnsInOrder) {
  g_order.clear();
  ReportCapture cap;
  DGlobal* g = marlGetDGlobal();
  g->SetGeodeManager(new GeodeStandIn);
  g->SetGPUShaderManager(new GPUStandIn);
  // A texture in the pool and one held by the manager: the manager ends
  // the one it holds.
  DTexture* pooled = new DTexture;
  // One reference is taken by hand, so a release that dropped or added a count would show in the
  // check for 1 below.
  pooled->Attach();
  g->GetTexturePool()->Add("a.tga", pooled);
  g->Release();
  EXPECT_EQ(g_order, (std::vector<std::string>{"geode", "gpu"}));
  EXPECT_EQ(g->GetTexturePool(), nullptr);
  EXPECT_EQ(g->GetTextureManager(), nullptr);
  EXPECT_EQ(g->GetGPUShaderPath(), nullptr);
  EXPECT_NE(g->GetTexturePath(), nullptr);  // goes with the global
  // The pool only forgot the texture.
  EXPECT_EQ(pooled->GetRefCount(), 1);
  // The pool does not own its textures, so the test deletes this one itself.
  delete pooled;
  // Clean-up after an explicit Release() meets a global whose managers are already gone, and must
  // still end it.
  DGlobalCleanup();
  EXPECT_EQ(marlPeekDGlobal(), nullptr);
}

TEST_F(DGlobalTest, InstallingAManagerReplacesAndDeletesTheOldOne) {
  g_order.clear();
  DGlobal* g = marlGetDGlobal();
  // Each deletion adds one entry, so the size of g_order counts the deleted managers: 0 after the
  // first install, 1 after the second and 2 after the null.
  struct Counted : QObjectManager {
    ~Counted() override { g_order.push_back("old"); }
  };
  g->SetGeodeManager(new Counted);
  g->SetGeodeManager(new Counted);
  EXPECT_EQ(g_order.size(), 1u);
  // Null is accepted: it deletes the current manager without needing a new one.
  g->SetGeodeManager(nullptr);
  EXPECT_EQ(g_order.size(), 2u);
}

TEST_F(DGlobalTest, FilterNamesAreExactAndUnknownOnesFallBack) {
  const std::pair<uint32_t, const char*> table[] = {
      {GL_NEAREST, "GL_NEAREST"},
      {GL_LINEAR, "GL_LINEAR"},
      {GL_NEAREST_MIPMAP_NEAREST, "GL_NEAREST_MIPMAP_NEAREST"},
      {GL_LINEAR_MIPMAP_NEAREST, "GL_LINEAR_MIPMAP_NEAREST"},
      {GL_NEAREST_MIPMAP_LINEAR, "GL_NEAREST_MIPMAP_LINEAR"},
      {GL_LINEAR_MIPMAP_LINEAR, "GL_LINEAR_MIPMAP_LINEAR"},
  };
  ReportCapture cap;
  // Each pair is tried in both directions, so a name that reads back as another filter would be
  // caught.
  for (const auto& [filter, name] : table) {
    EXPECT_STREQ(DGlobal::FilterN2S(filter), name);
    EXPECT_EQ(DGlobal::FilterS2N(name), filter);
  }
  EXPECT_EQ(cap.Total(), 0);
  // Case matters in the names. The fallback is GL_NEAREST, not the GL_LINEAR that the global
  // starts with.
  EXPECT_EQ(DGlobal::FilterS2N("gl_linear"), unsigned(GL_NEAREST));
  EXPECT_TRUE(cap.Warned("DGlobal::FilterS2N(gl_linear) unknown"));
  EXPECT_STREQ(DGlobal::FilterN2S(1234), "???");
  EXPECT_TRUE(cap.Warned("DGlobal::FilterN2S(1234) unknown"));
}

// --- The pool -----------------------------------------------------------

class DTexturePoolTest : public DGlobalTest {
 protected:
  // Members end in reverse order, so a and b go before the pool does. A pool destructor that
  // touched its entries would reach ended textures.
  DTexturePool pool;
  DTexture a, b;
};

TEST_F(DTexturePoolTest, APathKeepsItsFirstTexture) {
  EXPECT_TRUE(pool.Add("data/a.tga", &a));
  // True although b is not stored: the result says that the path is in the pool, not that this
  // texture was taken.
  EXPECT_TRUE(pool.Add("data/a.tga", &b));
  EXPECT_EQ(pool.GetCount(), 1);
  EXPECT_EQ(pool.Find("data/a.tga"), &a);
  EXPECT_EQ(pool.Find("data/A.tga"), nullptr);  // case-sensitive
  EXPECT_EQ(pool.Find("data/b.tga"), nullptr);
}

TEST_F(DTexturePoolTest, TheEntryPastTheCapacityIsRefused) {
  ReportCapture cap;
  // One texture under 3000 different paths fills the pool, so the capacity counts paths and not
  // textures.
  for (int i = 0; i < DTexturePool::CAPACITY; i++)
    ASSERT_TRUE(pool.Add(("t" + std::to_string(i)).c_str(), &a));
  EXPECT_FALSE(pool.Add("one.too.many", &b));
  EXPECT_TRUE(cap.Warned("DTexturePool:Add(); max reached (3000)"));
  EXPECT_EQ(pool.GetCount(), 3000);
  EXPECT_EQ(pool.Find("one.too.many"), nullptr);
  // A path already there is still found.
  EXPECT_TRUE(pool.Add("t17", &b));
}

TEST_F(DTexturePoolTest, RemovingATextureRemovesEveryPathOfIt) {
  pool.Add("x.tga", &b);
  pool.Add("a1.tga", &a);
  pool.Add("y.tga", &b);
  pool.Add("a2.tga", &a);
  // The entries are x(b), a1(a), y(b), a2(a). Taking out a leaves gaps in the middle and at the
  // end, and closing them must leave x, y.
  pool.Remove(&a);
  EXPECT_EQ(pool.GetCount(), 2);
  EXPECT_EQ(pool.Find("a1.tga"), nullptr);
  EXPECT_EQ(pool.Find("a2.tga"), nullptr);
  // The others keep their order.
  EXPECT_STREQ(pool.GetPath(0), "x.tga");
  EXPECT_STREQ(pool.GetPath(1), "y.tga");
  ReportCapture cap;
  pool.Remove(nullptr);
  EXPECT_TRUE(cap.Warned("DTexturePool:Remove() null arg"));
}

std::vector<DTexture*> g_found;

TEST_F(DTexturePoolTest, FindAllCountsWildcardMatches) {
  pool.Add("data/cars/car1.tga", &a);
  pool.Add("data/cars/car2.jpg", &b);
  pool.Add("data/track/road.tga", &b);
  g_found.clear();
  ReportCapture cap;
  // The star also matches across slashes, so "*.tga" finds files in both folders. The callback
  // gets the textures in the order they were added.
  EXPECT_EQ(pool.FindAll("*.tga", [](DTexture* t) { g_found.push_back(t); }), 2);
  EXPECT_EQ(g_found, (std::vector<DTexture*>{&a, &b}));
  // Without a callback the matches are just counted.
  EXPECT_EQ(pool.FindAll("data/cars/*", nullptr), 2);
  EXPECT_EQ(pool.FindAll("*.png", nullptr), 0);
  // An assert, because reading element 0 of an empty list below would be undefined.
  ASSERT_FALSE(cap.Debug().empty());
  EXPECT_EQ(cap.Debug()[0], "DTexturePool:FindAll(*.tga)\n");
}

TEST_F(DTexturePoolTest, ClearForgetsEntriesButNotTextures) {
  a.Attach();
  pool.Add("a.tga", &a);
  pool.Clear();
  EXPECT_EQ(pool.GetCount(), 0);
  EXPECT_EQ(a.GetRefCount(), 1);
  a.Detach();
}

TEST_F(DTexturePoolTest, DbgPrintListsEntries) {
  a.Attach();
  pool.Add("a.tga", &a);
  ReportCapture cap;
  pool.DbgPrint("load");
  ASSERT_EQ(cap.Debug().size(), 2u);
  EXPECT_EQ(cap.Debug()[0], "DTexturePool (load); 1 textures\n");
  // Searched for as a part, since the line has more text in front of the colon that the test
  // leaves open.
  EXPECT_NE(cap.Debug()[1].find(": 'a.tga' (refCount 1)\n"), std::string::npos) << cap.Debug()[1];
  a.Detach();
}

}  // namespace
