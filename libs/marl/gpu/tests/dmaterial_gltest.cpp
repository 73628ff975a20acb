// Materials under the virtual display: textures from images, DDS files and
// the pool, the magenta key, copies and their references, the fixed-function
// state of PrepareToPaint and FinishPaint (read back from drawn quads) and
// the shader template writer.
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dmateriallayer.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <marl/dtexturepool.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ddsfixtures.h"
#include "support/glwindow.h"

namespace {
// Draws with DMaterial in the GL window that marltest::GLTest sets up and checks what it leaves
// behind: textures and their reference counts, GL state read back with glGet, and the middle pixel
// of a drawn square. A test writes small images with Image or Bmp and hands their paths to
// AddTexture. In the painting tests PrepareToPaint comes first, then Draw, then FinishPaint. The
// texture pool and the default environment map belong to the shared DGlobal, so a test that sets
// the map has to take it back before the texture behind it goes.
class DMaterialGL : public marltest::GLTest {
 protected:
  void SetUp() override {
    marltest::GLTest::SetUp();
    // A fatal failure inside the base SetUp returns from that function alone, so it has to be
    // asked for here before anything that relies on the window runs.
    if (HasFatalFailure()) return;
    std::filesystem::create_directories("images");
    marlGetDGlobal();  // made here, so that its note falls in no test's reports
  }

  // A 2x2 image of one colour.
  void Image(const char* path, int r, int g, int b, int a = 255) {
    QBitMap bm(32, 2, 2);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 2; x++) bm.SetColorAt(x, y, QColor(r, g, b, a));
    // ASSERT_TRUE needs a function that returns void, and a failure leaves this helper alone: the
    // calling test runs on.
    ASSERT_TRUE(bm.Write(path, QBitMap::FORMAT_TGA32)) << path;
  }
  // A 2x1 24-bit BMP: magenta (when asked) and white.
  void Bmp(const char* path, bool magenta) {
    // The two headers take 14 + 40 = 54 bytes. The single row has two pixels of 3 bytes, 6 in all,
    // padded to 8 because BMP rows end on a multiple of four.
    ddsfix::Bytes b(54 + 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    ddsfix::Put32(b, 2, uint32_t(b.size()));
    // Offset of the pixel data, right after both headers; the next value is the size of the second
    // header, followed by width 2 and height 1.
    ddsfix::Put32(b, 10, 54);
    ddsfix::Put32(b, 14, 40);
    ddsfix::Put32(b, 18, 2);
    ddsfix::Put32(b, 22, 1);
    b[26] = 1;
    b[28] = 24;
    // Magenta is full blue and red without green, so the flag changes one byte: green 0 gives
    // magenta, 255 gives white. The two padding bytes stay 0 from the constructor.
    const uint8_t px[6] = {255, uint8_t(magenta ? 0 : 255), 255, 255, 255, 255};  // blue, green, red
    std::copy(px, px + 6, b.begin() + 54);
    ASSERT_TRUE(ddsfix::WriteFile(path, b));
  }

  // Clears to (r, g, b), draws a textured square over the view with the
  // current state and gives the middle pixel as "r,g,b".
  std::string Draw(int r = 0, int g = 0, int b = 0) {
    // Full viewport and identity matrices make -1..1 span the whole view, whatever matrices were
    // loaded before.
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Strip order is bottom left, bottom right, top left, top right: four vertices make the two
    // triangles of the square.
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glEnd();
    uint8_t px[4];
    marltest::ReadPixel(kSize / 2, kSize / 2, px);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%d,%d", px[0], px[1], px[2]);
    return buf;
  }

  // Reads the mode of the active texture unit, so a caller that wants unit 1 must select it first.
  GLint TexEnv() {
    GLint v = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
    return v;
  }
  bool DepthWrites() {
    GLboolean v = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &v);
    return v == GL_TRUE;
  }

  testkit::TempDir dir{true};
};

// Rewinds first because the writer leaves the position at the end; C also requires a positioning
// call between writing and reading the same stream.
std::string ReadAll(FILE* f) {
  std::string s;
  std::rewind(f);
  // An int rather than a char, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(f)) != EOF) s += char(c);
  return s;
}
}  // namespace

