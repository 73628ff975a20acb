#!/bin/sh
# Seeds of fuzz_vcar: car.ini, NUL, setup.ini, NUL, reference.ini.
set -e
cd "$(dirname "$0")/vcar"
printf 'car\n{\n  name=Fuzz\n  id=fuzz_car\n  version=050b6\n  wheels=4\n}\n\000body\n{\n  mass=800\n}\n\000' > sample
printf 'car\n{\n  id=f\n  version=050b6\n}\n\000\000reference\n{\n  car=default\n  skin=2\n}\n' > skinned
printf 'car\n{\n  id=m\n  version=060\n  wheels=12\n}\naero\n{\n  wings=11\n}\nflares\n{\n  flare0\n  {\n    rule=x\n  }\n}\n\000\000' > many
