// Copies a file's extended attributes by name; the ACL is one of them
// (system.posix_acl_access). The permission bits go first and allow no
// more than the ACL: giving the ACL afterwards sets the group bits to its
// mask again, and a failure to give it leaves the narrower bits.
#include "output/file_attributes.hpp"

#include <attr/libattr.h>
#include <dlfcn.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

namespace zrk_tm_temp {

namespace {

// libattr, loaded only for a file that has attributes: linked, it would add
// to the start of every run for what few outputs ever carry.
class AttributeTable {
 public:
  AttributeTable()
      : handle_(::dlopen("libattr.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (handle_ != nullptr) {
      action_ =
          reinterpret_cast<decltype(action_)>(::dlsym(handle_.get(), "attr_copy_action"));
    }
  }
  // Whether the system's table (/etc/xattr.conf) says to leave `name` out:
  // attributes of one file system, or that only the kernel writes. Without
  // the library only user attributes and the ACL are copied.
  bool skips(const char* name) const {
    if (action_ == nullptr) {
      const std::string_view view(name);
      return !view.starts_with("user.") && view != "system.posix_acl_access";
    }
    return action_(name, nullptr) == ATTR_ACTION_SKIP;
  }

 private:
  struct Closer {
    void operator()(void* handle) const { ::dlclose(handle); }
  };
  std::unique_ptr<void, Closer> handle_;
  int (*action_)(const char*, struct error_context*) = nullptr;
};

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Tags of the entries of an ACL value, and the version it starts with.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclGroupObject = 0x04;
constexpr std::uint16_t kAclMask = 0x10;

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Fills `out` by `call(buffer, size)`, a getxattr(2)-like call that gives
// the size it needs for a null buffer: false when it fails. A value that
// grew in between is asked for once more.
template <typename Call>
bool read_sized(std::string& out, Call call) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    const ssize_t got = call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The value of attribute `name` of the file at `path`, or false when it
// has none or it cannot be read.
bool read_attribute(const std::string& path, const char* name, std::string& value) {
  return read_sized(value, [&](char* buffer, std::size_t size) {
    return ::lgetxattr(path.c_str(), name, buffer, size);
  });
}

// The names of the attributes of the file at `path`, each ending in a NUL.
std::string attribute_names(const std::string& path) {
  std::string names;
  if (!read_sized(names, [&](char* buffer, std::size_t size) {
        return ::llistxattr(path.c_str(), buffer, size);
      }))
    return {};
  return names;
}

}  // namespace

mode_t mode_within_acl(mode_t mode, std::string_view acl) {
  constexpr std::size_t kHeader = 4;
  constexpr std::size_t kEntry = 8;
  if (acl.size() < kHeader || (acl.size() - kHeader) % kEntry != 0 ||
      little_endian(acl, 0, 4) != kAclVersion)
    return mode;
  unsigned group = 7;
  unsigned mask = 7;
  for (std::size_t at = kHeader; at < acl.size(); at += kEntry) {
    const std::uint32_t tag = little_endian(acl, at, 2);
    const std::uint32_t permissions = little_endian(acl, at + 2, 2) & 7;
    if (tag == kAclGroupObject) group = permissions;
    if (tag == kAclMask) mask = permissions;
  }
  return static_cast<mode_t>((mode & ~mode_t{070}) | ((group & mask) << 3));
}

int give_access_of(const std::string& old_path, const struct stat& old, int fd) {
  std::string acl;
  const bool has_acl = read_attribute(old_path, kAccessAcl, acl);
  const mode_t mode = old.st_mode & 07777;
  if (::fchmod(fd, has_acl ? mode_within_acl(mode, acl) : mode) != 0) return errno;
  // A new file takes the default ACL of its directory, which the old one
  // may not have had.
  if (!has_acl) (void)::fremovexattr(fd, kAccessAcl);
  const std::string names = attribute_names(old_path);
  if (names.empty()) return 0;
  const AttributeTable table;
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const char* const name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    if (table.skips(name)) continue;
    // The ACL was read already.
    const bool is_acl = std::string_view(name) == kAccessAcl;
    if (is_acl ? !has_acl : !read_attribute(old_path, name, value)) continue;
    const std::string& given = is_acl ? acl : value;
    // Refused ones (trusted.*, security.* without the privilege, a file
    // system without them) are left out.
    (void)::fsetxattr(fd, name, given.data(), given.size(), 0);
  }
  return 0;
}

}  // namespace zrk_tm_temp
