// QAudioPort: the base of an audio output port: an open flag and a buffer
// from the counted allocator. The device operations are empty in this base
// (each does nothing and answers 0); every QSampleChannel owns one.
#pragma once

#include <tessel/qobject.h>

class QAudioPort : public QObject {
 public:
  QAudioPort();
  ~QAudioPort() override;
  const char* ClassName() const override { return "QAudioPort"; }

  // Frees a previous buffer and allocates size bytes, zeroed; null for a
  // size of 0 or less.
  void* AllocBuffer(int size);
  void FreeBuffer();
  void* GetBuffer() const { return buffer; }
  int GetBufferSize() const { return bufferSize; }
  bool IsOpen() const { return open; }
  void Close() { open = false; }

  // Device operations of a real port.
  virtual int Open() { return 0; }
  virtual int Write(const void* /*data*/, int /*bytes*/) { return 0; }
  virtual int Read(void* /*data*/, int /*bytes*/) { return 0; }
  virtual int GetDelay() { return 0; }

 protected:
  bool open;
  void* buffer;
  int bufferSize;
};
