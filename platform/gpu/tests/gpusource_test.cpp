// Program text preparation and listing mapping (no OpenGL needed).
#include <gtest/gtest.h>

#include <string>

#include "gpusource.h"

using platform::gpusource::FileLine;
using platform::gpusource::Prepare;
using platform::gpusource::Prepared;
using platform::gpusource::RewriteListing;

TEST(GpuSource, OptionsBecomeDefinesAfterTheVersionLine) {
  const char* src =
      "// a comment\n"
      "/* a block\n"
      "   comment */\n"
      "#version 120\n"
      "void main() {}\n";
  const char* opts[] = {"-DCSM", "-DLEVEL=3", "-O3", "-UATI", nullptr};
  Prepared p;
  ASSERT_TRUE(Prepare(src, "main", opts, &p));
  EXPECT_EQ(p.text,
            "// a comment\n/* a block\n   comment */\n#version 120\n"
            "#define CSM\n#define LEVEL 3\n#undef ATI\n"
            "void main() {}\n");
  EXPECT_EQ(p.after, 4);
  EXPECT_EQ(p.added, 3);
  // Lines of the file map back; the added ones count as the version line.
  EXPECT_EQ(FileLine(p, 4), 4);
  EXPECT_EQ(FileLine(p, 6), 4);
  EXPECT_EQ(FileLine(p, 8), 5);
}

TEST(GpuSource, WithoutVersionTheLinesGoFirstAndAnEntryPointIsRenamed) {
  Prepared p;
  ASSERT_TRUE(Prepare("void vmain() {}", "vmain", nullptr, &p));
  EXPECT_EQ(p.text, "#define vmain main\nvoid vmain() {}\n");
  EXPECT_EQ(p.after, 0);
  EXPECT_EQ(p.added, 1);
  EXPECT_EQ(FileLine(p, 1), 1);
  EXPECT_EQ(FileLine(p, 2), 1);
  // A null or "main" entry adds nothing.
  ASSERT_TRUE(Prepare("x\r\ny\r\n", nullptr, nullptr, &p));
  EXPECT_EQ(p.text, "x\ny\n");
  EXPECT_EQ(p.added, 0);
}

TEST(GpuSource, RefusesOptionsAndEntriesThatAreNotNames) {
  struct Case {
    const char* option;
    const char* entry;
  } cases[] = {
      {"-D", nullptr},    {"-D1X", nullptr},   {"-DA B", nullptr}, {"-DX=1\n#define Y", nullptr},
      {"-UX=2", nullptr}, {nullptr, "main()"}, {nullptr, "2main"},
  };
  for (const Case& c : cases) {
    const char* opts[] = {c.option, nullptr};
    Prepared p;
    EXPECT_FALSE(Prepare("void main(){}", c.entry, c.option ? opts : nullptr, &p))
        << (c.option ? c.option : c.entry);
    EXPECT_FALSE(p.error.empty());
  }
}

TEST(GpuSource, AnnotationsAreReadAndTakenOut) {
  const char* src =
      "#version 150 compatibility\n"
      "#pragma annotation Annotations adjacency 1\n"
      "  # pragma annotation Annotations vertOut = 6\n"
      "#pragma annotation Other list 1, 2 3\n"
      "#pragma annotation\n"
      "#pragma optimize(on)\n";
  Prepared p;
  ASSERT_TRUE(Prepare(src, nullptr, nullptr, &p));
  ASSERT_EQ(p.annotations.size(), 3u);
  EXPECT_EQ(p.annotations[0].parameter, "Annotations");
  EXPECT_EQ(p.annotations[0].name, "adjacency");
  EXPECT_EQ(p.annotations[0].values, std::vector<int>{1});
  EXPECT_EQ(p.annotations[1].name, "vertOut");
  EXPECT_EQ(p.annotations[1].values, std::vector<int>{6});
  EXPECT_EQ(p.annotations[2].values, (std::vector<int>{1, 2, 3}));
  // Every annotation line stays as an empty line; other pragmas stay.
  EXPECT_EQ(p.text, "#version 150 compatibility\n\n\n\n\n#pragma optimize(on)\n");
}

