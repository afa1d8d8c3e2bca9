// Message metadata (column `meta_json`, member `meta` of a message detail):
// authentication summary, reply addresses, list, priority, expiry, zone of
// the date, sender domain display, answered/forwarded, language and the
// unsubscribe offers. No member of these records is ever written as null:
// absent, empty and false members are left out. The conversation query reads
// `tzOffset` straight out of the stored text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/codec.h"
#include "core/records/mail.h"

namespace kelv::core::records {

// Verdicts of the kind an Authentication-Results header reports. They are plain texts rather than
// an enum, so a word the program does not know still reads, and code that compares them must allow
// for other values. An absent member means that no verdict was recorded, which differs from a
// recorded failure.
struct AuthResults {
  std::optional<std::string> authservId;
  std::optional<std::string> spf;
  std::optional<std::string> dkim;
  std::optional<std::string> dmarc;
  std::optional<std::string> arc;
  std::optional<std::string> dmarcFrom;
  bool operator==(const AuthResults&) const = default;
};

template <>
struct RecordInfo<AuthResults> {
  static constexpr std::string_view name = "AuthResults";
  // With only a failed SPF check recorded, the text is {"spf":"fail"}; reading it back leaves the
  // other members absent.
  static constexpr auto fields = std::tuple{
      field("authservId", &AuthResults::authservId, Read::Default, Write::OmitEmpty),
      field("spf", &AuthResults::spf, Read::Default, Write::OmitEmpty),
      field("dkim", &AuthResults::dkim, Read::Default, Write::OmitEmpty),
      field("dmarc", &AuthResults::dmarc, Read::Default, Write::OmitEmpty),
      field("arc", &AuthResults::arc, Read::Default, Write::OmitEmpty),
      field("dmarcFrom", &AuthResults::dmarcFrom, Read::Default, Write::OmitEmpty)};
};

// The mailing list a message came through. The members are optional one by one, because the list
// headers are separate and a message may carry some without the others.
struct ListInfo {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> post;
  std::optional<std::string> archive;
  bool operator==(const ListInfo&) const = default;
};

template <>
struct RecordInfo<ListInfo> {
  static constexpr std::string_view name = "ListInfo";
  static constexpr auto fields = std::tuple{
      field("id", &ListInfo::id, Read::Default, Write::OmitEmpty),
      field("name", &ListInfo::name, Read::Default, Write::OmitEmpty),
      field("post", &ListInfo::post, Read::Default, Write::OmitEmpty),
      field("archive", &ListInfo::archive, Read::Default, Write::OmitEmpty)};
};

// How the sender's domain is to be shown, with a flag that marks it as suspicious.
struct DomainDisplay {
  std::string shown;
  bool suspicious = false;
  bool operator==(const DomainDisplay&) const = default;
};

template <>
struct RecordInfo<DomainDisplay> {
  static constexpr std::string_view name = "DomainDisplay";
  // Unlike the other records here, neither member is marked Write::OmitEmpty or Read::Default:
  // suspicious is written even when false, so an unremarkable domain still gives
  // {"shown":"example.org","suspicious":false}.
  static constexpr auto fields = std::tuple{
      field("shown", &DomainDisplay::shown),
      field("suspicious", &DomainDisplay::suspicious)};
};

// The ways a message offers to leave its list. The https and mailto offers are independent and may
// both be present; this record does not choose between them.
struct Unsubscribe {
  std::optional<std::string> https;
  std::optional<std::string> mailto;
  std::optional<std::string> mailtoSubject;
  std::optional<std::string> mailtoBody;
  // False when missing from the text, so one-click has to be recorded explicitly before a reader
  // of the record sees it.
  bool oneClick = false;
  // JSON `signed`: a DKIM signature covers List-Unsubscribe.
  bool signed_ = false;
  bool operator==(const Unsubscribe&) const = default;
};

template <>
struct RecordInfo<Unsubscribe> {
  static constexpr std::string_view name = "Unsubscribe";
  // The last JSON name differs from its C++ member because signed is a C++ keyword; the trailing
  // underscore must not reach the stored text.
  static constexpr auto fields = std::tuple{
      field("https", &Unsubscribe::https, Read::Default, Write::OmitEmpty),
      field("mailto", &Unsubscribe::mailto, Read::Default, Write::OmitEmpty),
      field("mailtoSubject", &Unsubscribe::mailtoSubject, Read::Default, Write::OmitEmpty),
      field("mailtoBody", &Unsubscribe::mailtoBody, Read::Default, Write::OmitEmpty),
      field("oneClick", &Unsubscribe::oneClick, Read::Default, Write::OmitEmpty),
      field("signed", &Unsubscribe::signed_, Read::Default, Write::OmitEmpty)};
};

// Everything here is optional or has a default, so a message without any metadata is a valid
// default-built record. A nested record that is absent is not equal to one that is present with no
// members set, as the optional itself takes part in the comparison.
struct MailMeta {
  std::optional<AuthResults> auth;
  std::optional<EmailAddress> sender;
  // The three reply lists are kept apart rather than merged, so that code composing an answer can
  // still tell which kind of address it uses. An empty list stands for none given.
  std::vector<EmailAddress> replyTo;
  std::vector<EmailAddress> followupTo;
  std::vector<EmailAddress> mailReplyTo;
  std::optional<ListInfo> list;
  std::optional<std::string> priority;
  std::optional<std::int64_t> expires;
  // Minutes east of UTC; absent for no date or a "-0000" zone.
  std::optional<std::int32_t> tzOffset;
  std::optional<DomainDisplay> fromDomain;
  bool answered = false;
  bool forwarded = false;
  std::optional<std::string> language;
  std::optional<Unsubscribe> unsubscribe;
  bool operator==(const MailMeta&) const = default;
};

template <>
struct RecordInfo<MailMeta> {
  static constexpr std::string_view name = "MailMeta";
  // All members are both defaulted and omitted when empty, so a record with nothing set is written
  // as {} and reads back from it. A new member needs Read::Default too, or texts stored before it
  // existed would no longer read. Renaming one loses its stored values, since the old name is no
  // longer matched. As an example of a value, a date with zone +0530 has tzOffset 330.
  static constexpr auto fields = std::tuple{
      field("auth", &MailMeta::auth, Read::Default, Write::OmitEmpty),
      field("sender", &MailMeta::sender, Read::Default, Write::OmitEmpty),
      field("replyTo", &MailMeta::replyTo, Read::Default, Write::OmitEmpty),
      field("followupTo", &MailMeta::followupTo, Read::Default, Write::OmitEmpty),
      field("mailReplyTo", &MailMeta::mailReplyTo, Read::Default, Write::OmitEmpty),
      field("list", &MailMeta::list, Read::Default, Write::OmitEmpty),
      field("priority", &MailMeta::priority, Read::Default, Write::OmitEmpty),
      field("expires", &MailMeta::expires, Read::Default, Write::OmitEmpty),
      field("tzOffset", &MailMeta::tzOffset, Read::Default, Write::OmitEmpty),
      field("fromDomain", &MailMeta::fromDomain, Read::Default, Write::OmitEmpty),
      field("answered", &MailMeta::answered, Read::Default, Write::OmitEmpty),
      field("forwarded", &MailMeta::forwarded, Read::Default, Write::OmitEmpty),
      field("language", &MailMeta::language, Read::Default, Write::OmitEmpty),
      field("unsubscribe", &MailMeta::unsubscribe, Read::Default, Write::OmitEmpty)};
};

}  // namespace kelv::core::records
