// The wizard's core (wizard/) at its own level: its functions called on a
// connection opened from a site's Dev2.udl, as the program opens it (on
// PostgreSQL as the pages' role, with that role's rights), over the
// catalogue the page tests use. A real SQLite file, and a PostgreSQL
// database when the tests are given a cluster.
#pragma once

#include "db/connection.h"
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace korvan_test {

class WizardCore : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    const SiteKind kind(Build::First, GetParam());
    KORVAN_SKIP_UNLESS_READY(kind);
    site_ = std::make_unique<Site>(kind);
    site_->Sql(WizardCatalogue());
    connection_.SetConnectionString("FILE NAME=Dev2.udl");
    connection_.Open(site_->dir() + "/", db::Usage::Pages);
  }
  void TearDown() override { connection_.Close(); }

  std::unique_ptr<Site> site_;
  db::Connection connection_;
};

struct CoreBackendNamer {
  std::string operator()(const ::testing::TestParamInfo<Backend>& info) const { return BackendName(info.param); }
};

// A suite of the core's tests on both backends.
#define KORVAN_CORE_ON_EVERY_BACKEND(suite)                                                         \
  INSTANTIATE_TEST_SUITE_P(EveryBackend, suite, ::testing::Values(Backend::Sqlite, Backend::Postgres), \
                           ::korvan_test::CoreBackendNamer())

}  // namespace korvan_test
