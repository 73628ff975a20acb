/*
 * Compiles the TustinChannel template here for the arguments 1, 2 and 3.
 */
#include <engine/input/tustinchannel.h>

template class TustinChannel<1>;
template class TustinChannel<2>;
template class TustinChannel<3>;
