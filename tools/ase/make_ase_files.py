#!/usr/bin/env python3
"""Writes ASE (3ds Max ASCII scene export) files from the public layout of
the format, independent of the importer: the fixtures of the ASE tests
(libs/marl/models/tests/data/ase/) and, with --faces N, one large scene for the
import benchmark.

    python3 tools/ase/make_ase_files.py libs/marl/models/tests/data/ase
    python3 tools/ase/make_ase_files.py --faces 100000 /tmp/big.ase

The files are deterministic. The expected counts and bounds in the tests
were made once by reading the same files with a peer importer (see
BM_DGeode_ImportASE_FixturesAgreeWithAssimp in
bench/dgeodease_bench.cpp); they are not computed from this
script.
"""
import math
import os
import sys


def fmt(v):
    return "%.4f" % v


class Mesh:
    def __init__(self, name):
        self.name = name
        self.verts = []  # (x, y, z), file axes (z up)
        self.faces = []  # (a, b, c, material id)
        self.tverts = []  # (u, v)
        self.tfaces = []
        self.colors = []
        self.cfaces = []
        self.tm = ((1, 0, 0), (0, 1, 0), (0, 0, 1), (0, 0, 0))
        self.material_ref = 0

    def normals(self):
        out = []
        for a, b, c, _ in self.faces:
            pa, pb, pc = self.verts[a], self.verts[b], self.verts[c]
            e1 = [pb[i] - pa[i] for i in range(3)]
            e2 = [pc[i] - pa[i] for i in range(3)]
            n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
            l = math.sqrt(sum(x * x for x in n)) or 1
            out.append([x / l for x in n])
        return out


