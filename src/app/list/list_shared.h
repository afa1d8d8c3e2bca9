// What the pieces of the message list share, owned by the list feature and
// handed to each piece by reference: the window, the rows model it shows,
// the list state (view, loaded rows, checks, generation), the combined
// view's folders of the current load, and the marks of the load running
// (which load merges into the listed rows, whether a change waits for it
// to end). Also the small readings of these that every piece makes. It
// calls nothing of the pieces.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/list/list_state.h"
#include "app/runtime/ui_post.h"
#include "app/ui/row_model.h"
#include "core/records/mail.h"
#include "core/sync/folder_sightings.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::list {

// A piece of the list as a background task holds it: it is reached only
// while the feature that owns it lives, and stays while it is used.
template <class Piece>
class PieceHandle {
 public:
  PieceHandle(std::weak_ptr<void> alive, Piece* piece) : alive_(std::move(alive)), piece_(piece) {}
  struct Held {
    std::shared_ptr<void> keep;
    Piece* piece = nullptr;
    explicit operator bool() const { return piece != nullptr; }
    Piece* operator->() const { return piece; }
    Piece& operator*() const { return *piece; }
  };
  Held lock() const {
    auto keep = alive_.lock();
    Piece* piece = keep ? piece_ : nullptr;
    return Held{std::move(keep), piece};
  }

 private:
  std::weak_ptr<void> alive_;
  Piece* piece_;
};

// Queues `fn(piece)` on the user-interface thread while the piece lives.
template <class Piece, class F>
void post_to(const PieceHandle<Piece>& weak, F fn) {
  runtime::post_to_ui([weak, fn = std::move(fn)]() mutable {
    if (auto c = weak.lock()) fn(*c);
  });
}

struct ListShared {
  ListShared(shell::MainWindow& w, ui::RowModel<ui::MessageRow>* m) : window(&w), model(m) {}

  shell::MainWindow* window;
  // The rows model in the window's place; a new view puts a fresh one.
  ui::RowModel<ui::MessageRow>* model;
  ListState state;
  // The combined view's (account, folder) pairs of the current load.
  std::vector<std::pair<std::string, std::string>> combined_sources;
  // The load whose server rows merge into the loaded ones (0: none).
  std::uint64_t merge_generation = 0;
  // A change arrived while loading: the view is read again afterwards.
  bool reload_again = false;
  // An inbox change arrived while loading: once the load ends, the view is
  // read again, from its server unless the load already saw what the
  // change can be (ListLoader::reflects_server).
  bool inbox_reload_again = false;
  // What the last server load of a single folder saw of it when its
  // session selected it, and when the load ended.
  struct ServerLoad {
    std::string account_id;
    std::string folder;
    core::sync::FolderSighting seen;
    std::chrono::steady_clock::time_point at;
  };
  std::optional<ServerLoad> last_server_load;
  // The list itself is writing the global's account: not a request.
  bool publishing_account = false;
  // The feature owning the pieces, as long as it lives.
  std::weak_ptr<void> alive;

  template <class Piece>
  PieceHandle<Piece> handle(Piece* piece) const {
    return PieceHandle<Piece>(alive, piece);
  }

  std::uint8_t language() const;
  static std::int64_t now_seconds();
  // Tells the navigation which account the list shows, without taking it
  // for a request to show that account.
  void publish_account(const std::string& account_id);
  void set_loading(bool on);
  // The combined view's accounts in the view's order: rows of the same
  // time are listed in it.
  std::vector<std::string> view_account_order() const;
  // The (account, folder) pairs the list shows now.
  std::vector<std::pair<std::string, std::string>> current_view_sources() const;
  // The account's folders as the navigation last read them (none known:
  // empty).
  std::vector<core::records::Folder> known_folders(const std::string& account_id) const;
  std::optional<std::string> folder_of_role(const std::string& account_id, std::string_view kind) const;
  // Where an expired offer goes: its account's archive folder, else its
  // trash (none when it lies there already or the account has neither).
  std::optional<std::string> put_away_target(const ListEntry& e) const;
};

}  // namespace kelv::app::list
