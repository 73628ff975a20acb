// DShader without a display: the draw order of Compare, reset values and
// references, and shaders made from materials.
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <testkit/reportcapture.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {
// Checks DShader as plain data, without a GL window: its values after a reset, the texture
// references it holds, the order Compare gives and the layers CreateFromMaterial builds. Shaders
// read the shader group, sort bias and global colour from the shared DGlobal, so a test sets these
// before it makes a shader. Every test ends in DGlobalCleanup. Textures are counted by hand with
// Attach and Detach, which lets the tests say exactly who holds each reference.
class DShaderTest : public ::testing::Test {
 protected:
  void TearDown() override { DGlobalCleanup(); }
};

// A texture with a GL name of its own (no GL texture is made).
class NamedTexture : public DTexture {
 public:
  explicit NamedTexture(uint32_t id) {
    texId = id;
    SetName("named");
  }
  // Runs before the base destructor, which then finds no GL name: this id was made up and belongs
  // to no texture of ours.
  ~NamedTexture() override { texId = 0; }
};
}  // namespace

TEST_F(DShaderTest, ResetValues) {
  // Set before the shader is made, because its reset values read the group, the bias and the
  // global colour.
  marlGetDGlobal()->shaderGroup = 2;
  marlGetDGlobal()->sortOffsetBias = 10;
  marlGetDGlobal()->globalColor[1] = 0.25f;
  DShader s;
  EXPECT_STREQ(s.GetName(), "<shader>");
  EXPECT_EQ(s.layers, 0);
  EXPECT_EQ(s.flags, 0x109u);
  EXPECT_EQ(s.flags2, 0x110u);
  // The base of 300 plus the bias of 10.
  EXPECT_EQ(s.sortKey, 310);
  EXPECT_EQ(s.shaderGroup, 2);
  EXPECT_FLOAT_EQ(s.bounceAmount, 1);
  EXPECT_FLOAT_EQ(s.fresnelBias, 0.15f);
  EXPECT_FLOAT_EQ(s.fresnelPower, 2);
  EXPECT_FLOAT_EQ(s.fresnelScale, 0.85f);
  EXPECT_FLOAT_EQ(s.scale, 1);
  EXPECT_EQ(s.GetParams(), nullptr);
  uint8_t* p = s.AllocParams();
  ASSERT_NE(p, nullptr);
  // The block must come zeroed, so that parameters nobody has set read as 0.
  for (int i = 0; i < DShader::PARAM_BLOCK_SIZE; i++) EXPECT_EQ(p[i], 0);
  const DShaderLayer& l = s.layer[0];
  EXPECT_EQ(l.flags, 0x20051u);
  EXPECT_EQ(l.texEnv, GLenum(GL_REPLACE));
  EXPECT_EQ(l.combineSource[2], GLenum(GL_TEXTURE0));
  EXPECT_FLOAT_EQ(l.specular[3], 1);
  EXPECT_FLOAT_EQ(l.specular[0], 0);
  EXPECT_FLOAT_EQ(l.emission[1], 0.25f);
  EXPECT_TRUE(l.IsOpaque());
  EXPECT_TRUE(l.WritesDepth());
  // The result includes the bias: 5 + 10 = 15.
  EXPECT_EQ(s.SetSortOffset(5), 15);
  // Reset keeps the name, frees the block.
  s.SetName("kept");
  s.Reset();
  EXPECT_STREQ(s.GetName(), "kept");
  EXPECT_EQ(s.GetParams(), nullptr);
  // Back to 300 + 10: the offset of 5 set above does not survive the reset.
  EXPECT_EQ(s.sortKey, 310);
}

TEST_F(DShaderTest, ResetGivesBackEveryLayersReference) {
  DTexture* t = new DTexture;
  t->Attach();  // the creator's
  DShader s;
  s.layers = 2;
  s.layer[0].SetTexture(t);
  s.layer[1].SetTexture(t);
  // One for the creator and one for each layer; layers sharing a texture are counted separately.
  EXPECT_EQ(t->GetRefCount(), 3);
  s.Reset();
  EXPECT_EQ(t->GetRefCount(), 1);
  EXPECT_EQ(s.layer[0].texture, nullptr);
  {
    DShader owner;
    owner.layers = 1;
    owner.layer[0].SetTexture(t);
    t->Detach();  // the creator lets go: the shader holds the last one
  }
  // Deleted with the shader; nothing left to check but that it did not
  // crash or report.
}

