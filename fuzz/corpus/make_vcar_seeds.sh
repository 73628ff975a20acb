#!/bin/sh
# Seeds of fuzz_vcar: car.ini, NUL, setup.ini, NUL, reference.ini.
set -e
cd "$(dirname "$0")/vcar"
printf 'car\n{\n  name=Fuzz\n  id=fuzz_car\n  version=050b6\n  wheels=4\n}\n\000body\n{\n  mass=800\n}\n\000' > sample
printf 'car\n{\n  id=f\n  version=050b6\n}\n\000\000reference\n{\n  car=default\n  skin=2\n}\n' > skinned
printf 'car\n{\n  id=m\n  version=060\n  wheels=12\n}\naero\n{\n  wings=11\n}\nflares\n{\n  flare0\n  {\n    rule=x\n  }\n}\n\000\000' > many
printf 'car\n{\n  id=c\n  version=050b6\n}\ncamera0\n{\n  offset\n  {\n    y=1.2\n    z=-6\n  }\n  src\n  {\n    k=40\n    mass=0\n  }\n  dst\n  {\n    k=40\n    maxdist=0\n  }\n}\ncamera1\n{\n  model=3\n  wheels=0\n  follow\n  {\n    yaw=1\n    pitch=1\n    roll=1\n  }\n  angle\n  {\n    y=1e39\n  }\n  sm_profile=-7\n}\n\000\000' > cameras
printf 'car\n{\n  id=w\n  version=050b6\n  shadow\n  {\n    width=1.8\n    length=4\n  }\n}\nwheel0\n{\n  model\n  {\n    file=w.dof\n  }\n  model2\n  {\n    file=w.dof\n    velocity=10\n  }\n  model3\n  {\n    file=w.dof\n    velocity=30\n  }\n  model_brake\n  {\n    file=w.dof\n  }\n}\nwheel1\n{\n  model\n  {\n    file=w.dof\n  }\n  model3\n  {\n    file=w.dof\n  }\n}\n\000\000' > wheelmodels
printf 'car\n{\n  id=fl\n  version=050b6\n}\npilot\n{\n  helmet\n  {\n    file=w.dof\n  }\n  helmet.pos=0 1 0\n}\nflares\n{\n  flare0\n  {\n    position=0.6 0.5 2\n    normal=0 -1 0\n  }\n  flare1\n  {\n    normal=0 0 0\n    rule=brake\n  }\n  flare2\n  {\n    normal=0 0 -1\n    rule=rear\n    size_factor=-3\n  }\n}\n\000\000' > flares
