/*
 * A frame port starts with no director, whether or not it is given a rectangle.
 */
#include <marl/dframeport.h>

DFramePort::DFramePort() : director(nullptr) {}

DFramePort::DFramePort(const QRect& r) : director(nullptr), rect(r) {}
