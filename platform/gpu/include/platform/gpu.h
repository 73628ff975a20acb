// The gpu layer: GPU programs in GLSL, in the shape of a program runtime that
// binds vertex, fragment and geometry programs separately (one program per
// file and kind, an entry point, compiler options, named parameters).
//
// OpenGL links one program object from the programs of all stages; this layer
// hides that. The programs bound and enabled per kind form a combination; the
// first time a combination is used it is linked and kept, and every later use
// of it only switches to the linked object. Parameter values belong to the
// programs (as in the runtime this layer stands in for): every linked object
// keeps what it was last sent, so a value is sent again only when it changed
// since that object last saw it. Values are (re-)applied when a combination
// becomes current and when a parameter of a current program is set.
//
// Program sources are GLSL. This layer adds to them, before compiling:
//   - compiler options: "-DNAME" and "-DNAME=VALUE" become "#define NAME" and
//     "#define NAME VALUE", "-UNAME" becomes "#undef NAME"; other options
//     (such as "-O3") have no GLSL meaning and are ignored. The lines go
//     after the file's "#version" line (or first when it has none).
//   - an entry point other than "main": "#define <entry> main".
// Listings name the file and the line as the file has them ("file(12) :
// error: ..."), whatever was added.
//
// Annotations are lines of the form
//   #pragma annotation <parameter> <name> <integer>...
// (an '=' before the numbers is allowed); they are taken out of the text
// before compiling and read with GpuGetAnnotationInt.
//
// Programs that are meant to combine freely pass values between stages in the
// built-in varyings (gl_TexCoord[], gl_FrontColor, ...), as the semantics of
// the runtime's profiles do; a combination whose stages do not fit fails to
// link and is reported like a compile error, with the link listing.
//
// Everything here needs the OpenGL context that was current when the layer's
// context was made, and belongs to the thread that draws (main thread only).
#pragma once

