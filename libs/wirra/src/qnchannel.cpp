/*
 * Passes messages straight through a socket: Receive reads into the message and notes the sender
 * in its address, and AddMessage writes at once to the address the message carries. Both return
 * false while no socket is set.
 */
#include <wirra/qnchannel.h>

#include <netinet/in.h>

#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnsocket.h>

QNChannel::QNChannel() : inQueue(QUEUE_SIZE), outQueue(QUEUE_SIZE), socket(nullptr) {}

QNChannel::~QNChannel() = default;

bool QNChannel::SetDestination(const char* host, int port) {
  // Sets the port here because GetByName fills in just the address.
  destination.Set(QNAddress::FAMILY_INET, INADDR_ANY, port);
  return destination.GetByName(host);
}

bool QNChannel::Receive(QNMessage* msg) {
  if (!socket || !msg) return false;
  int n = socket->Read(msg->GetDataWritable(), QNMessage::MAX_LEN, msg->GetAddress());
  // Nothing waiting (0) and a failed read (-1) both end as false.
  if (n <= 0) return false;
  msg->SetLength(n);
  return true;
}

bool QNChannel::AddMessage(QNMessage* msg) {
  if (!socket) {
    qnReportError("QNChannel:AddMessage(); no socket");
    return false;
  }
  if (!msg || !msg->GetAddress()->GetHostName()[0]) {
    qnReportError("QNChannel:AddMessage(); no destination host set in message");
    return false;
  }
  int n = socket->Write(msg->GetData(), msg->GetLength(), msg->GetAddress());
  if (n < 0 || n != msg->GetLength()) {
    qnReportError("QNChannel:AddMessage(); write failed");
    return false;
  }
  return true;
}
