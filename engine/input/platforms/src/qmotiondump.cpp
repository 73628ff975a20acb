/*
 * Writes text to one lazily opened file behind a mutex; a failed open is remembered, so later
 * writes return false until Close() lets the next one try again.
 */
#include <engine/input/qmotiondump.h>
#include <tessel/qfile.h>

#include <memory>
#include <mutex>

namespace {

std::mutex g_lock;
std::unique_ptr<QFile> g_file;
bool g_tried = false;

}  // namespace

bool QMotionDump::Write(const std::string& text) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_tried) {
    g_tried = true;
    g_file = std::make_unique<QFile>(FILE_NAME, QFile::WRITE);
    if (!g_file->IsOpen()) g_file.reset();
  }
  if (!g_file) return false;
  g_file->Write(text.data(), int(text.size()));
  g_file->Flush();
  return true;
}

void QMotionDump::Close() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_file.reset();
  g_tried = false;
}