TEST_F(DMaterialGL, TexturesFromImagesTakeTheirNamesAndTheMagentaKey) {
  // Written in lower case and asked for below as "Road.BMP": both names must come out in lower
  // case and without the folder.
  Bmp("images/road.bmp", true);
  DMaterial m;
  EXPECT_EQ(m.GetTextureCount(), 0);
  // A new material already counts one layer, its own layer 0, although it has no texture yet.
  EXPECT_EQ(m.GetLayerCount(), 1);
  ASSERT_TRUE(m.AddTexture("images/Road.BMP"));
  EXPECT_STREQ(m.GetName(), "road.bmp");
  ASSERT_EQ(m.GetTextureCount(), 1);
  DTexture* t = m.GetTexture(0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetName(), "road.bmp");
  EXPECT_TRUE(m.IsTransparent());
  EXPECT_TRUE(t->GetFlags() & DTexture::HAS_TRANSPARENCY);
  // 1 marks the material whose request loaded the image; one that gets it from the pool sees 0.
  EXPECT_EQ(m.GetTextureMadeHere(0), 1);
  uint32_t wrap[4];
  t->GetWrap(wrap);
  EXPECT_EQ(wrap[0], GLenum(GL_REPEAT));
  // An index past either end gives null rather than a neighbouring slot.
  EXPECT_EQ(m.GetTexture(1), nullptr);
  EXPECT_EQ(m.GetTexture(-1), nullptr);
  // The keyed pixel is transparent black in the texture.
  std::vector<uint8_t> px = marltest::ReadTexture(t->GetTextureID(), 0);
  // Two RGBA pixels need 8 bytes; bytes 3 and 7 are their alphas, keyed pixel first.
  ASSERT_GE(px.size(), 8u);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 255);

  // Without magenta: opaque; a named material keeps its name.
  Bmp("images/plain.bmp", false);
  DMaterial n;
  // Set before AddTexture: the image's name is taken when the material has none, and must not
  // replace this one.
  n.name = "kept";
  ASSERT_TRUE(n.AddTexture("images/plain.bmp"));
  EXPECT_STREQ(n.GetName(), "kept");
  EXPECT_FALSE(n.IsTransparent());
  EXPECT_FALSE(n.GetTexture(0)->GetFlags() & DTexture::HAS_TRANSPARENCY);
}

TEST_F(DMaterialGL, ThePoolLoadsAnImageOnceForAllMaterials) {
  Image("images/wall.tga", 0, 255, 0);
  DTexturePool* pool = marlGetDGlobal()->GetTexturePool();
  {
    // The inner scope destroys both materials before the pool is counted again.
    DMaterial a, b;
    ASSERT_TRUE(a.AddTexture("images/wall.tga"));
    // The different case must still find the entry made by a, so both share one texture with one
    // reference each.
    ASSERT_TRUE(b.AddTexture("images/WALL.tga"));
    EXPECT_EQ(a.GetTexture(0), b.GetTexture(0));
    EXPECT_EQ(a.GetTexture(0)->GetRefCount(), 2);
    EXPECT_EQ(a.GetTextureMadeHere(0), 1);
    EXPECT_EQ(b.GetTextureMadeHere(0), 0);
    EXPECT_EQ(pool->GetCount(), 1);
    EXPECT_STREQ(pool->GetPath(0), "images/wall.tga");
  }
  // The last reference took it out of the pool.
  EXPECT_EQ(pool->GetCount(), 0);
}

