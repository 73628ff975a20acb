#!/usr/bin/env bash
# Writes the seed inputs of the ASE and VRML fuzz targets (dgeode_ase,
# dgeode_vrml) from the test fixtures and a few small hand-made files.
#
#   fuzz/corpus/make_dgeode_text_seeds.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
data=libs/marl/models/tests/data
ase=fuzz/corpus/dgeode_ase
vrml=fuzz/corpus/dgeode_vrml
mkdir -p "$ase" "$vrml"
cp "$data/ase/cylinder.ase" "$ase/cylinder.ase"
cp "$data/vrml/max_box.wrl" "$data/vrml/blender_quads.wrl" "$data/vrml/track_pieces.wrl" "$vrml/"
cat > "$ase/parts.ase" <<'ASE'
*MATERIAL_LIST {
	*MATERIAL_COUNT 2
	*MATERIAL 0 {
		*MATERIAL_NAME "a"
		*MATERIAL_DIFFUSE 0.5 0.5 0.5
		*MATERIAL_TRANSPARENCY 0.5
		*MAP_DIFFUSE { *BITMAP "maps\a.tga" *UVW_U_TILING 2 *UVW_U_OFFSET 0.25 }
		*NUMSUBMTLS 2
		*SUBMATERIAL 0 { *MATERIAL_DIFFUSE 1 0 0 }
		*SUBMATERIAL 1 { *MATERIAL_DIFFUSE 0 1 0 }
	}
	*MATERIAL 1 { *MATERIAL_NAME "b" }
}
*GEOMOBJECT {
	*NODE_TM { *TM_ROW0 0 1 0 *TM_ROW1 -1 0 0 *TM_ROW2 0 0 1 }
	*MESH {
		*MESH_NUMVERTEX 4
		*MESH_NUMFACES 2
		*MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 1 0 0 *MESH_VERTEX 2 1 1 0 *MESH_VERTEX 3 0 1 0 }
		*MESH_FACE_LIST {
			*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0
			*MESH_FACE 1: A: 2 B: 3 C: 0 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING *MESH_MTLID 1
		}
		*MESH_NUMTVERTEX 2
		*MESH_TVERTLIST { *MESH_TVERT 0 0 0 0 *MESH_TVERT 1 1 1 0 }
		*MESH_TFACELIST { *MESH_TFACE 0 0 1 1 *MESH_TFACE 1 1 0 0 }
		*MESH_NUMCVERTEX 1
		*MESH_CVERTLIST { *MESH_VERTCOL 0 1 0 0 }
		*MESH_CFACELIST { *MESH_CFACE 0 0 0 0 }
		*MESH_MAPPINGCHANNEL 2 { *MESH_NUMTVERTEX 1 }
		*MESH_NORMALS { *MESH_FACENORMAL 0 0 0 1 *MESH_VERTEXNORMAL 0 0 0 1 *MESH_VERTEXNORMAL 1 1 0 0 }
	}
	*MATERIAL_REF 0
}
*GEOMOBJECT {
	*MESH { *MESH_NUMVERTEX 3 *MESH_NUMFACES 1
		*MESH_FACEMAPLIST { *MESH_FACEMAP 0 { *MESH_FACEMAPVERT 0 1 0 *MESH_FACEMAPVERT 1 0 0 } }
		*MESH_FACE 0: A: 0 B: 1 C: 5 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 3
	}
	*MATERIAL_REF 1
}
ASE
cat > "$vrml/fans.wrl" <<'WRL'
#VRML V2.0 utf8
Shape { appearance Appearance { material DEF M Material { diffuseColor 1 1 1 transparency 0.25 }
  texture ImageTexture { url "x.png" } }
  geometry IndexedFaceSet { coordIndex [0 1 2 3 4 -1 1 2 -1 4 3 2 1 0]
    coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, -1 0.5 0] }
    normal Normal { vector [0 0 1] } normalIndex [0,0,0,0,0,-1,0,0,-1,0,0,0,0,0]
    texCoord TextureCoordinate { point [0 0 1 1] } } }
WRL
