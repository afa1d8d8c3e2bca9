// The core's headers use names that Qt defines as macros: they go first.
#include "app/lists/lists_page.h"
#include "core/lists/app_tasks.h"
#include "core/lists/list_management.h"
#include "core/lists/newsletter_action.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <algorithm>
#include <QFile>
#include <QString>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QTimer>

#include <cmath>
#include <limits>
#include <utility>

#include "app/texts/date_texts.h"
#include "app/runtime/ui_post.h"
#include "app/settings/settings_window.h"
#include "app/shell/main_window.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_cause.h"
#include "app/texts/language.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

// Declared at global scope because the function it names is global; the same declaration inside
// kelv::app::lists would name a different function and fail to link.
void qml_register_types_Kelvaran_SettingsLists();

namespace kelv::app::lists {

namespace svc = core::lists;
using nlohmann::json;

namespace {

// Subscribers come in pages of this many rows.
constexpr int kPageRows = 100;
// A search waits this long after the last keystroke.
constexpr int kSearchDelayMs = 250;
// A notice stays this long after the last one shown.
constexpr int kNoticeMs = 8000;
// Running mailings are read again this often.
constexpr int kMailingRefreshMs = 3000;

// Two addresses that differ at most in the case of ASCII letters; other
// letters must match exactly.
bool same_address_ascii_case(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  // Only A to Z are folded, by adding 32: 'K' (75) becomes 'k' (107). An accented capital passes
  // unchanged and so differs from its small form.
  const auto lower = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
  for (qsizetype i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A non-object, a missing key and a value of another type all give the same empty text, so callers
// can't tell these cases from an empty string in the answer.
QString text_of(const json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? q(it->get_ref<const std::string&>()) : QString();
}

// A JSON integer as a signed 64-bit value; a fraction, or an unsigned value
// past the signed range, is no integer.
std::optional<std::int64_t> integer_of(const json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  // is_number_integer also accepts unsigned values, so the upper bound needs its own test:
  // 9223372036854775808 would turn negative in the conversion below.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return it->get<std::int64_t>();
}

// Clamps instead of wrapping, so a count of 3000000000 shows as 2147483647 rather than as a
// negative number.
int narrow(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Gives null when the model is null or holds rows of another type, so each result needs a check
// before use.
template <class Row>
ui::RowModel<Row>* rows_of(ui::RowModelBase* model) {
  return dynamic_cast<ui::RowModel<Row>*>(model);
}

}  // namespace

ui::MailingList mailing_list_from_json(const json& j, std::uint8_t lang) {
  ui::MailingList row;
  row.command_address = text_of(j, "commandAddress");
  row.id = text_of(j, "id");
  row.name = text_of(j, "name");
  row.reply_to = text_of(j, "replyTo");
  row.sender_address = text_of(j, "senderAddress");
  row.sender_name = text_of(j, "senderName");
  // The key is tested first because operator[] on a const json must not be given a missing key.
  // Without counts the value is null, integer_of finds nothing in it and the three counts become
  // 0.
  const json counts = j.is_object() && j.contains("counts") ? j["counts"] : json();
  row.active = narrow(integer_of(counts, "active").value_or(0));
  row.pending = narrow(integer_of(counts, "pending").value_or(0));
  row.bounced = narrow(integer_of(counts, "bounced").value_or(0));
  // A suspended value that is not an object, such as null or false, leaves the row as not
  // suspended.
  if (j.is_object() && j.contains("suspended") && j["suspended"].is_object()) {
    const json& s = j["suspended"];
    row.suspended = true;
    row.suspended_at = q(texts::format_long_date(integer_of(s, "at"), lang));
    row.suspended_reason = text_of(s, "reason");
  }
  return row;
}

ui::LSub subscriber_row_from_json(const json& j, std::uint8_t lang) {
  ui::LSub row;
  row.email = text_of(j, "email");
  row.id = text_of(j, "id");
  row.name = text_of(j, "name");
  // Any status other than "pending", a missing one included, makes the row an ordinary subscriber.
  row.pending = text_of(j, "status") == QLatin1String("pending");
  const json consent = j.is_object() && j.contains("consent") ? j["consent"] : json();
  const QString channel = text_of(consent, "channel");
  // Channel codes for the row: 1 import, 2 form, 3 mail, and 0 for a missing or unknown channel.
  row.channel = channel == QLatin1String("import") ? 1 : channel == QLatin1String("form") ? 2
                : channel == QLatin1String("mail") ? 3 : 0;
  row.date = q(texts::format_long_date(integer_of(consent, "at"), lang));
  row.source = text_of(consent, "source");
  return row;
}

// One element of the mailings array (the jobs' JSON form).
ui::Mailing mailing_row_from_json(const json& j, std::uint8_t lang) {
  ui::Mailing row;
  // Any stored time is a date; only a missing one leaves the date out.
  row.created = q(texts::format_long_date(integer_of(j, "createdAt"), lang));
  row.error = text_of(j, "error");
  row.id = text_of(j, "id");
  row.subject = text_of(j, "subject");
  // Negative counts become 0, so the percentage below can't turn negative.
  const auto count = [&](const char* key) { return narrow(std::max<std::int64_t>(integer_of(j, key).value_or(0), 0)); };
  row.total = count("total");
  row.sent = count("sent");
  row.failed = count("failed");
  const QString status = text_of(j, "status");
  // Codes are 0 running, 1 paused, 2 done and 3 for everything else, a missing status included.
  // schedule_mailing_refresh reads the mailings again while a row has 0 or 1, so a new status that
  // still progresses needs a code there too.
  row.status = status == QLatin1String("running") ? 0 : status == QLatin1String("paused") ? 1
               : status == QLatin1String("done")  ? 2 : 3;
  // A total of 0 skips the division and leaves the row's percent at its default.
  if (row.total > 0) {
    // Failed messages count as handled: 5 sent and 1 failed of 8 give 75. The sum is made in
    // double because two large int counts could overflow.
    const double p = std::round((static_cast<double>(row.sent) + row.failed) / row.total * 100.0);
    // The clamp keeps the cast defined when the counts exceed the total by far: 2147483647 sent of
    // a total of 1 gives a percentage that no int can hold.
    row.percent = static_cast<int>(std::clamp(p, static_cast<double>(std::numeric_limits<int>::min()),
                                              static_cast<double>(std::numeric_limits<int>::max())));
  }
  return row;
}

// Turns a list's name into a file name: each run of other characters becomes one hyphen, written
// only when a kept character follows. "Club de lecture (2024)" gives "Club-de-lecture-2024.csv";
// the closing bracket leaves a pending gap that is dropped.
QString export_file_name(const QString& list_name) {
  QString base;
  bool gap = false;
  for (QChar c : list_name) {
    if (c.isLetterOrNumber() || c == u'-' || c == u'_') {
      // The test for an empty base keeps a name that starts with blanks or punctuation from
      // starting with a hyphen.
      if (gap && !base.isEmpty()) base += u'-';
      gap = false;
      base += c;
    } else {
      gap = true;
    }
    // Tested after the append, so the base stops at 60 units, or at 61 when a hyphen and a
    // character were added together at 59.
    if (base.size() >= 60) break;
  }
  // A lone surrogate left by the cut would make no valid file name.
  if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
  // A name without any usable character, such as "!!!", ends here as "liste.csv".
  if (base.isEmpty()) base = QStringLiteral("liste");
  return base + QStringLiteral(".csv");
}

void register_lists_qml_types() {
  static bool done = false;
  // The flag makes later calls do nothing, so install may run once for each settings window
  // opened.
  if (done) return;
  done = true;
  qml_register_types_Kelvaran_SettingsLists();
}

// Binds the page's outside needs to the running application. The page reaches them through
// replaceable functions, several of which it tests for being set before use. The database is
// looked up at each call, so none is held between calls.
ListsPageCore lists_page_core_for(shim::AppHandle handle) {
  ListsPageCore core;
  core.handle = handle;
  core.open_session = [handle](int lang) -> core::Result<svc::ListsSession> {
    auto* app = handle.state_lookup<core::state::AppState>();
    if (!app) return core::fail(core::CoreError::message("base de données fermée"));
    auto db = core::state::database_handle(*app);
    // Both levels are tested: the lookup may fail, and it may succeed with an empty handle.
    if (!db || !*db) return core::fail(core::CoreError::message("base de données fermée"));
    return svc::open_lists_session(**db, lang);
  };
  core.accounts = [handle]() -> std::vector<core::records::Account> {
    auto* app = handle.state_lookup<core::state::AppState>();
    if (!app) return {};
    auto db = core::state::database_handle(*app);
    if (!db || !*db) return {};
    auto all = core::storage::account_list(**db);
    // A failed reading gives no accounts, which select_list treats like an installation without
    // the list's command address.
    return all ? std::move(*all) : std::vector<core::records::Account>{};
  };
  core.start_newsletter = [handle](const std::string& id) { svc::start_newsletter(handle, id); };
  // The dialog opens without blocking, so `chosen` runs later from the event loop. It doesn't run
  // at all when the user cancels, so callers must not set a waiting state before the choice.
  core.choose_csv = [](const QString& title, std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("CSV (*.csv *.txt)"));
    // The dialog has no parent to free it; this attribute deletes it on closing, and the
    // connection, with `chosen` inside it, goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& path) { chosen(path); });
    dialog->open();
  };
  core.choose_export_path = [](const QString& title, const QString& suggested,
                               std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(nullptr, title, suggested);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("CSV (*.csv)"));
    // A name typed without an extension gets .csv.
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& path) { chosen(path); });
    dialog->open();
  };
  // A timer started here can't be cancelled. What is passed in must check for itself that the page
  // still exists and that its turn is still the current one; the page does so with alive_ and its
  // generation counters.
  core.after = [](int ms, std::function<void()> fn) { QTimer::singleShot(ms, std::move(fn)); };
  core.main_window_alive = [] { return shell::main_window_cell().upgrade() != nullptr; };
  return core;
}

