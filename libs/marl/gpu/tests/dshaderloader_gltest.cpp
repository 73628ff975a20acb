// The shader-file parser over small files: every key with its default, the
// keyword tables, blend shorthands, the special "$" maps, sort bases, the
// strict mode and the images and programs a file names.
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/drendererlink.h>
#include <marl/dshader.h>
#include <marl/dshaderloader.h>
#include <marl/dtexture.h>
#include <marl/dtexturepool.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qinfo.h>
#include <tessel/qpath.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ddsfixtures.h"
#include "support/glwindow.h"

namespace {
// Feeds short shader texts to DShaderLoader and checks the DShader it fills, field by field,
// together with the warnings it reports. The fixture's Parse writes the text to a file, opens it
// as a QInfo and has the loader read one block into a new shader; Block and Layer0 supply the
// braces around the keys under test. The loader also depends on the shared DGlobal: options, sort
// bias, skin number, renderer, search paths and the texture pool, so a test sets these before it
// parses. While a shader lives, its images stay in the pool and a later parse may share them.
int32_t Resolver(const char* name) {
  return std::string(name) == "asphalt" ? 42 : -1;
}

// Gives each test a folder with two 4x4 images and a way to parse text as if it were a shader file
// lying in that folder.
class DShaderLoaderGL : public marltest::GLTest {
 protected:
  void SetUp() override {
    marltest::GLTest::SetUp();
    if (HasFatalFailure()) return;
    // The closing slash matters: the folder is put directly in front of image and shader names.
    folder = dir.path().string() + "/";
    // GPU programs only where a test asks for them.
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    QBitMap bm(32, 4, 4);
    ASSERT_TRUE(bm.Write(dir.file("img.tga").c_str(), QBitMap::FORMAT_TGA32));
    ASSERT_TRUE(bm.Write(dir.file("other.tga").c_str(), QBitMap::FORMAT_TGA32));
  }

  // Parses block of the text (written as a file in the test folder).
  std::unique_ptr<DShader> Parse(const std::string& text, const char* block = "shader_s",
                                 DMaterialResolver resolver = nullptr, bool* result = nullptr) {
    std::string path = dir.file("t.shd");
    // Binary mode, so that the "\r" in one of the cases reaches the parser as written.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    // The QInfo and the loader end with this function, so the returned shader must not depend on
    // either of them.
    QInfo info(path.c_str());
    auto s = std::make_unique<DShader>();
    DShaderLoader loader(resolver);
    bool ok = loader.Parse(&info, block, s.get(), folder.c_str());
    // The result is handed out on request; most tests look at the shader and the reports instead.
    if (result) *result = ok;
    return s;
  }

  testkit::TempDir dir;
  std::string folder;
};

std::string Lower(std::string s) {
  // Through unsigned char because std::tolower is undefined for negative values, which a plain
  // char above 127 may have.
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}
// Uses the block name that Parse looks for by default.
std::string Block(const std::string& body) {
  return "shader_s\n{\n" + body + "\n}\n";
}
// Names an image first, because a layer without a map is not accepted as layer 0; the keys under
// test follow.
std::string Layer0(const std::string& keys) {
  return Block("layer0\n{\nmap=img.tga\n" + keys + "\n}");
}
}  // namespace

TEST_F(DShaderLoaderGL, DefaultsOfAMinimalShader) {
  ReportCapture cap;
  auto s = Parse(Layer0(""));
  EXPECT_EQ(cap.Total(), 0) << cap.All();
  // Skin number, lower-case folder, then the block name without its "shader_" prefix.
  EXPECT_EQ(std::string(s->GetName()), "skin0/" + Lower(folder) + "s");
  EXPECT_EQ(s->flags, DShader::FROM_FILE | DShader::RESET_FLAGS | DShader::CAST_SHADOW);
  EXPECT_EQ(s->layers, 1);
  EXPECT_EQ(s->sortKey, 300);
  EXPECT_EQ(s->sortOffset, 0);
  EXPECT_FLOAT_EQ(s->fresnelBias, 0.15f);
  EXPECT_FLOAT_EQ(s->fresnelScale, 0.85f);
  EXPECT_FLOAT_EQ(s->fresnelPower, 2.0f);
  EXPECT_EQ(s->vertexShader, 0);
  const DShaderLayer& l = s->layer[0];
  // Compared as a whole, so a flag set by mistake fails as well as a missing one.
  EXPECT_EQ(l.flags, DShaderLayer::RESET_FLAGS | DShaderLayer::COMPRESS);
  EXPECT_EQ(l.minFilter, GLenum(GL_LINEAR_MIPMAP_LINEAR));
  EXPECT_EQ(l.magFilter, GLenum(GL_LINEAR));
  // A layer read from a file modulates, whereas a freshly reset DShader layer starts with
  // GL_REPLACE.
  EXPECT_EQ(l.texEnv, GLenum(GL_MODULATE));
  EXPECT_EQ(l.blendSrc, GLenum(GL_ONE));
  EXPECT_EQ(l.blendDst, GLenum(GL_ZERO));
  EXPECT_EQ(l.depthFunc, GLenum(GL_LEQUAL));
  EXPECT_EQ(l.alphaFunc, GLenum(GL_ALWAYS));
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(l.wrap[i], GLenum(GL_REPEAT));
    EXPECT_EQ(l.texGen[i], 0u);
    EXPECT_EQ(l.texScale[i], 1.0f);
  }
  EXPECT_EQ(l.maxLOD, 1000.0f);
  ASSERT_NE(l.texture, nullptr);
  EXPECT_STREQ(l.texture->GetName(), "img.tga");
  // The linear-colour flag rests at 1 after the image loads.
  EXPECT_EQ(marlGetDGlobal()->linearColors, 1);
}

