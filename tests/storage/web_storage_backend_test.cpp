// The preference store on the browser's local storage, with a storage area in memory that can
// refuse access or run out of quota as browsers do: values reach the next visit, damaged entries
// are mended and kept aside under names no earlier one took, an entry that cannot be read is never
// overwritten, and two tabs keep each other's changes.
#include "platform/storage/web_storage_backend.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/storage/preference_store.h"

namespace platform::storage {
namespace {

// The page's storage, shared by the visits of one test.
struct PageEntries {
  std::map<std::string, std::string, std::less<>> items;
  bool blocked = false;          // storage turned off: every access throws
  bool unreadable = false;       // getItem of the preference entry throws
  std::size_t quota = 1u << 20;  // bytes of all values together
  int writes = 0;
  std::vector<std::pair<int, std::string>> write_log;  // (tab, key) of every setItem, in order
};

class MemoryArea final : public WebStorageArea {
 public:
  explicit MemoryArea(PageEntries& page, int tab = 0) : page_(page), tab_(tab), seen_(page.write_log.size()) {}

  std::string probe() override { return page_.blocked ? "SecurityError: access is denied" : ""; }
  Item get_item(std::string_view key) override {
    Item item;
    if (page_.blocked || (page_.unreadable && key == k_web_prefs_key)) {
      item.status = Item::Status::refused;
      item.error = "SecurityError: access is denied";
      return item;
    }
    if (auto it = page_.items.find(key); it != page_.items.end()) {
      item.status = Item::Status::ok;
      item.text = it->second;
    }
    return item;
  }
  std::string set_item(std::string_view key, std::string_view value) override {
    if (page_.blocked) return "SecurityError: access is denied";
    std::size_t used = value.size();
    for (const auto& [k, v] : page_.items) used += k == key ? 0 : v.size();
    if (used > page_.quota) return "QuotaExceededError";
    page_.items[std::string(key)] = std::string(value);
    ++page_.writes;
    page_.write_log.emplace_back(tab_, std::string(key));
    return "";
  }
  // The storage event: another tab set the entry since the last look.
  bool changed_elsewhere(std::string_view key) override {
    bool changed = false;
    for (; seen_ < page_.write_log.size(); ++seen_)
      changed = changed || (page_.write_log[seen_].first != tab_ && page_.write_log[seen_].second == key);
    return changed;
  }
  void remove_item(std::string_view key) override {
    if (auto it = page_.items.find(key); it != page_.items.end()) page_.items.erase(it);
  }
  std::string describe() const override { return "localStorage"; }

 private:
  PageEntries& page_;
  int tab_;
  std::size_t seen_;
};

class WebStorageStore : public testing::Test {
 protected:
  // One visit of the page: a store opened on the page's storage.
  OpenStatus visit(PreferenceStore& store, int tab = 0) {
    return store.open(std::make_unique<WebStorageBackend>(std::make_unique<MemoryArea>(page_, tab)));
  }
  PreferenceStore make_store() {
    return PreferenceStore([this](std::string_view m) { reports_.emplace_back(m); });
  }