ListsPage::ListsPage(std::weak_ptr<settings::SettingsWindow> window, ListsPageCore core)
    : window_(std::move(window)), core_(std::move(core)) {}

ListsPage::~ListsPage() = default;

// Builds the page for one settings window and ties it to the window's lists global. The callbacks
// hold a bare `this`, so the returned pointer must be kept for as long as the window can call
// them.
std::shared_ptr<ListsPage> ListsPage::install(const std::shared_ptr<settings::SettingsWindow>& window,
                                              ListsPageCore core) {
  register_lists_qml_types();
  std::shared_ptr<ListsPage> page(new ListsPage(window, std::move(core)));
  if (ui::ListsGlobal* g = page->lists()) {
    // A model already in place is kept, so the views bound to it stay bound; later updates change
    // the rows inside the model rather than the model itself.
    if (!g->get_lists()) g->set_lists(new ui::RowModel<ui::MailingList>(g));
    if (!g->get_mailings()) g->set_mailings(new ui::RowModel<ui::Mailing>(g));
    if (!g->get_subscribers()) g->set_subscribers(new ui::RowModel<ui::LSub>(g));
    // -1 stands for no row, here and for the pending subscriber below.
    g->set_selected_list(-1);
    g->set_pending_subscriber(-1);
    g->set_import_confirm_by_mail(true);
  }
  page->connect_callbacks();
  return page;
}