TEST_F(DShaderLoaderGL, EveryShaderWideKey) {
  // Must be set before parsing, as the bias goes into the sort key while the file is read.
  marlGetDGlobal()->sortOffsetBias = 7;
  auto s = Parse(Block("sort_offset=5\ncompression=0\nmaterial=asphalt\n"
                       "fresnel\n{\nbias=0.5\nscale=0.25\npower=3\n}\n"
                       "bounce_amount=0.5\nbounce_alpha=0.75\ncull=front\nfog=0\ntangents=1\nmotion_blur=0\n"
                       "cast_shadow=0\nscale=2\nshininess=20\nreflect=0.5\n"
                       "diffuse=0.1 0.2 0.3\nspecular=0.4,0.5\nemission=0.1 0.1 0.1 0.5\n"
                       "layer0\n{\nmap=img.tga\n}\nlayer1\n{\nmap=img.tga\nblendfunc=add\nambient=0.9\n}"),
                 "shader_s", Resolver);
  EXPECT_EQ(s->sortOffset, 5);
  // The offset of 5, the base of 300 for an opaque layer 0 and the bias of 7 make 312. Layer 1
  // blends, but that does not move the base.
  EXPECT_EQ(s->sortKey, 5 + 300 + 7);
  // The number comes from Resolver, which knows "asphalt" as 42.
  EXPECT_EQ(s->materialNumber, 42);
  EXPECT_FLOAT_EQ(s->fresnelBias, 0.5f);
  EXPECT_FLOAT_EQ(s->fresnelScale, 0.25f);
  EXPECT_FLOAT_EQ(s->fresnelPower, 3.0f);
  EXPECT_FLOAT_EQ(s->bounceAmount, 0.5f);
  EXPECT_FLOAT_EQ(s->bounceAlpha, 0.75f);
  // An exact comparison: the flags a reset sets must be gone where the text wrote 0, such as
  // cast_shadow, and front culling replaces back culling.
  EXPECT_EQ(s->flags, DShader::FROM_FILE | DShader::CULL_FRONT | DShader::TANGENTS);
  EXPECT_FLOAT_EQ(s->scale, 2.0f);
  ASSERT_EQ(s->layers, 2);
  // Neither layer sets these keys itself, so both must show the values given for the whole shader.
  for (int n = 0; n < 2; n++) {
    const DShaderLayer& l = s->layer[n];
    EXPECT_EQ(l.flags & DShaderLayer::COMPRESS, 0u) << n;
    EXPECT_EQ(l.shininess, 20);
    EXPECT_FLOAT_EQ(l.reflect, 0.5f);
    EXPECT_FLOAT_EQ(l.diffuse[2], 0.3f);
    EXPECT_FLOAT_EQ(l.diffuse[3], 1.0f);  // from the layer's own
    // The numbers were separated by a comma here and by blanks in the other colours; both are
    // accepted.
    EXPECT_FLOAT_EQ(l.specular[1], 0.5f);
    // Two numbers were given, so the third component keeps the layer's own value.
    EXPECT_FLOAT_EQ(l.specular[2], 0.0f);
    EXPECT_FLOAT_EQ(l.emission[3], 0.5f);
  }
  // The shader's diffuse is every layer's ambient too; a layer's ambient
  // takes the rest from its diffuse.
  EXPECT_FLOAT_EQ(s->layer[0].ambient[1], 0.2f);
  EXPECT_FLOAT_EQ(s->layer[1].ambient[0], 0.9f);
  EXPECT_FLOAT_EQ(s->layer[1].ambient[1], 0.2f);
  // Without a resolver the material key is not read.
  auto t = Parse(Block("material=asphalt\nlayer0\n{\nmap=img.tga\n}"));
  // The text names the same material, so 0 shows that the name was not looked up.
  EXPECT_EQ(t->materialNumber, 0);
}