  PageEntries page_;
  std::vector<std::string> reports_;
};

TEST_F(WebStorageStore, WritesReachTheNextVisitInOneEntry) {
  {
    PreferenceStore store = make_store();
    EXPECT_EQ(visit(store).kind, OpenStatus::Kind::fresh);
    store.set_int("LifeCounter", 20);
    store.set_int("odd key=\n", -7);
    store.flush();
    EXPECT_EQ(page_.writes, 1);  // one setItem for the frame's changes
  }
  ASSERT_EQ(page_.items.size(), 1u);
  const std::string& text = page_.items.at("tapdrift.prefs");
  EXPECT_EQ(text.rfind("tapdrift-prefs 1\n", 0), 0u) << text;

  PreferenceStore store = make_store();
  EXPECT_EQ(visit(store).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(store.get_int("LifeCounter", 0), 20);
  EXPECT_EQ(store.get_int("odd key=\n", 0), -7);
  EXPECT_TRUE(reports_.empty()) << reports_.front();
}

TEST_F(WebStorageStore, DamagedEntriesAreKeptAsideEachUnderItsOwnName) {
  page_.items["tapdrift.prefs"] = "first damage";
  page_.items["tapdrift.prefs.damaged-2"] = "from an earlier visit";
  {
    PreferenceStore store = make_store();
    const OpenStatus status = visit(store);
    EXPECT_EQ(status.kind, OpenStatus::Kind::recovered);
    EXPECT_NE(status.message.find("\"tapdrift.prefs.damaged-1\""), std::string::npos) << status.message;
    store.set_int("bestrec", 3);
    store.flush();
    store.set_int("bestrec", 5);
    store.flush();
  }
  // Damage that still parses: the check of bestrec no longer matches, and the previous entry
  // holds the value before.
  std::string text = page_.items.at("tapdrift.prefs");
  text.replace(text.find("bestrec=5"), 9, "bestrec=6");
  page_.items["tapdrift.prefs"] = text;
  PreferenceStore store = make_store();
  EXPECT_EQ(visit(store).kind, OpenStatus::Kind::recovered);
  EXPECT_EQ(store.get_int("bestrec", -1), 3);
  EXPECT_NE(store.take_notice(), "");
  EXPECT_EQ(page_.items.at("tapdrift.prefs.damaged-1"), "first damage");
  EXPECT_EQ(page_.items.at("tapdrift.prefs.damaged-2"), "from an earlier visit");
  EXPECT_EQ(page_.items.at("tapdrift.prefs.damaged-3"), text);
  EXPECT_EQ(parse_preferences(page_.items.at("tapdrift.prefs")).values, (PreferenceMap{{"bestrec", 3}}));
}

TEST_F(WebStorageStore, TwoTabsKeepEachOthersChangesAndATabPicksUpWhatTheOtherSaved) {
  PreferenceStore first = make_store(), second = make_store();
  visit(first, 1);
  first.set_int("bestrec", 10);
  first.flush();
  visit(second, 2);
  second.set_int("ch_indx", 4);
  second.flush();
  first.set_int("cur_lvl_txt", 3);
  first.flush();
  EXPECT_EQ(first.get_int("ch_indx", 0), 4);

  // With nothing of its own to save, a tab still takes in the other's save at its next frame.
  first.set_int("bestrec", 11);
  first.flush();
  second.flush();
  EXPECT_EQ(second.get_int("bestrec", 0), 11);
  EXPECT_EQ(second.get_int("cur_lvl_txt", 0), 3);
  const int writes = page_.writes;
  second.flush();
  EXPECT_EQ(page_.writes, writes);  // taking in writes nothing

  PreferenceStore next = make_store();
  visit(next);
  EXPECT_EQ(next.values(), (PreferenceMap{{"bestrec", 11}, {"ch_indx", 4}, {"cur_lvl_txt", 3}}));
}

TEST_F(WebStorageStore, StorageThatCannotBeReadIsNeverOverwritten) {
  struct Case {
    const char* name;
    bool blocked, unreadable;
  };
  for (const Case& c : {Case{"storage turned off", true, false}, Case{"the entry refused", false, true}}) {
    SCOPED_TRACE(c.name);
    page_ = PageEntries();
    page_.items["tapdrift.prefs"] = "tapdrift-prefs 1\nbestrec=57\nend\n";
    page_.blocked = c.blocked;
    page_.unreadable = c.unreadable;
    PreferenceStore store = make_store();
    const OpenStatus status = visit(store);
    EXPECT_EQ(status.kind, OpenStatus::Kind::unusable);
    EXPECT_NE(status.message.find("in memory only"), std::string::npos) << status.message;
    // The run goes on in memory and leaves the saved entry as it was.
    store.set_int("bestrec", 1);
    EXPECT_FALSE(store.flush_and_wait());
    EXPECT_EQ(store.get_int("bestrec", 0), 1);
    EXPECT_EQ(page_.writes, 0);
    EXPECT_EQ(page_.items.at("tapdrift.prefs"), "tapdrift-prefs 1\nbestrec=57\nend\n");
  }
}

TEST_F(WebStorageStore, AFullQuotaKeepsTheLastSavedTextAndIsReportedOnceUntilItClears) {
  PreferenceStore store = make_store();
  visit(store);
  store.set_int("a", 1);
  store.flush();
  const std::string saved = page_.items.at("tapdrift.prefs");
  page_.quota = saved.size() * 2;  // room for the entry and its previous generation, no more
  store.set_int("b", 2);
  store.flush();
  store.set_int("c", 3);
  EXPECT_FALSE(store.flush_and_wait());
  EXPECT_EQ(page_.items.at("tapdrift.prefs"), saved);
  EXPECT_EQ(store.get_int("c", 0), 3);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("QuotaExceededError"), std::string::npos) << reports_[0];

  page_.quota = 1u << 20;
  store.set_int("d", 4);
  EXPECT_TRUE(store.flush_and_wait());
  EXPECT_EQ(reports_.size(), 2u);
  PreferenceStore next = make_store();
  visit(next);
  EXPECT_EQ(next.get_int("b", 0), 2);
  EXPECT_EQ(next.get_int("d", 0), 4);
}

}  // namespace
}  // namespace platform::storage