void ListsPage::connect_callbacks() {
  ui::ListsGlobal* g = lists();
  if (!g) return;
  // The panel, filter, paging and cancel callbacks act only while the main
  // window is there, on its thread.
  const auto with_window = [this](auto fn) {
    return [this, fn](auto... args) {
      // When no main_window_alive function is set, the check is skipped and the callback runs.
      if (core_.main_window_alive && !core_.main_window_alive()) return;
      fn(args...);
    };
  };
  g->on_open_lists_view(with_window([this] { open_page(); }));
  g->on_close_lists_view(with_window([this] { close_page(); }));
  g->on_back_to_lists(with_window([this] { back_to_lists(); }));
  g->on_load_lists([this] { reload_lists(); });
  g->on_select_list([this](int index) { select_list(index); });
  g->on_subscriber_search_edited([this](const QString& text) { search_edited(text); });
  g->on_filter_subscribers(with_window([this](ui::SubscriberStatusFilter status) { filter_subscribers(status); }));
  g->on_show_more_subscribers(with_window([this] { show_more(); }));
  g->on_ask_subscriber_action([this](int row, int kind) { ask_removal(row, kind); });
  g->on_cancel_subscriber_action(with_window([this] { cancel_removal(); }));
  g->on_confirm_subscriber_action([this] { confirm_removal(); });
  g->on_add_subscriber([this] { add_subscriber(); });
  // The numbers 0, 1 and 2 are the codes that newsletter_action_of turns into an action in
  // mailing_control; they must stay in step with it.
  g->on_pause_mailing([this](const QString& id) { mailing_control(id, 0); });
  g->on_resume_mailing([this](const QString& id) { mailing_control(id, 1); });
  g->on_cancel_mailing([this](const QString& id) { mailing_control(id, 2); });
  g->on_export_subscribers([this] { export_subscribers(); });
  g->on_choose_import_file([this] { choose_import_file(); });
  g->on_start_import([this] { start_import(); });
}

// Null once the window is gone. The pointer doesn't keep the window alive, so it is fetched anew
// in each callback and not stored.
ui::ListsGlobal* ListsPage::lists() const {
  auto w = window_.lock();
  return w ? &w->globals().lists_global() : nullptr;
}

int ListsPage::language() const {
  auto w = window_.lock();
  return w ? w->globals().language().get_language() : 0;
}

std::shared_ptr<core::storage::CacheDb> ListsPage::database() const { return core::state::database_of(core_.handle); }

// Returns a function that background jobs call to bring their result back to the UI thread. A job
// posted this way can rely on a live page and a lists() that is not null, which is why the posted
// functions use both without checks.
ListsPage::Post ListsPage::poster() {
  return [this, alive = std::weak_ptr<bool>(alive_)](std::function<void(ListsPage&)> fn) {
    runtime::post_to_ui([this, alive, fn = std::move(fn)] {
      // Tested when the posted job runs, not when it is posted, because the page or window may go
      // in between. The alive test comes first since lists() already reads the page's members.
      if (alive.expired() || !lists()) return;
      fn(*this);
    });
  };
}

// ---- The page and the lists -------------------------------------------------

void ListsPage::open_page() {
  ui::ListsGlobal* g = lists();
  if (!g) return;
  close_list_detail();
  g->set_notice_kind(ui::ListsNoticeKind::None);
  g->set_lists_view_open(true);
}

void ListsPage::close_page() {
  ui::ListsGlobal* g = lists();
  if (!g) return;
  close_list_detail();
  g->set_lists_view_open(false);
}

void ListsPage::back_to_lists() {
  ui::ListsGlobal* g = lists();
  if (!g) return;
  close_list_detail();
  g->set_notice_kind(ui::ListsNoticeKind::None);
  reload_lists();
}

void ListsPage::open_list(const std::string& id) {
  if (!lists()) return;
  // Must come before open_on_load_ is set: open_page goes through close_list_detail, which clears
  // that request.
  open_page();
  // The rows shown may be old: the list is looked for in a fresh reading.
  open_on_load_ = id;
  reload_lists();
}

// Leaves the open list and makes what was started for it void. Callers must have checked that
// lists() is not null.
void ListsPage::close_list_detail() {
  ui::ListsGlobal* g = lists();
  g->set_selected_list(-1);
  selected_id_.reset();
  open_on_load_.reset();
  // Raising these three counters ends the mailing refresh, drops subscriber pages still on their
  // way and cancels a search still waiting for its delay, since each compares the number it was
  // started with.
  ++refresh_generation_;
  ++subscriber_generation_;
  ++search_generation_;
  // A file read for one list must not be imported into the next one opened.
  pending_import_.reset();
}

// Reads the lists from the service and hands the answer to lists_apply_loaded. Several readings
// may overlap; the counter lets the last one started win, whatever the order of the answers.
void ListsPage::reload_lists() {
  ui::ListsGlobal* g = lists();
  if (!g || !core_.open_session) return;
  g->set_lists_loading(true);
  const std::uint64_t generation = ++lists_generation_;
  auto session = core_.open_session(language());
  if (!session) {
    // No request goes out, so the failure is applied at once. The counter was raised before, so an
    // older answer still on its way can't replace it.
    lists_apply_loaded(core::fail(std::move(session.error())));
    return;
  }
  shim::spawn_detached([session = std::move(*session), generation, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto answer = co_await svc::list_user_lists(session);
    post([answer = std::move(answer), generation](ListsPage& p) mutable {
      if (generation != p.lists_generation_) return;
      p.lists_apply_loaded(std::move(answer));
    });
  });
}