TEST_F(DShaderLoaderGL, KeywordTables) {
  struct Case {
    const char* keys;
    // Picks the one value a case is about; flags come back masked, so a cleared flag is expected
    // as 0.
    std::function<uint32_t(const DShader&)> field;
    uint32_t expect;
    const char* report;  // null: nothing reported
  };
  auto L = [](const DShader& s) -> const DShaderLayer& { return s.layer[0]; };
  // An unknown word is reported and replaced by a fixed fallback: GL_REPEAT for wraps, GL_NEAREST
  // for min_filter, GL_MODULATE for texenv, GL_LEQUAL for depthfunc, and 0 for a texgen that is
  // not allowed. Blanks and a carriage return around a word are ignored. Note that
  // linear_mipmap_nearest counts as unknown.
  const Case cases[] = {
      {"wrap_s=clamp", [&](const DShader& s) { return L(s).wrap[0]; }, GL_CLAMP, nullptr},
      {"wrap_t= clamp_to_edge \r", [&](const DShader& s) { return L(s).wrap[1]; }, GL_CLAMP_TO_EDGE, nullptr},
      {"wrap_r=mirror", [&](const DShader& s) { return L(s).wrap[2]; }, GL_REPEAT,
       "DShaderLoader: wrap 'mirror' unknown (must be repeat, clamp or clamp_to_edge)"},
      {"wrap_q=clamp", [&](const DShader& s) { return L(s).wrap[3]; }, GL_CLAMP, nullptr},
      {"mag_filter=nearest", [&](const DShader& s) { return L(s).magFilter; }, GL_NEAREST, nullptr},
      {"min_filter=nearest_mipmap_nearest", [&](const DShader& s) { return L(s).minFilter; },
       GL_NEAREST_MIPMAP_NEAREST, nullptr},
      {"min_filter=nearest_mipmap_linear", [&](const DShader& s) { return L(s).minFilter; },
       GL_NEAREST_MIPMAP_LINEAR, nullptr},
      {"min_filter=linear_mipmap_nearest", [&](const DShader& s) { return L(s).minFilter; }, GL_NEAREST,
       "DShaderLoader: filter arg 'linear_mipmap_nearest' unknown"},
      {"mipmap=0", [&](const DShader& s) { return L(s).minFilter; }, GL_NEAREST, nullptr},
      {"mipmap=0", [&](const DShader& s) { return L(s).flags & DShaderLayer::MIPMAP; }, 0, nullptr},
      {"texenv=replace", [&](const DShader& s) { return L(s).texEnv; }, GL_REPLACE, nullptr},
      {"texenv=blend", [&](const DShader& s) { return L(s).texEnv; }, GL_BLEND, nullptr},
      {"texenv=decal", [&](const DShader& s) { return L(s).texEnv; }, GL_DECAL, nullptr},
      {"texenv=combine", [&](const DShader& s) { return L(s).texEnv; }, GL_MODULATE,
       "DShaderLoader: texenv arg 'combine' unknown"},
      {"depthfunc=never", [&](const DShader& s) { return L(s).depthFunc; }, GL_NEVER, nullptr},
      {"depthfunc=greater", [&](const DShader& s) { return L(s).depthFunc; }, GL_GREATER, nullptr},
      {"depthfunc=notequal", [&](const DShader& s) { return L(s).depthFunc; }, GL_NOTEQUAL, nullptr},
      {"depthfunc=always", [&](const DShader& s) { return L(s).flags & DShaderLayer::NO_DEPTH_TEST; },
       DShaderLayer::NO_DEPTH_TEST, nullptr},
      {"depthfunc=none", [&](const DShader& s) { return L(s).depthFunc; }, GL_ALWAYS, nullptr},
      {"depthfunc=sometimes", [&](const DShader& s) { return L(s).depthFunc; }, GL_LEQUAL,
       "DShaderLoader: depth or alphafunc arg 'sometimes' unknown"},
      {"depthwrite=0", [&](const DShader& s) { return L(s).flags & DShaderLayer::DEPTH_WRITE; }, 0, nullptr},
      {"alpha_to_coverage=1", [&](const DShader& s) { return L(s).flags & DShaderLayer::ALPHA_TO_COVERAGE; },
       DShaderLayer::ALPHA_TO_COVERAGE, nullptr},
      {"texgen_s=sphere_map", [&](const DShader& s) { return L(s).texGen[0]; }, GL_SPHERE_MAP, nullptr},
      {"texgen_t=object_linear", [&](const DShader& s) { return L(s).texGen[1]; }, GL_OBJECT_LINEAR, nullptr},
      {"texgen_r=reflection_map", [&](const DShader& s) { return L(s).texGen[2]; }, GL_REFLECTION_MAP,
       nullptr},
      {"texgen_q=eye_linear", [&](const DShader& s) { return L(s).texGen[3]; }, GL_EYE_LINEAR, nullptr},
      {"texgen_r=normal_map", [&](const DShader& s) { return L(s).texGen[2]; }, GL_NORMAL_MAP, nullptr},
      {"texgen_r=sphere_map", [&](const DShader& s) { return L(s).texGen[2]; }, 0,
       "sphere_map only allowed for texgen_s and _t"},
      {"texgen_s=none", [&](const DShader& s) { return L(s).texGen[0]; }, 0, nullptr},
      {"shininess=12", [&](const DShader& s) { return uint32_t(L(s).shininess); }, 12, nullptr},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a report cannot be left over from the case before.
    ReportCapture cap;
    auto s = Parse(Layer0(c.keys));
    EXPECT_EQ(c.field(*s), c.expect) << c.keys;
    if (c.report)
      EXPECT_TRUE(cap.Warned(c.report)) << c.keys << ": " << cap.All();
    else
      EXPECT_EQ(cap.Total(), 0) << c.keys << ": " << cap.All();
  }
  // Cull words.
  struct CullCase {
    const char* word;
    // An empty word and an unknown one both end at back-face culling; "disable" and "none" switch
    // culling off.
    uint32_t flags;
  } culls[] = {{"", DShader::CULL_BACK},
               {"front", DShader::CULL_FRONT},
               {"back", DShader::CULL_BACK},
               {"disable", 0},
               {"none", 0},
               {"sideways", DShader::CULL_BACK}};
  for (const CullCase& c : culls) {
    ReportCapture cap;
    auto s = Parse(Block(std::string("cull=") + c.word + "\nlayer0\n{\nmap=img.tga\n}"));
    // Masked to the two cull flags, because the shader carries other flags that are not the
    // subject here.
    EXPECT_EQ(s->flags & (DShader::CULL_BACK | DShader::CULL_FRONT), c.flags) << c.word;
    // Compares two truth values: the warning must appear for "sideways" and must stay away for all
    // the other words.
    EXPECT_EQ(cap.Warned("DShaderLoader: cull arg 'sideways' unknown"), std::string(c.word) == "sideways");
  }
}