TEST_F(DShaderTest, CompareGivesTheDrawOrder) {
  // The defaults of both sides are equal, so each case differs just in the fields it names.
  struct Side {
    int sort = 300, group = 0;
    bool opaque = true, noDepthTest = false, depthWrite = true;
    int vs = 0, fs = 0;
    uint32_t tex = 0;
  };
  struct Case {
    const char* what;
    Side a, b;
    // 1 means that a is drawn before b, -1 that it is drawn after, 0 that neither has to come
    // first.
    int expect;
  };
  // Builds a Side from the defaults with one change applied, which keeps each table row to what
  // matters.
  auto S = [](std::function<void(Side&)> f) {
    Side s;
    f(s);
    return s;
  };
  const Case cases[] = {
      {"equal", Side{}, Side{}, 0},
      {"smaller sort key first", Side{}, S([](Side& s) { s.sort = 600; }), 1},
      {"larger sort key after", S([](Side& s) { s.sort = 600; }), Side{}, -1},
      {"group 0 before group 2", Side{}, S([](Side& s) { s.group = 2; }), 1},
      {"group 2 after group 0", S([](Side& s) { s.group = 2; }), Side{}, -1},
      {"opaque before blended", Side{}, S([](Side& s) { s.opaque = false; }), 1},
      {"blended after opaque", S([](Side& s) { s.opaque = false; }), Side{}, -1},
      {"no depth test first", S([](Side& s) { s.noDepthTest = true; }), Side{}, 1},
      {"depth writer first when opaque", Side{}, S([](Side& s) { s.depthWrite = false; }), 1},
      {"depth write ignored when blended", S([](Side& s) { s.opaque = false; }), S([](Side& s) {
         s.opaque = false;
         s.depthWrite = false;
       }),
       0},
      {"smaller vertex program first", S([](Side& s) { s.vs = 1; }), S([](Side& s) { s.vs = 2; }), 1},
      {"larger vertex program after", S([](Side& s) { s.vs = 3; }), S([](Side& s) { s.vs = 2; }), -1},
      {"smaller fragment program first", S([](Side& s) { s.fs = 1; }), S([](Side& s) { s.fs = 2; }), 1},
      {"smaller texture first", S([](Side& s) { s.tex = 4; }), S([](Side& s) { s.tex = 9; }), 1},
      {"larger texture after", S([](Side& s) { s.tex = 9; }), S([](Side& s) { s.tex = 4; }), -1},
      {"textures ignored when blended", S([](Side& s) {
         s.tex = 9;
         s.opaque = false;
       }),
       S([](Side& s) {
         s.tex = 4;
         s.opaque = false;
       }),
       0},
      {"one texture missing", S([](Side& s) { s.tex = 9; }), Side{}, 0},
  };
  for (const Case& c : cases) {
    // Declared before the shaders and so destroyed after them: the shaders can still give back
    // their references.
    NamedTexture ta(c.a.tex), tb(c.b.tex);
    // The test's own reference keeps the count above zero when a shader drops its one; these are
    // stack objects and must not be deleted.
    ta.Attach();
    tb.Attach();
    DShader a, b;
    const Side* sides[2] = {&c.a, &c.b};
    DShader* shaders[2] = {&a, &b};
    DTexture* texs[2] = {&ta, &tb};
    for (int i = 0; i < 2; i++) {
      const Side& d = *sides[i];
      DShader& s = *shaders[i];
      s.layers = 1;
      s.sortKey = d.sort;
      s.shaderGroup = d.group;
      // A source factor other than GL_ONE is enough to make the layer count as blended.
      if (!d.opaque) s.layer[0].blendSrc = GL_SRC_ALPHA;
      if (d.noDepthTest) s.layer[0].flags |= DShaderLayer::NO_DEPTH_TEST;
      if (!d.depthWrite) s.layer[0].flags &= ~DShaderLayer::DEPTH_WRITE;
      s.vertexShader = d.vs;
      s.fragmentShader = d.fs;
      // An id of 0 means that the side has no texture at all, not a texture named 0.
      if (d.tex) s.layer[0].SetTexture(texs[i]);
    }
    EXPECT_EQ(a.Compare(&b), c.expect) << c.what;
    // Program references were never the manager's.
    a.vertexShader = a.fragmentShader = b.vertexShader = b.fragmentShader = 0;
  }
}

