// QMovieTrack: the base of a movie's tracks. Its operations are empty and
// answer 0 or false; no movie creates one yet.
#pragma once

#include <tessel/qobject.h>

class QMovie;

class QMovieTrack : public QObject {
 public:
  explicit QMovieTrack(QMovie* owner = nullptr) : owner(owner) {}
  const char* ClassName() const override { return "QMovieTrack"; }

  QMovie* GetOwner() const { return owner; }
  virtual bool Open() { return false; }
  virtual int GetLength() { return 0; }

 protected:
  QMovie* owner;
};