TEST_F(DShaderLoaderGL, BlendShorthandsAndFactors) {
  // A shorthand sets both factors at once; otherwise two words are needed. With a single word the
  // source is still taken and the destination stays GL_ZERO: "src_alpha" alone gives GL_SRC_ALPHA,
  // GL_ZERO. An unknown source falls back to GL_ONE.
  struct Case {
    const char* value;
    uint32_t src, dst;
    const char* report;
  } cases[] = {
      {"filter", GL_ZERO, GL_SRC_COLOR, nullptr},
      {"add  ", GL_ONE, GL_ONE, nullptr},
      {"blend", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, nullptr},
      {"dst_color one_minus_dst_color", GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, nullptr},
      {"src_color one_minus_src_color", GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, nullptr},
      {"dst_alpha one_minus_dst_alpha", GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, nullptr},
      {"src_alpha_saturate one", GL_SRC_ALPHA_SATURATE, GL_ONE, nullptr},
      {"one", GL_ONE, GL_ZERO, "Bad blendfunc; need source & dest parameter"},
      {"src_alpha", GL_SRC_ALPHA, GL_ZERO, "Bad blendfunc; need source & dest parameter"},
      {"", GL_ONE, GL_ZERO, "Bad blendfunc; need source & dest parameter"},
      {"glue zero", GL_ONE, GL_ZERO, "DShaderLoader: blendfunc 'glue' unknown"},
  };
  for (const Case& c : cases) {
    ReportCapture cap;
    auto s = Parse(Layer0(std::string("blendfunc=") + c.value));
    const DShaderLayer& l = s->layer[0];
    EXPECT_EQ(l.blendSrc, c.src) << c.value;
    EXPECT_EQ(l.blendDst, c.dst) << c.value;
    // Even a value that could not be read marks the layer as blended: the key being there is
    // enough.
    EXPECT_TRUE(l.flags & DShaderLayer::BLEND) << c.value;
    if (c.report)
      EXPECT_TRUE(cap.Warned(c.report)) << c.value << ": " << cap.All();
    else
      EXPECT_EQ(cap.Total(), 0) << c.value << ": " << cap.All();
  }
}

TEST_F(DShaderLoaderGL, AlphaTestAndWhatLaterLayersTakeFromEarlierOnes) {
  // The reference is written as 0..255 and stored as 0..1, so 128 becomes 128/255, about 0.502.
  // With a value outside the range or none at all the function is still stored, but the reference
  // stays 0 and the test stays off. "always" and "never" take no reference, so the 99 is ignored.
  struct Case {
    const char* value;
    uint32_t func;
    float ref;
    bool test;
    const char* report;
  } cases[] = {
      {"gequal 128", GL_GEQUAL, 128 / 255.0f, true, nullptr},
      {"greater 0", GL_GREATER, 0, true, nullptr},
      {"less 255", GL_LESS, 1, true, nullptr},
      {"gequal 255", GL_GEQUAL, 1, true, nullptr},
      {"greater 256", GL_GREATER, 0, false, "Alpha reference value (256) out of range 0..255"},
      {"greater 300", GL_GREATER, 0, false, "Alpha reference value (300) out of range 0..255"},
      {"greater -1", GL_GREATER, 0, false, "Alpha reference value (-1) out of range 0..255"},
      {"always", GL_ALWAYS, 0, false, nullptr},
      {"never 99", GL_NEVER, 0, false, nullptr},
      {"gequal", GL_GEQUAL, 0, false, "Alpha func syntax error (gequal)"},
      {"", GL_ALWAYS, 0, false, "Alpha func syntax error ()"},
  };
  for (const Case& c : cases) {
    ReportCapture cap;
    auto s = Parse(Layer0(std::string("alphafunc=") + c.value));
    const DShaderLayer& l = s->layer[0];
    EXPECT_EQ(l.alphaFunc, c.func) << c.value;
    // A tolerance, since the quotient need not come out bit for bit as the constant in the table.
    EXPECT_NEAR(l.alphaRef, c.ref, 1e-6) << c.value;
    EXPECT_EQ((l.flags & DShaderLayer::ALPHA_TEST) != 0, c.test) << c.value;
    if (c.report)
      EXPECT_TRUE(cap.Warned(c.report)) << c.value << ": " << cap.All();
    else
      EXPECT_EQ(cap.Total(), 0) << c.value << ": " << cap.All();
  }

  // Layer 1 without its own keys: depth and alpha function and reference
  // from layer 0 (not the alpha-test flag); blending implicitly added
  // without GPU programs.
  ReportCapture cap;
  auto s =
      Parse(Block("layer0\n{\nmap=img.tga\nalphafunc=gequal 128\ndepthfunc=equal\n}\n"
                  "layer1\n{\nmap=img.tga\n}"));
  // Fatal, because the checks below are about layer 1 and mean nothing without it.
  ASSERT_EQ(s->layers, 2);
  const DShaderLayer& l1 = s->layer[1];
  EXPECT_EQ(l1.alphaFunc, GLenum(GL_GEQUAL));
  EXPECT_NEAR(l1.alphaRef, 128 / 255.0f, 1e-6);
  // The function and reference are inherited but the flag is not, so layer 1 is drawn without an
  // alpha test of its own.
  EXPECT_EQ(l1.flags & DShaderLayer::ALPHA_TEST, 0u);
  EXPECT_EQ(l1.depthFunc, GLenum(GL_EQUAL));
  // The implied blending is src_alpha over one_minus_src_alpha; without it the opaque second layer
  // would cover the first.
  EXPECT_EQ(l1.blendSrc, GLenum(GL_SRC_ALPHA));
  EXPECT_EQ(l1.blendDst, GLenum(GL_ONE_MINUS_SRC_ALPHA));
  EXPECT_TRUE(l1.flags & DShaderLayer::BLEND);
  EXPECT_TRUE(cap.Warned("DShaderLoader: " + std::string(s->GetName()) +
                         " has no blendfunc for layer 1; implicitly added"));
  // Two layers naming one image share one texture.
  EXPECT_EQ(s->layer[0].texture, l1.texture);
  // One reference for each of the two layers.
  EXPECT_EQ(l1.texture->GetRefCount(), 2);
}