// Puts a fresh reading of the lists in the model, keeps the open list selected by its id and then
// serves a waiting open_list. Runs on the UI thread with lists() not null.
void ListsPage::lists_apply_loaded(core::Result<json> answer) {
  ui::ListsGlobal* g = lists();
  g->set_lists_loading(false);
  // Taken out before anything can return, so a request to open a list is spent by the first answer
  // applied, even a failed one, and can't open a list at some later reload.
  const auto wanted = std::exchange(open_on_load_, std::nullopt);
  const int selected = g->get_selected_list();
  // A failed reload keeps the list that is open as it is.
  if (!answer && selected >= 0) return;
  // Reached on failure only while no list is open; the rows below then stay empty and the model is
  // cleared beside the error.
  g->set_lists_error(answer ? QString() : q(texts::failure_text(answer.error())));
  std::vector<ui::MailingList> rows;
  if (answer && answer->is_array()) {
    for (const auto& item : *answer) rows.push_back(mailing_list_from_json(item, static_cast<std::uint8_t>(language())));
  }
  int found = -1;
  // The open list is found by id because its index may have moved: a list at row 2 sits at row 3
  // after one was added above it. With no list open the loop doesn't run and found stays -1.
  for (std::size_t i = 0; selected_id_ && i < rows.size(); ++i) {
    if (rows[i].id.toStdString() == *selected_id_) found = static_cast<int>(i);
  }
  g->set_lists_count(static_cast<int>(rows.size()));
  if (auto* m = rows_of<ui::MailingList>(g->get_lists())) m->set_rows(std::move(rows));
  // Comes after set_rows, so the index refers to the new rows.
  if (found >= 0) {
    g->set_selected_list(found);
  } else if (selected >= 0) {
    // The open list is no longer among those of the account, so its detail closes.
    close_list_detail();
  }
  // The list asked for opens unless the user opened one meanwhile.
  auto* model = rows_of<ui::MailingList>(g->get_lists());
  if (!wanted || selected >= 0 || !model) return;
  // Read from the model because `rows` was moved into it above.
  const auto& listed = model->rows();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].id.toStdString() == *wanted) {
      select_list(static_cast<int>(i));
      return;
    }
  }
}

// ---- One list ---------------------------------------------------------------

void ListsPage::select_list(int index) {
  ui::ListsGlobal* g = lists();
  auto* model = g ? rows_of<ui::MailingList>(g->get_lists()) : nullptr;
  if (!model || index < 0 || index >= model->count()) return;
  const ui::MailingList list = model->rows()[static_cast<std::size_t>(index)];
  // Must precede the two assignments below, as it resets the selected id and the row index.
  close_list_detail();
  selected_id_ = list.id.toStdString();
  g->set_selected_list(index);
  // Where the list's commands by mail arrive on this installation.
  int kind = 0;
  // The kinds are 0 for a list without a command address, 1 for a Google account signed in by
  // OAuth, 2 for another account not read by POP3, and 3 for a POP3 account or an address that no
  // account here has.
  if (!list.command_address.isEmpty()) {
    kind = 3;
    for (const auto& a : core_.accounts ? core_.accounts() : std::vector<core::records::Account>{}) {
      if (!same_address_ascii_case(q(a.email), list.command_address)) continue;
      // Tested before the protocol, so a Google OAuth account gives 1 whatever protocol it uses.
      if (a.authMethod == core::records::AuthMethod::Oauth && a.provider == std::string("google")) {
        kind = 1;
      } else {
        kind = a.protocol == core::records::IncomingProtocol::Pop3 ? 3 : 2;
      }
      // The first account with the address decides, even if a later one has it too.
      break;
    }
  }
  g->set_command_account_state(kind);
  if (auto* s = rows_of<ui::LSub>(g->get_subscribers())) s->set_rows({});
  g->set_subscribers_total(0);
  g->set_subscribers_error({});
  // The filter and the search text must be reset before load_subscribers below, which reads both
  // from the global; otherwise the new list would open with the former list's filter.
  g->set_subscriber_status_filter(ui::SubscriberStatusFilter::All);
  g->set_subscriber_search({});
  g->set_pending_subscriber(-1);
  g->set_new_subscriber_address({});
  g->set_new_subscriber_name({});
  g->set_new_subscriber_consent({});
  g->set_new_subscriber_error({});
  reset_import_preview();
  g->set_import_done(false);
  if (auto* m = rows_of<ui::Mailing>(g->get_mailings())) m->set_rows({});
  g->set_notice_kind(ui::ListsNoticeKind::None);
  load_subscribers(0);
  reload_mailings();
  schedule_mailing_refresh();
}

// Asks the service for one page of the open list. Offset 0 starts afresh and replaces the rows, a
// greater one adds to them; complete_subscribers_page makes that difference when the answer
// arrives.
void ListsPage::load_subscribers(int offset) {
  ui::ListsGlobal* g = lists();
  if (!g || !selected_id_ || !core_.open_session || offset < 0) return;
  // A newer request voids the earlier ones, so a slow answer to an old filter or search can't
  // overwrite the present rows.
  const std::uint64_t generation = ++subscriber_generation_;
  g->set_subscribers_loading(true);
  auto post = poster();
  // Success and failure both end here, so the loading flag set above is cleared in one place. The
  // list's id travels along to be compared with the list open at that time.
  auto done = [post, generation, offset, id = *selected_id_](core::Result<json> answer) {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    post([answer = std::move(answer), generation, offset, id](ListsPage& p) mutable {
      p.complete_subscribers_page(generation, id, offset, std::move(answer));
    });
  };
  // The service's settings are read first; the id goes into the path only
  // once it passes the slug check.
  auto session = core_.open_session(language());
  auto path = svc::lists_path({{*selected_id_}, {"subscribers", true}});
  if (!session || !path) {
    // When both failed, the session's error is the one shown.
    done(core::fail(std::move(!session ? session.error() : path.error())));
    return;
  }
  svc::ListsRequest request;
  request.path = *path;
  // With 100 rows shown, show_more passes offset 100 and the query asks for limit=100 and
  // offset=100, the second page.
  request.query = {{"limit", std::to_string(kPageRows)}, {"offset", std::to_string(offset)}};
  const ui::SubscriberStatusFilter filter = g->get_subscriber_status_filter();
  // The service calls "active" what the filter calls Subscribed. With All no status is sent, and
  // the service applies no such filter at this page's request.
  if (filter == ui::SubscriberStatusFilter::Subscribed) request.query.emplace_back("status", "active");
  if (filter == ui::SubscriberStatusFilter::Pending) request.query.emplace_back("status", "pending");
  // Blanks alone are no search; any other text goes as typed, and the
  // service decides what its blanks mean.
  const QString search = g->get_subscriber_search();
  if (!search.trimmed().isEmpty()) request.query.emplace_back("q", search.toStdString());
  shim::spawn_detached([session = std::move(*session), request = std::move(request),
                        done = std::move(done)]() mutable -> boost::asio::awaitable<void> {
    done(co_await svc::lists_service_call(session, std::move(request)));
  });
}

