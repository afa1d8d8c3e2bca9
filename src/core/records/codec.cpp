#include "core/records/codec.h"

namespace kelv::core::records {

Unexpected unexpected_of(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return Unexpected::of(Unexpected::Kind::Null);
    case Json::value_t::boolean: return Unexpected::boolean(j.get<bool>());
    case Json::value_t::number_unsigned: return Unexpected::unsigned_int(j.get<std::uint64_t>());
    case Json::value_t::number_integer: {
      const auto v = j.get<std::int64_t>();
      return v >= 0 ? Unexpected::unsigned_int(static_cast<std::uint64_t>(v)) : Unexpected::signed_int(v);
    }
    case Json::value_t::number_float: return Unexpected::floating(j.get<double>());
    case Json::value_t::string: return Unexpected::string(utf8_lossy(j.get_ref<const std::string&>()));
    case Json::value_t::array: return Unexpected::of(Unexpected::Kind::Seq);
    case Json::value_t::object: return Unexpected::of(Unexpected::Kind::Map);
    case Json::value_t::binary: return Unexpected::of(Unexpected::Kind::Bytes);
  }
  return Unexpected::of(Unexpected::Kind::Null);
}

bool ValueIn::invalid_type(const Json& j, std::string_view expected) {
  return fail(msg::invalid_type(unexpected_of(j), expected));
}

}  // namespace kelv::core::records