TEST_F(DShaderLoaderGL, LayersEndAtTheFirstGapOrMissingMap) {
  // Layer 1 is missing, so reading stops there and layer2 is not reached although it is complete.
  auto s = Parse(Block("layer0\n{\nmap=img.tga\n}\nlayer2\n{\nmap=img.tga\n}"));
  EXPECT_EQ(s->layers, 1);
  ReportCapture cap;
  s = Parse(Block("layer0\n{\nmipmap=0\n}\nlayer1\n{\nmap=img.tga\n}"));
  EXPECT_TRUE(cap.Warned("Shader " + std::string(s->GetName()) + ": no layers defined (need layer0.map)"));
  // The count says 2 although neither layer has a texture, so code that walks the layers has to
  // expect null textures here.
  EXPECT_EQ(s->layers, 2);
  EXPECT_EQ(s->layer[0].texture, nullptr);
  EXPECT_EQ(s->layer[1].texture, nullptr);  // not read
  // Texture scales: the single key overrides s, t and r.
  s = Parse(Layer0("texscale_s=2\ntexscale_q=3\ntexscale=4"));
  // The text gives 2 for s and then 4 for all: the general key wins. q lies outside its reach and
  // keeps 3.
  EXPECT_EQ(s->layer[0].texScale[0], 4.0f);
  EXPECT_EQ(s->layer[0].texScale[2], 4.0f);
  EXPECT_EQ(s->layer[0].texScale[3], 3.0f);
  // Seven layers: six are read.
  std::string many;
  // Each layer names its own blendfunc, so none of them needs the implicit blending.
  for (int i = 0; i < 7; i++) many += "layer" + std::to_string(i) + "\n{\nmap=img.tga\nblendfunc=add\n}\n";
  s = Parse(Block(many));
  EXPECT_EQ(s->layers, 6);
}

TEST_F(DShaderLoaderGL, SortBases) {
  // The base depends on the shader: 200 for sky, 300 for opaque, 500 for blending with an alpha
  // test, 600 for blending alone; sort_offset is added to it. So sky with 5 gives 205 and filter
  // with -50 gives 550. "add" stays at 300, because its source factor is GL_ONE.
  struct Case {
    const char* body;
    int key;
  } cases[] = {
      {"sky=1\nsort_offset=5\nlayer0\n{\nmap=img.tga\n}", 205},
      {"layer0\n{\nmap=img.tga\n}", 300},
      {"layer0\n{\nmap=img.tga\nblendfunc=add\n}", 300},
      {"layer0\n{\nmap=img.tga\nblendfunc=blend\nalphafunc=greater 10\n}", 500},
      {"layer0\n{\nmap=img.tga\nblendfunc=blend\n}", 600},
      {"sort_offset=-50\nlayer0\n{\nmap=img.tga\nblendfunc=filter\n}", 550},
  };
  for (const Case& c : cases) {
    auto s = Parse(Block(c.body));
    EXPECT_EQ(s->sortKey, c.key) << c.body;
  }
  marlGetDGlobal()->sortOffsetBias = 1000;
  auto s = Parse(Block(cases[0].body));
  // 200 for sky, 5 from the file and 1000 of bias.
  EXPECT_EQ(s->sortKey, 1205);
}

TEST_F(DShaderLoaderGL, ASortOffsetOutOfRangeIsRefused) {
  // The first two lie at the ends of a 32-bit int, where adding the base or the bias could
  // overflow; the third is one past the accepted limit of a million.
  for (const char* offset : {"2147483647", "-2147483647", "1000001"}) {
    ReportCapture cap;
    auto s = Parse(Block(std::string("sort_offset=") + offset + "\nlayer0\n{\nmap=img.tga\n}"));
    // A refused offset counts as 0 and the shader is still loaded, with the plain base as its key.
    EXPECT_EQ(s->sortOffset, 0) << offset;
    EXPECT_EQ(s->sortKey, 300) << offset;
    EXPECT_TRUE(cap.Reported(std::string("sort_offset=") + offset + " is out of range")) << offset;
  }
  auto s = Parse(Block("sort_offset=-1000000\nlayer0\n{\nmap=img.tga\n}"));
  // Exactly a million below zero is still accepted and gives -999700.
  EXPECT_EQ(s->sortKey, 300 - 1000000);
}

