/*
 * Checks that proxy settings written under a temporary home reach the address lookup: with no
 * settings no proxy is on, and once the enable flag and a per-scheme server list are set, an http
 * URL resolves to the list's http entry.
 */
#include "mirado/net/platform_bridge.h"

#include <gtest/gtest.h>

#include "net_test_support.h"

namespace qv::net {
namespace {

TEST(PlatformBridge, ProxyComesFromTheInternetSettingsKey) {
  test::TempDir home;
  platform::Registry registry(home.path());
  EXPECT_FALSE(ProxyFromRegistry(registry).enabled);  // no file yet: no proxy
  ASSERT_TRUE(registry.SetDword(platform::kInternetSettingsKey, platform::kValueProxyEnable, 1));
  ASSERT_TRUE(registry.SetString(platform::kInternetSettingsKey, platform::kValueProxyServer, "http=10.9.9.9:3128;ftp=x"));
  const ProxyChoice proxy = ProxyFromRegistry(registry);
  EXPECT_TRUE(proxy.enabled);
  EXPECT_EQ(FindServerAddress("NULL", "http://10.0.0.7/", proxy), "10.9.9.9:3128");
}

}  // namespace
}  // namespace qv::net