// Waits for a pause in the typing. Three letters typed within 250 ms start three timers, but the
// first two find the counter moved on and stop; the third searches. Cleared text gets no delay,
// though it still goes through the timer.
void ListsPage::search_edited(const QString& text) {
  ui::ListsGlobal* g = lists();
  if (!g) return;
  g->set_subscriber_search(text);
  const std::uint64_t generation = ++search_generation_;
  std::weak_ptr<bool> alive = alive_;
  core_.after(text.isEmpty() ? 0 : kSearchDelayMs, [this, alive, generation] {
    if (!alive.expired()) mailing_page_refresh(generation);
  });
}

void ListsPage::mailing_page_refresh(std::uint64_t generation) {
  // Only the last text typed is searched.
  if (generation != search_generation_ || !lists()) return;
  // Starts at the first page, since an offset into the former results means nothing in the new
  // ones. The text itself is read from the global.
  load_subscribers(0);
}

void ListsPage::filter_subscribers(ui::SubscriberStatusFilter status) {
  ui::ListsGlobal* g = lists();
  if (!g) return;
  g->set_subscriber_status_filter(status);
  // The pending row is an index into rows about to be replaced, so a confirmation left open could
  // hit another subscriber.
  g->set_pending_subscriber(-1);
  load_subscribers(0);
}

void ListsPage::show_more() {
  ui::ListsGlobal* g = lists();
  auto* model = g ? rows_of<ui::LSub>(g->get_subscribers()) : nullptr;
  // While a page is loading the row count hasn't grown yet, so a second click would ask for the
  // same offset again.
  if (!model || g->get_subscribers_loading()) return;
  // The number of rows shown is the next offset, which holds because pages are appended in order
  // from 0.
  load_subscribers(model->count());
}

// ---- Notices ------------------------------------------------------------------

void ListsPage::show_notice(ui::ListsNoticeKind kind, const QString& text) {
  ui::ListsGlobal* g = lists();
  g->set_notice_text(text);
  g->set_notice_kind(kind);
  const std::uint64_t generation = ++notice_generation_;
  std::weak_ptr<bool> alive = alive_;
  core_.after(kNoticeMs, [this, alive, generation] {
    if (!alive.expired()) lists_status_reset(generation);
  });
}

void ListsPage::lists_status_reset(std::uint64_t generation) {
  // A later notice keeps its own time.
  if (generation != notice_generation_ || !lists()) return;
  lists()->set_notice_kind(ui::ListsNoticeKind::None);
}

// Used after a change to the subscribers: loads them again from the first page, and the lists too,
// because their counts come with the lists' answer. The pending index goes first, as its row may
// move.
void ListsPage::refresh_list_page() {
  lists()->set_pending_subscriber(-1);
  load_subscribers(0);
  reload_lists();
}

// ---- Removal ------------------------------------------------------------------

void ListsPage::ask_removal(int row, int kind) {
  ui::ListsGlobal* g = lists();
  if (!g) return;
  g->set_pending_subscriber(row);
  g->set_pending_subscriber_action(kind);
}

void ListsPage::cancel_removal() {
  if (ui::ListsGlobal* g = lists()) g->set_pending_subscriber(-1);
}

void ListsPage::confirm_removal() {
  ui::ListsGlobal* g = lists();
  auto* model = g ? rows_of<ui::LSub>(g->get_subscribers()) : nullptr;
  const int row = g ? g->get_pending_subscriber() : -1;
  if (!model || !selected_id_ || row < 0 || row >= model->count() || !core_.open_session) return;
  // Copied, so the id and the address belong to the confirmed subscriber even if the rows change
  // before the answer.
  const ui::LSub subscriber = model->rows()[static_cast<std::size_t>(row)];
  // Kind 1 unsubscribes; any other kind deletes.
  const bool unsubscribe = g->get_pending_subscriber_action() == 1;
  // Cleared before the request is sent, so a second confirmation finds -1 and stops.
  g->set_pending_subscriber(-1);
  auto post = poster();
  auto done = [post, unsubscribe, email = subscriber.email](core::Result<void> result) {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    post([result = std::move(result), unsubscribe, email](ListsPage& p) {
      if (!result) {
        p.show_notice(ui::ListsNoticeKind::Failed, q(texts::failure_text(result.error())));
        return;
      }
      // The Unsubscribed notice names the address; a deletion shows no notice, just the refreshed
      // rows.
      if (unsubscribe) p.show_notice(ui::ListsNoticeKind::Unsubscribed, email);
      p.refresh_list_page();
    });
  };
  auto session = core_.open_session(language());
  if (!session) {
    done(core::fail(std::move(session.error())));
    return;
  }
  shim::spawn_detached([session = std::move(*session), id = *selected_id_, sub = subscriber.id.toStdString(),
                        unsubscribe, done = std::move(done)]() mutable -> boost::asio::awaitable<void> {
    done(co_await svc::remove_list_subscriber(session, id, sub,
                                              unsubscribe ? svc::Removal::Unsubscribe : svc::Removal::Delete));
  });
}

// ---- Adding one subscriber ---------------------------------------------------

