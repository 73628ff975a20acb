#include <platform/os_path.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <vector>

namespace platform {

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of 'dir' whose name equals 'name' ignoring ASCII case; the
// smallest in byte order when there are several, so the answer does not
// depend on the order the file system lists them in. Empty when none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::string best;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (best.empty() || best.compare(e->d_name) > 0) best = e->d_name;
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || Exists(p)) return p;

  // Split into components, remembering a leading '/'; repeated separators
  // collapse, a trailing one is kept.
  const bool absolute = p[0] == '/';
  const bool trailing = p.size() > 1 && p.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) parts.push_back(p.substr(i, j - i));
    i = j + 1;
  }

  std::string out = absolute ? "/" : "";
  bool matching = true;  // false once a component did not exist: the rest is new
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    std::string name = part;
    if (matching && part != "." && part != "..") {
      std::string candidate = out + part;
      if (!Exists(candidate)) {
        std::string found = FindIgnoringCase(out, part);
        if (found.empty())
          matching = false;
        else
          name = found;
      }
    }
    out += name;
    if (k + 1 < parts.size()) out += '/';
  }
  if (trailing && !out.empty() && out.back() != '/') out += '/';
  return out;
}

PathInfo StatPath(const std::string& path) {
  PathInfo info;
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.readable = ::access(path.c_str(), R_OK) == 0;
  info.size = info.isDirectory ? 0 : int64_t(st.st_size);
  return info;
}

MakeDirResult MakeDirectory(const std::string& path) {
  if (path.empty()) return MakeDirResult::Failed;
  if (::mkdir(path.c_str(), 0777) == 0) return MakeDirResult::Made;
  if (errno == EEXIST) return MakeDirResult::Exists;
  return errno == ENOENT ? MakeDirResult::NoParent : MakeDirResult::Failed;
}

bool RemoveFile(const std::string& path) {
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool RemoveDirectory(const std::string& path) {
  return !path.empty() && ::rmdir(path.c_str()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  // link() refuses an existing target, which rename() would replace.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

std::string MakeTempDirectory(const std::string& parent, const std::string& prefix) {
  std::string templ = (parent.empty() ? std::string(".") : parent) + "/" + prefix + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return std::string();
  return buf.data();
}

std::string CurrentDirectory() {
  std::vector<char> cwd(4096);
  if (!::getcwd(cwd.data(), cwd.size())) return std::string();
  return cwd.data();
}

bool ChangeDirectory(const std::string& path) {
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

}  // namespace platform
