// Multi-screen messages through the link's readers: byte 0 chooses the
// reader (bits 0-3: the kind's own reader, the reader by the message's kind
// byte, or one side of the handshake; bit 4 wheels by object id), the rest
// is the message (time stamp, kind, fields). Race settings that read go
// into a settings tree through the installed-name checks.
#include <engine/net/vlinkauth.h>
#include <engine/net/vmultiviewlink.h>

#include "fuzz_support.h"

#include <tessel/qinfo.h>
#include <wirra/qnmessage.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > size_t(QNMessage::MAX_LEN) + 1) return 0;
  const uint8_t mode = data[0];
  QNMessage m;
  m.MakeFrom(data + 1, int(size - 1));
  if (size - 1 < 5) return 0;
  m.Rewind(true);
  const int kind = uint8_t(m.GetChar());
  VMultiviewLink::WheelCount wheels = nullptr;
  if (mode & 16) wheels = [](int32_t id) { return int(uint32_t(id) % 11); };
  auto plain = [](const char* s) { return std::strcmp(s, "sample") == 0 || std::strcmp(s, "ringwood") == 0; };
  switch (mode & 15) {
    case 0: {
      VMultiviewState st;
      if (kind == VMultiviewLink::STATE && VMultiviewLink::ReadState(&m, wheels, &st)) {
        // Packing again gives the same cars.
        QNMessage out;
        std::vector<std::unique_ptr<QNMessage>> extra;
        VMultiviewLink::PackState(&out, st, &extra);
      }
      break;
    }
    case 1: {
      VMultiviewState st;
      VMultiviewLink::ReadStateCars(&m, wheels, &st);
      break;
    }
    case 2: {
      VMultiviewNewCar c;
      VMultiviewLink::ReadNewCar(&m, &c);
      break;
    }
    case 3: {
      int32_t id;
      std::string folder;
      VMultiviewLink::ReadRemoveCar(&m, &id, &folder);
      break;
    }
    case 4: {
      std::vector<std::string> values;
      if (VMultiviewLink::ReadRaceSettings(&m, &values)) {
        QInfo info("", QInfo::QUIET);
        VMultiviewLink::ApplyRaceSettings(&info, values, plain, plain);
      }
      break;
    }
    case 5: {
      VMultiviewParticle p;
      VMultiviewLink::ReadParticle(&m, &p);
      break;
    }
    case 6: {
      std::string line;
      VMultiviewLink::ReadScript(&m, &line);
      break;
    }
    case 7: {
      // The master's side of the handshake after its challenge.
      VLinkAuth auth("VMultiview", (mode & 16) ? "key" : "");
      QNMessage challenge, reply;
      bool answer = false;
      auth.ServerConnect(71, 0x0100007Fu, &challenge);
      auth.ServerInput(71, &m, &reply, &answer);
      auth.ServerInput(71, &m, &reply, &answer);
      break;
    }
    case 8: {
      // The slave's side: the message as the challenge, then as the answer.
      VLinkAuth auth("VMultiview", (mode & 16) ? "key" : "");
      QNMessage reply;
      bool answer = false;
      auth.ClientInput(&m, &reply, &answer);
      auth.ClientInput(&m, &reply, &answer);
      auth.ClientInput(&m, &reply, &answer);
      break;
    }
    default: {
      // By the message's own kind, as a slave's host reads it.
      VMultiviewState st;
      VMultiviewNewCar c;
      VMultiviewParticle p;
      std::vector<std::string> values;
      std::string s;
      int32_t id;
      switch (kind) {
        case VMultiviewLink::STATE:
          VMultiviewLink::ReadState(&m, wheels, &st);
          break;
        case VMultiviewLink::STATE_CARS:
          VMultiviewLink::ReadStateCars(&m, wheels, &st);
          break;
        case VMultiviewLink::NEW_CAR:
          VMultiviewLink::ReadNewCar(&m, &c);
          break;
        case VMultiviewLink::REMOVE_CAR:
          VMultiviewLink::ReadRemoveCar(&m, &id, &s);
          break;
        case VMultiviewLink::RACE_SETTINGS:
          VMultiviewLink::ReadRaceSettings(&m, &values);
          break;
        case VMultiviewLink::PARTICLE:
          VMultiviewLink::ReadParticle(&m, &p);
          break;
        case VMultiviewLink::SCRIPT:
          VMultiviewLink::ReadScript(&m, &s);
          break;
        default:
          break;
      }
    }
  }
  return 0;
}