void ListsPage::add_subscriber() {
  ui::ListsGlobal* g = lists();
  if (!g || !selected_id_ || g->get_new_subscriber_busy() || !core_.open_session) return;
  const QString email = g->get_new_subscriber_address().trimmed();
  const QString name = g->get_new_subscriber_name().trimmed();
  const QString proof = g->get_new_subscriber_consent().trimmed();
  if (email.isEmpty() || proof.isEmpty()) return;
  // Blocks a second submission through the check at the top. From here on every path must reach
  // `done`, which clears the flag again; a plain return would leave the form locked.
  g->set_new_subscriber_busy(true);
  g->set_new_subscriber_error({});
  auto post = poster();
  auto done = [post](core::Result<json> answer) {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    post([answer = std::move(answer)](ListsPage& p) {
      ui::ListsGlobal* g = p.lists();
      g->set_new_subscriber_busy(false);
      if (!answer) {
        g->set_new_subscriber_error(q(texts::failure_text(answer.error())));
        return;
      }
      p.show_notice(ui::ListsNoticeKind::Added, text_of(*answer, "email"));
      // The consent text stays in its field for the next address. After a failure, the return
      // above leaves all three fields as typed.
      g->set_new_subscriber_address({});
      g->set_new_subscriber_name({});
      p.refresh_list_page();
    });
  };
  auto session = core_.open_session(language());
  auto path = svc::lists_path({{*selected_id_}, {"subscribers", true}});
  if (!session || !path) {
    done(core::fail(std::move(!session ? session.error() : path.error())));
    return;
  }
  svc::ListsRequest request;
  request.method = "POST";
  request.path = *path;
  // A blank name is sent as null rather than as an empty string.
  request.body = json{{"email", email.toStdString()},
                      {"name", name.isEmpty() ? json(nullptr) : json(name.toStdString())},
                      {"consentSource", proof.toStdString()}};
  shim::spawn_detached([session = std::move(*session), request = std::move(request),
                        done = std::move(done)]() mutable -> boost::asio::awaitable<void> {
    done(co_await svc::lists_service_call(session, std::move(request)));
  });
}

// ---- Mailings -----------------------------------------------------------------

void ListsPage::reload_mailings() {
  auto db = database();
  if (!db || !selected_id_) return;
  // Read here because language() goes through the window, which belongs to the UI thread; the job
  // gets the plain value.
  const std::uint8_t lang = static_cast<std::uint8_t>(language());
  (void)shim::spawn_blocking([db, id = *selected_id_, lang, post = poster()] {
    auto jobs = core::storage::newsletter_jobs_recent(*db);
    std::vector<ui::Mailing> rows;
    if (jobs) {
      const QString list = q(id);
      for (const auto& j : core::records::newsletter_jobs_to_json(*jobs)) {
        // The reading covers the jobs of all lists, so those of other lists are left out here.
        if (text_of(j, "listId") == list) rows.push_back(mailing_row_from_json(j, lang));
      }
    }
    post([rows = std::move(rows), id](ListsPage& p) mutable {
      // Another list may have been opened during the reading, or none may be open any more; both
      // differ from the id and the rows are dropped.
      if (p.selected_id_ != id) return;
      if (auto* m = rows_of<ui::Mailing>(p.lists()->get_mailings())) m->set_rows(std::move(rows));
    });
  });
}

// A timer that sets itself again every 3 seconds while the list is open. The raised counter
// retires the former chain, so at most one runs; close_list_detail raises it too and so ends the
// chain.
void ListsPage::schedule_mailing_refresh() {
  const std::uint64_t generation = ++refresh_generation_;
  std::weak_ptr<bool> alive = alive_;
  core_.after(kMailingRefreshMs, [this, alive, generation] {
    if (alive.expired() || generation != refresh_generation_ || !lists()) return;
    auto* m = rows_of<ui::Mailing>(lists()->get_mailings());
    // Without a running or paused mailing the database isn't read, yet the timer goes on, so a
    // mailing that becomes active through another reload is followed.
    const bool active = m && std::any_of(m->rows().begin(), m->rows().end(),
                                         [](const ui::Mailing& row) { return row.status == 0 || row.status == 1; });
    if (active) reload_mailings();
    schedule_mailing_refresh();
  });
}

// Applies pause, resume or cancel to a stored mailing in the background. An unknown code or an
// empty id does nothing.
void ListsPage::mailing_control(const QString& id, int code) {
  auto db = database();
  const auto action = svc::newsletter_action_of(code);
  if (!db || !action || id.isEmpty()) return;
  // Copied because the job runs on another thread and may outlast the page, so it must not reach
  // core_ through `this`.
  auto starter = core_.start_newsletter;
  (void)shim::spawn_blocking([db, id = id.toStdString(), action = *action, starter, post = poster()] {
    auto done = svc::newsletter_action(*db, id, action, [starter](const std::string& job) {
      if (starter) starter(job);
    });
    if (!done) {
      // The refusal is the user's to read (a resume of a send that is no
      // longer paused, a job that cannot be read): shown as it stands.
      log::get("lists")->warn("envoi {} : {}", id, done.error().text());
      // The error is moved here, so the log line above has to come first. Its text is made on the
      // UI thread, in the language the window has then.
      post([e = std::move(done.error())](ListsPage& p) {
        p.show_notice(ui::ListsNoticeKind::Failed, q(e.text(p.language())));
      });
      return;
    }
    // Shows the new status at once instead of at the next tick of the refresh timer.
    post([](ListsPage& p) { p.reload_mailings(); });
  });
}

// ---- Export -------------------------------------------------------------------