TEST_F(DShaderLoaderGL, NamesAndBlocksThatAreNoShaders) {
  marlGetDGlobal()->skinNumber = 2;
  // The name built here keeps its capitals and loses the prefix; the shader parsed below carries
  // the same kind of name in lower case.
  EXPECT_STREQ(DShaderLoader::MakeShaderName("data/tracks/t1/", "shader_Road").cstr(),
               "skin2/data/tracks/t1/Road");
  std::string text = "shader_Road\n{\nlayer0\n{\nmap=img.tga\n}\n}\n";
  auto s = Parse(text, "shader_Road");
  EXPECT_EQ(std::string(s->GetName()), "skin2/" + Lower(folder) + "road");
  ReportCapture cap;
  // Starts as true, so that the false checked below must have come from Parse.
  bool ok = true;
  s = Parse("road\n{\n}\n", "road", nullptr, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(cap.Warned("DShaderLoader:Parse(); shader path doesn't start with 'shader_'"));
  EXPECT_TRUE(cap.Warned("  shader " + folder + "road ignored"));
  // The refused shader still has its reset name, so the loader turned the block down before naming
  // it.
  EXPECT_EQ(std::string(s->GetName()), "<shader>");
  // A block inheriting another's keys through a reference.
  s = Parse("vf_sky\n{\nsky=1\ncull=none\n}\nshader_x~vf_sky\n{\nlayer0\n{\nmap=img.tga\n}\n}\n", "shader_x");
  EXPECT_EQ(s->layers, 1);
  EXPECT_TRUE(s->flags & DShader::SKY);
  // Back culling is on after a reset; it is off here because cull=none came from the referenced
  // vf_sky block.
  EXPECT_EQ(s->flags & DShader::CULL_BACK, 0u);
}

namespace {
// Stands in for the renderer that supplies the special maps: both questions are answered with the
// one texture the test puts into env.
class TestRenderer : public DRendererLink {
 public:
  DTexture* env = nullptr;
  DTexture* GetTrackEnvMap() override { return env; }
  DTexture* GetMirrorTexture() override { return env; }
};
}  // namespace

TEST_F(DShaderLoaderGL, SpecialMapsComeFromTheRendererOrAreReported) {
  {
    ReportCapture cap;
    auto s = Parse(Block("layer0\n{\nmap=$mirror\n}"));
    // Points into the shader, so it is good for as long as s lives.
    const char* name = s->GetName();
    EXPECT_TRUE(cap.Warned(std::string("DShaderLoader: could not resolve $mirror (for ") + name + ")"));
    ASSERT_NE(s->layer[0].texture, nullptr);
    EXPECT_EQ(s->layer[0].texture->GetWidth(), 1);
    std::vector<uint8_t> px = marltest::ReadTexture(s->layer[0].texture->GetTextureID(), 0);
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px[0], 50);
    EXPECT_EQ(px[3], 255);
  }
  for (const char* map :
       {"$cubemap0", "$trackenvmap", "$cubemap1", "$tracksunmap", "$cubemap2", "$normalizemap"}) {
    ReportCapture cap;
    auto s = Parse(Block(std::string("layer0\n{\nmap=") + map + "\n}"));
    EXPECT_TRUE(cap.Warned(std::string("DShaderLoader: could not resolve ") + map)) << map;
    EXPECT_EQ(s->layer[0].texture, nullptr) << map;
    EXPECT_EQ(s->layers, 1);
  }
  // With a renderer (and a live map, taken first).
  DTexture env, live;
  // The test's own reference on each stack object, so that a shader letting go is never the last
  // holder.
  env.Attach();
  live.Attach();
  TestRenderer r;
  r.env = &env;
  marlGetDGlobal()->SetRenderer(&r);
  {
    auto s = Parse(Block("layer0\n{\nmap=$trackenvmap\n}\nlayer1\n{\nmap=$mirror\nblendfunc=add\n}"));
    EXPECT_EQ(s->layer[0].texture, &env);
    EXPECT_EQ(s->layer[1].texture, &env);
    // The test's reference and one for each layer, since both maps lead to the same texture.
    EXPECT_EQ(env.GetRefCount(), 3);
    // From here on the live map goes before the one the renderer offers, which is still set.
    marlGetDGlobal()->SetLiveTrackEnvMap(&live);
    auto t = Parse(Block("layer0\n{\nmap=$cubemap0\n}"));
    EXPECT_EQ(t->layer[0].texture, &live);
    EXPECT_EQ(live.GetRefCount(), 2);
  }
  // Both shaders ended with the block and gave back what they held.
  EXPECT_EQ(env.GetRefCount(), 1);
  EXPECT_EQ(live.GetRefCount(), 1);
  // The renderer and the textures are local to this test, so DGlobal must forget them before they
  // go.
  marlGetDGlobal()->SetRenderer(nullptr);
  marlGetDGlobal()->SetLiveTrackEnvMap(nullptr);
}

