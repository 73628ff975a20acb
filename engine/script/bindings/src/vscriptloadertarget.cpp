/*
 * Passes a script loader's requests on to the script manager and keeps the reason of a failure in
 * errorText. Adding, compiling and running a script each overwrite that text, so it has to be read
 * before the next such call.
 */
#include <engine/script/vscriptdocs.h>
#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>

// An existing list is kept, so a repeated call for a kind leaves its scripts in place.
void VScriptLoaderTarget::AddList(int kind) {
  if (!mgr->HasList(kind)) mgr->AddList(kind);
}

bool VScriptLoaderTarget::AddScript(int kind, const char* compiledFile, const void* owner) {
  errorText = "";
  // The manager keeps the owner only to find its scripts again.
  if (mgr->AddScript(kind, compiledFile, const_cast<void*>(owner))) return true;
  errorText = "script did not load";
  return false;
}

// On failure the text is the compiler's message, also when the manager did not log it again
// because it was a repeat.
bool VScriptLoaderTarget::Compile(const char* sourceFile, const char* compiledFile) {
  const bool ok = mgr->Compile(sourceFile, compiledFile);
  errorText = ok ? qstring("") : mgr->GetCompileMessage();
  return ok;
}

bool VScriptLoaderTarget::LastCompileRepeated() const {
  return mgr->LastCompileRepeated();
}

bool VScriptLoaderTarget::RunScript(const char* compiledFile) {
  errorText = "";
  if (mgr->AddRunOnceScript(compiledFile)) return true;
  errorText = "script did not load";
  return false;
}

void VScriptLoaderTarget::RemoveAllScripts() {
  mgr->RemoveAllScripts();
}

void VScriptLoaderTarget::RemoveScripts(const void* owner) {
  mgr->RemoveOwnerScripts(owner);
}

bool VScriptLoaderTarget::WriteFunctionDocs(const char* path) {
  return VScriptWriteFunctionDocs(path, mgr->GetTypes());
}

bool VScriptLoaderTarget::WriteTypeDocs(const char* path) {
  return VScriptWriteTypeDocs(path, mgr->GetTypes());
}
