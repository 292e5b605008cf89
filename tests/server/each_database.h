// A test case run on each database the server keeps its store in: the parameter "sqlite" gives a
// fresh SQLite file, "postgresql" a fresh PostgreSQL cluster of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/store.h"
#include "test_processes.h"

namespace server_test {

class OnEachDatabase : public ::testing::TestWithParam<const char*> {
 protected:
  explicit OnEachDatabase(const std::string& folder) : dir_(folder) {}

  void SetUp() override {
    if (std::string(GetParam()) == "postgresql") {
      if (!PgCluster::available()) GTEST_SKIP() << "Debian's postgresql is not installed (scripts/deps.sh)";
      pg_ = std::make_unique<PgCluster>();
      url_ = pg_->url();
    } else {
      url_ = "sqlite:" + (dir_.path / "board.sqlite").string();
    }
    store_ = server::open_store(url_, dir_.path);
  }

  TempDir dir_;
  std::unique_ptr<PgCluster> pg_;
  std::string url_;
  std::unique_ptr<server::Store> store_;
};

}  // namespace server_test
