/*
 * Lets the user select a model, change its flag word, copy that word to other models and write a
 * report on its geometry and materials. Buttons and keys share ToggleFlag, which like the copy,
 * the report and the painting fetches the model through Selected and does nothing if that fails.
 * The selection is kept as an index, not a pointer. Painting hides the selected scene node for
 * part of each second, so a new selection or leaving the mode has to enable the node again.
 */
#include <kerbwright_modes/markingbox.h>
#include <kerbwright_modes/modecontext.h>
#include <kerbwright_modes/modelpropertiesmode.h>
#include <kerbwright_modes/wildcardpattern.h>

#include <marl/dbox.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dmaterial.h>
#include <marl/dtexture.h>
#include <marl/dvector3.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>
#include <world/worldnode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kLabels[] = {"Goto line start",
                               "Toggle flag: Sk(y)",
                               "Toggle flag: (C)ollide",
                               "Toggle flag: (S)urface",
                               "Toggle flag: (R)elative",
                               "Toggle Flag: Movable (Ctrl-M)",
                               "Toggle flag: Receive Shadow",
                               "Toggle flag: Receive Light",
                               "Copy flags to group",
                               "3D/material information",
                               nullptr};

// The position is the bit number that FlagNames tests: bit 0 prints Sky, bit 10 Movable. A new
// flag needs its name at its own bit, and the loop bound there must grow with the table.
const char* const kFlagNames[11] = {"Sky",           "Collide",      "Surface",   "Relative",
                                    "Invisible",     "NoCulling",    "NoZBuffer", "Decal",
                                    "ReceiveShadow", "ReceiveLight", "Movable"};

// Operation buttons 1 to 7 toggle these.
const uint32_t kButtonFlags[7] = {ModelPropertiesMode::SKY,          ModelPropertiesMode::COLLIDE,
                                  ModelPropertiesMode::SURFACE,      ModelPropertiesMode::RELATIVE,
                                  ModelPropertiesMode::MOVABLE,      ModelPropertiesMode::RECEIVE_SHADOW,
                                  ModelPropertiesMode::RECEIVE_LIGHT};

// Highest time in a blink second that the model stays hidden (ms).
constexpr uint32_t kBlinkHiddenMs = 100;

// Printing an empty string with width indent gives the left margin. c must hold four floats.
void WriteColour(FILE* f, int indent, const char* label, const float* c) {
  std::fprintf(f, "%*s  %-14s%.2f,%.2f,%.2f , %.2f\n", indent, "", label, c[0], c[1], c[2], c[3]);
}

void WriteValue(FILE* f, int indent, const char* label, float v) {
  std::fprintf(f, "%*s  %-14s%.2f\n", indent, "", label, v);
}

// Names the first texture only. The report uses this for materials and, with a margin of 3, for
// their submaterials.
void WriteMaterial(FILE* f, int indent, const char* kind, int index, const DMaterial* m) {
  std::fprintf(f, "%*s%s %d ('%s')\n", indent, "", kind, index, m->name.cstr());
  const DTexture* tex = m->GetTextureCount() > 0 ? m->GetTexture(0) : nullptr;
  std::fprintf(f, "%*s  %-14s%s\n", indent, "", "texture", tex ? tex->GetName() : "<none>");
  WriteColour(f, indent, "ambient", m->ambient);
  WriteColour(f, indent, "diffuse", m->diffuse);
  WriteColour(f, indent, "specular", m->specular);
  WriteColour(f, indent, "emission", m->emission);
  WriteValue(f, indent, "shininess", m->shininess);
  WriteValue(f, indent, "transparency", m->transparency);
  WriteValue(f, indent, "uvw U offset", m->uv[DMaterial::UV_U_OFFSET]);
  WriteValue(f, indent, "uvw V offset", m->uv[DMaterial::UV_V_OFFSET]);
  WriteValue(f, indent, "uvw U tiling", m->uv[DMaterial::UV_U_TILING]);
  WriteValue(f, indent, "uvw V tiling", m->uv[DMaterial::UV_V_TILING]);
  std::fprintf(f, "%*s  submaterials: %d, layers %d\n\n", indent, "", m->GetSubMaterialCount(),
               m->GetLayerCount());
}

