// The `tapdrift admin` command: hide or restore a run, rename or remove a player.
#include "server/admin_main.h"

#include "platform/storage/data_directory.h"
#include "server/api.h"
#include "server/store.h"

namespace server {

// Opens the store, then runs the one action named in the options. A missing run or player and any
// thrown error end with 1; a refused name, an unknown action or no data folder ends with 2.
int admin_main(const AdminOptions& options, std::ostream& out, std::ostream& err) {
  std::unique_ptr<Store> store;
  try {
    std::filesystem::path dir = options.data_dir;
    // The default folder is looked up only when neither a folder nor a database is given, so a
    // --db URL works without HOME being set.
    if (dir.empty() && options.db.empty()) {
      const auto fallback = platform::storage::default_data_directory();
      if (!fallback) {
        err << "tapdrift admin: no data folder (set HOME or XDG_DATA_HOME, or give --data-dir)\n";
        return 2;
      }
      dir = *fallback;
    }
    store = open_store(options.db, dir);
    const std::string id = std::to_string(options.id);
    if (options.action == "hide-run" || options.action == "restore-run") {
      const bool hide = options.action == "hide-run";
      if (!store->set_run_hidden(options.id, hide)) {
        err << "tapdrift admin: no run " << id << '\n';
        return 1;
      }
      out << "run " << id << (hide ? " hidden: it ranks on no board and is not served\n" : " shown again\n");
      return 0;
    }
    if (options.action == "rename-player") {
      // The name is checked before the player is looked up, so a bad name gives 2 even for an id
      // that does not exist.
      const auto name = valid_display_name(options.name);
      if (!name) {
        err << "tapdrift admin: a name has 1 to 24 letters, digits, spaces, '-', '_' or '.', and no space at "
               "either end or twice\n";
        return 2;
      }
      // The rename's own result is not looked at, so this lookup is what tells a missing player
      // apart.
      if (!store->player(options.id)) {
        err << "tapdrift admin: no player " << id << '\n';
        return 1;
      }
      store->rename_player(options.id, *name);
      out << "player " << id << " renamed\n";
      return 0;
    }
    if (options.action == "remove-player") {
      if (!store->remove_player(options.id)) {
        err << "tapdrift admin: no player " << id << '\n';
        return 1;
      }
      out << "player " << id << " removed, with their runs\n";
      return 0;
    }
    err << "tapdrift admin: unknown action \"" << options.action << "\"\n";
    return 2;
  } catch (const std::exception& e) {
    // Failures to open the store land here too, since it is opened inside the try block.
    err << "tapdrift admin: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace server
