#!/usr/bin/env bash
# Writes the seed inputs of the GPU program fuzz target into
# fuzz/corpus/dgpushader/: a mode byte (bits 0-1 the kind: 0 vertex, 1
# fragment, 2 geometry, 3 vertex; bit 2 compiler options, bit 3 a reload,
# bit 4 also loaded as the other of vertex and fragment), then the program
# file. The renderer's own programs (data/renderer/shaders)
# are taken as they are; the others are written out here.
#
#   fuzz/corpus/make_dgpushader_seeds.sh            (from the top folder)
set -euo pipefail
cd "$(dirname "$0")"
out=dgpushader
shaders=../../data/renderer/shaders
mkdir -p "$out"

seed() {  # seed <name> <mode byte as \ooo> <file or ->
  { printf "$2"; if [ "$3" = - ]; then cat; else cat "$3"; fi; } >"$out/$1"
}

seed particles_v '\000' "$shaders/particles_v.cg"
seed dyn_standard_v_options '\014' "$shaders/dyn_standard_v.cg"
seed standard_f '\001' "$shaders/standard_f.cg"
seed empty_f_reload '\011' "$shaders/empty_f.cg"
seed all_uniforms_v '\000' ../../libs/marl/gpu/tests/data/gpu/all_v.cg
seed adjacency_g '\002' - <<'GLSL'
#version 150 compatibility
#pragma annotation Annotations adjacency 1
#pragma annotation Annotations vertOut = 3, 6
layout(triangles_adjacency) in;
layout(triangle_strip, max_vertices = 3) out;
void main() {
  for (int i = 0; i < 6; i += 2) { gl_Position = gl_in[i].gl_Position; EmitVertex(); }
  EndPrimitive();
}
GLSL
seed vertout_huge_g '\006' - <<'GLSL'
#version 150 compatibility
#pragma annotation Annotations vertOut 2147483647
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
void main() { for (int i = 0; i < 3; i++) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }
GLSL
seed entry_defined_v '\004' - <<'GLSL'
// A comment before the version line; a define from the options in use.
/* two
   lines */
#version 120
#pragma annotation
#pragma annotation Annotations
#ifdef CSM
uniform float smSplits;
#endif
void main() { gl_Position = ftransform() * BLUR; }
GLSL
seed compile_error_f '\001' - <<'GLSL'
#version 120
void main() { gl_FragColor = vec4(undeclared); }
GLSL
seed no_version_v '\003' - <<'GLSL'
uniform mat4 modelViewProj;
void main() { gl_Position = modelViewProj * gl_Vertex; }
GLSL
seed parts_apart_f '\005' - <<'GLSL'
#version 120
// The vertex part with CSM_VERTEX, the fragment part otherwise; conditions
// the text decides, one the driver decides, a directive over two lines.
#if defined(CSM_VERTEX) && BLUR > 2 || \
    (__VERSION__ < 110)
void main() { gl_Position = ftransform(); }
#elif defined(GL_ARB_texture_rectangle) ? 1 : (1 << 2) % 3
void main() { gl_FragColor = vec4(0.5); }
#else
#define OUT gl_FragColor
void main() { OUT = vec4(1.0); }
#endif
GLSL
seed both_kinds_v '\034' - <<'GLSL'
#version 120
/* One file, both kinds: each kind keeps its own part. */
#ifdef VERTEX_SHADER
void main() {
  gl_Position = ftransform();
#  if defined(CSM) && BLUR == 3
  gl_FrontColor = vec4(1.0);
#  endif
}
#elif defined FRAGMENT_SHADER
#define OUT gl_FragColor // the output
void main() { OUT = gl_Color; }
#else
void main() { EmitVertex(); }
#endif
GLSL