TEST_F(DShaderTest, MadeFromMaterials) {
  {
    DMaterial m;
    DShader s;
    ReportCapture cap;
    s.CreateFromMaterial(&m);
    EXPECT_TRUE(cap.Warned("DShader:CreateFromMaterial(); need a texture"));
    // Without a texture the shader stays empty instead of getting a layer that has nothing to
    // draw.
    EXPECT_EQ(s.layers, 0);
  }
  DTexture* tex = new DTexture;
  tex->Attach();  // the test's reference
  tex->SetName("road.tga");
  DTexture env;
  env.Attach();
  marlGetDGlobal()->sortOffsetBias = 3;
  marlGetDGlobal()->globalColor[0] = 0.5f;
  {
    DMaterial m;
    // SetTexture on a material takes over a reference without adding one, unlike SetTexture on a
    // shader layer, hence the extra Attach.
    tex->Attach();  // handed to the material
    m.SetTexture(0, tex);
    // Putting a texture in a slot does not raise the count, so it is set separately.
    m.SetTextureCount(1);
    m.SetDiffuse(0.1f, 0.2f, 0.3f, 1);
    m.SetEmission(0.25f, 0, 0, 1);
    m.SetShininess(7.9f);
    DShader s;
    s.CreateFromMaterial(&m);
    EXPECT_STREQ(s.GetName(), "road.tga");
    EXPECT_EQ(s.layers, 1);
    EXPECT_EQ(s.sortKey, 303);
    EXPECT_TRUE(s.flags2 & DShader::FLAGS2_FROM_MATERIAL);
    EXPECT_TRUE(s.layer[0].IsOpaque());
    EXPECT_TRUE(s.layer[0].WritesDepth());
    EXPECT_EQ(s.layer[0].texEnv, GLenum(GL_MODULATE));
    // 7.9 is cut to a whole number, not rounded.
    EXPECT_EQ(s.layer[0].shininess, 7);
    EXPECT_FLOAT_EQ(s.layer[0].diffuse[2], 0.3f);
    // The global colour's 0.5, not the material's 0.25: layer 0 leaves the material's emission
    // out.
    EXPECT_FLOAT_EQ(s.layer[0].emission[0], 0.5f);
    EXPECT_EQ(tex->GetRefCount(), 3);  // test, material, shader

    // Transparent with a reflection and a default environment map: two
    // blended layers, the second generating sphere-map coordinates.
    marlGetDGlobal()->SetDefaultEnvMap(&env);
    m.SetTransparent();
    m.createFlags |= DMaterial::CREATE_ENV_REFLECTION;
    DShader t;
    t.CreateFromMaterial(&m);
    ASSERT_EQ(t.layers, 2);
    // Blended shaders start from 600 instead of 300; the bias of 3 comes on top.
    EXPECT_EQ(t.sortKey, 603);
    EXPECT_EQ(t.layer[0].blendSrc, GLenum(GL_SRC_ALPHA));
    EXPECT_FALSE(t.layer[0].WritesDepth());
    EXPECT_TRUE(t.layer[0].flags & DShaderLayer::BLEND);
    EXPECT_EQ(t.layer[1].blendDst, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(t.layer[1].flags & DShaderLayer::BLEND);
    EXPECT_FALSE(t.layer[1].WritesDepth());
    EXPECT_EQ(t.layer[1].texGen[0], GLenum(GL_SPHERE_MAP));
    EXPECT_EQ(t.layer[1].texGen[1], GLenum(GL_SPHERE_MAP));
    EXPECT_EQ(t.layer[1].texture, &env);
    // The reflection layer adds both: 0.25 from the material and 0.5 from the global colour.
    EXPECT_FLOAT_EQ(t.layer[1].emission[0], 0.75f);
    // The test and layer 1: being the default environment map adds no counted reference.
    EXPECT_EQ(env.GetRefCount(), 2);
    // The test, the material and the two shaders s and t.
    EXPECT_EQ(tex->GetRefCount(), 4);
    marlGetDGlobal()->SetDefaultEnvMap(nullptr);
  }
  EXPECT_EQ(tex->GetRefCount(), 1);
  // True says that this was the last reference; Detach leaves the deletion to its caller, hence
  // the delete.
  EXPECT_TRUE(tex->Detach());
  delete tex;
  EXPECT_EQ(env.GetRefCount(), 1);
}
