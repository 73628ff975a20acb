#!/bin/sh
# Seeds of the particle-system fuzz target: particles.ini subtrees, each
# followed by 16 bytes that steer spawns, steps, batching and reloads.
set -e
cd "$(dirname "$0")/worldparticleemitter"
steer='\000\001\002\204\010\011\012\013\220\001\002\003\244\045\026\027'
seed() {
  printf '%s' "$2" > "$1"
  printf "$steer" >> "$1"
}
seed plain.bin 'smoke
{
  max=20
  texture=smoke.tga
}
'
seed full.bin 'smoke
{
  max=300
  max_spawns_per_second=20
  particles_per_spawn=3
  startvelocity=0,2,0
  startvelocity_var=1,0.5,1
  life=2
  life_var=0.5
  size=0.4
  size_var=0.1
  growth=0.2
  growth_var=0.05
  max_alpha=0.7
  alphafade=none
  texture=dust.tga
  influences
  {
    airfriction=0.3
    wind=1
    gravity=0.5
    turbulence=2
  }
}
'
seed limits.bin 'smoke
{
  max=100000
  particles_per_spawn=-4
  life=0
  influences
  {
    gravity=0
    other=1
  }
}
'
seed empty.bin ''
