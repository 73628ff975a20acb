// The gl layer: entry points by name and the extension string of the current
// OpenGL context. An extension that is absent simply stays absent; an entry
// point that cannot be found is null.
#pragma once

namespace platform {
// Address of an OpenGL function of the current context by name, or null.
void* GLGetProcAddress(const char* name);
// The space-separated extension list of the current context, or null when
// there is no current context. Stays valid while the context lives.
const char* GLExtensionString();
// True when name occurs in list as a whole word: at the start or after a
// space, and followed by a space or the end. Empty names and names holding a
// space are never found.
bool GLExtensionInList(const char* list, const char* name);
// Vendor, renderer and version strings of the current context ("" when there
// is none).
const char* GLVendor();
const char* GLRenderer();
const char* GLVersion();
}  // namespace platform