TEST_F(DMaterialGL, DDSAndMissingImagesNeverFailAMaterial) {
  ASSERT_TRUE(ddsfix::WriteFile("images/tex.dds", ddsfix::MakeDXT(5, 8, 8, 1, 9)));
  // Six bytes: the DDS signature and then nothing usable, so the file exists but cannot be loaded.
  ASSERT_TRUE(ddsfix::WriteFile("images/bad.dds", ddsfix::Bytes{'D', 'D', 'S', ' ', 0, 0}));
  DMaterial m;
  ReportCapture cap;
  ASSERT_TRUE(m.AddTexture("images/tex.DDS"));
  EXPECT_EQ(m.GetTexture(0)->GetWidth(), 8);
  EXPECT_STREQ(m.GetTexture(0)->GetName(), "tex.dds");
  // Still true: a failed load puts a stub in the slot, so the texture indices of the material do
  // not shift.
  ASSERT_TRUE(m.AddTexture("images/bad.dds"));
  EXPECT_TRUE(cap.Warned("Image 'images/bad.dds' loading failed (not found?)"));
  // The checker stub: 2x2, red and blue.
  std::vector<uint8_t> px = marltest::ReadTexture(m.GetTexture(1)->GetTextureID(), 0);
  ASSERT_EQ(px.size(), 16u);
  // Accepts red or blue as the first texel, so the test does not fix which corner the checker
  // starts with.
  EXPECT_TRUE((px[0] == 255 && px[2] == 0) || (px[0] == 0 && px[2] == 255));
  // The second argument names the geode for the report. The material is called 'tex.dds' there
  // because, being unnamed, it took the name of its first image.
  ASSERT_TRUE(m.AddTexture("images/none.tga", "data/cars/c/body.dof"));
  EXPECT_TRUE(
      cap.Warned("Material 'tex.dds' of geode 'data/cars/c/body.dof' failed to load image 'images/none.tga'"))
      << cap.All();
  ASSERT_TRUE(m.AddTexture("images/none2.tga"));
  EXPECT_TRUE(cap.Warned("of geode '<no_geode>' failed to load image 'images/none2.tga'"));
  EXPECT_EQ(m.GetTextureCount(), 4);
  // Ten at most.
  for (int i = 4; i < 10; i++) EXPECT_TRUE(m.AddTexture("images/none.tga")) << i;
  // The loop filled slots 4 to 9, so this is the eleventh texture: it is refused with false and
  // the count stays at 10.
  EXPECT_FALSE(m.AddTexture("images/none.tga"));
  EXPECT_EQ(m.GetTextureCount(), 10);
}

TEST_F(DMaterialGL, TheGeneratedCheckerLayersAndSubMaterials) {
  DMaterial m;
  // Set beforehand so that the check after AddGeneratedTexture proves the call clears it.
  m.SetTransparent();
  ASSERT_TRUE(m.AddGeneratedTexture());
  EXPECT_FALSE(m.IsTransparent());
  DTexture* t = m.GetTexture(0);
  EXPECT_STREQ(t->GetName(), "q_generated");
  EXPECT_EQ(m.GetTextureMadeHere(0), 1);
  // Red at (0, 0) and (1, 1) counted from the top: in GL rows (bottom first)
  // texel (0, 1) and (1, 0).
  std::vector<uint8_t> px = marltest::ReadTexture(t->GetTextureID(), 0);
  ASSERT_EQ(px.size(), 16u);
  const uint8_t red[4] = {255, 0, 0, 255}, clear[4] = {0, 0, 0, 0};
  // Texel index is row * 2 + x, so x 0 in row 1 is texel 2 and starts at byte 8.
  EXPECT_EQ(std::memcmp(&px[4 * 2], red, 4), 0);    // x 0, GL row 1
  EXPECT_EQ(std::memcmp(&px[4 * 1], red, 4), 0);    // x 1, GL row 0
  EXPECT_EQ(std::memcmp(&px[0], clear, 4), 0);      // x 0, GL row 0
  EXPECT_EQ(std::memcmp(&px[4 * 3], clear, 4), 0);  // x 1, GL row 1

  // Starts at 1 because the material's own layer is already counted; nine more reach the limit of
  // ten.
  for (int i = 1; i < DMaterial::MAX_LAYERS; i++) EXPECT_TRUE(m.AddLayer(new DMaterialLayer)) << i;
  ReportCapture cap;
  DMaterialLayer* extra = new DMaterialLayer;
  EXPECT_FALSE(m.AddLayer(extra));
  // A refused layer stays with the caller, so it is deleted here, unlike the accepted ones, which
  // are handed over.
  delete extra;
  EXPECT_TRUE(cap.Warned("DMaterial::AddLayer(); max (10) reached"));
  EXPECT_EQ(m.GetLayerCount(), 10);
  // Layer 0 is the material itself and has no DMaterialLayer object, hence null; added layers are
  // found from index 1.
  EXPECT_EQ(m.GetLayer(0), nullptr);
  EXPECT_NE(m.GetLayer(9), nullptr);

  DMaterial* sub = new DMaterial;
  sub->name = "sub";
  EXPECT_TRUE(m.AddSubMaterial(sub));
  EXPECT_EQ(m.GetSubMaterialCount(), 1);
  EXPECT_EQ(m.GetSubMaterial(0), sub);
  EXPECT_EQ(m.GetSubMaterial(1), nullptr);
}

