#include "core/storage/db/fts_tokens.h"

#include <sqlite3.h>

#include <new>

#include "core/storage/db/search_rank.h"

namespace kelv::core::storage {

namespace {

thread_local TokenListener* t_listener = nullptr;

// The built-in tokenizer the layer calls, one per connection (FTS5 frees
// it with the connection).
struct Layer {
  fts5_tokenizer inner{};
  void* inner_data = nullptr;
};

// One tokenizer instance of a table: the built-in instance made with the
// same arguments.
struct LayerInstance {
  const Layer* layer = nullptr;
  Fts5Tokenizer* inner = nullptr;
};

using TokenFn = int (*)(void*, int, const char*, int, int, int);

}  // namespace

// What the callbacks below need of a listener.
struct TokenLayerAccess {
  static TokenListener* current() { return t_listener; }
  static void set(TokenListener* l) { t_listener = l; }
  static void mark_heard(TokenListener& l) { l.heard_ = true; }
  static const std::function<void(std::string_view)>& sink(TokenListener& l) { return l.f_; }
};

namespace {

int layer_create(void* data, const char** args, int n, Fts5Tokenizer** out) {
  const auto* layer = static_cast<const Layer*>(data);
  auto* instance = new (std::nothrow) LayerInstance{layer, nullptr};
  if (!instance) return SQLITE_NOMEM;
  const int rc = layer->inner.xCreate(layer->inner_data, args, n, &instance->inner);
  if (rc != SQLITE_OK) {
    delete instance;
    return rc;
  }
  *out = reinterpret_cast<Fts5Tokenizer*>(instance);
  return SQLITE_OK;
}

void layer_delete(Fts5Tokenizer* t) {
  auto* instance = reinterpret_cast<LayerInstance*>(t);
  instance->layer->inner.xDelete(instance->inner);
  delete instance;
}

// The table's callback and the listener, for one tokenizing.
struct Both {
  void* table_ctx;
  TokenFn table_token;
  TokenListener* listener;
};

int both_token(void* ctx, int flags, const char* token, int n, int start, int end) {
  auto* both = static_cast<Both*>(ctx);
  try {
    TokenLayerAccess::sink(*both->listener)(std::string_view(token, static_cast<std::size_t>(n)));
  } catch (...) {
    return SQLITE_NOMEM;
  }
  return both->table_token(both->table_ctx, flags, token, n, start, end);
}

int layer_tokenize(Fts5Tokenizer* t, void* ctx, int flags, const char* text, int n, TokenFn token) {
  auto* instance = reinterpret_cast<LayerInstance*>(t);
  const fts5_tokenizer& inner = instance->layer->inner;
  TokenListener* listener = TokenLayerAccess::current();
  if (!listener || (flags & FTS5_TOKENIZE_DOCUMENT) == 0) return inner.xTokenize(instance->inner, ctx, flags, text, n, token);
  TokenLayerAccess::mark_heard(*listener);
  Both both{ctx, token, listener};
  return inner.xTokenize(instance->inner, &both, flags, text, n, both_token);
}

}  // namespace

TokenListener::TokenListener(const std::function<void(std::string_view)>& f)
    : f_(f), outer_(TokenLayerAccess::current()) {
  TokenLayerAccess::set(this);
}

TokenListener::~TokenListener() { TokenLayerAccess::set(outer_); }

int search_tokenizer_layer_register(sqlite3* db) {
  fts5_api* api = fts5_api_of(db);
  if (!api) return SQLITE_ERROR;
  int rc = SQLITE_OK;
  auto* layer = new (std::nothrow) Layer;
  if (!layer) return SQLITE_NOMEM;
  if ((rc = api->xFindTokenizer(api, "unicode61", &layer->inner_data, &layer->inner)) != SQLITE_OK) {
    delete layer;
    return rc;
  }
  // Registering it again under the same name: FTS5 looks names up newest
  // first, so the tables of this connection find the layer.
  fts5_tokenizer module{layer_create, layer_delete, layer_tokenize};
  return api->xCreateTokenizer(api, "unicode61", layer, &module, [](void* p) { delete static_cast<Layer*>(p); });
}

}  // namespace kelv::core::storage