void ListsPage::export_subscribers() {
  ui::ListsGlobal* g = lists();
  auto* model = g ? rows_of<ui::MailingList>(g->get_lists()) : nullptr;
  if (!g || !selected_id_ || !core_.choose_export_path || !core_.open_session) return;
  // The file is named after the selected row (the first one while no row is
  // marked), and "liste" while the lists are not there to name it.
  const int index = std::max(g->get_selected_list(), 0);
  const QString name = model && index < model->count() ? model->rows()[static_cast<std::size_t>(index)].name : QString();
  const QString suggested = export_file_name(name);
  auto session = core_.open_session(language());
  if (!session) {
    show_notice(ui::ListsNoticeKind::ExportFailed, q(texts::failure_text(session.error())));
    return;
  }
  // The subscribers are read first and the file asked for once they are
  // here: a refused export asks for no file.
  shim::spawn_detached([session = std::move(*session), id = *selected_id_, suggested,  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
                        post = poster()]() -> boost::asio::awaitable<void> {
    auto csv = co_await svc::export_list_subscribers(session, id);
    if (!csv) {
      post([text = q(csv.error().text())](ListsPage& p) { p.show_notice(ui::ListsNoticeKind::ExportFailed, text); });
      co_return;
    }
    // The bytes are shared because the posted functions may be copied; each copy then holds a
    // pointer instead of the whole CSV.
    post([suggested, bytes = std::make_shared<const std::string>(std::move(*csv))](ListsPage& p) {
      p.save_export(suggested, bytes);
    });
  });
}

void ListsPage::save_export(const QString& suggested, std::shared_ptr<const std::string> bytes) {
  const QString title = q(texts::text(texts::TextKey::ListsTexts_export_dialog, texts::language_of(language())));
  std::weak_ptr<bool> alive = alive_;
  core_.choose_export_path(title, suggested, [this, alive, bytes](const QString& path) {
    // The dialog may stay open for long, so the page and the window are checked again when the
    // path arrives.
    if (alive.expired() || path.isEmpty() || !lists()) return;
    shim::spawn_detached([bytes, path, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
      std::optional<QString> failed;
      // QSaveFile writes to a temporary file and puts it in place of the target on commit, so a
      // failed write leaves an existing file of that name as it was.
      QSaveFile file(path);
      // The steps run in order and stop at the first failure: an incomplete write is not
      // committed, and errorString tells which step went wrong.
      if (!file.open(QIODevice::WriteOnly) ||
          file.write(bytes->data(), static_cast<qint64>(bytes->size())) != static_cast<qint64>(bytes->size()) ||
          !file.commit())
        failed = file.errorString();
      post([failed](ListsPage& p) { p.show_notice(failed ? ui::ListsNoticeKind::ExportFailed : ui::ListsNoticeKind::Exported, failed.value_or(QString())); });
      co_return;
    });
  });
}

// ---- Import -------------------------------------------------------------------

void ListsPage::clear_preview() {
  ui::ListsGlobal* g = lists();
  pending_import_.reset();
  g->set_import_file_name({});
  g->set_import_found(0);
  g->set_import_address_column({});
  g->set_import_name_column({});
  g->set_import_lines_left_out(0);
  g->set_import_duplicates_in_file(0);
}

// Also clears what the user entered for the import and turns confirmation by mail back on. It runs
// when a list opens and after a complete import.
void ListsPage::reset_import_preview() {
  ui::ListsGlobal* g = lists();
  clear_preview();
  g->set_import_consent({});
  g->set_import_state(0);
  g->set_import_running(false);
  g->set_import_confirm_by_mail(true);
}

void ListsPage::choose_import_file() {
  ui::ListsGlobal* g = lists();
  if (!g || g->get_import_running() || !core_.choose_csv) return;
  const QString title = q(texts::text(texts::TextKey::ListsTexts_choose_csv, texts::language_of(language())));
  std::weak_ptr<bool> alive = alive_;
  core_.choose_csv(title, [this, alive](const QString& path) {
    if (alive.expired() || path.isEmpty()) return;
    // Reads the file in a later turn of the event loop, after the dialog's signal handler has
    // returned. The page may go in between, hence the second check of alive.
    runtime::post_to_ui([this, alive, path] {
      if (!alive.expired() && lists()) load_import_file(path);
    });
  });
}

