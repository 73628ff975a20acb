/*
 * Defines the destructor here, with no clean-up code of its own.
 */
#include <engine/track/vcommandsink.h>

VCommandSink::~VCommandSink() = default;