def write_mesh(out, m):
    w = out.append
    w("*GEOMOBJECT {")
    w('\t*NODE_NAME "%s"' % m.name)
    w("\t*NODE_TM {")
    w('\t\t*NODE_NAME "%s"' % m.name)
    w("\t\t*INHERIT_POS 0 0 0")
    w("\t\t*INHERIT_ROT 0 0 0")
    w("\t\t*INHERIT_SCL 0 0 0")
    for i in range(4):
        w("\t\t*TM_ROW%d %s" % (i, "\t".join(fmt(x) for x in m.tm[i])))
    w("\t\t*TM_POS %s" % "\t".join(fmt(x) for x in m.tm[3]))
    w("\t\t*TM_ROTAXIS 0.0000\t0.0000\t0.0000")
    w("\t\t*TM_ROTANGLE 0.0000")
    w("\t\t*TM_SCALE 1.0000\t1.0000\t1.0000")
    w("\t\t*TM_SCALEAXIS 0.0000\t0.0000\t0.0000")
    w("\t\t*TM_SCALEAXISANG 0.0000")
    w("\t}")
    w("\t*MESH {")
    w("\t\t*TIMEVALUE 0")
    w("\t\t*MESH_NUMVERTEX %d" % len(m.verts))
    w("\t\t*MESH_NUMFACES %d" % len(m.faces))
    w("\t\t*MESH_VERTEX_LIST {")
    for i, v in enumerate(m.verts):
        w("\t\t\t*MESH_VERTEX %4d\t%s" % (i, "\t".join(fmt(x) for x in v)))
    w("\t\t}")
    w("\t\t*MESH_FACE_LIST {")
    for i, (a, b, c, mtl) in enumerate(m.faces):
        w("\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID %d"
          % (i, a, b, c, mtl))
    w("\t\t}")
    if m.tverts:
        w("\t\t*MESH_NUMTVERTEX %d" % len(m.tverts))
        w("\t\t*MESH_TVERTLIST {")
        for i, (u, v) in enumerate(m.tverts):
            w("\t\t\t*MESH_TVERT %d\t%s\t%s\t0.0000" % (i, fmt(u), fmt(v)))
        w("\t\t}")
        w("\t\t*MESH_NUMTVFACES %d" % len(m.tfaces))
        w("\t\t*MESH_TFACELIST {")
        for i, (a, b, c) in enumerate(m.tfaces):
            w("\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, a, b, c))
        w("\t\t}")
    if m.colors:
        w("\t\t*MESH_NUMCVERTEX %d" % len(m.colors))
        w("\t\t*MESH_CVERTLIST {")
        for i, c in enumerate(m.colors):
            w("\t\t\t*MESH_VERTCOL %d\t%s" % (i, "\t".join(fmt(x) for x in c)))
        w("\t\t}")
        w("\t\t*MESH_NUMCVFACES %d" % len(m.cfaces))
        w("\t\t*MESH_CFACELIST {")
        for i, (a, b, c) in enumerate(m.cfaces):
            w("\t\t\t*MESH_CFACE %d\t%d\t%d\t%d" % (i, a, b, c))
        w("\t\t}")
    w("\t\t*MESH_NORMALS {")
    for i, n in enumerate(m.normals()):
        w("\t\t\t*MESH_FACENORMAL %d\t%s" % (i, "\t".join(fmt(x) for x in n)))
        a, b, c, _ = m.faces[i]
        for v in (a, b, c):
            w("\t\t\t\t*MESH_VERTEXNORMAL %d\t%s" % (v, "\t".join(fmt(x) for x in n)))
    w("\t\t}")
    w("\t}")
    w("\t*PROP_MOTIONBLUR 0")
    w("\t*PROP_CASTSHADOW 1")
    w("\t*PROP_RECVSHADOW 1")
    w("\t*MATERIAL_REF %d" % m.material_ref)
    w("}")


def material(out, index, name, diffuse, bitmap=None, subs=()):
    w = out.append
    w("\t*MATERIAL %d {" % index)
    w('\t\t*MATERIAL_NAME "%s"' % name)
    w('\t\t*MATERIAL_CLASS "%s"' % ("Multi/Sub-Object" if subs else "Standard"))
    w("\t\t*MATERIAL_AMBIENT %s" % "\t".join(fmt(x) for x in diffuse))
    w("\t\t*MATERIAL_DIFFUSE %s" % "\t".join(fmt(x) for x in diffuse))
    w("\t\t*MATERIAL_SPECULAR 0.9000\t0.9000\t0.9000")
    w("\t\t*MATERIAL_SHINE 0.1000")
    w("\t\t*MATERIAL_SHINESTRENGTH 0.0000")
    w("\t\t*MATERIAL_TRANSPARENCY 0.0000")
    w("\t\t*MATERIAL_WIRESIZE 1.0000")
    w("\t\t*MATERIAL_SHADING Blinn")
    if bitmap:
        w("\t\t*MAP_DIFFUSE {")
        w('\t\t\t*MAP_NAME "Map #1"')
        w('\t\t\t*MAP_CLASS "Bitmap"')
        w("\t\t\t*MAP_SUBNO 1")
        w("\t\t\t*MAP_AMOUNT 1.0000")
        w('\t\t\t*BITMAP "%s"' % bitmap)
        w("\t\t\t*MAP_TYPE Screen")
        w("\t\t\t*UVW_U_OFFSET 0.0000")
        w("\t\t\t*UVW_V_OFFSET 0.0000")
        w("\t\t\t*UVW_U_TILING 1.0000")
        w("\t\t\t*UVW_V_TILING 1.0000")
        w("\t\t\t*UVW_ANGLE 0.0000")
        w("\t\t\t*UVW_BLUR 1.0000")
        w("\t\t\t*UVW_BLUR_OFFSET 0.0000")
        w("\t\t\t*UVW_NOUSE_AMT 1.0000")
        w("\t\t\t*UVW_NOISE_SIZE 1.0000")
        w("\t\t\t*UVW_NOISE_LEVEL 1")
        w("\t\t\t*UVW_NOISE_PHASE 0.0000")
        w("\t\t\t*BITMAP_FILTER Pyramidal")
        w("\t\t}")
    if subs:
        w("\t\t*NUMSUBMTLS %d" % len(subs))
        for i, (sname, sdiff) in enumerate(subs):
            w("\t\t*SUBMATERIAL %d {" % i)
            w('\t\t\t*MATERIAL_NAME "%s"' % sname)
            w('\t\t\t*MATERIAL_CLASS "Standard"')
            w("\t\t\t*MATERIAL_DIFFUSE %s" % "\t".join(fmt(x) for x in sdiff))
            w("\t\t}")
    w("\t}")


def header(out, comment):
    out.append("*3DSMAX_ASCIIEXPORT\t200")
    out.append('*COMMENT "%s"' % comment)
    out.append("*SCENE {")
    out.append('\t*SCENE_FILENAME "scene.max"')
    out.append("\t*SCENE_FIRSTFRAME 0")
    out.append("\t*SCENE_LASTFRAME 100")
    out.append("\t*SCENE_FRAMESPEED 30")
    out.append("\t*SCENE_TICKSPERFRAME 160")
    out.append("\t*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000")
    out.append("\t*SCENE_AMBIENT_STATIC 0.0000\t0.0000\t0.0000")
    out.append("}")


def cylinder(name, sides, radius, height, x0=0.0, y0=0.0):
    m = Mesh(name)
    for ring in range(2):
        for s in range(sides):
            a = 2 * math.pi * s / sides
            m.verts.append((x0 + radius * math.cos(a), y0 + radius * math.sin(a), ring * height))
    for s in range(sides):
        n = (s + 1) % sides
        m.faces.append((s, n, sides + n, 0))
        m.faces.append((sides + n, sides + s, s, 0))
    for s in range(1, sides - 1):  # caps as fans
        m.faces.append((0, s + 1, s, 1))
        m.faces.append((sides, sides + s, sides + s + 1, 1))
    for v in m.verts:
        m.tverts.append(((v[0] - x0) / (2 * radius) + 0.5, v[2] / height))
    m.tfaces = [(a, b, c) for a, b, c, _ in m.faces]
    return m


def grid(name, n, size, z=0.0, wave=0.0, material_ids=(0,)):
    m = Mesh(name)
    for j in range(n + 1):
        for i in range(n + 1):
            x, y = size * i / n, size * j / n
            m.verts.append((x, y, z + wave * math.sin(i * 0.7) * math.cos(j * 0.3)))
    k = 0
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            mtl = material_ids[(k // 2) % len(material_ids)]
            m.faces.append((a, a + 1, a + n + 2, mtl))
            m.faces.append((a + n + 2, a + n + 1, a, mtl))
            k += 2
    for v in m.verts:
        m.tverts.append((v[0] / size, v[1] / size))
    m.tfaces = [(a, b, c) for a, b, c, _ in m.faces]
    return m


def write(path, lines):
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    # One object: a 16-sided cylinder, sides and caps in two material ids.
    out = []
    header(out, "Cylinder, written from the public ASE layout")
    out.append("*MATERIAL_LIST {")
    out.append("\t*MATERIAL_COUNT 1")
    material(out, 0, "Pillar", (0.6, 0.6, 0.6), bitmap="C:\\maps\\pillar.tga",
             subs=(("Side", (0.5, 0.5, 0.5)), ("Cap", (0.8, 0.2, 0.2))))
    out.append("}")
    write_mesh(out, cylinder("Pillar01", 16, 1.5, 6.0, 2.0, -1.0))
    write(os.path.join(folder, "cylinder.ase"), out)

    # Three objects, a turned node, vertex colours, material ids in blocks.
    out = []
    header(out, "Scene of three objects, written from the public ASE layout")
    out.append("*MATERIAL_LIST {")
    out.append("\t*MATERIAL_COUNT 2")
    material(out, 0, "Ground", (0.2, 0.6, 0.2), bitmap="grass.tga")
    material(out, 1, "Posts", (0.7, 0.7, 0.1))
    out.append("}")
    ground = grid("Ground01", 6, 30.0, z=-0.5, wave=0.4, material_ids=(0, 1, 2))
    ground.material_ref = 0
    write_mesh(out, ground)
    post = cylinder("Post01", 6, 0.25, 2.5, 10.0, 12.0)
    post.material_ref = 1
    post.tm = ((0, 1, 0), (-1, 0, 0), (0, 0, 1), (10, 12, 0))
    post.colors = [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
    post.cfaces = [(i % 3, (i + 1) % 3, (i + 2) % 3) for i in range(len(post.faces))]
    write_mesh(out, post)
    roof = grid("Roof01", 3, 4.0, z=7.25, material_ids=(0,))
    roof.material_ref = 1
    write_mesh(out, roof)
    write(os.path.join(folder, "scene.ase"), out)


def big(path, faces):
    # Ten grid objects sharing the faces, each within the 16-bit limit.
    out = []
    header(out, "Benchmark scene")
    out.append("*MATERIAL_LIST {")
    out.append("\t*MATERIAL_COUNT 1")
    material(out, 0, "Terrain", (0.5, 0.5, 0.5), bitmap="terrain.tga")
    out.append("}")
    per = faces // 10
    n = int(math.sqrt(per / 2))
    while 2 * n * n < per:
        n += 1
    for k in range(10):
        g = grid("Terrain%02d" % k, n, 100.0, z=k * 3.0, wave=2.0, material_ids=(0, 1))
        g.faces = g.faces[:per]
        g.tfaces = g.tfaces[:per]
        write_mesh(out, g)
    write(path, out)


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "--faces":
        big(args[2], int(args[1]))
    elif len(args) == 1:
        fixtures(args[0])
    else:
        sys.exit(__doc__)