// A null model still yields a report with one line, so the viewer has something to show.
void WriteReport(FILE* f, DGeode* model, bool texcoords) {
  if (!model) {
    std::fprintf(f, "No model loaded.\n");
    return;
  }
  int triangles = 0;
  for (int i = 0; i < model->GetGeobCount(); i++)
    if (const DGeob* g = model->GetGeob(i)) triangles += g->indices / 3;
  DBox box;
  model->GetBoundingBox(&box);
  std::fprintf(f, "Number of triangles/polygons: %d\n", triangles);
  std::fprintf(f, "Size              : X %9.3f, Y %9.3f, Z %9.3f\n", box.max.x - box.min.x,
               box.max.y - box.min.y, box.max.z - box.min.z);
  std::fprintf(f, "Minimum           : X %9.3f, Y %9.3f, Z %9.3f\n", box.min.x, box.min.y, box.min.z);
  std::fprintf(f, "Maximum           : X %9.3f, Y %9.3f, Z %9.3f\n", box.max.x, box.max.y, box.max.z);
  std::fprintf(f, "\n");

  std::fprintf(f, "========== %d geobs =============\n", model->GetGeobCount());
  for (int i = 0; i < model->GetGeobCount(); i++) {
    const DGeob* g = model->GetGeob(i);
    if (!g) continue;
    int burstTriangles = 0;
    // Bursts are counted in units of 9 per triangle, whereas the total above divides indices by 3.
    // A burstCount of 36 reports 4 triangles.
    for (int b = 0; b < g->bursts; b++) burstTriangles += g->burstCount[b] / 9;
    std::fprintf(f, "\nGeob %d (%d triangles):\n\n", i, burstTriangles);
    std::fprintf(f, "  Vertices             : %4d, indices: %d\n", g->vertices, g->indices);
    std::fprintf(f, "  Normals present      : %s\n", g->normal ? "YES" : "NO");
    std::fprintf(f, "  Vertex colors present: %s\n", g->vcolor ? "YES" : "NO");
    std::fprintf(f, "  Bursts: %d, materialref %d\n", g->bursts, g->materialRef);
    for (int b = 0; b < g->bursts; b++)
      std::fprintf(f, "    burst %d: count %d, mtlid %d (%d triangles)\n", b, g->burstCount[b],
                   g->burstMtlID[b], g->burstCount[b] / 9);
    if (texcoords && g->tvertex && g->index) {
      constexpr int kMaxTexcoords = 9;
      int n = 0;
      // n counts the indices visited, including skipped ones, so at most 9 are looked at. With 12
      // indices the loop ends at 9 and the note below is printed; with exactly 9 it is not.
      for (; n < g->indices && n < kMaxTexcoords; n++) {
        const int v = g->index[n];
        if (v >= g->vertices) continue;  // a damaged index names no vertex
        std::fprintf(f, "  - Texcoord %d: %.2f %.2f\n", v, g->tvertex[v * 2], g->tvertex[v * 2 + 1]);
      }
      if (n < g->indices) std::fprintf(f, "... <not all texcoords printed>\n");
    }
  }

  std::fprintf(f, "\n========== %d materials =============\n\n", model->GetMaterialCount());
  for (int i = 0; i < model->GetMaterialCount(); i++) {
    const DMaterial* m = model->GetMaterial(i);
    if (!m) continue;
    WriteMaterial(f, 0, "Material", i, m);
    // Goes one level down: deeper submaterials show up only in the count that WriteMaterial
    // prints.
    for (int s = 0; s < m->GetSubMaterialCount(); s++)
      if (const DMaterial* sub = m->GetSubMaterial(s)) WriteMaterial(f, 3, "Submaterial", s, sub);
  }
}

}  // namespace

ModelPropertiesMode::ModelPropertiesMode(ModeContext& context) : EditingMode(context) {}
ModelPropertiesMode::~ModelPropertiesMode() = default;

void ModelPropertiesMode::Enter() {
  ctx.SetOperationLabels(kLabels);
}

// The blink may have the node disabled at this moment, and no further Paint3D of this mode would
// bring it back.
void ModelPropertiesMode::Leave() {
  ShowSelected();
}

// An index of -1 fails the range test in Selected, so toggling, copying, reporting and painting
// rest until a new selection is made.
void ModelPropertiesMode::ResetSelection() {
  selected = -1;
}

// Checks the index on each call, because the number of models may have changed since it was
// stored. out is a copy, but its flags pointer leads to the model's own word, so writing through
// it changes the model. out can be filled even when the result is false, so look at the result
// first.
bool ModelPropertiesMode::Selected(EditorModel* out) {
  if (selected < 0 || selected >= ctx.GetModelCount()) return false;
  *out = ctx.GetModel(selected);
  return out->flags != nullptr;
}

void ModelPropertiesMode::ShowSelected() {
  EditorModel m;
  if (Selected(&m) && m.sceneNode) m.sceneNode->Enable();
}

