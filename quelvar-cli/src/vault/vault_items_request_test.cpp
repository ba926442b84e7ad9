#include "vault/vault_items_request.h"

#include <gtest/gtest.h>

#include <string>

#include "api/http_test_server.h"

namespace quelvar {
namespace {

using testing::LoopbackServer;
using testing::run;

constexpr std::string_view kDeviceKeyHex = "c0ffee11d00dfeed2468ace013579bdf0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// A whole item but for its nonce.
constexpr std::string_view kItemWithoutNonce =
    R"({"id":"a","record_type":"LOGIN","encrypted_blob":"AA==","auth_tag":"AA==","wrapped_record_key":"AA==",)"
    R"("key_nonce":"AA==","key_auth_tag":"AA==","version":1})";

// The answer's faults are judged in one order: the transport first (a body cut short
// is a transport failure whatever its first bytes were), then whether the whole body
// is JSON, then its shape, item after item. A fault found early is reported only once
// the transfer has ended, and only when nothing earlier in that order went wrong. A
// large answer is read while it arrives: the order is the same.
TEST(VaultItemsRequest, TheTransportIsJudgedFirstThenSyntaxThenShape) {
  const std::string item(kItemWithoutNonce);
  const std::string whole_item = std::string(kItemWithoutNonce).insert(1, R"("nonce":"AA==",)");
  std::string many_items;  // over a megabyte of well-formed items
  while (many_items.size() < (std::size_t{3} << 19)) many_items += whole_item + ",";
  const std::string cut = "transfer closed with 40 bytes remaining to read";
  for (const std::string& before : {std::string(), many_items}) {
    const std::string open = "[" + before;
    const std::string not_json_at = "error decoding response body: expected a value, found `x` at line 1 column " +
                                    std::to_string(open.size() + item.size() + 2);
    const struct {
      const char* name;
      std::string body;
      bool cut_short;
      ErrorCategory category;
      std::string message;
    } cases[] = {
        {"a shape fault, then the connection lost", open + item + ",", true, ErrorCategory::Network, cut},
        {"the wrong root, then the connection lost", R"({"items":[)" + before + whole_item + "]}", true, ErrorCategory::Network,
         cut},
        {"not JSON, then the connection lost", open + "x", true, ErrorCategory::Network, cut},
        {"a shape fault, then not JSON", open + item + ",x]", false, ErrorCategory::Network, not_json_at},
        {"two shape faults", open + item + ",{}]", false, ErrorCategory::Api, "missing field `nonce`"},
        {"the wrong root", R"({"items":[)" + before + whole_item + "]}", false, ErrorCategory::Api,
         "invalid type: map, expected a sequence"},
        {"no fault", open + whole_item + "]", false, ErrorCategory::Api, ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (before.empty() ? "" : ", after many items"));
      const std::size_t declared = c.body.size() + (c.cut_short ? 40 : 0);
      LoopbackServer server([&](const std::string&) {
        return LoopbackServer::Reply{
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n" + c.body, true};
      });
      auto device_key = read_device_key_text(kDeviceKeyHex);
      ASSERT_TRUE(device_key.ok());
      const auto items =
          run<Result<VaultItems>>([&](asio::any_io_executor executor) -> asio::awaitable<Result<VaultItems>> {
            auto client = ApiClient::create(executor, server.url(""));
            if (!client) co_return std::move(client).error();
            co_return co_await fetch_vault_items(*client, "/v1/vault/items", "token", *device_key);
          });
      if (c.message.empty()) {
        ASSERT_TRUE(items.ok()) << items.error().message();
        EXPECT_EQ(items->items().size(), before.size() / (whole_item.size() + 1) + 1);
        EXPECT_EQ(items->items().back().nonce, "AA==");
        continue;
      }
      ASSERT_FALSE(items.ok());
      EXPECT_EQ(items.error().category(), c.category);
      EXPECT_EQ(items.error().message(), c.message);
    }
  }
}

}  // namespace
}  // namespace quelvar
