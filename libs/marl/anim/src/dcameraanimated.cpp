/*
 * An animated camera starts with state 0 and adds no cleanup.
 */
#include <marl/dcameraanimated.h>

DCameraAnimated::DCameraAnimated() : state(0) {}

DCameraAnimated::~DCameraAnimated() {}