TEST_F(DShaderLoaderGL, ImagesByKindModeAndPool) {
  // Missing images become stubs with a report.
  {
    ReportCapture cap;
    auto s = Parse(Block("layer0\n{\nmap=missing.tga\n}"));
    EXPECT_TRUE(cap.Warned("Image 'missing.tga' not found for shader " + std::string(s->GetName())));
    ASSERT_NE(s->layer[0].texture, nullptr);
    EXPECT_STREQ(s->layer[0].texture->GetName(), "missing.tga");
  }
  // sRGB and linear images; an unknown mode is reported and taken as sRGB.
  {
    // Compression is on by default and would change the internal format, so it is switched off to
    // compare the exact value.
    auto s = Parse(Layer0("mode=srgb\ncompression=0"));
    EXPECT_EQ(s->layer[0].texture->GetInternalFormat(), GLenum(GL_SRGB8_ALPHA8_EXT));
    // Another file, because s still holds img.tga and the pool shares an image that is in use.
    auto t = Parse(Block("layer0\n{\nmap=other.tga\nmode=linear\ncompression=0\n}"));
    EXPECT_EQ(t->layer[0].texture->GetInternalFormat(), GLenum(GL_RGBA));
    ReportCapture cap;
    auto u = Parse(Block("layer0\n{\nmap=img.tga\nmode=gamma\n}"));
    EXPECT_TRUE(cap.Warned(std::string(u->GetName()) +
                           ": shader_s.layer0.mode unrecognized ('gamma'; use srgb or linear)"))
        << cap.All();
    // The mode changes this global while the image loads; left at another value it would affect
    // later loads.
    EXPECT_EQ(marlGetDGlobal()->linearColors, 1);
  }
  // A DDS map takes the layer's filters; a broken one becomes the checker.
  {
    ASSERT_TRUE(ddsfix::WriteFile(dir.file("tex.dds"), ddsfix::MakeDXT(1, 8, 8, 1, 3)));
    auto s = Parse(Block("layer0\n{\nmap=tex.dds\nmin_filter=nearest\nmag_filter=nearest\n}"));
    DTexture* t = s->layer[0].texture;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 8);
    // DDS textures take the filters given in the shader file, not the trilinear default.
    EXPECT_EQ(t->GetMinFilter(), GLenum(GL_NEAREST));
    EXPECT_STREQ(t->GetName(), "tex.dds");
    // The upper-case extension must still be recognised as DDS. The file is cut off after six
    // bytes, so the load fails.
    ASSERT_TRUE(ddsfix::WriteFile(dir.file("bad.DDS"), ddsfix::Bytes{'D', 'D', 'S', ' ', 1, 2}));
    ReportCapture cap;
    auto b = Parse(Block("layer0\n{\nmap=bad.DDS\n}"));
    EXPECT_TRUE(
        cap.Warned("Image 'bad.DDS' loading failed (not found?) for shader " + std::string(b->GetName())))
        << cap.All();
    // The 2x2 checker replaces an image that exists but cannot be read.
    EXPECT_EQ(b->layer[0].texture->GetWidth(), 2);
  }
  // A BMP with magenta pixels: the texture carries the transparency mark.
  {
    // A 2x1 24-bit BMP: one magenta pixel, one white.
    ddsfix::Bytes b(54 + 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    ddsfix::Put32(b, 2, uint32_t(b.size()));
    // The pixels start at 14 + 40 = 54, after both headers; the 8 bytes behind them are two pixels
    // of 3 bytes and 2 of padding.
    ddsfix::Put32(b, 10, 54);
    ddsfix::Put32(b, 14, 40);
    ddsfix::Put32(b, 18, 2);
    ddsfix::Put32(b, 22, 1);
    b[26] = 1;
    b[28] = 24;
    const uint8_t px[6] = {255, 0, 255, 255, 255, 255};  // blue, green, red
    std::copy(px, px + 6, b.begin() + 54);
    ASSERT_TRUE(ddsfix::WriteFile(dir.file("key.bmp"), b));
    auto s = Parse(Block("layer0\n{\nmap=key.bmp\n}"));
    EXPECT_TRUE(s->layer[0].texture->GetFlags() & DTexture::HAS_TRANSPARENCY);
    auto t = Parse(Layer0(""));
    // The counterpart: an image without magenta must not get the mark.
    EXPECT_FALSE(t->layer[0].texture->GetFlags() & DTexture::HAS_TRANSPARENCY);
  }
  // The pool shares one image between shaders while it is in use.
  {
    auto a = Parse(Layer0(""));
    auto b = Parse(Layer0(""));
    EXPECT_EQ(a->layer[0].texture, b->layer[0].texture);
    EXPECT_EQ(a->layer[0].texture->GetRefCount(), 2);
    // The pool knows the image by folder and file name together, as the loader put them together.
    EXPECT_EQ(marlGetDGlobal()->GetTexturePool()->Find((folder + "img.tga").c_str()), a->layer[0].texture);
    // With the pool switched off the same file is loaded again into a texture of its own, even
    // though a and b still hold the first.
    marlGetDGlobal()->flags &= ~DGlobal::USE_TEXTURE_POOL;
    auto c = Parse(Layer0(""));
    EXPECT_NE(c->layer[0].texture, a->layer[0].texture);
    // Put back at once, since the flag is global.
    marlGetDGlobal()->flags |= DGlobal::USE_TEXTURE_POOL;
  }
  // The texture search path comes before the file's folder.
  {
    // A second folder with an image of the same name but 16 pixels wide: the width tells which
    // file was loaded. The shaders of the block before are gone, so no pooled copy gets in the
    // way.
    testkit::TempDir skin;
    QBitMap bm(32, 16, 16);
    ASSERT_TRUE(bm.Write(skin.file("img.tga").c_str(), QBitMap::FORMAT_TGA32));
    marlGetDGlobal()->GetTexturePath()->Add(skin.path().string().c_str());
    auto s = Parse(Layer0(""));
    EXPECT_EQ(s->layer[0].texture->GetWidth(), 16);
    // Cleared while the folder still exists, so that no later parse searches a removed one.
    marlGetDGlobal()->GetTexturePath()->Reset();
  }
}

