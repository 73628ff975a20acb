// QMotionPlatform: the common base of the motion-platform links (E2M, FCS).
#pragma once

class QMotionPlatform {
 public:
  QMotionPlatform() = default;
  virtual ~QMotionPlatform() = default;
  QMotionPlatform(const QMotionPlatform&) = delete;
  QMotionPlatform& operator=(const QMotionPlatform&) = delete;
};
