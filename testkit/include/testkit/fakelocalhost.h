// A stand-in for the host's own address while it lives: the host is named
// "testhost", its name resolves to the first list and its adapters that are
// up hold the second (IPv4 in host order), instead of what the system's
// resolver and adapter list say. So a test can be a host that this machine
// is not (one whose name maps to 127.0.1.1, one without a network). One at a
// time; not thread-safe.
#pragma once

#include <platform/net_udp.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

class FakeLocalHost {
 public:
  FakeLocalHost(std::vector<uint32_t> byName_, std::vector<uint32_t> adapters_) {
    byName = std::move(byName_);
    adapters = std::move(adapters_);
    old = platform::SetLocalAddressSource(&kSource);
  }
  ~FakeLocalHost() { platform::SetLocalAddressSource(old); }
  FakeLocalHost(const FakeLocalHost&) = delete;
  FakeLocalHost& operator=(const FakeLocalHost&) = delete;

 private:
  static std::string Name() { return "testhost"; }
  static std::vector<uint32_t> Resolve(const std::string& name) {
    return name == "testhost" ? byName : std::vector<uint32_t>{};
  }
  static std::vector<uint32_t> Adapters() { return adapters; }

  static inline std::vector<uint32_t> byName, adapters;
  static constexpr platform::LocalAddressSource kSource = {&Name, &Resolve, &Adapters};
  const platform::LocalAddressSource* old = nullptr;
};

}  // namespace testkit
