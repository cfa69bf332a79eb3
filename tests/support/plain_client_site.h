// A plain client site: a site of the suite's kind (its parameter: build,
// backend, gateway) holding the wizard's catalogue and one client, Plain
// (id 1), that shows both ranges and nothing else. The ground that most
// page suites stand on; a suite adds its own helpers:
//
//   class MileagePage : public PlainClientSite {};
//   INSTANTIATE_TEST_SUITE_P(EveryBackend, MileagePage, EverySite(), SiteNamer());
#pragma once

#include "tests/support/cgi_site.h"
#include "tests/support/client_row.h"
#include "tests/support/wizard_catalogue.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvan_test {

class PlainClientSite : public ::testing::TestWithParam<SiteKind> {
 protected:
  void SetUp() override {
    KORVAN_SKIP_UNLESS_READY(GetParam());
    site_ = std::make_unique<Site>(GetParam());
    site_->Sql(ClientRow(ClientSpec(1, "Plain")) + WizardCatalogue());
  }
  std::unique_ptr<Site> site_;
};

}  // namespace korvan_test