TEST_F(DMaterialGL, CopiesHoldTheirOwnTextureReferences) {
  Image("images/a.tga", 255, 0, 0);
  ReportCapture cap;
  DTexture* t = nullptr;
  {
    // On the heap, so that the original can be deleted while its copy lives on.
    DMaterial* original = new DMaterial;
    original->name = "orig";
    original->SetDiffuse(0.5f, 0.5f, 0.5f, 1);
    ASSERT_TRUE(original->AddTexture("images/a.tga"));
    DMaterial* sub = new DMaterial;
    // The same image again: the pool gives the sub-material the same texture, which brings the
    // count to 2.
    ASSERT_TRUE(sub->AddTexture("images/a.tga"));
    original->AddSubMaterial(sub);
    DShader shader;
    // Points at a stack object, and the copy below gets the same pointer: a material refers to its
    // shader without owning it.
    original->shader = &shader;
    t = original->GetTexture(0);
    EXPECT_EQ(t->GetRefCount(), 2);

    DMaterial* copy = new DMaterial(*original);
    EXPECT_STREQ(copy->GetName(), "orig");
    EXPECT_EQ(copy->GetTexture(0), t);
    EXPECT_EQ(copy->GetTextureMadeHere(0), 0);
    EXPECT_EQ(copy->shader, &shader);
    EXPECT_FLOAT_EQ(copy->diffuse[0], 0.5f);
    ASSERT_EQ(copy->GetSubMaterialCount(), 1);
    // Sub-materials are copied as objects of their own, each taking a texture reference, not
    // shared by pointer.
    EXPECT_NE(copy->GetSubMaterial(0), sub);
    EXPECT_EQ(t->GetRefCount(), 4);  // two materials, two sub-materials
    // Takes the original and its sub-material away, 4 - 2 = 2, and must leave the copy's two
    // references alone.
    delete original;
    EXPECT_EQ(t->GetRefCount(), 2);
    // The copy still draws with it.
    EXPECT_NE(t->GetTextureID(), 0u);
    delete copy;
  }
  // The capture was made before the materials, so reports from their destructors would be counted
  // too.
  EXPECT_EQ(cap.Total(), 0) << cap.All();
  EXPECT_EQ(marlGetDGlobal()->GetTexturePool()->GetCount(), 0);
}

