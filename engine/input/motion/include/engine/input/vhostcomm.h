// VHostComm: a message channel whose lines go to the controller host's
// console (the motion platforms report their sequences through it).
#pragma once

#include <engine/input/vcontrollerhost.h>
#include <tessel/qcomm.h>

class VHostComm : public QComm {
 public:
  explicit VHostComm(VControllerHost* host_) : QComm(QComm::CALLBACK), host(host_) {}
  int OutLine(const char* text) override {
    if (host) host->ConsolePrint(text);
    return 1;
  }

 private:
  VControllerHost* host;
};
