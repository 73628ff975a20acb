#!/usr/bin/env bash
# Seeds of fuzz/asecutter.cpp: small ASE exports, a plain and a multi/sub
# material, LF and CR LF line ends.
set -euo pipefail
cd "$(dirname "$0")/asecutter"
ase() {
  cat <<'A'
*3DSMAX_ASCIIEXPORT	200
*MATERIAL_LIST {
	*MATERIAL_COUNT 2
	*MATERIAL 0 {
		*MATERIAL_NAME "Grass"
	}
	*MATERIAL 1 {
		*MATERIAL_NAME "Multi"
		*NUMSUBMTLS 2
		*SUBMATERIAL 0 {
			*MATERIAL_NAME "Road"
		}
		*SUBMATERIAL 1 {
			*MATERIAL_NAME "Kerb"
		}
	}
}
*GEOMOBJECT {
	*NODE_NAME "Track"
	*MESH {
		*MESH_NUMVERTEX 3
		*MESH_NUMFACES 2
		*MESH_VERTEX_LIST {
			*MESH_VERTEX 0	0.0	0.0	0.0
			*MESH_VERTEX 1	1.0	0.0	0.0
			*MESH_VERTEX 2	0.0	1.0	0.0
		}
		*MESH_FACE_LIST {
			*MESH_FACE 0:    A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1	*MESH_MTLID 0
			*MESH_FACE 1:    A: 2 B: 1 C: 0 AB: 1 BC: 1 CA: 1	*MESH_MTLID 1
		}
		*MESH_NUMTVFACES 2
		*MESH_TFACELIST {
			*MESH_TFACE 0	0	1	2
			*MESH_TFACE 1	2	1	0
		}
		*MESH_NORMALS {
			*MESH_FACENORMAL 0	0.0	0.0	1.0
				*MESH_VERTEXNORMAL 0	0.0	0.0	1.0
				*MESH_VERTEXNORMAL 1	0.0	0.0	1.0
				*MESH_VERTEXNORMAL 2	0.0	0.0	1.0
			*MESH_FACENORMAL 1	0.0	0.0	1.0
				*MESH_VERTEXNORMAL 2	0.0	0.0	1.0
				*MESH_VERTEXNORMAL 1	0.0	0.0	1.0
				*MESH_VERTEXNORMAL 0	0.0	0.0	1.0
		}
	}
	*MATERIAL_REF 1
}
*GEOMOBJECT {
	*NODE_NAME "Field"
	*MESH {
		*MESH_NUMFACES 1
		*MESH_FACE_LIST {
			*MESH_FACE 0:    A: 0 B: 1 C: 2	*MESH_MTLID 0
		}
	}
	*MATERIAL_REF 0
}
A
}
ase > multisub.ase
ase | sed 's/$/\r/' > multisub_crlf.ase
ase | sed 's/"Field"/"..\/x"/' > badname.ase