namespace platform {

struct GpuContext;
struct GpuProgram;
struct GpuParameter;

enum GpuKind { GPU_VERTEX = 0, GPU_FRAGMENT = 1, GPU_GEOMETRY = 2, GPU_KIND_COUNT = 3 };

enum GpuError {
  GPU_NO_ERROR = 0,
  GPU_COMPILER_ERROR = 1,  // compile or link failed; the listing says why
  GPU_FILE_READ_ERROR = 2,
  GPU_INVALID_PARAMETER = 3,
  GPU_INVALID_PROGRAM = 4,
  GPU_UNSUPPORTED_KIND = 5,  // no geometry programs on this context
  GPU_INVALID_OPTION = 6,
  GPU_INVALID_VALUE = 7,  // wrong value count or array range for a parameter
};

enum GpuParamType {
  GPU_TYPE_UNKNOWN = 0,
  GPU_FLOAT,
  GPU_FLOAT2,
  GPU_FLOAT3,
  GPU_FLOAT4,
  GPU_INT,
  GPU_INT2,
  GPU_INT3,
  GPU_INT4,
  GPU_BOOL,
  GPU_FLOAT2X2,
  GPU_FLOAT3X3,
  GPU_FLOAT4X4,
  GPU_SAMPLER_1D,
  GPU_SAMPLER_2D,
  GPU_SAMPLER_3D,
  GPU_SAMPLER_CUBE,
  GPU_SAMPLER_SHADOW,  // a 2-D depth texture with comparison
  GPU_ATTRIBUTE,       // a per-vertex input of a vertex program
};

// What the layer did, counted since the context was made or the last reset.
struct GpuStats {
  long compiles = 0;         // programs compiled (successfully or not)
  long links = 0;            // combinations linked
  long programSwitches = 0;  // current linked object changed (glUseProgram)
  long uniformUploads = 0;   // values sent to a linked object
  long uniformSkips = 0;     // values set equal to what the program held: nothing sent
  long textureBinds = 0;     // textures bound through texture parameters
};

// --- Context ---

// Makes the layer's context on the current OpenGL context; null when there is
// none or it has no GLSL (GpuContextCreateError says why).
GpuContext* GpuContextCreate();
const char* GpuContextCreateError();
// Destroys every program and linked object still held and leaves the fixed
// pipeline in use.
void GpuContextDestroy(GpuContext* ctx);
bool GpuKindSupported(const GpuContext* ctx, GpuKind kind);
// "vertex", "fragment", "geometry" ("unknown" out of range).
const char* GpuKindName(int kind);
// GLSL version times 100 (1.20 gives 120).
int GpuShadingLanguageVersion(const GpuContext* ctx);

// The last error of the context with its text, cleared by the call; null
// (and *code GPU_NO_ERROR) when there was none. The text names the program.
const char* GpuTakeError(GpuContext* ctx, int* code);
// The listing of the last compile or link that failed ("" when none).
const char* GpuLastListing(const GpuContext* ctx);
const char* GpuErrorString(int code);

const GpuStats& GpuGetStats(const GpuContext* ctx);
void GpuResetStats(GpuContext* ctx);

// --- Programs ---

// Reads and compiles a program; null on failure (the error and listing are
// set). options: a null-terminated list or null. entry: null means "main".
GpuProgram* GpuProgramFromFile(GpuContext* ctx, GpuKind kind, const char* file, const char* entry,
                               const char* const* options);
// The same from text; name stands for the file in listings.
GpuProgram* GpuProgramFromText(GpuContext* ctx, GpuKind kind, const char* text, const char* name,
                               const char* entry, const char* const* options);
// Unbinds the program where it is bound and frees it with every linked
// object that holds it.
void GpuProgramDestroy(GpuProgram* program);
// Makes the program's parameters known (links it on its own once). False
// with the error and listing set when that fails. Loading twice is harmless.
bool GpuProgramLoad(GpuProgram* program);
bool GpuProgramIsLoaded(const GpuProgram* program);
GpuKind GpuProgramKind(const GpuProgram* program);
const char* GpuProgramName(const GpuProgram* program);
GpuContext* GpuProgramContext(const GpuProgram* program);
// An integer annotation (see the top of this file); index picks one of
// several numbers. False when the program has no such annotation.
bool GpuGetAnnotationInt(const GpuProgram* program, const char* parameter, const char* name, int* value,
                         int index = 0);
// Vertices a geometry program emits at most; passed to the driver where it
// takes it from outside the program (elsewhere the program's own layout
// declares it).
void GpuSetGeometryVerticesOut(GpuProgram* program, int count);
int GpuGetGeometryVerticesOut(const GpuProgram* program);

// --- Binding ---

// The program becomes the bound one of its kind; it runs while its kind is
// enabled.
void GpuBindProgram(GpuProgram* program);
void GpuUnbindProgram(GpuContext* ctx, GpuKind kind);
GpuProgram* GpuBoundProgram(const GpuContext* ctx, GpuKind kind);
void GpuEnableKind(GpuContext* ctx, GpuKind kind);
void GpuDisableKind(GpuContext* ctx, GpuKind kind);
bool GpuKindEnabled(const GpuContext* ctx, GpuKind kind);
// Between these two, binds and enables are only recorded; the end makes the
// combination they leave current in one step (calls may nest).
void GpuBeginChanges(GpuContext* ctx);
void GpuEndChanges(GpuContext* ctx);
// The GL program object in use (0: fixed pipeline). For tests.
unsigned GpuCurrentGLProgram(const GpuContext* ctx);

// --- Parameters ---

// A uniform (or, for vertex programs, a per-vertex attribute) of a loaded
// program by name; null when the program has none active of that name. An
// array is named without "[0]". The parameter lives as long as its program.
GpuParameter* GpuGetNamedParameter(GpuProgram* program, const char* name);
const char* GpuParameterName(const GpuParameter* param);
GpuParamType GpuParameterType(const GpuParameter* param);
int GpuParameterArraySize(const GpuParameter* param);  // 1 for a single value
// Numbers in one element of the parameter (16 for a 4x4 matrix).
int GpuParameterComponents(const GpuParameter* param);

// Values. Matrices are 16 (9, 4) floats column after column, as OpenGL keeps
// them. Integer parameters take the floats' values. Setting the value a
// parameter already holds sends nothing (counted as a skip).
void GpuSetParameter1f(GpuParameter* param, float x);
void GpuSetParameter2f(GpuParameter* param, float x, float y);
void GpuSetParameter3f(GpuParameter* param, float x, float y, float z);
void GpuSetParameter4f(GpuParameter* param, float x, float y, float z, float w);
void GpuSetParameter1i(GpuParameter* param, int x);
// count numbers from the start of element 0 (at most the whole parameter).
void GpuSetParameterfv(GpuParameter* param, const float* values, int count);
void GpuSetMatrixParameter(GpuParameter* param, const float* m);
// Elements first .. first+elements-1 of an array parameter.
void GpuSetParameterArray(GpuParameter* param, int first, int elements, const float* values);
// Copies up to count numbers of the value the program holds; the count
// copied.
int GpuGetParameterValue(const GpuParameter* param, float* out, int count);

// Texture parameters (samplers). Each has a texture unit: by default the
// samplers of a program take units 0, 1, ... in the order the driver places
// them; GpuSetTextureUnit changes it.
void GpuSetTextureParameter(GpuParameter* param, unsigned glTexture);
unsigned GpuGetTextureParameter(const GpuParameter* param);
// Binds the parameter's texture to its unit (the active unit is kept).
void GpuEnableTextureParameter(GpuParameter* param);
// Binds no texture to the parameter's unit.
void GpuDisableTextureParameter(GpuParameter* param);
void GpuSetTextureUnit(GpuParameter* param, int unit);
int GpuGetTextureUnit(const GpuParameter* param);

// The attribute index of a per-vertex input (fixed for the program whatever
// it is combined with); -1 for other parameters.
int GpuGetAttributeIndex(const GpuParameter* param);

}  // namespace platform
