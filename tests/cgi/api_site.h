// A site with korvan-api's three test clients (both ranges shown, trade
// only, neither) over the wizard's catalogue, and a key for the first.
#pragma once

#include "tests/cgi/wizard_fixture.h"
#include "tests/support/api_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace korvan_test {

class ApiSite : public ::testing::TestWithParam<SiteKind> {
 protected:
  using Json = nlohmann::ordered_json;

  void SetUp() override {
    KORVAN_SKIP_UNLESS_READY(GetParam());
    site_ = std::make_unique<Site>(GetParam());
    site_->Sql(ClientRow(ClientSpec(1, "Both")) +
               ClientRow(ClientSpec(2, "TradeOnly").ShowRetail(false)) +
               ClientRow(ClientSpec(3, "Neither").ShowTrade(false).ShowRetail(false)) + WizardCatalogue());
    key_ = IssueApiKey(*site_, "Both");
  }
  ApiResult Get(const std::string& path, const std::string& query, const std::string& key) const {
    return CallApi(*site_, {path, query, key});
  }
  ApiResult Get(const std::string& path, const std::string& query = "") const { return Get(path, query, key_); }
  ApiResult Post(const std::string& path, const std::string& body, const std::string& key = "") const {
    return CallApi(*site_, {path, "", key.empty() ? key_ : key, "POST", {}, body});
  }
  std::string Hits(int client = 1) const {
    return site_->SqlValue("SELECT HitCount FROM kv_Client WHERE ID = " + std::to_string(client));
  }
  std::string DayHits(int client = 1) const {
    return site_->SqlValue("SELECT coalesce(sum(Hits), 0) FROM kv_HitDay WHERE ClientID = " + std::to_string(client));
  }

  std::unique_ptr<Site> site_;
  std::string key_;
};

}  // namespace korvan_test