// Reads and checks the chosen file, and keeps it in pending_import_ for start_import. The states
// set here are 1 for a file over the size limit, 2 for one without usable entries and 3 for a
// reading error, whose reason is in the message.
void ListsPage::load_import_file(const QString& path) {
  ui::ListsGlobal* g = lists();
  // Checked again because an import may have started while the dialog was open.
  if (!g || g->get_import_running()) return;
  g->set_import_done(false);
  g->set_import_state(0);
  g->set_import_added(0);
  // A refused file leaves the last accepted one, its summary and its import
  // button in place beside the reason; only an accepted file replaces it.
  QFile file(path);
  const QFileInfo info(path);
  // A file that does not exist passes this test and fails in open below, which supplies the reason
  // to show.
  if (info.exists() && info.size() > static_cast<qint64>(kSubscriberFileMaxBytes)) {
    g->set_import_state(1);
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    g->set_import_message(file.errorString());
    g->set_import_state(3);
    return;
  }
  // A file that grew since its size was read is held to the same limit.
  const QByteArray bytes = file.read(static_cast<qint64>(kSubscriberFileMaxBytes) + 1);
  if (bytes.size() > static_cast<qsizetype>(kSubscriberFileMaxBytes)) {
    g->set_import_state(1);
    return;
  }
  // A read that fails midway can still return bytes, so the error is tested before a partial file
  // is taken for a whole one.
  if (file.error() != QFileDevice::NoError) {
    g->set_import_message(file.errorString());
    g->set_import_state(3);
    return;
  }
  // Invalid UTF-8 is replaced, as the reading of the text expects.
  const QByteArray text = QString::fromUtf8(bytes).toUtf8();
  SubscriberImport parsed = parse_subscriber_file(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (parsed.entries.empty()) {
    g->set_import_state(2);
    return;
  }
  clear_preview();
  g->set_import_file_name(info.fileName());
  g->set_import_found(static_cast<int>(std::min<std::size_t>(parsed.entries.size(), INT32_MAX)));
  g->set_import_address_column(q(parsed.email_column));
  g->set_import_name_column(q(parsed.name_column.value_or("")));
  g->set_import_lines_left_out(static_cast<int>(std::min<std::size_t>(parsed.invalid, INT32_MAX)));
  g->set_import_duplicates_in_file(static_cast<int>(std::min<std::size_t>(parsed.duplicates, INT32_MAX)));
  // Stored last, because clear_preview above resets pending_import_; the counts also have to be
  // read before the move.
  pending_import_ = std::move(parsed);
}

void ListsPage::complete_subscribers_page(std::uint64_t generation, const std::string& list_id, int offset,
                                          core::Result<json> answer) {
  // A stale answer returns before the loading flag is touched, so it can't end the wait for a
  // newer request.
  if (generation != subscriber_generation_ || selected_id_ != list_id) return;
  ui::ListsGlobal* g = lists();
  g->set_subscribers_loading(false);
  if (!answer) {
    // The rows already shown stay beside the error, so a failed further page costs nothing.
    g->set_subscribers_error(q(texts::failure_text(answer.error())));
    return;
  }
  g->set_subscribers_error({});
  std::vector<ui::LSub> rows;
  if (answer->is_object() && answer->contains("items") && (*answer)["items"].is_array()) {
    for (const auto& item : (*answer)["items"])
      rows.push_back(subscriber_row_from_json(item, static_cast<std::uint8_t>(language())));
  }
  auto* model = rows_of<ui::LSub>(g->get_subscribers());
  if (!model) return;
  if (offset == 0) {
    model->set_rows(std::move(rows));
    g->set_pending_subscriber(-1);
  } else {
    // Appended rows leave the earlier indexes as they are, so a pending removal stays on its row.
    model->append_rows(std::move(rows));
  }
  const auto total = integer_of(*answer, "total");
  // A missing or negative total falls back to the number of rows now in the model.
  g->set_subscribers_total(total && *total >= 0 ? narrow(*total) : model->count());
}

// Shows the result of an import on the UI thread. Success fills the summary and forgets the file;
// failure keeps the file and the consent text, so the import can be started again.
void ListsPage::complete_subscriber_import(svc::ImportOutcome outcome) {
  ui::ListsGlobal* g = lists();
  g->set_import_running(false);
  const auto& t = outcome.totals;
  if (!outcome.error) {
    g->set_import_subscribed(narrow(t.added));
    g->set_import_awaiting_confirmation(narrow(t.pending));
    g->set_import_duplicates(narrow(t.duplicates));
    g->set_import_unsubscribed_left_out(narrow(t.suppressed));
    g->set_import_invalid(narrow(t.invalid));
    g->set_import_not_imported_full(narrow(t.full));
    // The file is forgotten and its outcome is the summary's: the status
    // line has nothing left to say.
    reset_import_preview();
    g->set_import_message({});
    g->set_import_added(0);
    g->set_import_done(true);
    refresh_list_page();
    return;
  }
  // The import goes in batches: a failure after some of them says how many
  // addresses already went in, and the file stays for another try.
  const std::int64_t processed = t.added + t.pending;
  g->set_import_message(q(outcome.error->text(language())));
  g->set_import_added(narrow(std::max<std::int64_t>(processed, 0)));
  g->set_import_state(processed >= 1 ? 4 : 3);
  // Rows and counts are loaded again only if the import changed something on the service.
  if (processed >= 1) refresh_list_page();
}

// Sends the addresses of the accepted file to the open list. It needs a proof of consent, a parsed
// file and no other import running; otherwise it does nothing.
void ListsPage::start_import() {
  ui::ListsGlobal* g = lists();
  if (!g || !core_.open_session) return;
  const QString proof = g->get_import_consent().trimmed();
  if (proof.isEmpty() || g->get_import_running() || !pending_import_ || !selected_id_) return;
  g->set_import_running(true);
  g->set_import_state(0);
  g->set_import_done(false);
  g->set_import_added(0);
  std::vector<svc::ImportRow> rows;
  rows.reserve(pending_import_->entries.size());
  // Copied rather than moved, because the file must remain in pending_import_ for another try
  // after a failure.
  for (const auto& e : pending_import_->entries) rows.push_back({e.email, e.name});
  // The lines the reading of the file set aside (no valid address, or an
  // address an earlier line gave) count in the outcome beside those the
  // service sets aside, so that its summary accounts for the whole file.
  const auto set_aside_duplicates = static_cast<std::int64_t>(pending_import_->duplicates);
  const auto set_aside_invalid = static_cast<std::int64_t>(pending_import_->invalid);
  // Read now, so a change of the checkbox during the import has no effect on it.
  const bool confirm = g->get_import_confirm_by_mail();
  auto post = poster();
  auto done = [post, set_aside_duplicates, set_aside_invalid](svc::ImportOutcome outcome) {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    // Three duplicates found in the file and two reported by the service show as five.
    outcome.totals.duplicates += set_aside_duplicates;
    outcome.totals.invalid += set_aside_invalid;
    post([outcome = std::move(outcome)](ListsPage& p) mutable { p.complete_subscriber_import(std::move(outcome)); });
  };
  auto session = core_.open_session(language());
  if (!session) {
    // Goes through `done` like any other outcome, so the running flag set above is cleared again;
    // with empty totals it ends in state 3.
    done(svc::ImportOutcome{{}, session.error()});
    return;
  }
  shim::spawn_detached([session = std::move(*session), id = *selected_id_, rows = std::move(rows),
                        proof = proof.toStdString(), confirm, done = std::move(done)]() mutable -> boost::asio::awaitable<void> {
    done(co_await svc::import_list_subscribers(session, id, std::move(rows), proof, confirm));
  });
}

}  // namespace kelv::app::lists