TEST_F(DMaterialGL, PrepareAndFinishSetAndResetFixedFunctionState) {
  // Alpha 128 is ignored while the material is opaque and gives the half-and-half mix in the
  // blended part.
  Image("images/green.tga", 0, 255, 0, 128);
  DMaterial m;
  ASSERT_TRUE(m.AddTexture("images/green.tga"));
  // With lighting off and a white colour, modulating leaves the texel as it is, so the pixel read
  // back is the texture's.
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  // Switched on so that finding it off afterwards is PrepareToPaint's doing.
  glEnable(GL_BLEND);

  // Opaque: texturing on, blending off, the colours set.
  m.SetDiffuse(0.25f, 0.5f, 0.75f, 1);
  EXPECT_TRUE(m.PrepareToPaint(0));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat c[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, c);
  EXPECT_FLOAT_EQ(c[2], 0.75f);
  // Diffuse is read from the front and ambient from the back, so both faces must have been set;
  // 0.2 is the default ambient.
  glGetMaterialfv(GL_BACK, GL_AMBIENT, c);
  EXPECT_FLOAT_EQ(c[0], 0.2f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  EXPECT_EQ(Draw(255, 0, 0), "0,255,0");
  m.FinishPaint(0);

  // Alpha blending: the texture's alpha blends it over the background.
  m.transparencyType = DMaterial::TRANSPARENCY_ALPHA;
  // On before the call, so that the mask found off below was switched off by PrepareToPaint.
  glDepthMask(GL_TRUE);
  EXPECT_TRUE(m.PrepareToPaint(0));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(DepthWrites());
  EXPECT_EQ(TexEnv(), GL_REPLACE);
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  // Alpha is 128/255, about 0.502: green gives 255 * 0.502 = 128 and the red background 255 *
  // 0.498 = 127.
  EXPECT_EQ(Draw(255, 0, 0), "127,128,0");
  m.FinishPaint(0);
  // PrepareToPaint switched the mode to GL_REPLACE for the blended pass; FinishPaint puts
  // GL_MODULATE back.
  EXPECT_EQ(TexEnv(), GL_MODULATE);
  glDepthMask(GL_TRUE);  // the caller restores depth writes

  // An unknown transparency type paints opaque, reported at every pass.
  m.transparencyType = 2;
  {
    ReportCapture cap;
    EXPECT_TRUE(m.PrepareToPaint(0));
    EXPECT_TRUE(m.PrepareToPaint(0));
    EXPECT_EQ(cap.Count("DMaterial:PrepareToPaint; unsupported blend mode 2"), 2);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
  }
  m.transparencyType = DMaterial::TRANSPARENCY_OPAQUE;

  // Flags: no colours, no blend state, keep the texture enable.
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, std::vector<float>{1, 0, 0, 1}.data());
  // Blending on and texturing off are the opposite of what an opaque textured material sets, so
  // finding both unchanged shows that the flags hold PrepareToPaint back.
  glEnable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  m.flags |= DMaterial::NO_COLORS | DMaterial::NO_BLEND_STATE | DMaterial::KEEP_TEXTURE_ENABLE;
  EXPECT_TRUE(m.PrepareToPaint(0));
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, c);
  EXPECT_FLOAT_EQ(c[0], 1);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  m.flags &= ~(DMaterial::NO_COLORS | DMaterial::NO_BLEND_STATE | DMaterial::KEEP_TEXTURE_ENABLE);

  // Flat colour: no texture, the flat colour as diffuse, for every pass.
  m.flags |= DMaterial::FLAT_COLOR;
  m.flatColor = QColor(255, 0, 51, 255);
  glEnable(GL_TEXTURE_2D);
  EXPECT_TRUE(m.PrepareToPaint(0));
  // There is no layer 3, yet the pass is accepted: with a flat colour the layers are not
  // consulted.
  EXPECT_TRUE(m.PrepareToPaint(3));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, c);
  // Blue 51 of 255 is 0.2.
  EXPECT_FLOAT_EQ(c[2], 0.2f);
  m.flags &= ~DMaterial::FLAT_COLOR;

  // Without textures texturing goes off.
  DMaterial bare;
  glEnable(GL_TEXTURE_2D);
  EXPECT_TRUE(bare.PrepareToPaint(0));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(bare.PrepareToPaint(1));  // no such layer
}