TEST_F(DShaderLoaderGL, GPUProgramsStrictModeAndAdjacency) {
  DGlobal* g = marlGetDGlobal();
  // The test folder goes first, so that the small geometry program written below is found; the
  // shipped programs come from the second entry.
  g->GetGPUShaderPath()->Add(dir.path().string().c_str());
  g->GetGPUShaderPath()->Add(VT_SOURCE_DIR "/data/renderer/shaders");
  // Without the option no programs are attached; strict mode says so.
  g->options |= DGlobal::OPT_STRICT;
  {
    ReportCapture cap;
    auto s = Parse(Layer0(""));
    // 0 stands for no program.
    EXPECT_EQ(s->vertexShader, 0);
    EXPECT_TRUE(
        cap.Warned("Shader '" + std::string(s->GetName()) + "' doesn't have a vertex and fragment shader"));
  }
  g->options |= DGlobal::OPT_GPU_SHADERS;
  {
    // The defaults: the shipped standard programs.
    ReportCapture cap;
    auto s = Parse(Block("layer0\n{\nmap=img.tga\nblendfunc=blend\n}\nlayer1\n{\nmap=img.tga\n}"));
    // Layer 1 has no blendfunc, which is reported when programs are off; here silence is part of
    // what is tested.
    EXPECT_EQ(cap.Total(), 0) << cap.All();
    DGPUShaderManager* m = marlGetGPUShaderManager();
    // Fatal, because the numbers are used below to look the programs up.
    ASSERT_NE(s->vertexShader, 0);
    ASSERT_NE(s->fragmentShader, 0);
    // Searches for the file name inside the program's name, which may hold more than that.
    EXPECT_NE(std::string(m->GetGPUShader(s->vertexShader)->GetName()).find("dyn_standard_v.cg"),
              std::string::npos);
    EXPECT_NE(std::string(m->GetGPUShader(s->fragmentShader)->GetName()).find("standard_f.cg"),
              std::string::npos);
    // With programs, layer 1 copies layer 0's blending silently.
    EXPECT_EQ(s->layer[1].blendSrc, GLenum(GL_SRC_ALPHA));
    EXPECT_TRUE(s->layer[1].flags & DShaderLayer::BLEND);
    // A second shader shares the programs; a reset gives its references back.
    auto t = Parse(Layer0(""));
    EXPECT_EQ(t->vertexShader, s->vertexShader);
    // Programs are shared and counted like textures: s and t hold one reference each, and after
    // t's reset only s is left.
    EXPECT_EQ(m->GetRefCount(s->vertexShader), 2);
    t->Reset();
    EXPECT_EQ(t->vertexShader, 0);
    EXPECT_EQ(m->GetRefCount(s->vertexShader), 1);
  }
  {
    // A fragment program that does not exist: reported, the shader goes on
    // with the vertex program only.
    ReportCapture cap;
    auto s = Parse(Block("fragment_shader\n{\nfile=missing_f.cg\n}\nlayer0\n{\nmap=img.tga\n}"));
    // The vertex program was not named in the text, so the default one is attached; the missing
    // fragment program does not take it away.
    EXPECT_NE(s->vertexShader, 0);
    EXPECT_EQ(s->fragmentShader, 0);
    EXPECT_TRUE(cap.Warned("Shader '" + std::string(s->GetName()) + "' doesn't have a fragment shader"))
        << cap.All();
  }
  {
    // A geometry program asking for adjacency marks the shader.
    FILE* f = std::fopen(dir.file("adj_g.cg").c_str(), "wb");
    // With triangles_adjacency six vertices arrive per triangle, and the even ones are its own
    // corners, so the loop steps by 2. The annotation line carries the adjacency request that the
    // shader flag reflects.
    std::fputs(
        "#version 150 compatibility\n"
        "#pragma annotation Annotations adjacency 1\n"
        "layout(triangles_adjacency) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "void main() {\n"
        "  for (int i = 0; i < 6; i += 2) { gl_Position = gl_in[i].gl_Position; EmitVertex(); }\n"
        "  EndPrimitive();\n"
        "}\n",
        f);
    // Closed before parsing, so that the whole text is on disk when the program is loaded.
    std::fclose(f);
    auto s = Parse(Block("geometry_shader\n{\nfile=adj_g.cg\n}\nlayer0\n{\nmap=img.tga\n}"));
    EXPECT_NE(s->geometryShader, 0);
    EXPECT_TRUE(s->flags & DShader::NEEDS_ADJACENCY);
    auto t = Parse(Layer0(""));
    // A shader without that geometry program must not be marked: the flag follows the program and
    // not the option.
    EXPECT_FALSE(t->flags & DShader::NEEDS_ADJACENCY);
  }
  // Both options are global and would change how later shaders are parsed.
  g->options &= ~(DGlobal::OPT_GPU_SHADERS | DGlobal::OPT_STRICT);
}
