#!/usr/bin/env python3
"""Writes the seed inputs of the ASE helper fuzz targets (daseskin: a skin
export; dasemerge: files joined by lines "----8<----") into
fuzz/corpus/<target>/. Run by hand after a change to the formats:

    python3 fuzz/corpus/make_dase_seeds.py fuzz/corpus
"""
import os
import sys


def bone(name, parent, pos, more):
    return ("*BONE {\n\t*BONENAME  " + name + "  \n\t*PARENTNAME " + parent + "\n\t*POSXYZ " + pos +
            "\n\t*ROXYZW 0 0 0 1\n\t*SCAXYZ 1 1 1\n\t*LENGTH 1.5\n" + more + "}\n")


def box(materials, ref):
    return ("*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"AsciiExport Version  2,00\"\n" + materials +
            "*GEOMOBJECT {\n\t*NODE_NAME \"Box01\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX 3\n\t\t*MESH_NUMFACES 1\n"
            "\t\t*MESH_VERTEX_LIST {\n\t\t\t*MESH_VERTEX 0\t0\t0\t0\n\t\t\t*MESH_VERTEX 1\t1\t0\t0\n"
            "\t\t\t*MESH_VERTEX 2\t0\t1\t0\n\t\t}\n\t\t*MESH_FACE_LIST {\n"
            "\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2 *MESH_MTLID 1\n\t\t}\n\t}\n\t*MATERIAL_REF " + str(ref) + "\n}\n")


def material_list(count, body):
    return "*MATERIAL_LIST {\n\t*MATERIAL_COUNT " + str(count) + "\n" + body + "}\n"


def write(root, target, name, text):
    os.makedirs(os.path.join(root, target), exist_ok=True)
    with open(os.path.join(root, target, name), "w", newline="\n") as f:
        f.write(text)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    bones = (bone("Bip01 Pelvis", "NULL", "0 0 1",
                  "\t*WEIGHT 0 0.7\n\t*WEIGHT 1 1.0\n\t*ANITIME -5\n\t*ANIPOSXYZ 0 0 1\n"
                  "\t*ANIROXYZW 0 0 0 1\n\t*ANITIME 5\n\t*ANIROXYZW 0 0 0.7071068 0.7071068\n") +
             bone("Bip01 Spine", "Bip01 Pelvis", "0 0 2",
                  "\t*WEIGHT 0 0.3\n\t*WEIGHT 7 -1\n\t*ANITIME -10\n\t*ANIROXYZW 0 0 0 1\n"))
    write(root, "daseskin", "two_bones.ase", "*FRAMERATE 10\n*INDEXCOUNT 36\n*VERTCOUNT 8\n" + bones)
    odd = (bone("Root", "NULL", "0 0 0", "\t*WEIGHT 3 0.5\n") + bone("Orphan", "Nowhere", "1 1 1", "") +
           bone("Child", "Root", "0 1 0", "\t*WEIGHT 3 0.5\n\t*WEIGHT 99999 1\n"))
    write(root, "daseskin", "orphan_wrong_count.ase", "*FRAMERATE 0\n*INDEXCOUNT 12\n*VERTCOUNT 8\n" + odd)

    cut = "----8<----\n"
    a = box(material_list(2, "\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"A0\"\n\t}\n\t*MATERIAL 1 {\n"
                             "\t\t*MATERIAL_NAME \"A1\"\n\t\t*MAP_DIFFUSE {\n\t\t\t*BITMAP \"a.tga\"\n\t\t}\n\t}\n"), 1)
    b = box(material_list(1, "\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"B0\"\n\t\t*MAP_DIFFUSE {\n\t\t}\n\t}\n"), 0)
    write(root, "dasemerge", "two_files.txt", a + cut + b)
    write(root, "dasemerge", "no_materials_and_broken.txt",
          box("", 0) + cut + "*MATERIAL_LIST {\n\t*MATERIAL 5 {\n" + cut + "\n")


if __name__ == "__main__":
    main()
