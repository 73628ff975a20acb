// Fuzz target: a GPU program file as a track ships it, and its annotations.
// The program search path holds the track folder first and the renderer's
// program folder second, as while a track's shader file loads; both folders
// hold a program of the asked-for name, and the track's must be the one
// taken. The input is that file: it goes through the search, the text the
// compiler gets (compiler options, the "#version" line, annotation lines
// taken out), the driver's compiler and linker, the parameter lookup and
// the annotations "adjacency" and "vertOut". A program that is made is
// bound, reloaded from its file and released.
//
// Every input first goes through the text preparation the driver's compiler
// is fed from (options, entry point, "#version" line, annotations), the
// preprocessor's conditional groups and the check of the program's kind,
// which need no OpenGL, and through the mapping of a listing back to the
// file's lines; so the reader is fuzzed headless too. The rest needs a display
// (the driver compiles): without one the program manager has no context.
//
// Input: byte 0: bits 0-1 the kind (0 vertex, 1 fragment, 2 geometry, 3
// vertex), bit 2 compiler options, bit 3 a reload, bit 4 the same file
// also loaded as the other of vertex and fragment (a program of its own,
// bound together with the first); the rest is the program file.
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <tessel/qpath.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "gl_fuzz.h"
#include "gpusource.h"

namespace {

const char* const kNames[3] = {"fuzz_v.cg", "fuzz_f.cg", "fuzz_g.cg"};

// The renderer's programs of the same names: valid, so that taking them in
// place of the track's would go unnoticed but for the name check.
const char* const kRendererText[3] = {
    "#version 120\nvoid main() { gl_Position = ftransform(); }\n",
    "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n",
    ("#version 150 compatibility\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
     "void main() { for (int i = 0; i < 3; i++) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }\n")};

const char* const kOptions[] = {"-DCSM", "-DBLUR=3", "-O3", nullptr};

// The text work of a program load, without a context: the prepared text
// must hold every option and keep every line of the file in place.
void PrepareText(const std::string& text, bool options) {
  platform::gpusource::Prepared p;
  if (!platform::gpusource::Prepare(text, "main", options ? kOptions : nullptr, &p)) std::abort();
  if (p.after < 0 || p.added != (options ? 2 : 0)) std::abort();
  if (options && (p.text.find("#define CSM\n") == std::string::npos ||
                  p.text.find("#define BLUR 3\n") == std::string::npos))
    std::abort();
  size_t lines = 1;
  for (char c : p.text)
    if (c == '\n') lines++;
  for (int line = 1; line <= int(lines) + 1; line++)
    if (platform::gpusource::FileLine(p, line) > line) std::abort();
  // A listing of the driver's forms naming lines around the text's ends.
  const std::string listing = "0:1(5): error: x\n0(" + std::to_string(lines) +
                              ") : warning\nERROR: 0:" + std::to_string(p.added + 1) + ": y\nplain line\n";
  platform::gpusource::RewriteListing(listing, "fuzz_v.cg", p);
  // The text the preprocessor keeps has every line in its place, and the
  // kind check reads only that.
  const std::string kept = platform::gpusource::KeptText(p.text);
  size_t breaks = 0, keptBreaks = 0;
  for (char c : p.text) breaks += c == '\n';
  for (char c : kept) keptBreaks += c == '\n';
  if (keptBreaks != breaks) std::abort();
  for (int kind = 0; kind < 3; kind++) platform::gpusource::WordOfAnotherKind(p.text, kind);
}

struct Folders {
  testkit::TempDir root;
  std::string track, renderer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  static Folders* f = [] {
    Folders* x = new Folders;
    x->track = x->root.file("track");
    x->renderer = x->root.file("renderer");
    std::filesystem::create_directories(x->track);
    std::filesystem::create_directories(x->renderer);
    for (int k = 0; k < 3; k++) testkit::WriteFile(x->renderer + "/" + kNames[k], kRendererText[k]);
    QPath* p = marlGetDGlobal()->GetGPUShaderPath();
    p->Reset();
    p->Add(x->track.c_str());
    p->Add(x->renderer.c_str());
    return x;
  }();
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  PrepareText(text, (data[0] & 4) != 0);
  static DGPUShaderManager* mgr = [] {
    DGPUShaderManager* m = marlGetGPUShaderManager();
    if (!fuzz::OpenGLWindow() || !m->Init()) return static_cast<DGPUShaderManager*>(nullptr);
    return m;
  }();
  if (!mgr) return 0;

  const int kind = (data[0] & 3) % 3;
  if (kind == DGPUShader::GEOMETRY && !mgr->HasGeometry()) return 0;
  mgr->ClearCompilerOptions();
  if (data[0] & 4) {
    for (int i = 0; kOptions[i]; i++) mgr->AddCompilerOption(kOptions[i]);
  }
  const std::string file = f->track + "/" + kNames[kind];
  testkit::WriteFile(file, text);

  int ref = kind == DGPUShader::VERTEX     ? mgr->LoadVertexShader(kNames[kind])
            : kind == DGPUShader::FRAGMENT ? mgr->LoadFragmentShader(kNames[kind])
                                           : mgr->LoadGeometryShader(kNames[kind]);
  if (!ref) return 0;
  DGPUShader* s = mgr->GetGPUShader(ref);
  if (!s || s->GetKind() != kind || std::string(s->GetName()) != file) std::abort();
  if (s->GetVerticesOut() < 1) std::abort();
  for (int p = 0; p < DGPUShader::P_COUNT; p++)
    if (s->HasParam(p) && !s->GetParam(p)->handle) std::abort();
  // The file as the other kind: a program of its own or none.
  int other = 0;
  if ((data[0] & 16) && kind != DGPUShader::GEOMETRY) {
    other = kind == DGPUShader::VERTEX ? mgr->LoadFragmentShader(kNames[kind])
                                       : mgr->LoadVertexShader(kNames[kind]);
    DGPUShader* o = other ? mgr->GetGPUShader(other) : nullptr;
    if (other && (other == ref || !o || o->GetKind() != 1 - kind || std::string(o->GetName()) != file))
      std::abort();
  }
  const int vertex = kind == DGPUShader::VERTEX ? ref : other;
  const int fragment = kind == DGPUShader::FRAGMENT ? ref : kind == DGPUShader::VERTEX ? other : 0;
  mgr->BindSet(vertex, fragment, kind == DGPUShader::GEOMETRY ? ref : 0);
  if (data[0] & 8) mgr->ReloadAll();
  mgr->UnbindAll();
  mgr->Release(other);
  mgr->Release(ref);
  return 0;
}