TEST(GpuSource, ListingsNameTheFileAndItsOwnLines) {
  const char* opts[] = {"-DA", "-DB", nullptr};
  Prepared p;
  ASSERT_TRUE(Prepare("#version 120\nline2\nline3\n", nullptr, opts, &p));
  // Driver line 5 is file line 3 (two lines were added after line 1).
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0:5(12): error: `x' undeclared", "f.cg(3) : error: `x' undeclared\n"},
      {"0(5) : error C1008: undefined variable", "f.cg(3) : error C1008: undefined variable\n"},
      {"ERROR: 0:5: 'x' : undeclared", "f.cg(3) : error: 'x' : undeclared\n"},
      {"WARNING: 0:1: something", "f.cg(1) : warning: something\n"},
      {"error: linking failed", "error: linking failed\n"},
      {"0:3(1): error: in an added line", "f.cg(1) : error: in an added line\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RewriteListing(c.in, "f.cg", p), c.out) << c.in;
}

TEST(GpuSource, AWordOfAnotherKindIsFoundOutsideComments) {
  const struct {
    const char* text;
    int kind;          // 0 vertex, 1 fragment, 2 geometry
    const char* word;  // null: none
  } cases[] = {
      {"void main() { gl_FragColor = vec4(1.0); }", 0, "gl_FragColor"},
      {"void main() { gl_FragColor = vec4(1.0); }", 1, nullptr},
      {"void main() { gl_FragColor = vec4(1.0); }", 2, "gl_FragColor"},
      {"void main() { if (a) discard; }", 0, "discard"},
      {"void main() { gl_Position = ftransform(); }", 0, nullptr},
      {"void main() { gl_Position = ftransform(); }", 1, "gl_Position"},
      {"void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }", 2, nullptr},
      {"void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }", 0, "gl_in"},
      {"void main() { vec4 c = gl_MultiTexCoord0; }", 1, "gl_MultiTexCoord0"},
      {"// gl_FragColor in a comment\n/* discard */ void main() { gl_Position = gl_Vertex; }", 0, nullptr},
      {"void main() { float gl_FragColorish = 1.0e3discard; }", 0, nullptr},
      {"void main() { gl_FragColor = texture2D(t, gl_TexCoord[0].st) * gl_Color; }", 1, nullptr},
  };
  for (const auto& c : cases) {
    const char* found = platform::gpusource::WordOfAnotherKind(c.text, c.kind);
    if (c.word)
      EXPECT_STREQ(found, c.word) << c.text << " as kind " << c.kind;
    else
      EXPECT_EQ(found, nullptr) << c.text << " as kind " << c.kind << ": " << found;
  }
}

// One file holding a vertex and a fragment part kept apart by the
// preprocessor: each kind is judged by the part its options keep, as the
// compiler sees it; a part of another kind that the options keep is still
// refused.
TEST(GpuSource, APartTheOptionsLeaveOutIsNotJudged) {
  const std::string both =
      "#version 120\n"
      "#ifdef VERTEX\n"
      "void main() { gl_Position = ftransform(); }\n"
      "#else\n"
      "void main() { gl_FragColor = vec4(1.0); }\n"
      "#endif\n";
  const std::string chain =
      "#if defined(STAGE) && STAGE == 2\n"
      "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n"
      "#elif defined(STAGE) && STAGE == 1\n"
      "void main() { if (gl_FrontFacing) discard; }\n"
      "#elif !defined STAGE || (STAGE + 1) * 2 == 2\n"
      "void main() { gl_Position = gl_Vertex; }\n"
      "#endif\n";
  const struct {
    std::string text;
    const char* option;  // null: none
    int kind;
    const char* word;  // null: none
  } cases[] = {
      {both, "-DVERTEX", 0, nullptr},
      {both, nullptr, 1, nullptr},
      // The options keep the other kind's part: refused.
      {both, nullptr, 0, "gl_FragColor"},
      {both, "-DVERTEX", 1, "gl_Position"},
      {both, "-DVERTEX", 2, "ftransform"},
      {chain, "-DSTAGE=2", 2, nullptr},
      {chain, "-DSTAGE=1", 1, nullptr},
      {chain, "-DSTAGE=1", 0, "gl_FrontFacing"},
      {chain, "-DSTAGE=0", 0, nullptr},
      {chain, nullptr, 0, nullptr},
      {chain, nullptr, 1, "gl_Position"},
      // Nested groups, "#ifndef", an "#undef" and a macro of a macro.
      {"#define A\n#define LEVEL (B + 1)\n#define B 2\n#undef A\n#ifndef A\n#if LEVEL > 2\n"
       "#ifdef A\nvoid f() { discard; }\n#endif\nvoid main() { gl_Position = ftransform(); }\n#else\n"
       "void main() { gl_FragColor = vec4(0.0); }\n#endif\n#endif\n",
       nullptr, 0, nullptr},
      // A directive continued on the next line; a comment inside a condition.
      {"#if 0 /* not\n this */ || \\\n  defined(VERTEX)\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n",
       "-DVERTEX", 1, "gl_Position"},
      {"#if 0 /* not\n this */ || \\\n  defined(VERTEX)\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n",
       nullptr, 1, nullptr},
      // A macro kept in force carries its body where it is used.
      {"#define OUT gl_FragColor\nvoid main() { OUT = vec4(1.0); }\n", nullptr, 0, "gl_FragColor"},
      // The version and profile the driver gives the text.
      {"#version 130\n#if __VERSION__ >= 130\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n", nullptr,
       0, "gl_FragColor"},
      {"#version 120\n#if __VERSION__ >= 130\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n", nullptr,
       0, nullptr},
      {"#version 150 compatibility\n#ifdef GL_compatibility_profile\nvoid main() { discard; }\n#endif\n",
       nullptr, 0, "discard"},
      // What the driver may define itself (an extension's name), or what
      // this reader does not take, is for the driver to judge.
      {"#ifdef GL_ARB_gpu_shader5\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n", nullptr, 0, nullptr},
      {"#if UNKNOWN_NAME\nvoid main() { gl_FragColor = vec4(1.0); }\n#else\nvoid g() { discard; }\n#endif\n",
       nullptr, 0, nullptr},
      {"#if 1 / 0\nvoid main() { discard; }\n#endif\n", nullptr, 0, nullptr},
      // ... but a part kept whatever the undecided condition says is judged.
      {"#if defined(GL_ARB_x) || 1\nvoid main() { discard; }\n#endif\n", nullptr, 0, "discard"},
      {"#if defined(GL_ARB_x)\n#else\n#endif\nvoid main() { discard; }\n", nullptr, 0, "discard"},
  };
  for (const auto& c : cases) {
    const char* opts[] = {c.option, nullptr};
    Prepared p;
    ASSERT_TRUE(Prepare(c.text, "main", c.option ? opts : nullptr, &p));
    const char* found = platform::gpusource::WordOfAnotherKind(p.text, c.kind);
    const std::string what =
        c.text + " as kind " + std::to_string(c.kind) + " with " + (c.option ? c.option : "no option");
    if (c.word)
      EXPECT_STREQ(found, c.word) << what;
    else
      EXPECT_EQ(found, nullptr) << what << ": " << found;
  }
  // The kept text keeps the lines where they were.
  Prepared p;
  ASSERT_TRUE(Prepare(both, "main", nullptr, &p));
  EXPECT_EQ(platform::gpusource::KeptText(p.text), "\n\n\n\nvoid main() { gl_FragColor = vec4(1.0); }\n\n");
}
