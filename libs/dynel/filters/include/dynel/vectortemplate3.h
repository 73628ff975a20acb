// Three values: a filter's position, velocity and acceleration (Element 0, 1
// and 2), as Tustin2ndOrderLpEnhanced and the motion bench hand them out.
#pragma once

#include <dynel/vectortemplate.h>

template <class T>
class VectorTemplate3 : public VectorTemplate<T, 3> {
 public:
  VectorTemplate3() = default;
  VectorTemplate3(T x, T y, T z) : VectorTemplate<T, 3>(x, y, z) {}
  VectorTemplate3(const VectorTemplate<T, 3>& o) : VectorTemplate<T, 3>(o) {}
};