TEST_F(DMaterialGL, ExtraLayersAndTheEnvironmentPass) {
  Image("images/base.tga", 0, 0, 255);
  Image("images/env.tga", 255, 0, 0);
  DMaterial m;
  ASSERT_TRUE(m.AddTexture("images/base.tga"));
  DMaterial envHolder;
  ASSERT_TRUE(envHolder.AddTexture("images/env.tga"));
  DMaterialLayer* layer = new DMaterialLayer;
  // Written straight into the field without Attach, so no reference is counted for the layer. The
  // texture lives through envHolder, and the field is cleared at the end of the test.
  layer->texture = envHolder.GetTexture(0);
  layer->blendFactor = 0.5f;
  m.AddLayer(layer);

  // An extra layer without sphere mapping: its own pass with a constant
  // blend colour.
  EXPECT_TRUE(m.PrepareToPaint(1));
  GLint v = 0;
  glGetIntegerv(GL_BLEND_SRC, &v);
  EXPECT_EQ(v, GL_CONSTANT_COLOR);
  GLfloat bc[4];
  glGetFloatv(GL_BLEND_COLOR, bc);
  // The layer's blendFactor reaches GL as the constant blend colour.
  EXPECT_FLOAT_EQ(bc[0], 0.5f);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(TexEnv(), GL_ADD);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
  EXPECT_EQ(GLuint(v), layer->texture->GetTextureID());
  m.FinishPaint(1);

  // Sphere-mapped with a default environment map: drawn with layer 0 on
  // unit 1, and its own pass is skipped.
  layer->texGenMode = DMaterialLayer::TEXGEN_SPHERE_MAP;
  marlGetDGlobal()->SetDefaultEnvMap(envHolder.GetTexture(0));
  // False tells the caller to skip the pass: the reflection is already drawn together with layer
  // 0, and painting it again would add it twice.
  EXPECT_FALSE(m.PrepareToPaint(1));
  EXPECT_TRUE(m.PrepareToPaint(0));
  glGetIntegerv(GL_ACTIVE_TEXTURE, &v);
  // Unit 1 was set up in between, but unit 0 must be active again so that the caller's texture
  // calls reach the base texture.
  EXPECT_EQ(v, GL_TEXTURE0);
  // Texture enables, coordinate generation, environment mode, matrix and binding are kept per
  // unit, so unit 1 must be active to read them.
  glActiveTexture(GL_TEXTURE1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
  EXPECT_EQ(TexEnv(), GL_ADD);
  GLfloat tm[16];
  glGetFloatv(GL_TEXTURE_MATRIX, tm);
  // GL matrices are stored by column: elements 12 to 14 are the translation, here 0.5 in x and z.
  EXPECT_FLOAT_EQ(tm[12], 0.5f);
  EXPECT_FLOAT_EQ(tm[14], 0.5f);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
  EXPECT_EQ(GLuint(v), envHolder.GetTexture(0)->GetTextureID());
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_MATRIX_MODE, &v);
  // Were the mode left at GL_TEXTURE, the caller's next matrix call would change the texture
  // matrix.
  EXPECT_EQ(v, GL_MODELVIEW);
  // Blue base plus the red reflection.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Unit 0 gives blue (0,0,255) and GL_ADD on unit 1 adds red (255,0,0). The map has one colour,
  // so the generated coordinates do not matter.
  EXPECT_EQ(Draw(), "255,0,255");
  m.FinishPaint(0);
  glActiveTexture(GL_TEXTURE1);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glActiveTexture(GL_TEXTURE0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  // The default map is global and outlives this test, so it is taken back before envHolder lets
  // the texture go.
  marlGetDGlobal()->SetDefaultEnvMap(nullptr);
  layer->texture = nullptr;
}

TEST_F(DMaterialGL, ShaderTemplates) {
  // Each setup changes a fresh material named "bare"; the return value and the whole written text
  // are then compared.
  struct Case {
    const char* what;
    std::function<void(DMaterial&)> setup;
    bool result;
    const char* text;
  };
  Image("images/stone.tga", 9, 9, 9);
  Bmp("images/leaf.bmp", true);
  DShader bound;
  const Case cases[] = {
      {"no texture, no shader", [](DMaterial&) {}, false, ";shader_bare (has no texture)\n"},
      {"opaque texture", [](DMaterial& m) { m.AddTexture("images/stone.tga"); }, true,
       "shader_bare~vf_standard\n{\n  layer0\n  {\n    map=stone.tga\n  }\n}\n"},
      {"transparent texture", [](DMaterial& m) { m.AddTexture("images/leaf.bmp"); }, true,
       "shader_bare~vf_standard_transparent\n{\n  layer0\n  {\n    map=leaf.bmp\n"
       "    ; Map has transparency so enable blending\n    alpha_to_coverage=1\n    alphafunc=gequal 128\n"
       "    ; Real blending\n    ;blendfunc=blend\n    ;depthwrite=0\n  }\n}\n"},
      {"the bound shader's texture first",
       [&](DMaterial& m) {
         // The material's own image is transparent, but the bound shader's stone.tga wins and also
         // decides for the opaque template.
         m.AddTexture("images/leaf.bmp");
         m.shader = &bound;
       },
       true, "shader_bare~vf_standard\n{\n  layer0\n  {\n    map=stone.tga\n  }\n}\n"},
      {"a name that is no key",
       [](DMaterial& m) {
         // A line break or brace would break the block syntax of a shader file, so the key is
         // cleaned: "Bad\nname{}" becomes "badname".
         m.name = "Bad\nname{}";
         m.AddTexture("images/stone.tga");
       },
       true, "shader_badname~vf_standard\n{\n  layer0\n  {\n    map=stone.tga\n  }\n}\n"},
  };
  DMaterial stone;
  stone.AddTexture("images/stone.tga");
  // The table's lambda holds bound by reference, so filling it after the table is built is early
  // enough: the setups run in the loop below.
  bound.layers = 1;
  bound.layer[0].SetTexture(stone.GetTexture(0));
  for (const Case& c : cases) {
    DMaterial m;
    m.name = "bare";
    c.setup(m);
    // A temporary file that disappears when it is closed, so nothing has to be removed.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(m.WriteShaderTemplate(f), c.result) << c.what;
    EXPECT_EQ(ReadAll(f), c.text) << c.what;
    std::fclose(f);
  }
}