void ModelPropertiesMode::OperationClick(int i) {
  if (i == OP_GOTO_PICK) {
    ctx.GotoPick();
  } else if (i >= OP_SKY && i <= OP_RECEIVE_LIGHT) {
    // The button codes from OP_SKY to OP_RECEIVE_LIGHT must stay consecutive and in the order of
    // kButtonFlags: OP_SKY + 2 picks entry 2, SURFACE.
    ToggleFlag(kButtonFlags[i - OP_SKY]);
  } else if (i == OP_COPY_TO_GROUP) {
    CopyFlagsToGroup();
  } else if (i == OP_REPORT) {
    WriteModelReport();
  }
}

// Returns false for handled keys as well.
bool ModelPropertiesMode::KeyPress(int key) {
  switch (key) {
    case KEY_PAGE_UP:
      // Stepping does not wrap: from model 0 this asks for -1, which SelectModelByIndex refuses.
      // With nothing selected, page down goes from -1 to model 0.
      SelectModelByIndex(selected - 1);
      break;
    case KEY_PAGE_DOWN:
      SelectModelByIndex(selected + 1);
      break;
    case KEY_END:
      SelectModelByIndex(ctx.GetModelCount() - 1);
      break;
    case KEY_HOME:
      SelectModelByIndex(0);
      break;
    case 'C':
      ToggleFlag(COLLIDE);
      break;
    case 'R':
      ToggleFlag(RELATIVE);
      break;
    case 'S':
      ToggleFlag(SURFACE);
      break;
    case 'Y':
      ToggleFlag(SKY);
      break;
    case MOD_CTRL | 'M':
      ToggleFlag(MOVABLE);
      break;
    case 'H':
      ChooseModel();
      break;
    default:
      break;
  }
  return false;
}

// Does no checking of index; SelectModelByIndex does that first. ShowSelected has to run before
// the index changes, as it acts on the current selection. Restarting the blink clock puts the new
// model in the hidden phase at once, so it flickers as soon as it is selected.
void ModelPropertiesMode::SelectModel(int index) {
  // The model left behind shows again if the blink had hidden it.
  ShowSelected();
  blinkStart = ctx.Milliseconds();
  selected = index;
}

// An index out of range or a model without flags leaves the old selection and its blink as they
// are.
void ModelPropertiesMode::SelectModelByIndex(int i) {
  if (i < 0 || i >= ctx.GetModelCount()) return;
  if (!ctx.GetModel(i).flags) return;
  SelectModel(i);
}

void ModelPropertiesMode::ChooseModel() {
  const int n = ctx.GetModelCount();
  std::vector<const char*> names;
  names.reserve(n);
  // Models without flags are listed too, so that a row number is also a model index. The list
  // holds bare pointers, so the names must stay valid until AskList returns.
  for (int i = 0; i < n; i++) names.push_back(ctx.GetModel(i).object);
  int i = ctx.AskList("Select prop", names, selected);
  if (i < 0) return;
  SelectModelByIndex(i);
  // The orbit centres on the chosen model.
  ctx.QueueKey('E');
}

void ModelPropertiesMode::ToggleFlag(uint32_t bit) {
  EditorModel m;
  if (!Selected(&m)) return;
  *m.flags ^= bit;
  // Read after the flip, so this is the new state. The geobs are set or cleared to match it rather
  // than flipped, which brings geobs that differed back into line.
  const bool on = (*m.flags & bit) != 0;
  int geobBit = bit == RECEIVE_SHADOW ? GEOB_RECEIVE_SHADOW : (bit == RECEIVE_LIGHT ? GEOB_RECEIVE_LIGHT : 0);
  if (!geobBit || !m.model) return;
  // Every geob of every level of detail follows.
  for (int l = 0; l < DGeode::MAX_LODS; l++) {
    // Level 0 is the model itself; the others come from GetLOD, and the first missing one ends the
    // walk.
    DGeode* level = l == 0 ? m.model : m.model->GetLOD(l);
    if (!level) break;
    for (int i = 0; i < level->GetGeobCount(); i++) {
      DGeob* g = level->GetGeob(i);
      if (!g) continue;
      if (on)
        g->flags |= geobBit;
      else
        g->flags &= ~geobBit;
    }
  }
}

