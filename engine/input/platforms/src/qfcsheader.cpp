/*
 * Builds, writes and reads the 24-byte big-endian header that goes before FCS datagrams. The three
 * makers fill in only the fields that differ from the defaults of a new header.
 */
#include <engine/input/qfcsheader.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

QFCSHeader QFCSHeader::Data(uint32_t bodyLength, uint32_t count) {
  QFCSHeader h;
  h.srcProcess = 1;
  h.msgType = MSG_DATA;
  h.objectType = 1;
  h.dataLength = bodyLength;
  h.msgCount = count;
  return h;
}

QFCSHeader QFCSHeader::ConnectRequest() {
  QFCSHeader h;
  h.srcProcess = 1;
  h.msgType = MSG_CONNECT;
  h.objectType = 1;
  h.msgCount = 1;
  return h;
}

QFCSHeader QFCSHeader::Disconnect() {
  QFCSHeader h;
  h.srcProcess = 1;
  h.msgType = MSG_DISCONNECT;
  h.objectType = 2;
  h.msgCount = 1;
  return h;
}

// Decode reads the fields in this same order and widths, so the two must be changed together; the
// widths add up to 24 bytes.
void QFCSHeader::Encode(uint8_t out[BYTES]) const {
  QByteWriter w(out, BYTES);
  w.U16BE(dstProcess);
  w.U16BE(dstObject);
  w.U16BE(srcProcess);
  w.U16BE(srcObject);
  w.U16BE(msgType);
  w.U16BE(objectType);
  w.U32BE(dataLength);
  w.U8(info);
  w.U8(waitForACK);
  w.U16BE(version);
  w.U32BE(msgCount);
}

QFCSHeader QFCSHeader::Decode(const uint8_t in[BYTES]) {
  QByteReader r(in, BYTES);
  QFCSHeader h;
  h.dstProcess = r.U16BE();
  h.dstObject = r.U16BE();
  h.srcProcess = r.U16BE();
  h.srcObject = r.U16BE();
  h.msgType = r.U16BE();
  h.objectType = r.U16BE();
  h.dataLength = r.U32BE();
  h.info = r.U8();
  h.waitForACK = r.U8();
  h.version = r.U16BE();
  h.msgCount = r.U32BE();
  return h;
}

// srcProcess, objectType and version are not compared, so an acknowledgement is accepted whatever
// they hold.
bool QFCSHeader::IsAcknowledgement() const {
  return dstProcess == 1 && dstObject == 0 && srcObject == 0 && msgType == MSG_ACK && dataLength == 0 &&
         info == 0 && waitForACK == 0 && msgCount == 1;
}