void ModelPropertiesMode::CopyFlagsToGroup() {
  EditorModel m;
  if (!Selected(&m)) return;
  qstring pattern;
  // The selected model's file name is offered as the starting text, ready to be widened with
  // wildcards.
  if (!ctx.AskString("Copy flags to group", "Enter pattern of objs to copy flags to:", m.file, MAX_PATTERN,
                     pattern))
    return;
  int n = CopyFlagsToGroup(pattern.cstr());
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%d objects matched.", n);
  ctx.Message("Notice", buf);
}

// Replaces the whole flag word of each match, so bits the source lacks are cleared: 0x3 copied
// over 0x8 leaves 0x3. The source counts too if its name matches. Returns -1 without a selection
// or pattern, and 0 if nothing matches.
int ModelPropertiesMode::CopyFlagsToGroup(const char* pattern) {
  EditorModel source;
  if (!Selected(&source) || !pattern) return -1;
  const uint32_t flags = *source.flags;
  const int count = ctx.GetModelCount();
  const WildcardPattern match(pattern);
  int matched = 0;
  for (int i = 0; i < count; i++) {
    EditorModel m = ctx.GetModel(i);
    if (!m.flags || !match.Match(m.file)) continue;
    qdbg("match '%s'\n", m.file);
    *m.flags = flags;
    matched++;
  }
  return matched;
}

void ModelPropertiesMode::WriteModelReport() {
  EditorModel m;
  if (!Selected(&m)) return;
  FILE* f = QFOpen(REPORT_FILE, "w");
  if (!f) {
    ctx.Message("Error", "Can't open report file");
    return;
  }
  const QInfo* settings = ctx.GetSettings();
  WriteReport(f, m.model, settings && settings->GetBool("report.report_tc", false));
  // Closing first writes out the buffered text, so the viewer finds the complete report.
  QFClose(f);
  if (ctx.OpenTextViewer(REPORT_FILE)) return;
  // Without a viewer the user still has the file: say where it is.
  qstring dir;
  QGetCurrentDir(dir);
  std::string text = "No viewer could open the report.\nIt was written to ";
  text += dir.cstr();
  // A root directory already ends in a slash and must not get a second one.
  if (!text.empty() && text.back() != '/') text += '/';
  text += REPORT_FILE;
  ctx.Message("Notice", text.c_str());
}

// Writes the names with a space after each, so 0x3 gives "Sky Collide ". The text is cut to size
// and stays terminated; a size of zero or less writes nothing.
void ModelPropertiesMode::FlagNames(uint32_t flags, char* out, int size) {
  if (size <= 0) return;
  out[0] = 0;
  if (!flags) {
    std::snprintf(out, size, "<no flags set>");
    return;
  }
  int len = 0;
  for (int b = 0; b < 11; b++) {
    if (!(flags & (1u << b))) continue;
    int w = std::snprintf(out + len, size - len, "%s ", kFlagNames[b]);
    // snprintf returns the length it wanted, so w reaching the room left means a cut name. Adding
    // it would push len past the buffer. With size 6, 0x3 ends as "Sky C".
    if (w < 0 || w >= size - len) break;
    len += w;
  }
}

void ModelPropertiesMode::Paint3D(int flags) {
  (void)flags;
  EditorModel m;
  if (!Selected(&m) || !m.model) return;
  const uint32_t now = ctx.Milliseconds();
  if (m.sceneNode) {
    // For a model selected at 5000 ms, 6050 gives 50 and hides it, while 6150 gives 150 and shows
    // it. The box below is drawn in both phases, and the frames it requests also keep the blink
    // going in a resting editor.
    if ((now - blinkStart) % 1000 < kBlinkHiddenMs)
      m.sceneNode->Disable();
    else
      m.sceneNode->Enable();
  }
  // The dash clock starts at the first paint and is separate from blinkStart, so selecting another
  // model does not make the dashes jump.
  if (!dashStarted) {
    dashStarted = true;
    dashStart = now;
  }
  DBox box;
  m.model->GetBoundingBox(&box);
  PaintMarchingBox(box, DVector3(0, 0, 0), now - dashStart);
}

void ModelPropertiesMode::OverlayText() {
  char buf[512];
  EditorModel m;
  const bool sel = Selected(&m);
  // Counts from 1 for the reader: index 4 shows as 5, and no selection shows as 0.
  std::snprintf(buf, sizeof(buf), "Object: %s (%d out of %d)", sel ? m.file : "---", selected + 1,
                ctx.GetModelCount());
  ctx.PrintOverlayLine(buf);
  char names[256] = "---";
  if (sel) FlagNames(*m.flags, names, sizeof(names));
  std::snprintf(buf, sizeof(buf), "Flags: %s", names);
  ctx.PrintOverlayLine(buf);
}
